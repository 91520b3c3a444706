// Composing and sending: the input box becomes a chat record, pictures are
// uploaded before their message goes, and the automatic texts and the
// evaluation request go out on the waiter's behalf.
#include <trostel/RichEdit.h>

#include <cwchar>

#include <commdlg.h>

#include "app/LocalFileManage.h"
#include "app/RunLog.h"
#include "app/StringConvert.h"
#include "brixasdk/BrixaSDK.h"
#include "datacenter/DataCenter.h"
#include "localdb/ChatRecord.h"
#include "net/NetLayerInterface.h"
#include "app/IniConfig.h"
#include "model/EmoticonTable.h"
#include "ui/chat/ChatRender.h"
#include "ui/chat/DlgWorkbench.h"
#include "ui/chat/RichEditOleEx.h"

using namespace Trostel;
using namespace customer;

namespace {

CDataCenter& Center() { return CDataCenter::Instance(); }

constexpr int kPictureWidth = 670;
constexpr int kPictureHeight = 240;
const wchar_t kOfflineLeaveTip[] = L"用户已经离线，当前发送的是留言消息！";

ImageEle* NewPicturePart(const std::wstring& path) {
  auto* picture = new ImageEle;
  picture->content = WideStringToUtf8(path);
  picture->isAbsolutePath = true;
  picture->width = kPictureWidth;
  picture->height = kPictureHeight;
  return picture;
}

TextEle* NewTextPart(const std::wstring& text) {
  auto* part = new TextEle;
  part->content = WideStringToUtf8(text);
  return part;
}

// Takes the elements out of `from`, which keeps none.
std::vector<Element*> TakeElements(CChatMsgRecord& from) {
  std::vector<Element*> parts;
  parts.swap(from.elements);
  return parts;
}

}  // namespace

void AppendTextWithEmoticons(const std::wstring& text, CChatMsgRecord& record, size_t start) {
  size_t from = start;
  size_t search = start;
  for (;;) {
    const size_t at = text.find(L"#E-", search);
    if (at == std::wstring::npos || text.size() - at < 5) break;
    std::wstring file;
    size_t length = 0;
    for (size_t size : {size_t(5), size_t(6)}) {
      if (at + size > text.size()) continue;
      file = Utf8ToWide(GetEmoticonFileByCode(WideStringToUtf8(text.substr(at, size))));
      if (!file.empty()) {
        length = size;
        break;
      }
    }
    if (length == 0) {
      search = at + 1;
      continue;
    }
    if (at > from) record.elements.push_back(NewTextPart(text.substr(from, at - from)));
    record.elements.push_back(NewPicturePart(GetEmoticonsFolder() + L"\\" + file));
    from = search = at + length;
  }
  if (from < text.size()) record.elements.push_back(NewTextPart(text.substr(from)));
}

// ---- the record from the input box -------------------------------------------------------

void CDlgWorkbench::FillComposedHeader(CChatMsgRecord& record) const {
  record.pin = WideStringToUtf8(m_currentPin);
  record.sid = WideStringToUtf8(m_currentSid);
  record.stamp = GetCurrentTimeStr();
  record.msgHaveFlag = 1;
  record.ownsElements = true;
  record.fontColor = static_cast<int32_t>(m_chatColour);
  if (m_chatFont.yHeight <= 0) return;
  record.fontSize = m_chatFont.yHeight / 20;
  record.fontName = WideStringToUtf8(m_chatFont.szFaceName);
}

