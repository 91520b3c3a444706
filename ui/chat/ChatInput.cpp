// The chat window's input: what gets into the box, the send keys and the
// font bar. Sending and uploads are in ChatInputSend.cpp.
#include "ui/chat/ChatInput.h"

#include <cwchar>

#include "app/IniConfig.h"
#include "app/LocalFileManage.h"
#include "ui/chat/ChatInputParts.h"
#include "ui/chat/ChatRender.h"
#include "ui/chat/RichEditOleEx.h"
#include "ui/chat/WorkbenchLinks.h"
#include "ui/chat/WorkbenchNeighbours.h"
#include "ui/main/ColorPicker.h"
#include "ui/main/MessageBox.h"
#include "ui/main/ScreenCapture.h"
#include "ui/main/SendModeMenu.h"

using namespace Trostel;

namespace {

// 2 x 1024 x 1024 bytes; a file of exactly this size still passes.
constexpr LONGLONG kLargestPicture = 2097152;

bool Named(const TNotifyUI& msg, LPCTSTR name) { return msg.pSender && msg.pSender->GetName() == name; }

// Size of a file in bytes; -1 when it cannot be opened.
LONGLONG FileSize(const std::wstring& path) {
  // Sharing is for reading only, so a file another program holds open for writing also counts as
  // one that cannot be opened.
  HANDLE file = ::CreateFileW(path.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING,
                              FILE_ATTRIBUTE_NORMAL, nullptr);
  if (file == INVALID_HANDLE_VALUE) return -1;
  LARGE_INTEGER size{};
  const BOOL known = ::GetFileSizeEx(file, &size);
  ::CloseHandle(file);
  return known ? size.QuadPart : -1;
}

}  // namespace

CChatInput::CChatInput(IChatInputHost& host)
    : m_host(host), m_sendMode(GetUserConfigInt(L"SendSetting", L"SendMode", 0)) {}

CChatInput::~CChatInput() = default;

CControlUI* CChatInput::Find(LPCTSTR name) { return m_host.InputPaintManager().FindControl(name); }

CRichEditUI* CChatInput::Input() { return static_cast<CRichEditUI*>(Find(L"input_richedit")); }

// ---- set-up and the font bar ----------------------------------------------------------------

void CChatInput::SetupInput() {
  LoadInputFont();
  if (CControlUI* capture = Find(L"imagebtn")) {
    // Letter keys have the code of their capital, so the code can be printed as a character: the
    // default 70 shows as Ctrl+Shift+F.
    const int key = GetUserConfigInt(L"ScreenShot", L"vKEY", 70);
    wchar_t tip[64];
    swprintf(tip, std::size(tip), L"截图(Ctrl+Shift+%lc)", static_cast<wint_t>(key));
    capture->SetToolTip(tip);
  }
  for (LPCTSTR name : {L"view_richedit", L"historyView"}) {
    if (auto* view = static_cast<CRichEditUI*>(Find(name))) view->SetAutoURLDetect(true);
  }
  // Flips the bar rather than setting it, so a second call of SetupInput would undo the first.
  if (CControlUI* bar = Find(L"fontbar")) bar->SetVisible(!bar->IsVisible());
}

void CChatInput::LoadInputFont() {
  // The bar's controls must be filled first, since FontOfBar reads face, size and effects from
  // them. The colour is handed over separately in m_colour because FontOfBar does not look for it
  // in the bar.
  m_colour = LoadFontBar(m_host.InputPaintManager());
  m_font = FontOfBar(m_host.InputPaintManager(), m_colour);
  if (CRichEditUI* input = Input()) input->SetDefaultCharFormat(m_font);
}

void CChatInput::ApplyInputFont() {
  SaveFontBar(m_host.InputPaintManager(), m_colour);
  m_font = FontOfBar(m_host.InputPaintManager(), m_colour);
  if (CRichEditUI* input = Input()) input->SetDefaultCharFormat(m_font);
}

void CChatInput::SetOption(DWORD value) {
  // The alpha byte is dropped: 0xFF112233 gives red 0x11, green 0x22 and blue 0x33, which as a
  // COLORREF is 0x00332211.
  m_colour = RGB((value >> 16) & 0xFF, (value >> 8) & 0xFF, value & 0xFF);
  ApplyInputFont();
}

void CChatInput::OpenColourPicker(TNotifyUI& msg) {
  RECT window{};
  ::GetWindowRect(m_host.InputWindow(), &window);
  CControlUI* bar = Find(L"fontbar");
  // Control positions are added to the window's own corner, which fits a window whose client area
  // starts there. Without a font bar the picker opens at the window's top edge.
  CColorPicker::Open(this, msg.pSender->GetPos().left + window.left, window.top + (bar ? bar->GetPos().top : 0),
                     m_host.InputWindow());
}

// ---- what gets into the box -------------------------------------------------------------------

void CChatInput::InsertText(LPCWSTR text) {
  CRichEditUI* input = Input();
  if (!input || !text) return;
  input->ReplaceSel(text, true);
  if (m_host.InputPaintManager().GetFocus() != input) input->SetFocus();
}

void CChatInput::InsertImage(LPCWSTR path) {
  CRichEditUI* input = Input();
  if (!input || !path) return;
  InsertImageObject(input, path, m_host.InputWindow(), ::GetSysColor(COLOR_WINDOW));
  if (m_host.InputPaintManager().GetFocus() != input) input->SetFocus();
}

void CChatInput::OpenEmoticons(TNotifyUI& msg) {
  RECT window{};
  ::GetWindowRect(m_host.InputWindow(), &window);
  const RECT& button = msg.pSender->GetPos();
  Emoticons().ShowPicker(m_host.InputWindow(), 1, {button.left + window.left, button.top + window.top});
}

