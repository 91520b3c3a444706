// Sending from the chat window's input: the record from the input box,
// pictures uploaded before their message goes, storing, showing and the two
// routes out (a colleague message, or a team message over the group
// protocol).
#include <trostel/RichEdit.h>

#include "app/RunLog.h"
#include "app/StringConvert.h"
#include "brixasdk/BrixaSDK.h"
#include "datacenter/DataCenter.h"
#include "localdb/ChatRecord.h"
#include "localdb/DiscussGroupInfoDAL.h"
#include "model/GroupMessages.h"
#include "ui/chat/ChatInput.h"
#include "ui/chat/ChatInputParts.h"
#include "ui/chat/ChatRender.h"

using namespace Trostel;

namespace {

CDataCenter& Center() { return CDataCenter::Instance(); }

const wchar_t kPictureFailed[] = L"图片发送失败！";

}  // namespace

void CChatInput::FillOutgoingHeader(CChatMsgRecord& record) const {
  record.stamp = GetCurrentTimeStr();
  record.from = WideStringToUtf8(Center().OwnPin());
  record.msgHaveFlag = 1;
  record.flag = 1;
  record.messageType = 2;
  record.fromUserType = 2;
  record.pId = 0;
  record.ownsElements = true;
  record.fontSize = m_font.yHeight / 20;
  record.fontName = WideStringToUtf8(m_font.szFaceName);
  record.fontColor = static_cast<int32_t>(m_font.crTextColor);
  if (m_host.IsTeam()) {
    record.sid = m_host.TeamId();
    record.isHistory = 0;
    record.isShare = 0;
  } else {
    record.pin = record.sid = WideStringToUtf8(m_host.PeerId());
  }
}

bool CChatInput::CollectInputElements(CChatMsgRecord& record, CRichEditUI* input) {
  std::vector<Element*> parts;
  std::vector<std::string> uploads;
  if (!CollectInputParts(input, parts, uploads)) {
    record.elements.insert(record.elements.end(), parts.begin(), parts.end());
    return true;
  }
  const int task = ::UploadFiles(&uploads, static_cast<int>(reinterpret_cast<intptr_t>(m_host.InputWindow())));
  m_pictureTask = task;
  auto pending = std::make_unique<CChatMsgRecord>(record);
  pending->ownsElements = true;
  pending->elements = std::move(parts);
  m_pending[task] = std::move(pending);
  return false;
}

void CChatInput::SendInput() {
  CRichEditUI* input = Input();
  if (!input) return;
  if (!Center().loggedIn) {
    m_host.ShowTip(L"您已经离线，无法发送消息！");
    return;
  }
  if (input->GetTextLength() == 0) return;
  if (!m_host.IsTeam() && m_host.PeerId().empty()) return;
  CChatMsgRecord record;
  FillOutgoingHeader(record);
  const bool complete = CollectInputElements(record, input);
  ClearRichEdit(input);
  if (complete) Deliver(record, false);
}

// Stored, shown, then sent: the mark-up lower-cases picture paths in place,
// so it is made last.
void CChatInput::Deliver(CChatMsgRecord& record, bool fromUpload) {
  const bool team = m_host.IsTeam();
  if (team) LocalDAL::CDiscussGroupInfoDAL::AddGroupMessage(record);
  else LocalDAL::CChatRecord::AddMessage(record);
  m_host.AppendOwnMessage(record);
  if (team) {
    CGroupChatMsg message;
    message.gid = m_host.TeamId();
    message.content = JoinElementsHtml(record.elements);
    Center().SendGroupChatMsg(Center().groupSession, message, Utf8ToWide(message.gid));
  } else if (fromUpload) {
    Center().SendChatMessage(m_host.PeerId(), std::wstring(), Utf8ToWide(JoinElementsHtml(record.elements)), 0, 0);
  } else {
    Center().SendChatMessageList(record, std::wstring(), 0, 0);
  }
}

// ---- uploads ----------------------------------------------------------------------------------

bool CChatInput::OnUploadProgress(int task, int percent) {
  const bool barTask = task == m_pictureTask;
  if (barTask) ShowPictureUploadProgress(percent);
  if (m_pending.find(task) == m_pending.end()) return false;
  if (percent == 100) FinishUpload(task);
  else if (percent == -1) FailUpload(task, barTask);
  return true;
}

void CChatInput::ShowPictureUploadProgress(int percent) {
  if (!ShowUploadBar(m_host.InputPaintManager(), percent)) return;
  if (percent == -1) m_host.ShowTip(kPictureFailed);
  m_pictureTask = -1;
}

void CChatInput::FinishUpload(int task) {
  auto entry = m_pending.find(task);
  std::unique_ptr<CChatMsgRecord> record = std::move(entry->second);
  m_pending.erase(entry);
  const std::vector<std::string>* links = ::GetTaskResult(task);
  const bool placed = links && PlaceUploadLinks(*record, *links);
  ::DelTaskResult(task);
  // A link short means the storage lost a picture: the message goes back
  // rather than out with a picture nobody can open.
  if (!placed) {
    m_host.ShowTip(kPictureFailed);
    ReturnToInput(*record);
    return;
  }
  Deliver(*record, true);
}

void CChatInput::FailUpload(int task, bool barTold) {
  char error[1024] = {};
  ::GetAndDelTaskResult(task, error, sizeof error);
  RUNLOG(LOG_ERROR, "picture upload failed: ", error);
  auto entry = m_pending.find(task);
  std::unique_ptr<CChatMsgRecord> record = std::move(entry->second);
  m_pending.erase(entry);
  // The bar tells of its own task only; a message sent before it failing
  // still says why its text came back.
  if (!barTold) m_host.ShowTip(kPictureFailed);
  ReturnToInput(*record);
}

// The input was emptied when the upload started: a failed message comes
// back ahead of what was typed since, so nothing is lost.
void CChatInput::ReturnToInput(CChatMsgRecord& failed) {
  if (CRichEditUI* input = Input()) ReturnPartsToInput(input, failed, m_host.InputWindow(), m_font);
}
