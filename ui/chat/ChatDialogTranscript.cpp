// The message view of the chat window: messages written with a header per
// sender and minute, the last 80 kept; incoming colleague and team messages
// shown and stored (those with pictures once the pictures are on disk);
// unread messages shown when a window that was hidden opens.
#include "ui/chat/ChatDialog.h"

#include <cstdio>
#include <cwchar>

#include <trostel/RichEdit.h>

#include "app/RunLog.h"
#include "app/StringConvert.h"
#include "datacenter/DataCenter.h"
#include "datacenter/IncomingRecord.h"
#include "localdb/ChatRecord.h"
#include "localdb/DiscussGroupInfoDAL.h"
#include "model/ChatMessages.h"
#include "model/GroupMessages.h"
#include "ui/chat/ChatRender.h"
#include "ui/chat/RichEditOleEx.h"
#include "ui/main/UiMessages.h"

using Trostel::CRichEditUI;

namespace {

// Twips are twentieths of a point, so a message body stands 11 points to the right of its header.
constexpr LONG kBodyIndent = 220;  // twips
constexpr COLORREF kIncomingColour = RGB(90, 190, 59);
constexpr COLORREF kOwnColour = RGB(11, 92, 173);

CDataCenter& Center() { return CDataCenter::Instance(); }

// The paragraph format works on the selection, so the range is selected here and stays selected;
// callers that go on writing must set the selection again, as AppendAtEnd and Append do.
void SetStartIndent(CRichEditUI* edit, LONG cpMin, LONG cpMax, LONG indent) {
  PARAFORMAT2 para{};
  para.cbSize = sizeof para;
  para.dwMask = PFM_STARTINDENT;
  para.dxStartIndent = indent;
  edit->SetSel(cpMin, cpMax);
  edit->SetParaFormat(para);
}

// Moves the selection to the end first, since ReplaceSel would otherwise overwrite whatever the
// last formatting step or the user left selected. The false keeps the text out of the undo list.
void AppendAtEnd(CRichEditUI* edit, const std::wstring& text) {
  const LONG end = edit->GetTextLength();
  edit->SetSel(end, end);
  edit->ReplaceSel(text.c_str(), false);
}

}  // namespace

// ---- the transcript ----------------------------------------------------------------------------

time_t CChatTranscript::ParseStamp(const std::string& stamp) {
  // Reads the stamp as local time. All six numbers must be there; text after the seconds is not
  // looked at. A stamp that cannot be read becomes 0, which Append and NeedsHeader take for no
  // time yet.
  struct tm parts {};
  if (std::sscanf(stamp.c_str(), "%d-%d-%d %d:%d:%d", &parts.tm_year, &parts.tm_mon, &parts.tm_mday, &parts.tm_hour,
                  &parts.tm_min, &parts.tm_sec) != 6) {
    return 0;
  }
  // struct tm counts years from 1900 and months from 0: year 2000 turns into 100, month 3 into 2.
  // With tm_isdst at -1, mktime works out daylight saving itself.
  parts.tm_year -= 1900;
  parts.tm_mon -= 1;
  parts.tm_isdst = -1;
  const time_t value = mktime(&parts);
  return value == static_cast<time_t>(-1) ? 0 : value;
}

bool CChatTranscript::NeedsHeader(const std::wstring& lastSender, time_t lastTime, const std::wstring& account,
                                  time_t stamp) {
  if (lastTime == 0) lastTime = stamp;
  // Unsigned: a message stamped before the last header also gets one.
  const auto gap = static_cast<unsigned long long>(stamp - lastTime);
  // A message 5 seconds older than the header gives -5, which wraps to a number just below 2 to
  // the 64th. The gap runs from the last header, not the last message, so a steady run by one
  // sender still gets a fresh header once the limit is reached.
  return account != lastSender || gap >= kHeaderGapSeconds;
}

void CChatTranscript::AppendHeader(const CChatMsgRecord& record, const Header& header) {
  // The view's own size and plain effects: a header never takes on the
  // size or boldness of the message before it.
  CHARFORMAT2W format{};
  format.cbSize = sizeof format;
  m_view->GetDefaultCharFormat(format);
  // Colour is in the mask while dwEffects is 0, which also clears the automatic-colour flag; with
  // that flag set, crTextColor would be ignored.
  format.dwMask = CFM_FACE | CFM_COLOR | CFM_SIZE | CFM_BOLD | CFM_ITALIC | CFM_UNDERLINE;
  format.dwEffects = 0;
  format.crTextColor = header.colour;
  wcsncpy(format.szFaceName, L"宋体", LF_FACESIZE - 1);
  const LONG start = m_view->GetTextLength();
  AppendAtEnd(m_view, L"\n" + header.name + L"\t" + Utf8ToWide(record.stamp) + L" \n");
  m_view->SetSel(start, m_view->GetTextLength());
  m_view->SetSelectionCharFormat(format);
  // The new paragraph would otherwise inherit the body indent of the message above.
  SetStartIndent(m_view, start, m_view->GetTextLength(), 0);
}