bool CDlgWorkbench::BuildRecordFromInput(CChatMsgRecord& record, bool upload) {
  FillComposedHeader(record);
  const std::wstring text = m_input ? m_input->GetText().str() : std::wstring();
  std::vector<Element*> parts;
  std::vector<std::string> uploads;
  bool needsUpload = false;
  std::wstring run;
  auto flushRun = [&] {
    if (!run.empty()) parts.push_back(NewTextPart(run));
    run.clear();
  };
  for (size_t cp = 0; cp < text.size(); ++cp) {
    TRichEditObject* object = text[cp] == 0xFFFC ? m_input->GetObjectAtChar(static_cast<LONG>(cp)) : nullptr;
    if (!object) {
      run += text[cp];
      continue;
    }
    flushRun();
    const std::wstring path = object->sPath.str();
    ImageEle* picture = NewPicturePart(path);
    // The check lower-cases the path, which names another file here.
    if (!picture->CheckEmoticon()) needsUpload = true;
    picture->content = WideStringToUtf8(path);
    uploads.push_back(picture->content);
    parts.push_back(picture);
  }
  flushRun();
  if (needsUpload && upload) {
    const int task = ::UploadFiles(&uploads, static_cast<int>(reinterpret_cast<intptr_t>(m_hWnd)));
    auto pending = std::make_unique<CChatMsgRecord>(record);
    pending->ownsElements = true;
    pending->elements = std::move(parts);
    m_pendingUploads[task] = std::move(pending);
    m_uploadInProgress = task;
    return false;
  }
  record.elements.insert(record.elements.end(), parts.begin(), parts.end());
  return !needsUpload;
}

// ---- sending ------------------------------------------------------------------------------

CustomerNode* CDlgWorkbench::SessionNode(const std::wstring& sid) const {
  auto consulting = m_consulting.find(sid);
  if (consulting != m_consulting.end()) return consulting->second;
  auto recent = m_recent.find(sid);
  return recent != m_recent.end() ? recent->second : nullptr;
}

const wchar_t* CDlgWorkbench::SendRefusal(const std::wstring& text) const {
  if (!Center().loggedIn) return L"您已经离线，无法发送消息！";
  if (text.empty()) return L"发送内容不能为空，请重新输入！";
  if (m_currentSid.empty()) return L"请在客户列表中选择一个客户才能发送消息！";
  return nullptr;
}

void CDlgWorkbench::SendInput() {
  if (!m_input) return;
  m_input->SetFocus();
  if (const wchar_t* refusal = SendRefusal(m_input->GetText().str())) {
    ShowTip(refusal);
    return;
  }
  auto consulting = m_consulting.find(m_currentSid);
  if (consulting != m_consulting.end()) {
    CustomerNode* node = consulting->second;
    m_customerList->ShowReplyFlag(node, false);
    Unanswered(node) = 0;
    WaitingSince(node) = kNothingWaiting;
    m_customerList->SetUnreadCount(node, 0, false);
  }
  m_reloadOnOpen = false;
  CustomerNode* node = SessionNode(m_currentSid);
  if (!node) return;
  CChatMsgRecord record;
  if (!BuildRecordFromInput(record, true)) {
    ClearRichEdit(m_input);
    return;
  }
  ClearRichEdit(m_input);
  LocalDAL::CChatRecord::AddMessage(record);
  record.stamp = GetCurrentTimeStr();
  ShowRecord(record, true);
  SendComposed(record, node);
}

void CDlgWorkbench::SendComposed(const CChatMsgRecord& record, CustomerNode* node) {
  const std::wstring sid = m_currentSid;
  if (Online(node) != 1) {
    ShowTip(kOfflineLeaveTip);
    Center().SendChatMessageList(record, sid, Pid(node), 2);
    return;
  }
  auto hint = m_sendKindHints.find(sid);
  if (hint != m_sendKindHints.end() && hint->second == 2) {
    m_sendKindHints.erase(hint);
    Center().SendChatMessageList(record, sid, Pid(node), 3);
    return;
  }
  Center().SendChatMessageList(record, sid, 0, 0);
}

// ---- uploads ------------------------------------------------------------------------------

LRESULT CDlgWorkbench::OnUploadProgress(WPARAM taskId, LPARAM percent, bool& handled) {
  handled = true;
  const int task = static_cast<int>(taskId);
  const int value = static_cast<int>(percent);
  if (task == m_uploadInProgress) ShowUploadProgress(value);
  if (value == 100) FinishUpload(task);
  else if (value == -1) FailUpload(task);
  return 0;
}

void CDlgWorkbench::ShowUploadProgress(int percent) {
  CControlUI* bar = Find(L"processLayout");
  if (percent >= 0 && percent < 100) {
    if (bar) bar->SetVisible(true);
    if (auto* progress = static_cast<CProgressUI*>(Find(L"fileproc"))) progress->SetValue(percent);
    return;
  }
  if (percent == -1) ShowTip(L"图片发送失败！");
  if (percent == -1 || percent == 100) {
    if (bar) bar->SetVisible(false);
    m_uploadInProgress = -1;
  }
}

