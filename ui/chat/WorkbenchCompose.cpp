// Composing and sending: the input box becomes a chat record, pictures are
// uploaded before their message goes, and the automatic texts and the
// evaluation request go out on the waiter's behalf.
#include <trostel/RichEdit.h>

#include "app/LocalFileManage.h"
#include "app/RunLog.h"
#include "app/StringConvert.h"
#include "brixasdk/BrixaSDK.h"
#include "datacenter/DataCenter.h"
#include "localdb/ChatRecord.h"
#include "model/EmoticonTable.h"
#include "ui/chat/ChatInputParts.h"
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

// Hands out a raw pointer: the record whose elements take the part becomes its owner. The path is
// stored in full, hence isAbsolutePath.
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

}  // namespace

// Splits text into text and picture parts, from index start on; what lies before start is not
// added. `from` marks the first character not yet put into a part, `search` the place to look for
// the next code. With "hi#E-01x" and a table that knows "#E-01", the code is found at 2, giving
// "hi", the picture, and then "x" from index 7.
void AppendTextWithEmoticons(const std::wstring& text, CChatMsgRecord& record, size_t start) {
  size_t from = start;
  size_t search = start;
  for (;;) {
    const size_t at = text.find(L"#E-", search);
    // Five characters is the shortest code; with fewer left, no later match could be long enough
    // either.
    if (at == std::wstring::npos || text.size() - at < 5) break;
    std::wstring file;
    size_t length = 0;
    // The short form is tried first, so a six-character code whose first five characters are
    // themselves a known code would not be reached.
    for (size_t size : {size_t(5), size_t(6)}) {
      if (at + size > text.size()) continue;
      file = Utf8ToWide(GetEmoticonFileByCode(WideStringToUtf8(text.substr(at, size))));
      if (!file.empty()) {
        length = size;
        break;
      }
    }
    if (length == 0) {
      // An unknown code stays ordinary text: the search moves on by one, while `from` stays and
      // keeps the characters for the next text part.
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
  // Without a chosen font the record keeps its default size and name; the colour is already set by
  // then.
  if (m_chatFont.yHeight <= 0) return;
  // yHeight counts twentieths of a point: 240 becomes size 12.
  record.fontSize = m_chatFont.yHeight / 20;
  record.fontName = WideStringToUtf8(m_chatFont.szFaceName);
}

// True means the record is complete and can go out now. With `upload` set and pictures to upload,
// the parts move into a pending record instead, the caller's record gets the header alone, and
// FinishUpload or FailUpload takes over later. With `upload` false the parts land in the record
// even when the result is false.
bool CDlgWorkbench::BuildRecordFromInput(CChatMsgRecord& record, bool upload) {
  FillComposedHeader(record);
  std::vector<Element*> parts;
  std::vector<std::string> uploads;
  const bool needsUpload = m_input && CollectInputParts(m_input, parts, uploads);
  if (needsUpload && upload) {
    // Window handles carry 32 significant bits in 64-bit processes too, so the int loses nothing.
    const int task = ::UploadFiles(&uploads, static_cast<int>(reinterpret_cast<intptr_t>(m_hWnd)));
    // Copied while the parts are still outside the record, so that no element ends up with two
    // owners.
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
  // A consulting session wins over a recent one with the same id. Null when the session is in
  // neither list, which callers have to check.
  auto consulting = m_consulting.find(sid);
  if (consulting != m_consulting.end()) return consulting->second;
  auto recent = m_recent.find(sid);
  return recent != m_recent.end() ? recent->second : nullptr;
}

// Returns the tip to show, or null when sending may go ahead. The first failing test decides, so a
// waiter who is logged out hears of that even with an empty input box.
const wchar_t* CDlgWorkbench::SendRefusal(const std::wstring& text) const {
  if (!Center().loggedIn) return L"您已经离线，无法发送消息！";
  if (text.empty()) return L"发送内容不能为空，请重新输入！";
  if (m_currentSid.empty()) return L"请在客户列表中选择一个客户才能发送消息！";
  return nullptr;
}

void CDlgWorkbench::SendInput() {
  if (!m_input) return;
  m_input->SetFocus();
  // A refusal leaves the input box as it is, so the waiter can correct the text or pick a customer
  // and send again.
  if (const wchar_t* refusal = SendRefusal(m_input->GetText().str())) {
    ShowTip(refusal);
    return;
  }
  // The customer counts as answered from here on, even when the answer still has to wait for its
  // pictures to upload.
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
  // The pending record now holds the content, so the box is cleared here too; FailUpload brings
  // the parts back if the upload fails.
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

// The node must belong to the current session, whose id is read from m_currentSid. An offline
// customer gets kind 2 with the pid, a session with a stored hint of 2 gets kind 3 with the pid,
// and the rest go out with 0 and 0.
void CDlgWorkbench::SendComposed(const CChatMsgRecord& record, CustomerNode* node) {
  const std::wstring sid = m_currentSid;
  if (Online(node) != 1) {
    ShowTip(kOfflineLeaveTip);
    Center().SendChatMessageList(record, sid, Pid(node), 2);
    return;
  }
  auto hint = m_sendKindHints.find(sid);
  if (hint != m_sendKindHints.end() && hint->second == 2) {
    // The hint counts once: the session's next message goes out the ordinary way. The offline
    // branch above leaves it in place.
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
  // The bar follows the latest upload, but finishing and failing below apply to whichever task
  // reports. An earlier answer still goes out after a second upload has taken over the bar.
  if (task == m_uploadInProgress) ShowUploadProgress(value);
  if (value == 100) FinishUpload(task);
  else if (value == -1) FailUpload(task);
  return 0;
}

void CDlgWorkbench::ShowUploadProgress(int percent) {
  // While ShowUploadBar returns false the task goes on being followed; true ends that, and -1 then
  // matches no task.
  if (!ShowUploadBar(m_PaintManager, percent)) return;
  if (percent == -1) ShowTip(L"图片发送失败！");
  m_uploadInProgress = -1;
}

void CDlgWorkbench::FinishUpload(int task) {
  const std::vector<std::string>* links = ::GetTaskResult(task);
  auto entry = m_pendingUploads.find(task);
  if (!links || links->empty() || entry == m_pendingUploads.end()) {
    ::DelTaskResult(task);
    return;
  }
  // Taken out of the map before the tips and sends below, so the entry is gone whichever way this
  // method returns from here.
  std::unique_ptr<CChatMsgRecord> record = std::move(entry->second);
  m_pendingUploads.erase(entry);
  // A link short means the storage lost a picture: the answer goes back
  // rather than out with a picture nobody can open.
  if (!PlaceUploadLinks(*record, *links)) {
    ::DelTaskResult(task);
    ShowTip(L"发送文件失败！");
    ReturnToInput(*record);
    return;
  }
  ::DelTaskResult(task);
  // The waiter may have changed to another customer during the upload: session and account come
  // from the record, not from the current members, and the view is touched just when that session
  // is on screen.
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
  // A task without a pending record ends with the log line and the tip; there is nothing to give
  // back.
  auto entry = m_pendingUploads.find(task);
  if (entry == m_pendingUploads.end()) return;
  std::unique_ptr<CChatMsgRecord> record = std::move(entry->second);
  m_pendingUploads.erase(entry);
  ReturnToInput(*record);
}

// The input was cleared when the upload started: a failed answer goes back
// to its session's input, ahead of what was typed since.
void CDlgWorkbench::ReturnToInput(CChatMsgRecord& failed) {
  const std::wstring sid = Utf8ToWide(failed.sid);
  if (IsCurrent(sid) && m_input) {
    ReturnPartsToInput(m_input, failed, m_hWnd, m_chatFont);
    return;
  }
  // The session is not on screen, so its parts join the input kept in m_unsent. File parts are not
  // kept and are freed here, since nothing else holds them afterwards.
  std::vector<Element*> parts;
  for (Element* part : failed.elements) {
    if (part->GetType() != ELEMENT_FILE) parts.push_back(part);
    else delete part;
  }
  // The parts have changed hands; left in `failed`, they would have two owners.
  failed.elements.clear();
  auto kept = m_unsent.find(sid);
  if (kept == m_unsent.end()) {
    KeepSessionInput(sid);
    // With its elements already cleared, the copy takes over the header alone; the parts follow
    // below.
    kept = m_unsent.emplace(sid, failed).first;
    kept->second.ownsElements = true;
  }
  auto& elements = kept->second.elements;
  // Failed parts go in front: a failed [A, picture] and a kept [B] become [A, picture, B].
  elements.insert(elements.begin(), parts.begin(), parts.end());
}

// ---- automatic texts and the evaluation request ---------------------------------------------

void CDlgWorkbench::SendAutoText(const std::wstring& text, const std::wstring& account, const std::wstring& sessionId,
                                 int kind) {
  // The header is filled by hand because account and session come from the caller and need not be
  // those on screen. For the same reason nothing is shown here: the text is stored and sent.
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
  // The request travels as a message of kind 5 whose text is a single blank; it is neither stored
  // nor shown.
  Center().SendChatMessage(m_currentPin, m_currentSid, L" ", 0, 5);
}

// ---- pictures and files from the open dialog -------------------------------------------------

void CDlgWorkbench::OnSendPicture(TNotifyUI&) { SendChosenFile(ChooseFile(m_hWnd, false)); }
void CDlgWorkbench::OnSendFile(TNotifyUI&) { SendChosenFile(ChooseFile(m_hWnd, true)); }

void CDlgWorkbench::SendChosenFile(const std::wstring& path) {
  if (path.empty()) return;
  // Share mode 0 makes this a test that nobody else has the file open for reading or writing; a
  // file still being written is turned down without a tip.
  HANDLE file = ::CreateFileW(path.c_str(), GENERIC_READ, 0, nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (file == INVALID_HANDLE_VALUE) return;
  ::CloseHandle(file);
  // A picture goes into the input box and leaves with the text around it, so it needs no session
  // yet. Other files are uploaded at once and do.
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
  // The name is what follows the last backslash; a path without one is used whole.
  part->fileName = WideStringToUtf8(slash == std::wstring::npos ? path : path.substr(slash + 1));
  record->elements.push_back(part);
  // From here the file takes the same way as an answer with pictures: FinishUpload sends it once
  // its link is there.
  m_pendingUploads[task] = std::move(record);
}

// ---- the font bar ---------------------------------------------------------------------------

void CDlgWorkbench::LoadFontBar() {
  // The :: picks the free function; the bare name would find this method. The colour comes first
  // because RebuildChatFont builds the font with it.
  m_chatColour = ::LoadFontBar(m_PaintManager);
  RebuildChatFont();
}

void CDlgWorkbench::ApplyFontBar() {
  SaveFontBar(m_PaintManager, m_chatColour);
  RebuildChatFont();
}

void CDlgWorkbench::RebuildChatFont() {
  // Besides the input box, FillComposedHeader and the conversation view read m_chatFont, so a
  // change of font reaches them through this one assignment.
  m_chatFont = FontOfBar(m_PaintManager, m_chatColour);
  if (m_input) m_input->SetDefaultCharFormat(m_chatFont);
}