void CChatTranscript::Append(CChatMsgRecord& record, const Header& header, const CHARFORMAT2W& body,
                             const std::wstring& ownAccount, const wchar_t* fileVerb, bool alwaysHeader) {
  if (!m_view) return;
  // Measured before the header, so the length stored at the end covers header, body and closing
  // line break: just what Trim has to cut for this message.
  const LONG before = m_view->GetTextLength();
  const time_t stamp = ParseStamp(record.stamp);
  if (m_lastTime == 0) m_lastTime = stamp;
  // The last sender and time move only when a header is written. alwaysHeader skips the
  // comparison, and further down also the scrolling and trimming, so such a transcript keeps its
  // full length.
  if (alwaysHeader || NeedsHeader(m_lastSender, m_lastTime, header.account, stamp)) {
    m_lastSender = header.account;
    m_lastTime = stamp;
    AppendHeader(record, header);
  }
  const LONG bodyStart = m_view->GetTextLength();
  for (Element* element : record.elements) {
    if (!element) continue;
    const LONG end = m_view->GetTextLength();
    m_view->SetSel(end, end);
    if (element->GetType() == ELEMENT_TEXT) {
      m_view->ReplaceSel(Utf8ToWide(element->content).c_str(), false);
    } else if (element->GetType() == ELEMENT_IMAGE) {
      const std::wstring path = Utf8ToWide(static_cast<ImageEle*>(element)->GetLocalPath());
      InsertImageObject(m_view, path.c_str(), m_host, GetSysColor(COLOR_WINDOW));
    } else if (element->GetType() == ELEMENT_FILE) {
      AppendFileLine(header.name, m_view, *static_cast<FileEle*>(element), ownAccount, fileVerb);
    }
  }
  AppendAtEnd(m_view, L"\n");
  // Formatted in one go once the body is complete, starting behind the header so that the header
  // keeps its own colour.
  m_view->SetSel(bodyStart, m_view->GetTextLength());
  m_view->SetSelectionCharFormat(body);
  SetStartIndent(m_view, bodyStart, m_view->GetTextLength(), kBodyIndent);
  m_view->SetSelNone();
  if (!alwaysHeader) m_view->EndDown();
  m_lengths.push_back(static_cast<int>(m_view->GetTextLength() - before));
  if (!alwaysHeader) Trim();
}

// Cuts whole messages from the top by their recorded lengths. If the first entry is 30, characters
// 0 to 30 go and the next entry describes the new top. This holds only while the view's text comes
// in through Append; text added elsewhere would make the cuts fall inside messages.
void CChatTranscript::Trim() {
  while (m_lengths.size() > kKeptMessages) {
    m_view->SetSel(0, m_lengths.front());
    m_view->ReplaceSel(L"", false);
    m_lengths.pop_front();
  }
  m_view->SetSelNone();
}

void CChatTranscript::Clear() {
  ClearRichEdit(m_view);
  m_lastTime = 0;
  m_lengths.clear();
}

void AppendFileLine(const std::wstring& name, CRichEditUI* edit, const FileEle& file, const std::wstring& ownAccount,
                    const wchar_t* verb) {
  if (!edit) return;
  const std::wstring who = name == ownAccount ? std::wstring(L"我") : name;
  AppendAtEnd(edit, who + verb + Utf8ToWide(file.fileName) + L"( " + Utf8ToWide(file.link) + L" )");
}

void TakeElements(std::vector<CChatMsgRecord>& records) {
  for (CChatMsgRecord& record : records) record.ownsElements = true;
}

// ---- the window's side -------------------------------------------------------------------------

CChatTranscript::Header ChatDialog::HeaderFor(const CChatMsgRecord& record, bool history) const {
  // A one-to-one window names its own peer as the sender, a team window the record's from field.
  // Where no nickname is found, the account stands in for it.
  CChatTranscript::Header header;
  if (record.msgHaveFlag == 1) {
    header.account = Center().OwnPin();
    header.colour = history ? RGB(48, 160, 201) : kOwnColour;
  } else {
    header.account = m_team ? Utf8ToWide(record.from) : m_peerId;
    header.colour = kIncomingColour;
  }
  Center().GetNickName(header.name, header.account);
  if (header.name.empty()) header.name = header.account;
  return header;
}

CHARFORMAT2W ChatDialog::BodyFormatFor(const CChatMsgRecord& record) const {
  // Own messages take the input's present font, not the one in the record, so an older message
  // read back appears in the current choice.
  if (record.msgHaveFlag == 1 && m_input) return m_input->InputFont();
  CHARFORMAT2W format{};
  format.cbSize = sizeof format;
  ApplyRecordFont(format, record);
  return format;
}

