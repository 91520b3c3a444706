// Server notices that are kept: reply settings, single notices, order and
// unified notices, and the histories fetched for the message manager.
#include <ctime>
#include <mutex>

#include "app/LineLogFile.h"
#include "app/LocalFileManage.h"
#include "app/RunLog.h"
#include "app/StringConvert.h"
#include "app/TraceScope.h"
#include "datacenter/DataCenter.h"
#include "datacenter/IncomingRecord.h"
#include "localdb/Configuation.h"
#include "localdb/FastReply.h"
#include "localdb/HistoryChatRecord.h"
#include "localdb/Organization.h"
#include "localdb/SysMessage.h"
#include "model/ChatMessages.h"
#include "model/ChatMsgRecord.h"
#include "model/NoticeMessages.h"

namespace {

const wchar_t kSyncRefusedText[] = L"操作过于频繁,请稍后再试。";

// The flag is the caller's choice: SaveNoticeMsg passes 0 for a live notice, the history sync
// passes 1.
CSysMessageRecord NoticeRecord(const CNoticeMsg& notice, int flag) {
  CSysMessageRecord record;
  record.noticeid = notice.noticeId;
  record.noticeLogId = notice.noticeLogId;
  record.outNoticeId = notice.outNoticeId;
  record.title = Utf8ToWide(notice.title);
  record.summary = Utf8ToWide(notice.summary);
  record.url = Utf8ToWide(notice.url);
  record.receiver = Utf8ToWide(notice.receiver);
  record.type = notice.type;
  record.createtime = Utf8ToWide(notice.createdTime);
  record.flag = flag;
  return record;
}

COrderMessageRecord OrderRecord(const COrderMsg& order, int flag) {
  COrderMessageRecord record;
  record.msgId = Utf8ToWide(order.message_id);
  record.venderid = Utf8ToWide(order.venderid);
  record.orderId = Utf8ToWide(order.orderId);
  record.content = Utf8ToWide(order.content);
  record.handlePin = Utf8ToWide(order.handle_pin);
  record.createtime = Utf8ToWide(order.time);
  record.type = order.type;
  record.flag = flag;
  return record;
}

// Source 2 with type 10 or 11 gets a fixed text. Any other pair, such as source 2 with type 12 or
// source 1 with type 10, falls back to the title, so the subtype then reads the same as the type
// description.
std::wstring UnifiedSubtypeText(const CUniformNotice& notice) {
  if (notice.source == 2 && notice.type == 10) return L"Kwellan价修改";
  if (notice.source == 2 && notice.type == 11) return L"促销价修改";
  return Utf8ToWide(notice.title);
}

// One fetched line, read, under the party whose history was fetched.
void AddHistoryLine(std::vector<CChatMsgRecord>& list, const std::string& party, const std::string& created,
                    int messageType, int pId, int msgHaveFlag, int fromUserType, const std::string& content) {
  list.emplace_back();
  // The reference is good only until the list grows again, so the record is completed before the
  // next line is added.
  CChatMsgRecord& record = list.back();
  // Session and pin are both the party, whoever wrote the line; msgHaveFlag is what tells the
  // sides apart.
  record.sid = party;
  record.pin = party;
  record.stamp = created;
  record.messageType = messageType;
  record.flag = 1;
  record.pId = pId;
  record.msgHaveFlag = msgHaveFlag;
  record.fromUserType = fromUserType;
  CChatMsgRecord::ParseServerHtml(record, content);
}

// A customer conversation: MsgHaveFlag 1 marks the own lines, 2 a colleague's.
void AddCustomerHistory(const CMsgManagerMsg& page, const std::wstring& ownPin, std::vector<CChatMsgRecord>& list) {
  for (const CMsgManagerMsgRecord& fetched : page.records) {
    // An empty line would leave a record without session or kind, and the
    // first record decides the session the whole page is stored under.
    if (fetched.content.empty()) continue;
    int msgHaveFlag = 0;
    // With waiterSend 1, a waiter equal to ownPin gives 1 and any other waiter gives 2; without it
    // the line keeps 0, the customer's. The comparison is exact, including upper and lower case.
    if (fetched.waiterSend == 1) msgHaveFlag = Utf8ToWide(fetched.waiter) == ownPin ? 1 : 2;
    AddHistoryLine(list, page.toPin, fetched.created, 0, StringToInt(fetched.pid), msgHaveFlag, 1, fetched.content);
  }
}

void AddColleagueHistory(const CMsgManagerMsg& page, std::vector<CChatMsgRecord>& list) {
  for (const CTransfer_Msg& fetched : page.transfers) {
    // Colleague lines are stored with message type 2 and user type 2, where customer lines have 0
    // and 1. A sender other than the party gives 1, the party itself gives 0.
    AddHistoryLine(list, page.toPin, fetched.created, 2, 0, fetched.sender != page.toPin ? 1 : 0, 2,
                   fetched.content);
  }
}

void StoreChatHistory(std::vector<CChatMsgRecord>& list) {
  if (!list.empty()) LocalDAL::CHistoryChatRecord::SyncMessage(list);
  // Ownership is switched on only here, once the list is complete and has been handed to the
  // store. From then on the records answer for their parsed elements. This runs for each record,
  // whatever the store call returned.
  for (CChatMsgRecord& record : list) record.ownsElements = true;
}

}  // namespace

