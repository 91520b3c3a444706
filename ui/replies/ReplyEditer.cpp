/*
 * Runs a modal window in which a name, a phrase or several phrases are typed. Run creates the
 * window, the window-init notification leads to InitControls, which picks the edit that fits the
 * request, and the send button leads to Send. There pictures turn back into codes before the text
 * is split or trimmed. The text leaves as WM_QUICK_REPLY_SAVED, through the request's result
 * pointer, or both, and the window closes with 1.
 */
#include "ui/replies/ReplyEditer.h"

#include <trostel/RichEdit.h>

#include "model/EmoticonTable.h"
#include "ui/chat/RichEditOleEx.h"
#include "ui/chat/WorkbenchNeighbours.h"
#include "ui/main/MessageBox.h"
#include "ui/main/UiMessages.h"

using namespace Trostel;

namespace {

constexpr UINT kWindowIcon = 107;
constexpr DWORD kEditorStyle = 0x10CF0000;
constexpr DWORD kEditorExStyle = 0x60000;
constexpr int kEditorWidth = 350;
constexpr int kEditorHeight = 250;

// One line as typed, carriage returns at its end dropped.
std::wstring LineOf(const std::wstring& text, size_t begin, size_t end) {
  // The cap lies above the phrase limit, so an overlong line is still noticed: 400 letters are cut
  // to 350, which SplitPhraseLines rejects as more than 300.
  std::wstring line = text.substr(begin, std::min(end - begin, kPhraseLineReadChars));
  while (!line.empty() && line.back() == L'\r') line.pop_back();
  return line;
}

}  // namespace

// Only the space character counts as a blank; tabs stay. In "  a b " the first kept index is 2 and
// the last 4, so 3 characters are taken. A text of blanks alone gives an empty string.
std::wstring TrimBlanks(const std::wstring& text) {
  const size_t first = text.find_first_not_of(L' ');
  if (first == std::wstring::npos) return std::wstring();
  return text.substr(first, text.find_last_not_of(L' ') - first + 1);
}

bool SplitPhraseLines(const std::wstring& text, std::vector<std::wstring>& lines) {
  std::vector<std::wstring> kept;
  size_t begin = 0;
  // For "a\r\n\nb" begin goes 0, 3, 4 and then 6, past the size of 5; the empty line at 3 is
  // dropped and "a" and "b" remain.
  while (begin <= text.size()) {
    size_t end = text.find_first_of(L"\n\r", begin);
    if (end == std::wstring::npos) end = text.size();
    const std::wstring line = TrimBlanks(LineOf(text, begin, end));
    // Measured after trimming, so outer blanks within the part read do not count; exactly 300
    // characters pass.
    if (line.size() > kPhraseMaxChars) return false;
    if (!line.empty()) kept.push_back(line);
    // "\r\n" and a lone "\r" or "\n" each end one line.
    begin = end + (text.compare(end, 2, L"\r\n") == 0 ? 2 : 1);
  }
  lines = std::move(kept);
  return true;
}

void ReplaceEmoticonObjects(CRichEditUI* edit) {
  if (!edit) return;
  // Object 0 is taken each time because replacing a picture removes it from the count, and the
  // next one becomes the first.
  while (edit->GetObjectCount() > 0) {
    LONG cp = 0;
    TRichEditObject* object = edit->GetObjectAt(0, &cp);
    if (!object) return;
    std::wstring code;
    FindEmoticonCode(object->sPath.str(), code);
    // An embedded object takes up one character. If no code was found the replacement is empty,
    // which deletes the picture.
    edit->SetSel(cp, cp + 1);
    edit->ReplaceSel(code.c_str(), false);
  }
}

void InsertReplyPicture(CRichEditUI* edit, LPCWSTR path, HWND host) {
  if (!edit || !path) return;
  InsertImageObject(edit, path, host, ::GetSysColor(COLOR_WINDOW));
}

void InsertReplyText(CRichEditUI* edit, LPCWSTR text) {
  if (!edit || !text) return;
  // ReplaceSel inserts at the caret when nothing is selected.
  edit->ReplaceSel(text, true);
  if (edit->GetManager() && edit->GetManager()->GetFocus() != edit) edit->SetFocus();
}