void ChatDialog::AppendMessage(CChatMsgRecord& record) {
  // A hidden window writes nothing: it shows the stored unread messages
  // when it opens.
  if (!IsVisibleWindow()) return;
  m_transcript.Append(record, HeaderFor(record, false), BodyFormatFor(record), Center().OwnPin(), FileVerb());
}

void ChatDialog::ClearTranscript() { m_transcript.Clear(); }

void ChatDialog::OnColleagueMessage(const CMessageInfo& message) {
  ChatMsgHeader header;
  header.sid = message.FromUserName;
  header.stamp = StoredTime(message.SendDataTime);
  header.pin = message.FromUserName;
  header.messageType = message.FromUserType;
  auto record = std::make_unique<CChatMsgRecord>(header);
  ReceiveRecord(std::move(record), message.json, true);
}

void ChatDialog::OnTeamMessage(const CGroupChatMsg& message) {
  GroupMsgHeader header;
  header.groupId = message.gid;
  header.stamp = StoredTime(message.datetime);
  header.from = message.sender;
  auto record = std::make_unique<CChatMsgRecord>(header);
  record->ownsElements = true;
  ReceiveRecord(std::move(record), message.json, false);
}

void ChatDialog::ReceiveRecord(std::unique_ptr<CChatMsgRecord> record, const CMessageJson& body, bool colleague) {
  ::FlashWindow(m_hWnd, TRUE);
  if (m_prompt) m_prompt->PopNewChatMessage(1);
  const bool visible = IsVisibleWindow();
  // Must come before the tests below, which read the record it fills. Window handles carry only 32
  // significant bits, so the int loses nothing.
  CChatMsgRecord::ParseHtml(body, *record, static_cast<int>(reinterpret_cast<intptr_t>(m_hWnd)), false);
  if (colleague && TakeFileOffer(*record)) {
    // The transfer list shows the offer.
  } else if (record->downloadTaskId == -1) {
    ShowAndStore(*record);
  } else {
    const int task = record->downloadTaskId;
    m_pendingDownloads[task] = std::move(record);
  }
  if (!visible) TellOwnerUpdated();
}

void ChatDialog::TellOwnerUpdated() {
  if (!m_owner) return;
  // The pointer to this local string may travel in the message because SendMessageW returns only
  // after the owner has handled it; a posted message would arrive with the string gone.
  const std::string key = m_team ? m_teamId : WideStringToUtf8(m_peerId);
  ::SendMessageW(m_owner, WM_CONVERSATION_UPDATED, m_team ? 2 : 1, reinterpret_cast<LPARAM>(key.c_str()));
}

void ChatDialog::ShowAndStore(CChatMsgRecord& record) {
  // A message the open window shows is read; one a hidden window keeps is
  // shown, and marked read, when the window opens.
  const bool shown = IsVisibleWindow();
  record.flag = shown ? 1 : 0;
  AppendMessage(record);
  const int failed =
      m_team ? LocalDAL::CDiscussGroupInfoDAL::AddGroupMessage(record) : LocalDAL::CChatRecord::AddMessage(record);
  if (failed != 0) RUNLOG(LOG_ERROR, "chat message not stored, code ", failed);
}

void ChatDialog::OnDownloadProgress(int task, int percent) {
  // A failed or cancelled download still shows and stores its message; the
  // missing picture is left out as any picture that cannot be read.
  if (percent != 100 && percent != -1 && percent != -2) return;
  auto pending = m_pendingDownloads.find(task);
  if (pending == m_pendingDownloads.end()) return;
  // The entry leaves the map before the message is shown and stored, so a second end notice for
  // the same task finds nothing and writes nothing twice.
  std::unique_ptr<CChatMsgRecord> record = std::move(pending->second);
  m_pendingDownloads.erase(pending);
  if (percent != 100) RUNLOG(LOG_ERROR, "chat picture download ended with ", percent, ", message shown without it");
  ShowAndStore(*record);
}

void ChatDialog::LoadUnreadMessages() {
  // The messages are marked read before they are written, and AppendMessage drops everything while
  // the window is hidden, so this must run once the window is visible. The owner is told after the
  // marking.
  std::vector<CChatMsgRecord> messages;
  if (m_team) {
    LocalDAL::CDiscussGroupInfoDAL::GetNotReadDiscussMsg(m_teamId, &messages);
    if (!messages.empty()) LocalDAL::CDiscussGroupInfoDAL::SetGroupFlag(m_teamId);
  } else {
    Center().GetNoReadMessage(m_peerId, messages);
    if (!messages.empty()) LocalDAL::CChatRecord::SetWaiterChatMsg(WideStringToUtf8(m_peerId));
  }
  TakeElements(messages);
  if (messages.empty()) return;
  TellOwnerUpdated();
  for (CChatMsgRecord& message : messages) AppendMessage(message);
}