// Works in three steps: convert everything into local variables, swap the cached welcome and auto
// reply under the lock, then write the settings to the local store. The cache therefore changes
// before the store does.
void CDataCenter::SaveQuickReplys(const CQuickReplyModel& replies) {
  TRACE_SCOPE("CDataCenter::SaveQuickReplys");
  std::wstring welcome = Utf8ToWide(replies.sayHello.message);
  // A welcome without text counts as off even if the server enabled it. The text itself is kept
  // when the switch is off.
  const bool welcomeOn = replies.sayHello.enable && !welcome.empty();

  const CLeaveReply& leave = replies.autoReplyProfile;
  std::vector<CReplyTextRecord> autoReplies;
  autoReplies.reserve(leave.msgSequence.size());
  for (const CFastReplyMessage& item : leave.msgSequence) {
    CReplyTextRecord reply;
    reply.id = item.id;
    reply.text = Utf8ToWide(item.message);
    autoReplies.push_back(std::move(reply));
  }
  const int index = leave.index;
  std::wstring autoReply;
  // The index comes from the server and is checked before use. With three replies, 0 to 2 pick a
  // text, while -1 or 3 leave it empty, which also turns the auto reply off on the next line.
  if (index >= 0 && static_cast<size_t>(index) < autoReplies.size()) autoReply = autoReplies[index].text;
  const bool autoReplyOn = leave.enable && !autoReply.empty();

  std::vector<CFastReplyGroupRecord> groups;
  groups.reserve(replies.preparedReplyProfile.groupList.size());
  for (const CFastReplyGroup& received : replies.preparedReplyProfile.groupList) {
    CFastReplyGroupRecord group;
    group.id = received.id;
    group.name = Utf8ToWide(received.name);
    for (const CFastReplyMessage& phrase : received.msgList) {
      CReplyTextRecord text;
      text.id = phrase.id;
      text.text = Utf8ToWide(phrase.message);
      group.phrases.push_back(std::move(text));
    }
    groups.push_back(std::move(group));
  }

  {
    // The lock covers just these four assignments, so text and flag change together for readers,
    // and neither the conversions nor the store calls hold it.
    std::lock_guard<std::mutex> guard(dataLock);
    welcomeText = welcome;
    welcomeFlag = welcomeOn;
    autoReplyText = autoReply;
    autoReplyFlag = autoReplyOn;
  }
  LocalDAL::CConfiguation::SetWelcomeConfig(replies.sayHello.message, welcomeOn);
  LocalDAL::CFastReply::AddAutoReply(autoReplies);
  LocalDAL::CConfiguation::SetConfiguationInt(CONFIG_AUTO_REPLY_FLAG, autoReplyOn ? 1 : 0);
  // The index is stored as received, even when it picked no text. Whoever reads it back through
  // GetAutoReplySetting must check it against the number of replies.
  LocalDAL::CConfiguation::SetConfiguationInt(CONFIG_AUTO_REPLY_INDEX, index);
  LocalDAL::CFastReply::AddFastReplyGroup(groups);
}