void CChatInput::ChoosePicture() {
  const std::wstring path = ChooseFile(m_host.InputWindow(), false);
  // The dialog also offers all files, so the extension is checked here. A cancelled dialog,
  // another kind of file or one that cannot be opened ends silently; only the size limit is
  // reported.
  if (path.empty() || !IsPictureFile(path)) return;
  const LONGLONG size = FileSize(path);
  if (size < 0) return;
  if (size > kLargestPicture) {
    ShowMessageBox(m_host.InputWindow(), L"图片大小超过2MB", 0);
    return;
  }
  InsertImage(path.c_str());
}

// ---- keys -------------------------------------------------------------------------------------

bool CChatInput::OnKeyDown(WPARAM key) {
  // False leaves the key to the normal handling: the search box keeps its Enter, and an Enter that
  // does not fit the send mode is not used up.
  if (key != VK_RETURN || !::IsWindowVisible(m_host.InputWindow())) return false;
  CControlUI* search = Find(L"search_edit");
  if (search && m_host.InputPaintManager().GetFocus() == search) return false;
  if (!IsSendKeyPressed(&m_sendMode)) return false;
  // Storing may serve queued messages: the key's line break must be gone first.
  DropKeyCharacter(m_host.InputWindow(), false);
  SendInput();
  return true;
}

bool CChatInput::OnSysKeyDown(WPARAM key) {
  if (key != 'S' || !::IsWindowVisible(m_host.InputWindow())) return false;
  // As with Enter, the character goes before sending. Left in the queue, the WM_SYSCHAR would
  // reach the system's menu handling, which beeps when no menu answers to S.
  DropKeyCharacter(m_host.InputWindow(), true);
  SendInput();
  return true;
}

// ---- notifications and menus ------------------------------------------------------------------

bool CChatInput::OnClick(TNotifyUI& msg) {
  const HWND window = m_host.InputWindow();
  if (Named(msg, L"sendbtn")) SendInput();
  else if (Named(msg, L"emotionbtn")) OpenEmoticons(msg);
  else if (Named(msg, L"imagebtn")) RunScreenCapture(window, GetTempFolder().c_str());
  else if (Named(msg, L"sendImgbtn")) ChoosePicture();
  else if (Named(msg, L"sendquick")) ShowSendModeMenu(&m_sendMode, msg, window);
  else if (Named(msg, L"calc")) {
    // Without a calculator on this desktop the button has nothing to offer.
    if (!StartCalculator(window)) msg.pSender->SetVisible(false);
  } else {
    return false;
  }
  return true;
}

bool CChatInput::OnNotify(TNotifyUI& msg) {
  if (!msg.pSender) return false;
  const CDuiString& type = msg.sType;
  if (type.CompareNoCase(L"click") == 0) return OnClick(msg);
  if (type.CompareNoCase(L"selectchanged") == 0) {
    // The colour button only opens the picker; the choice arrives later through SetOption, which
    // applies the font. The three effect buttons take effect at once.
    if (Named(msg, L"colorbtn")) {
      OpenColourPicker(msg);
      return true;
    }
    if (!Named(msg, L"boldbtn") && !Named(msg, L"italicbtn") && !Named(msg, L"underlinebtn")) return false;
    ApplyInputFont();
    return true;
  }
  if (type.CompareNoCase(L"itemselect") == 0) {
    if (!Named(msg, L"font_type") && !Named(msg, L"font_size")) return false;
    ApplyInputFont();
    return true;
  }
  if (type.CompareNoCase(L"MenuClick") != 0) return false;
  // The send-mode menu reports through the same notification, so its names are tried first and the
  // rest go to the edit menu.
  if (ApplySendModeChoice(msg.pSender->GetName(), &m_sendMode)) return true;
  return OnMenuCommand(msg.pSender->GetName().str());
}

void CChatInput::ShowEditMenu(POINT point) {
  CControlUI* under = m_host.InputPaintManager().FindControl(point);
  std::wstring xml;
  if (!under) return;
  if (under == Find(L"input_richedit")) xml = InputMenuXml();
  else if (under == Find(L"view_richedit")) xml = ViewMenuXml(false, std::wstring());
  else if (under == Find(L"historyView")) xml = CopyMenuXml();
  else return;
  // OnMenuCommand gets only the item's name, so the edit the menu belongs to is remembered here,
  // before the menu is created.
  m_menuEdit = static_cast<CRichEditUI*>(under);
  POINT at = point;
  ::ClientToScreen(m_host.InputWindow(), &at);
  auto* menu = new CMenuWnd(m_host.InputWindow());
  menu->Init(nullptr, xml.c_str(), at);
}

bool CChatInput::OnMenuCommand(const std::wstring& command) {
  CRichEditUI* edit = m_menuEdit;
  const bool known = command == L"MenuCopy" || command == L"MenuCut" || command == L"MenuPaste" ||
                     command == L"MenuClear";
  // An unknown name is passed on with false; a known one without a remembered edit counts as
  // handled and does nothing.
  if (!known || !edit) return known;
  // The message view is cleared through the host, which also resets the header time and the
  // message lengths. Emptying the edit alone would leave the transcript trimming by lengths of
  // messages that are gone.
  const bool isView = edit == Find(L"view_richedit");
  if (command == L"MenuCopy") edit->Copy();
  else if (command == L"MenuCut") edit->Cut();
  else if (command == L"MenuPaste") edit->Paste();
  else if (isView) m_host.ClearTranscript();
  else ClearRichEdit(edit);
  return true;
}