void OpenReplyEmoticons(HWND window, CControlUI* button) {
  RECT frame{};
  ::GetWindowRect(window, &frame);
  // The button's place is relative to the window, so the window's corner is added: 100 and 20 give
  // 120. Without a button the picker opens at the corner itself.
  const RECT at = button ? button->GetPos() : RECT{};
  Emoticons().ShowPicker(window, 0, POINT{frame.left + at.left, frame.top + at.top});
}

// ---- the editor ---------------------------------------------------------------------------

CReplyEditer::CReplyEditer(const ReplyEditRequest& request) : m_request(request) {}

// Defined here because the header only declares IRichEditOleEx, and unique_ptr needs the full type
// to delete it.
CReplyEditer::~CReplyEditer() = default;

// The editor must be made with new: if the window cannot be created it deletes itself and answers
// 2, like a cancel. Callers must not touch it after this call.
UINT CReplyEditer::Run(HWND owner, LPCWSTR title) {
  if (!Create(owner, title, kEditorStyle, kEditorExStyle, 0, 0, kEditorWidth, kEditorHeight)) {
    delete this;
    return 2;
  }
  CenterWindow();
  return ShowModal();
}

void CReplyEditer::Notify(TNotifyUI& msg) {
  if (msg.sType == DUI_MSGTYPE_WINDOWINIT) InitControls();
  else if (msg.sType == DUI_MSGTYPE_CLICK) OnClick(msg);
}

void CReplyEditer::InitControls() {
  SetIcon(kWindowIcon);
  CPaintManagerUI& pm = m_PaintManager;
  wchar_t title[128] = {};
  ::GetWindowTextW(m_hWnd, title, 128);
  if (CControlUI* caption = pm.FindControl(L"caption")) caption->SetText(title);
  if (CControlUI* label = pm.FindControl(L"lblTitle")) label->SetText(m_request.caption.c_str());
  if (CControlUI* emoticons = pm.FindControl(L"emotionbtn"))
    emoticons->SetVisible((m_request.flags & ReplyEditRequest::kEmoticons) != 0);
  const bool phrase = (m_request.flags & ReplyEditRequest::kPhraseText) != 0;
  const bool name = (m_request.flags & ReplyEditRequest::kSingleName) != 0;
  // A name uses content2, several phrases content1 and a single phrase content3. With neither flag
  // there is no edit, and the send button does nothing.
  int page = -1;
  if (name) page = 1;
  else if (phrase) page = m_request.mode == 1 ? 0 : 2;
  static const wchar_t* const kEdits[] = {L"content1", L"content2", L"content3"};
  if (page >= 0) {
    m_edit = static_cast<CRichEditUI*>(pm.FindControl(kEdits[page]));
    if (auto* pages = static_cast<CTabLayoutUI*>(pm.FindControl(L"switch"))) pages->SelectItem(page);
  }
  if (CControlUI* tip = pm.FindControl(L"TiShiAera")) tip->SetVisible(m_request.mode == 1 && !name);
  if (!m_edit) return;
  // With several phrases the limit applies to each line, so SplitPhraseLines checks it on sending
  // instead of the edit.
  if (m_request.mode != 1) {
    m_edit->SetLimitText(m_request.maxLength);
    m_edit->SetAttribute(L"wantreturn", L"false");
  }
  m_ole = std::make_unique<IRichEditOleEx>(m_hWnd);
  m_edit->SetCallback(m_ole.get());
  // The text returns to this window as insert messages, which HandleMessage applies to m_edit, so
  // m_edit must be set by now.
  SendTextWithEmoticons(m_request.initialText, m_hWnd, 0);
  m_edit->SetFocus();
}

LRESULT CReplyEditer::HandleMessage(UINT uMsg, WPARAM wParam, LPARAM lParam) {
  if (uMsg == WM_INSERT_IMAGE) InsertReplyPicture(m_edit, reinterpret_cast<LPCWSTR>(lParam), m_hWnd);
  else if (uMsg == WM_INSERT_TEXT) InsertReplyText(m_edit, reinterpret_cast<LPCWSTR>(lParam));
  // A double click on the caption never maximises.
  else if (uMsg == WM_NCLBUTTONDBLCLK) return 1;
  return WindowImplBase::HandleMessage(uMsg, wParam, lParam);
}