// Places the links, in part order, into the record's pictures and files.
static bool PlaceLinks(CChatMsgRecord& record, const std::vector<std::string>& links) {
  size_t next = 0;
  for (Element* part : record.elements) {
    if (part->GetType() != ELEMENT_IMAGE && part->GetType() != ELEMENT_FILE) continue;
    if (next >= links.size()) return false;
    if (part->GetType() == ELEMENT_IMAGE) {
      static_cast<ImageEle*>(part)->url = links[next++];
    } else {
      auto* file = static_cast<FileEle*>(part);
      file->link = links[next++];
      file->content = file->link;
    }
  }
  return true;
}

void CDlgWorkbench::FinishUpload(int task) {
  const std::vector<std::string>* links = ::GetTaskResult(task);
  auto entry = m_pendingUploads.find(task);
  if (!links || links->empty() || entry == m_pendingUploads.end()) {
    ::DelTaskResult(task);
    return;
  }
  std::unique_ptr<CChatMsgRecord> record = std::move(entry->second);
  m_pendingUploads.erase(entry);
  // A link short means the storage lost a picture: the answer goes back
  // rather than out with a picture nobody can open.
  if (!PlaceLinks(*record, *links)) {
    ::DelTaskResult(task);
    ShowTip(L"发送文件失败！");
    ReturnToInput(*record);
    return;
  }
  ::DelTaskResult(task);
  const std::wstring sid = Utf8ToWide(record->sid);
  if (IsCurrent(sid)) ShowRecord(*record, true);
  LocalDAL::CChatRecord::AddMessage(*record);
  const std::wstring html = Utf8ToWide(JoinElementsHtml(record->elements));
  CustomerNode* node = SessionNode(sid);
  if (!node) return;
  const std::wstring account = Utf8ToWide(record->pin);
  if (Online(node) == 1) {
    Center().SendChatMessage(account, sid, html, 0, 0);
  } else {
    ShowTip(kOfflineLeaveTip);
    Center().SendChatMessage(account, sid, html, Pid(node), 2);
  }
}

void CDlgWorkbench::FailUpload(int task) {
  char error[1024] = {};
  ::GetAndDelTaskResult(task, error, sizeof error);
  RUNLOG(LOG_ERROR, "upload failed: ", error);
  ShowTip(L"发送文件失败！");
  auto entry = m_pendingUploads.find(task);
  if (entry == m_pendingUploads.end()) return;
  std::unique_ptr<CChatMsgRecord> record = std::move(entry->second);
  m_pendingUploads.erase(entry);
  ReturnToInput(*record);
}

// The input was cleared when the upload started: a failed answer goes back
// to its session's input, ahead of what was typed since.
void CDlgWorkbench::ReturnToInput(CChatMsgRecord& failed) {
  std::vector<Element*> parts;
  for (Element* part : failed.elements) {
    if (part->GetType() != ELEMENT_FILE) parts.push_back(part);
    else delete part;
  }
  failed.elements.clear();
  const std::wstring sid = Utf8ToWide(failed.sid);
  if (IsCurrent(sid) && m_input) {
    CChatMsgRecord typed;
    BuildRecordFromInput(typed, false);
    std::vector<Element*> later = TakeElements(typed);
    parts.insert(parts.end(), later.begin(), later.end());
    ClearRichEdit(m_input);
    WriteParts(parts);
    for (Element* part : parts) delete part;
    return;
  }
  auto kept = m_unsent.find(sid);
  if (kept == m_unsent.end()) {
    KeepSessionInput(sid);
    kept = m_unsent.emplace(sid, failed).first;
    kept->second.ownsElements = true;
  }
  auto& elements = kept->second.elements;
  elements.insert(elements.begin(), parts.begin(), parts.end());
}

// ---- automatic texts and the evaluation request ---------------------------------------------