void CDataCenter::SaveNoticeMsg(const CNoticeMsg& notice) {
  TRACE_SCOPE("CDataCenter::SaveNoticeMsg");
  // The main window is told only when the store reports 0, so a notice that was not saved is not
  // announced.
  if (LocalDAL::CSysMessage::AddMessage(NoticeRecord(notice, 0)) == 0) {
    PostToWindow(WID_MAIN, WM_DATACENTER_NOTIFY, DCN_NOTICE_SAVED, 0);
  }
}

void CDataCenter::SaveOrderMsg(const COrderMsg& order) {
  TRACE_SCOPE("CDataCenter::SaveOrderMsg");
  LocalDAL::CSysMessage::AddOrderMessage(OrderRecord(order, 0));
  PostToWindow(WID_MAIN, WM_DATACENTER_NOTIFY, DCN_ORDER_SAVED, 0);
}

void CDataCenter::OnUnifiedNotice(const CUniformNotice& notice) {
  CUnifiedSysMsgRecord record;
  // The notice's source becomes the type and its type becomes the subtype; GetSysMsgs later
  // selects records by type id.
  record.typeId = notice.source;
  record.typedesc = Utf8ToWide(notice.title);
  record.subtypeid = notice.type;
  record.subtypedesc = UnifiedSubtypeText(notice);
  record.content = Utf8ToWide(notice.content);
  record.url = Utf8ToWide(notice.url);
  record.flag = 0;
  record.createtime = Utf8ToWide(notice.time);
  record.expand1 = Utf8ToWide(notice.buzid);
  record.expand2 = StringToInt(notice.extend);
  if (LocalDAL::CSysMessage::AddSysMessage(record) == 0) {
    SendToWindow(WID_MAIN, WM_DATACENTER_NOTIFY, DCN_UNIFIED_NOTICE, 0);
  }
}

void CDataCenter::OnMsgManagerSessionList(const CMsgManagerList& list) {
  if (list.code == 1) {
    // The store knows two kinds of list: cType 1 stays 1 and every other value becomes 2. The
    // window below still receives the cType as it came.
    LocalDAL::CHistoryChatRecord::SyncPin(list.items, list.cType == 1 ? 1 : 2);
    SendToWindow(WID_MSG_MANAGER, WM_DATACENTER_NOTIFY, DCN_HISTORY_LIST_SYNCED, list.cType);
    return;
  }
  // The server's own text is preferred, with the fixed one standing in when it sent none. The
  // string is passed by address from this stack, so the window has to copy what it wants to keep.
  std::wstring text = list.rawData.empty() ? kSyncRefusedText : Utf8ToWide(list.rawData);
  SendToWindow(WID_MSG_MANAGER, WM_DATACENTER_NOTIFY, DCN_SYNC_REFUSED, reinterpret_cast<LPARAM>(&text));
}

void CDataCenter::SaveSyncedHistoryMsg(const CMsgManagerMsg& page) {
  // Any code but 1 is a refusal: the message manager gets the text, nothing is stored and no
  // synced notice follows.
  if (page.code != 1) {
    std::wstring text = page.rawData.empty() ? kSyncRefusedText : Utf8ToWide(page.rawData);
    SendToWindow(WID_MSG_MANAGER, WM_DATACENTER_NOTIFY, DCN_SYNC_REFUSED, reinterpret_cast<LPARAM>(&text));
    return;
  }
  // Each kind is written to its own store before any window hears of it. A kind not listed stores
  // nothing, yet the message manager is still notified at the end.
  switch (page.mType) {
    case 1: {
      std::vector<CChatMsgRecord> list;
      list.reserve(page.records.size());
      AddCustomerHistory(page, OwnPin(), list);
      StoreChatHistory(list);
      // Customer history is the only kind also announced to the workbench.
      SendToWindow(WID_WORKBENCH, WM_DATACENTER_NOTIFY, DCN_HISTORY_SYNCED, 1);
      break;
    }
    case 2: {
      std::vector<CChatMsgRecord> list;
      list.reserve(page.transfers.size());
      AddColleagueHistory(page, list);
      StoreChatHistory(list);
      break;
    }
    case 3: {
      std::vector<CSysMessageRecord> notices;
      // Fetched notices and orders get flag 1, unlike the live ones, which are saved with 0.
      for (const CNoticeMsg& notice : page.notices) notices.push_back(NoticeRecord(notice, 1));
      LocalDAL::CSysMessage::AddMessage(notices);
      break;
    }
    case 4: {
      std::vector<COrderMessageRecord> orders;
      for (const COrderMsg& order : page.orders) orders.push_back(OrderRecord(order, 1));
      LocalDAL::CSysMessage::AddOrderMessage(orders);
      break;
    }
    default:
      break;
  }
  SendToWindow(WID_MSG_MANAGER, WM_DATACENTER_NOTIFY, DCN_HISTORY_SYNCED, page.mType);
}