LRESULT CReplyEditer::OnSysCommand(UINT uMsg, WPARAM wParam, LPARAM lParam, BOOL& bHandled) {
  return WindowImplBase::OnSysCommand(uMsg, wParam, lParam, bHandled);
}

void CReplyEditer::OnClick(TNotifyUI& msg) {
  const CDuiString name = msg.pSender ? msg.pSender->GetName() : CDuiString();
  if (name == L"closebtn" || name == L"close") Close(2);
  else if (name == L"emotionbtn") OpenReplyEmoticons(m_hWnd, msg.pSender);
  else if (name == L"sendbtn" && m_edit) Send();
}

void CReplyEditer::Notify(const std::wstring& text) {
  // SendMessage returns only after the receiver is done, so the pointer into `text` stays valid
  // throughout; a receiver that keeps the text must copy it.
  if (m_request.flags & ReplyEditRequest::kNotifyOnOk)
    ::SendMessageW(m_request.notifyWindow, WM_QUICK_REPLY_SAVED, static_cast<WPARAM>(m_request.notifyValue),
                   reinterpret_cast<LPARAM>(text.c_str()));
}

void CReplyEditer::Send() {
  ReplaceEmoticonObjects(m_edit);
  if (m_request.mode == 1 && (m_request.flags & ReplyEditRequest::kPhraseText)) SendLines();
  else SendText();
}

void CReplyEditer::SendLines() {
  std::vector<std::wstring> lines;
  if (!SplitPhraseLines(m_edit->GetText().str(), lines)) {
    ShowMessageBox(m_hWnd, m_request.caption.c_str(), 0);
    return;
  }
  if (lines.empty() && (m_request.flags & ReplyEditRequest::kNotEmpty)) {
    ShowMessageBox(m_hWnd, m_request.emptyMessage.c_str(), 0);
    return;
  }
  // One message goes out for each line, and the page adds a row for each.
  for (const std::wstring& line : lines) Notify(line);
  Close(1);
}

void CReplyEditer::SendText() {
  const std::wstring text = TrimBlanks(m_edit->GetText().str());
  // Here an empty text ends the editor as a cancel, whereas SendLines leaves it open.
  if (text.empty() && (m_request.flags & ReplyEditRequest::kNotEmpty)) {
    ShowMessageBox(m_hWnd, m_request.emptyMessage.c_str(), 0);
    Close(2);
    return;
  }
  // The receiver is told before the window closes: EditRow reads the changed row as soon as Run
  // returns 1.
  Notify(text);
  if (m_request.result) *m_request.result = text;
  Close(1);
}

void CReplyEditer::OnFinalMessage(HWND hWnd) {
  if (m_edit) m_edit->SetText(L"");
  WindowImplBase::OnFinalMessage(hWnd);
}

// The notify value stays 0, so the receiver must know itself which row is being edited. The length
// limit reaches the edit only when editMode is not 1.
CReplyEditer* OpenQuickReplyEditor(HWND owner, const std::wstring& text, bool phrase, int editMode) {
  ReplyEditRequest request;
  request.flags = ReplyEditRequest::kNotifyOnOk | ReplyEditRequest::kNotEmpty |
                  (phrase ? ReplyEditRequest::kPhraseText | ReplyEditRequest::kEmoticons : ReplyEditRequest::kSingleName);
  request.caption = phrase ? L"每条短语内容（300字以内）" : L"分组名称（20字以内）";
  request.emptyMessage = phrase ? L"快捷回复短语不能为空" : L"快捷短语分组名称不能为空";
  request.maxLength = phrase ? 300 : 20;
  request.mode = editMode;
  request.notifyWindow = owner;
  request.initialText = text;
  return new CReplyEditer(request);
}

bool EditShortText(HWND owner, const std::wstring& title, const std::wstring& label, int limit, std::wstring& text) {
  ReplyEditRequest request;
  request.flags = ReplyEditRequest::kSingleName;
  request.caption = label;
  request.maxLength = limit;
  request.initialText = text;
  std::wstring edited;
  request.result = &edited;
  // `edited` is local, which works because Run is modal. On a cancel `text` keeps its old value;
  // an empty text is accepted, as kNotEmpty is not set.
  if ((new CReplyEditer(request))->Run(owner, title.c_str()) != 1) return false;
  text = edited;
  return true;
}