void CDlgWorkbench::SendAutoText(const std::wstring& text, const std::wstring& account, const std::wstring& sessionId,
                                 int kind) {
  CChatMsgRecord record;
  record.pin = WideStringToUtf8(account);
  record.sid = WideStringToUtf8(sessionId);
  record.stamp = GetCurrentTimeStr();
  record.msgHaveFlag = 1;
  record.ownsElements = true;
  AppendTextWithEmoticons(text, record, 0);
  const std::wstring html = Utf8ToWide(JoinElementsHtml(record.elements));
  LocalDAL::CChatRecord::AddMessage(record);
  Center().SendChatMessage(account, sessionId, html, 0, kind);
}

void CDlgWorkbench::OnEvaluate(TNotifyUI&) {
  if (m_currentSid.empty() || m_currentOnline != 1) {
    ShowTip(L"该客户已离线，无法邀评！");
    return;
  }
  Center().SendChatMessage(m_currentPin, m_currentSid, L" ", 0, 5);
}

// ---- pictures and files from the open dialog -------------------------------------------------

namespace {

const wchar_t kPictureFilters[] =
    L"图片文件(*.png,*.gif,*.jpg,*.bmp)\0*.png;*.gif;*.jpg;*.bmp\0GIF(*.gif)\0*.gif\0BMP(*.bmp)\0*.bmp\0"
    L"JPG(*.jpg)\0*.jpg\0";
const wchar_t kAllFilesFilter[] = L"所有文件(*.*)\0*.*\0";

// The path chosen in the open dialog; empty when cancelled.
std::wstring ChooseFile(HWND owner, bool filesFirst) {
  std::wstring filters = filesFirst ? std::wstring(kAllFilesFilter, std::size(kAllFilesFilter) - 1) +
                                          std::wstring(kPictureFilters, std::size(kPictureFilters) - 1)
                                    : std::wstring(kPictureFilters, std::size(kPictureFilters) - 1) +
                                          std::wstring(kAllFilesFilter, std::size(kAllFilesFilter) - 1);
  filters.push_back(L'\0');
  // The dialog starts in the user's documents rather than a drive's root.
  const std::wstring folder = GetDocumentsFolder();
  wchar_t path[260] = {};
  OPENFILENAMEW dialog{};
  dialog.lStructSize = sizeof dialog;
  dialog.hwndOwner = owner;
  dialog.lpstrFilter = filters.c_str();
  dialog.lpstrFile = path;
  dialog.nMaxFile = 260;
  dialog.lpstrInitialDir = folder.empty() ? nullptr : folder.c_str();
  dialog.Flags = OFN_EXPLORER | OFN_FILEMUSTEXIST | OFN_PATHMUSTEXIST;
  return ::GetOpenFileNameW(&dialog) ? std::wstring(path) : std::wstring();
}

bool IsPictureFile(const std::wstring& path) {
  const size_t dot = path.find_last_of(L'.');
  if (dot == std::wstring::npos) return false;
  std::wstring extension = path.substr(dot + 1);
  for (wchar_t& c : extension) c = static_cast<wchar_t>(towlower(c));
  for (const wchar_t* known : {L"png", L"gif", L"jpg", L"jpeg", L"bmp"}) {
    if (extension == known) return true;
  }
  return false;
}

}  // namespace

void CDlgWorkbench::OnSendPicture(TNotifyUI&) { SendChosenFile(ChooseFile(m_hWnd, false)); }
void CDlgWorkbench::OnSendFile(TNotifyUI&) { SendChosenFile(ChooseFile(m_hWnd, true)); }