void CDataCenter::UpdateRecentReferStatus(const std::wstring& pin, int flag, const std::wstring& sid) {
  // The store is updated for every account type; only the log line below is limited to type 3.
  LocalDAL::CChatRecord::UpdateRecentReferStatus(sid, flag);
  if (accountType != 3) return;
  std::wstring line = L"pin:" + pin + L",  flag:" + std::to_wstring(flag) + L",  sid:" + sid;
  // The line is cut to 200 characters. The sid stands last, so it is the first part to be
  // shortened.
  if (line.size() > 200) line.resize(200);
  OpenRunLog().WriteLine(line);
}

CLineLogFile& CDataCenter::OpenRunLog() {
  CLineLogFile& log = CLineLogFile::Instance();
  static std::once_flag opened;
  // The first caller opens the log while others arriving at the same time wait, so nobody gets it
  // half opened. The name is fixed at that moment: a process that runs on into another week keeps
  // writing to the same file.
  std::call_once(opened, [&log] {
    const std::wstring folder = GetTempFolder() + L"\\RunLog";
    CreateFolder(folder);
    SYSTEMTIME now = {};
    GetLocalTime(&now);
    wchar_t name[64] = {};
    // The bracketed number is the day divided by 7 without remainder: days 1 to 6 give 0, day 15
    // gives 2, and days 28 to 31 give 4. A month is thus spread over at most five files.
    swprintf(name, 64, L"\\Pennar_%04d-%02d[%d].log", now.wYear, now.wMonth, now.wDay / 7);
    log.Open(folder + name);
  });
  return log;
}

void CDataCenter::StoreUserNickName(const std::string& pin, const std::string& nickname, int userType) {
  if (pin.empty()) return;
  LocalDAL::COrganization::UpdateUserNickName(pin, nickname, userType);
  // Keeps the nickname cache in step with the store. The arguments are in the opposite order to
  // the store call: nickname first, then pin.
  SetNickName(Utf8ToWide(nickname), Utf8ToWide(pin));
}

void CDataCenter::LoadWelcomeSetting() {
  bool enabled = false;
  std::wstring text;
  // The store is read before the lock is taken, so readers of the cached text never wait for it.
  // The flag follows the same rule as in SaveQuickReplys: no text, no welcome.
  GetWelcomeSetting(enabled, text);
  std::lock_guard<std::mutex> guard(dataLock);
  welcomeText = text;
  welcomeFlag = enabled && !text.empty();
}

std::wstring CDataCenter::GetWelcomeText(bool& enabled) {
  // Flag and text are copied under one lock and so belong together. The text is returned even when
  // the welcome is off; the caller must look at enabled.
  std::lock_guard<std::mutex> guard(dataLock);
  enabled = welcomeFlag;
  return welcomeText;
}

std::wstring CDataCenter::GetAutoReplyText(bool& enabled) {
  std::lock_guard<std::mutex> guard(dataLock);
  enabled = autoReplyFlag;
  return autoReplyText;
}

void CDataCenter::StoreCustomerMessage(CChat_Msg& message) {
  const int command = message.json.flags;
  const int kind = IncomingKindOf(command);
  const int leaveMark = command == MF_LEAVE_MSG ? 1 : 0;
  // Picture downloads report to the workbench, which refreshes the
  // conversation once they are on disk.
  std::unique_ptr<CChatMsgRecord> record =
      BuildIncomingRecord(message, kind, leaveMark, FindWindowById(WID_WORKBENCH));
  // If the record cannot be built or stored, the message keeps its stored mark as it was, so later
  // code can tell that it is not in the store yet.
  if (!record || !StoreIncomingRecord(*record)) return;
  // These two fields tell later handlers that the record exists and which picture download, if
  // any, belongs to it, so they need not store the message a second time.
  message.stored = true;
  message.storedDownloadTask = record->downloadTaskId;
}