void CDlgWorkbench::SendChosenFile(const std::wstring& path) {
  if (path.empty()) return;
  HANDLE file = ::CreateFileW(path.c_str(), GENERIC_READ, 0, nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (file == INVALID_HANDLE_VALUE) return;
  ::CloseHandle(file);
  if (IsPictureFile(path)) {
    InsertPicture(path.c_str());
    return;
  }
  if (m_currentSid.empty()) {
    ShowTip(L"请在客户列表中选择一个客户才能发送消息！");
    return;
  }
  const std::vector<std::string> uploads{WideStringToUtf8(path)};
  const int task = ::UploadFiles(&uploads, static_cast<int>(reinterpret_cast<intptr_t>(m_hWnd)));
  m_uploadInProgress = task;
  auto record = std::make_unique<CChatMsgRecord>();
  FillComposedHeader(*record);
  auto* part = new FileEle;
  part->content = WideStringToUtf8(path);
  part->isAbsolutePath = true;
  const size_t slash = path.find_last_of(L'\\');
  part->fileName = WideStringToUtf8(slash == std::wstring::npos ? path : path.substr(slash + 1));
  record->elements.push_back(part);
  m_pendingUploads[task] = std::move(record);
}

// ---- the font bar ---------------------------------------------------------------------------

namespace {

constexpr DWORD kChatFontMask = 0xE0000007;

struct EffectButton {
  const wchar_t* name;
  DWORD effect;
};
const EffectButton kEffectButtons[] = {{L"boldbtn", CFE_BOLD}, {L"italicbtn", CFE_ITALIC}, {L"underlinebtn", CFE_UNDERLINE}};

std::wstring ComboText(CControlUI* control) {
  auto* combo = static_cast<CComboUI*>(control);
  if (!combo || combo->GetCurSel() < 0) return std::wstring();
  CControlUI* item = combo->GetItemAt(combo->GetCurSel());
  return item ? item->GetText().str() : std::wstring();
}

int DecimalOf(const wchar_t* text) { return static_cast<int>(std::wcstol(text, nullptr, 10)); }

int ComboIndex(CControlUI* control) { return control ? static_cast<CComboUI*>(control)->GetCurSel() : 0; }

bool OptionSelected(CControlUI* control) { return control && static_cast<COptionUI*>(control)->IsSelected(); }

}  // namespace

void CDlgWorkbench::LoadFontBar() {
  int colour = 0;
  std::wstring face, size;
  bool effects[3] = {};
  LoadChatFont(colour, face, size, effects[0], effects[1], effects[2]);
  m_chatColour = static_cast<COLORREF>(colour) & 0xFFFFFF;
  // The stored values are the lists' indexes as decimal text.
  if (auto* faces = static_cast<CComboUI*>(Find(L"font_type"))) faces->SelectItem(DecimalOf(face.c_str()), false, false);
  if (auto* sizes = static_cast<CComboUI*>(Find(L"font_size"))) sizes->SelectItem(DecimalOf(size.c_str()), false, false);
  for (size_t i = 0; i < std::size(kEffectButtons); ++i) {
    if (auto* option = static_cast<COptionUI*>(Find(kEffectButtons[i].name))) option->Selected(effects[i], false);
  }
  RebuildChatFont();
}

void CDlgWorkbench::ApplyFontBar() {
  const std::wstring face = ComboText(Find(L"font_type"));
  const std::wstring size = ComboText(Find(L"font_size"));
  SaveChatFont(static_cast<int>(m_chatColour), std::to_wstring(ComboIndex(Find(L"font_type"))),
               std::to_wstring(ComboIndex(Find(L"font_size"))), OptionSelected(Find(L"boldbtn")),
               OptionSelected(Find(L"italicbtn")), OptionSelected(Find(L"underlinebtn")));
  CNetLayerInterface::Instance().SetChatFont(WideStringToUtf8(size), static_cast<int>(m_chatColour),
                                             WideStringToUtf8(face));
  RebuildChatFont();
}

void CDlgWorkbench::RebuildChatFont() {
  CHARFORMAT2W font{};
  font.cbSize = sizeof font;
  font.dwMask = kChatFontMask;
  const int points = DecimalOf(ComboText(Find(L"font_size")).c_str());
  font.yHeight = points >= 9 && points <= 32 ? points * 20 : 200;
  font.crTextColor = m_chatColour;
  for (const EffectButton& button : kEffectButtons) {
    if (OptionSelected(Find(button.name))) font.dwEffects |= button.effect;
  }
  std::wstring face = ComboText(Find(L"font_type"));
  if (face.empty()) face = L"宋体";
  wcsncpy(font.szFaceName, face.c_str(), LF_FACESIZE - 1);
  m_chatFont = font;
  if (m_input) m_input->SetDefaultCharFormat(m_chatFont);
}
