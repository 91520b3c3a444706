// Server notices: what each kind stores, asks for and tells the windows.
#include "datacenter/DataCenter.h"

#include <array>
#include <cstdlib>
#include <set>
#include <thread>
#include <type_traits>
#include <utility>

#include "app/BuildSettings.h"
#include "app/LocalFileManage.h"
#include "app/RunLog.h"
#include "app/StringConvert.h"
#include "app/UsageStatistics.h"
#include "brixasdk/BrixaSDK.h"
#include "localdb/SkillGroup.h"
#include "localdb/UserReferInfo.h"
#include "model/ChatMessages.h"
#include "model/NoticeMessages.h"
#include "model/PanelMessages.h"
#include "net/NetLayerInterface.h"

namespace {

// A null result means the payload is absent or holds another record type. Callers test for it, so
// a mismatched notice has no effect.
template <typename T>
T* Payload(CNetNotice& notice) {
  return dynamic_cast<T*>(notice.payload);
}

// Only the address travels in the message, so the record must outlive its handling. Records are
// therefore sent, while the posted messages in these handlers carry plain numbers or 0.
LPARAM Pointer(const void* record) { return reinterpret_cast<LPARAM>(record); }

// Text that does not start with a number gives 0, and trailing text is ignored: "12 max" gives 12.
int DecimalOf(const std::string& text) { return std::atoi(text.c_str()); }

const char kAddedText[] = "添加黑名单成功";
const char kRemovedText[] = "删除黑名单成功";

}  // namespace

// One handler per notice kind; a handler acts only on the payload record it
// expects.
struct CDataCenter::NoticeRoutes {
  using Handler = void (*)(CDataCenter&, CNetNotice&);
  // Sizes the table and bounds the check in OnData. A route for a kind above this value would
  // write past the array, so raise it when adding one.
  static constexpr int kLastKind = DT_PLUGIN_LIST_MSG;

  // Indexed by kind; null for the kinds the data centre leaves alone.
  static const std::array<Handler, kLastKind + 1>& Table() {
    // Built once, on the first call. The language makes that initialisation thread-safe, and the
    // table is only read afterwards, so it needs no lock.
    static const std::array<Handler, kLastKind + 1> table = [] {
      // Several kinds may share one handler, which then reads notice.kind to tell them apart. If a
      // kind were listed twice, the later row would win.
      const std::pair<int, Handler> routes[] = {
          {DT_LOGIN_RESULT, &Call<&CDataCenter::OnLoginResult>},
          {DT_CONNECT_STATUS, &Call<&CDataCenter::OnConnectStatus>},
          {DT_BLACK_LIST_MSG, &BlackList},
          {DT_PUSH_INTO_BLACKLIST_MSG, &BlackList},
          {DT_REMOVE_FROM_BLACKLIST_MSG, &BlackList},
          {DT_BRIXA_CONFIG_MSG, &BrixaConfig},
          {DT_AUTH_LOST, &AuthLost},
          {DT_USER_GROUP_MSG, &Organisation},
          {DT_STAFF_GROUP_MSG, &Organisation},
          {DT_ROOT_STAFF_GROUP_MSG, &Organisation},
          {DT_USER_GROUP_HOME_MSG, &Organisation},
          {DT_PRESENCE_WAITER_USER_MSG, &Call<&CDataCenter::OnWaiterPresence>},
          {DT_PRESENCE_WEB_CUSTOMER_MSG, &CustomerPresence},
          {DT_SERVER_MSG, &Call<&CDataCenter::OnServerMessage>},
          {DT_SEND_WEB_MSG, &Call<&CDataCenter::OnCustomerMessage>},
          {DT_SEND_STS_MSG, &Call<&CDataCenter::OnColleagueMessage>},
          {DT_ORDER_MSG, &Call<&CDataCenter::OnCustomerPanel>},
          {DT_TRANSFER_OLD_MSG, &TransferHistory},
          {DT_KW_USER_MSG, &Call<&CDataCenter::OnPersonalCard>},
          {DT_QEL_WELCOME_MSG, &WelcomeSettings},
          {DT_SETTING_REPLY_LIST_MSG, &QuickReplies},
          {DT_SETTING_REPLY_SYNC_RESULT, &QuickReplySyncResult},
          {DT_STATUS_ACCEPT_LEAVE_MSG, &ReceptionSetting},
          {DT_WAITER_MAX_CSU_MSG, &ReceptionSetting},
          {DT_TRANSFER_TO_KW_MSG, &SkillGroups},
          {DT_SINGLE_NOTICE_MSG, &Call<&CDataCenter::SaveNoticeMsg>},
          {DT_WAITER_PERSONAL_INFO_MSG, &HeadImage},
          {DT_VENDER_ORDER_MSG, &Call<&CDataCenter::SaveOrderMsg>},
          {DT_MSG_MANAGER_SYC_LIST_MSG, &Call<&CDataCenter::OnMsgManagerSessionList>},
          {DT_MSG_MANAGER_SYN_MSG, &Call<&CDataCenter::SaveSyncedHistoryMsg>},
          {DT_GET_QUEUING_NUM_MSG, &QueueCount},
          {DT_UNIFIED_NOTICE_MSG, &Call<&CDataCenter::OnUnifiedNotice>},
          {DT_SEARCH_MSG, &SearchResult},
          {DT_GET_STATUS_MSG, &ToMainHandle<CSearchStatusResult, WM_SEARCH_STATUS_RESULT>},
          {DT_SEARCH_GROUP_MSG, &ToMainHandle<CUserGroup, WM_SEARCH_GROUP_RESULT>},
          {DT_CHECK_ONLINE_STATUS, &CheckCustomers},
          {DT_PLUGIN_LIST_MSG, &Call<&CDataCenter::DownloadPluginPackage>},
      };
      // The braces set every slot to null, and OnData relies on that to skip kinds without a
      // route.
      std::array<Handler, kLastKind + 1> byKind{};
      for (const auto& route : routes) byKind[route.first] = route.second;
      return byKind;
    }();
    return table;
  }

  // Hands the payload to a handler method that takes the record alone.
  template <typename Method>
  struct RecordOf;
  // Deduces the record type from the method's own signature, so a route cannot name the wrong one.
  // OnLoginResult takes const CLoginBackInfo& and gives CLoginBackInfo. A method with a second
  // parameter does not match and fails to compile.
  template <typename Record>
  struct RecordOf<void (CDataCenter::*)(Record&)> {
    using type = std::remove_const_t<Record>;
  };
  // Turns each method into a plain function with the Handler signature, so member functions and
  // static ones fit in the same table.
  template <auto method>
  static void Call(CDataCenter& center, CNetNotice& notice) {
    if (auto* record = Payload<typename RecordOf<decltype(method)>::type>(notice)) (center.*method)(*record);
  }

  // The message number is a template argument because the Handler signature has no room for it.
  template <typename Record, UINT message>
  static void ToMainHandle(CDataCenter& center, CNetNotice& notice) {
    if (auto* result = Payload<Record>(notice)) center.SendToMainHandle(message, 1, Pointer(result));
  }

  static void BlackList(CDataCenter& center, CNetNotice& notice) {
    if (auto* list = Payload<CBlackList>(notice)) center.OnBlackListNotice(notice.kind, list->items);
  }

  static void BrixaConfig(CDataCenter&, CNetNotice& notice) {
    if (auto* config = Payload<CBrixa_Config>(notice)) {
      InitBrixaEx(&config->brixaHostName, &config->brixaAccessKey, &config->brixaSercretkey,
                  &config->brixaFileBucketName, &config->brixaImgBucketName, 3);
    }
  }

  static void AuthLost(CDataCenter& center, CNetNotice& notice) {
    auto* status = Payload<CErrData>(notice);
    if (!status) return;
    // Codes 0 and -1 leave the current message as it was. Any other code stores its text before
    // the window is told, so the text is in place when the window reacts.
    if (status->code != 0 && status->code != -1) {
      std::lock_guard<std::mutex> guard(center.dataLock);
      center.currentMessage = status->text;
    }
    // Sent after the guard's block has ended: a window that reads the stored text under dataLock
    // would otherwise block against this thread.
    center.SendToWindow(WID_RECONNECT, WM_DATACENTER_NOTIFY, DCN_NET_STATE, status->code);
  }

  static void Organisation(CDataCenter& center, CNetNotice& notice) {
    if (auto* groups = Payload<CUserGroup>(notice)) {
      // The root staff kind sets both the root flag and the staff flag, the plain staff kind only
      // the latter. The home kind sets its own flag, and DT_USER_GROUP_MSG sets none.
      const bool staff = notice.kind == DT_STAFF_GROUP_MSG || notice.kind == DT_ROOT_STAFF_GROUP_MSG;
      center.FillOrgz(groups->items, notice.kind == DT_USER_GROUP_HOME_MSG, notice.kind == DT_ROOT_STAFF_GROUP_MSG,
                      staff);
    }
  }

  static void CustomerPresence(CDataCenter& center, CNetNotice& notice) {
    if (auto* presence = Payload<CUser_Presence>(notice)) {
      // The session of a customer who went offline is erased first, so the workbench no longer
      // finds it when it handles the notice.
      if (!presence->online) center.EraseCustomerSession(Utf8ToWide(presence->pin));
      center.SendToWindow(WID_WORKBENCH, WM_DATACENTER_NOTIFY, DCN_CUSTOMER_PRESENCE, Pointer(presence));
    }
  }

  static void TransferHistory(CDataCenter& center, CNetNotice& notice) {
    if (auto* history = Payload<CTransfer_MsgList>(notice)) {
      // One message per line, in list order. Each address points into the payload's list, so it
      // holds only during that send.
      for (const CChat_Msg& line : history->items)
        center.SendToWindow(WID_WORKBENCH, WM_DATACENTER_NOTIFY, DCN_TRANSFER_HISTORY, Pointer(&line));
    }
  }

  static void WelcomeSettings(CDataCenter& center, CNetNotice& notice) {
    if (auto* welcome = Payload<CQelWelcomeGetAndSet>(notice)) {
      std::lock_guard<std::mutex> guard(center.dataLock);
      center.welcomeSettings = *welcome;
    }
  }

  static void QuickReplies(CDataCenter& center, CNetNotice& notice) {
    if (auto* replies = Payload<CQuickReplyModel>(notice)) {
      // The list is saved and the flag set before either post, so a window that reacts finds the
      // new replies already stored.
      center.SaveQuickReplys(*replies);
      // Every stored list: the settings page shows what the server now holds.
      center.quickRepliesReceived = true;
      center.PostToWindow(WID_WORKBENCH, WM_DATACENTER_NOTIFY, DCN_QUICK_REPLIES_READY, 0);
      center.PostToWindow(WID_MAIN_REPLIES, WM_DATACENTER_NOTIFY, DCN_WELCOME_TEXT, 0);
    }
  }

  static void QuickReplySyncResult(CDataCenter& center, CNetNotice& notice) {
    auto* result = Payload<CSettingReplysResponse>(notice);
    if (!result) return;
    // Success asks for the list again with request 30, the same one OnConnectStatus sends. In the
    // other case the result record goes out by a send, because its address would be stale in a
    // posted message.
    if (result->resultCode == 1) {
      CNetLayerInterface::Instance().SendRequest(30);
    } else {
      center.SendToWindow(WID_MAIN, WM_DATACENTER_NOTIFY, DCN_ERROR_TEXT, Pointer(result));
      // The quick-reply page marks what it sent as changed again.
      center.PostToWindow(WID_WORKBENCH, WM_DATACENTER_NOTIFY, DCN_REPLY_COMMIT_REFUSED, 0);
    }
  }

  static void ReceptionSetting(CDataCenter& center, CNetNotice& notice) {
    if (auto* value = Payload<CSimpleData>(notice)) {
      // The notice kind picks the field, and both fields are written under dataLock. Text that is
      // not a number stores 0.
      std::lock_guard<std::mutex> guard(center.dataLock);
      (notice.kind == DT_WAITER_MAX_CSU_MSG ? center.receptionLimit : center.acceptLeaveMessage) =
          DecimalOf(value->value);
    }
  }

  static void SkillGroups(CDataCenter& center, CNetNotice& notice) {
    auto* groups = Payload<CKwGroupList>(notice);
    if (!groups) return;
    // Stored before the window lookup, so the groups are kept even when no transfer window is
    // open.
    LocalDAL::CSkillGroup::InitKwGroup(groups->items);
    HWND transfer = center.FindWindowById(WID_TRANSFER);
    if (!transfer) return;
    // Posted messages reach a window in the order they were posted, so it learns that the groups
    // are loaded before it gets the state of each one.
    PostMessageW(transfer, WM_DATACENTER_NOTIFY, DCN_SKILL_GROUPS_LOADED, 0);
    for (const CKwGroup& group : groups->items) {
      // Packs the status into the upper 16 bits and the group id into the lower 16: status 2 and
      // group 5 give 0x20005. The masks keep a negative status from spreading into other bits, and
      // both values must fit in 16 bits to arrive whole.
      const LPARAM state = static_cast<LPARAM>((static_cast<unsigned>(group.status) & 0xFFFFu) << 16 |
                                               (static_cast<unsigned>(group.groupId) & 0xFFFFu));
      PostMessageW(transfer, WM_DATACENTER_NOTIFY, DCN_SKILL_GROUP_STATE, state);
    }
  }

  static void HeadImage(CDataCenter& center, CNetNotice& notice) {
    if (auto* result = Payload<CPersonalInfoResult>(notice))
      center.SendToWindow(WID_MAIN, WM_DATACENTER_NOTIFY, DCN_HEAD_IMAGE, Pointer(result));
  }

  static void QueueCount(CDataCenter& center, CNetNotice& notice) {
    if (auto* queues = Payload<CQueueMsgList>(notice)) {
      // An empty list posts 0, which lets the view clear an earlier count. Queues of 3 and 4 post
      // 7.
      int total = 0;
      for (const CQueueMsg& queue : queues->items) total += queue.queuingNum;
      center.PostToWindow(WID_QUEUE_VIEW, WM_DATACENTER_NOTIFY, DCN_QUEUE_COUNT, total);
    }
  }

  static void SearchResult(CDataCenter& center, CNetNotice& notice) {
    if (auto* result = Payload<CSearchResult>(notice)) {
      // The request for the found waiters and staff goes out before the main handle receives the
      // result.
      CNetLayerInterface::Instance().RequestStaffAndWaiters(result->waiters, result->staffs);
      center.SendToMainHandle(WM_SEARCH_RESULT, 1, Pointer(result));
    }
  }

  // The record is ignored, yet the notice must still carry one, because OnData drops notices with
  // a null payload.
  static void CheckCustomers(CDataCenter& center, CNetNotice&) {
    center.PostToWindow(WID_WORKBENCH, WM_DATACENTER_NOTIFY, DCN_CHECK_CUSTOMERS, 0);
  }
};

void CDataCenter::OnData(CNetNotice& notice) {
  // The range check must come before the lookup, since the array's index operator does not check
  // bounds. Handlers run in the caller's thread and return before OnData does, so they may use the
  // payload by reference.
  if (closing || !notice.payload || notice.kind < 1 || notice.kind > NoticeRoutes::kLastKind) return;
  if (NoticeRoutes::Handler handle = NoticeRoutes::Table()[notice.kind]) handle(*this, notice);
}

void CDataCenter::OnLoginResult(const CLoginBackInfo& answer) {
  // Code 1 is a successful login, -2 announces a newer version, and any other code only passes on
  // the server's text. The last two store currentMessage before they notify the login window.
  if (answer.code == 1) {
    const CWaiterInfo& waiter = answer.data;
    const std::wstring pin = Utf8ToWide(waiter.pin), sid = Utf8ToWide(waiter.sid);
    {
      // All account fields change under one lock, so a reader holding it cannot see the pin of one
      // login with the session id of another.
      std::lock_guard<std::mutex> guard(dataLock);
      accountType = waiter.serviceType;
      headImageUrl = Utf8ToWide(waiter.imgurl);
      accountPin = pin;
      loggedIn = true;
      sessionId = sid;
      leader = waiter.leader == 1;
    }
    // Runs after the lock is released and uses the local copies, so no outside call is made while
    // dataLock is held.
    SetUserFolderName(pin);
    SetCrashReportAccount(pin.c_str(), sid.c_str());
    return;
  }
  if (answer.code == -2) {
    {
      std::lock_guard<std::mutex> guard(dataLock);
      // Joins three parts with bars: info "Update", version "2.1" and a forced update give
      // "Update|2.1|1". The last part is 0 when the update is optional.
      currentMessage = Utf8ToWide(answer.info + "|" + answer.newVersion + (answer.forceUpdate ? "|1" : "|0"));
    }
    SendToWindow(WID_LOGIN, WM_DATACENTER_NOTIFY, DCN_NEW_VERSION, answer.forceUpdate);
    return;
  }
  {
    std::lock_guard<std::mutex> guard(dataLock);
    currentMessage = Utf8ToWide(answer.info);
  }
  PostToWindow(WID_LOGIN, WM_DATACENTER_NOTIFY, DCN_SERVER_TEXT, answer.code);
}

void CDataCenter::OnConnectStatus(const CErrData& status) {
  CNetLayerInterface& layer = CNetLayerInterface::Instance();
  std::wstring pin;
  int type;
  {
    // The pin and type are copied so that the requests and sends below run without the lock.
    // OnLoginResult fills both, so it has to come first.
    std::lock_guard<std::mutex> guard(dataLock);
    if (status.code != 0) currentMessage = status.text;
    pin = accountPin;
    type = accountType;
  }
  if (status.code == 0) {
    // Type 0 is a staff account, as the user request below shows. Only the other types ask for
    // request 30, while request 3 goes out for both.
    if (type != 0) layer.SendRequest(30);
    layer.SendRequest(3);
  }
  const std::string ownPin = WideStringToUtf8(pin);
  layer.RequestUserInfo(ownPin, ownPin, 4, type == 0 ? "staff" : "waiter");
  SendToWindow(WID_LOGIN, WM_DATACENTER_NOTIFY, DCN_SERVER_TEXT, status.code);
  CUsageStatistics::GetInstance()->SetPin(pin);
}

void CDataCenter::OnServerMessage(CServer_Msg& message) {
  const int code = message.code;
  const LPARAM text = Pointer(message.msgtext.c_str());
  // Codes 1 to 99 and 200 to 299 go out as server messages, 100 to 199 and 400 as timed text.
  // Others, such as 0 or 300, show nothing.
  if ((code >= 1 && code <= 99) || (code >= 200 && code <= 299)) {
    SendToWindow(WID_MAIN, WM_DATACENTER_NOTIFY, DCN_SERVER_MESSAGE, text);
  } else if ((code >= 100 && code <= 199) || code == 400) {
    SendToWindow(WID_MAIN, WM_DATACENTER_NOTIFY, DCN_TIMED_TEXT, text);
  }
  // These codes also fall in the timed range, so their text is shown as well. Clearing the pending
  // mark keeps a later black list notice from reporting success for that request.
  if (code == 191 || code == 192) {
    std::lock_guard<std::mutex> guard(dataLock);
    (code == 191 ? pendingBlackListAdd : pendingBlackListRemove) = 0;
  }
}

// ---- black list ---------------------------------------------------------------------

void CDataCenter::OnBlackListNotice(int kind, const std::vector<CBlackUser>& users) {
  // Stays null when no request of ours was pending, and then no success text is shown.
  const char* success = nullptr;
  bool changed = false;
  {
    std::lock_guard<std::mutex> guard(dataLock);
    if (kind == DT_BLACK_LIST_MSG) {
      blackListAdded = users;
      // A full list can answer either pending request. If both are pending, the text for the
      // addition is shown, and both marks are cleared.
      if (pendingBlackListAdd == 1) {
        success = kAddedText;
      } else if (pendingBlackListRemove == 1) {
        success = kRemovedText;
      }
      pendingBlackListAdd = pendingBlackListRemove = 0;
    } else {
      const bool add = kind == DT_PUSH_INTO_BLACKLIST_MSG;
      std::vector<CBlackUser>& target = add ? blackListAdded : blackListRemoved;
      // Takes at most the first user. An empty notice empties the target list and leaves changed
      // false, so no change is posted.
      target.assign(users.begin(), users.begin() + (users.empty() ? 0 : 1));
      changed = !users.empty();
      int& pending = add ? pendingBlackListAdd : pendingBlackListRemove;
      if (pending == 1) success = add ? kAddedText : kRemovedText;
      pending = 0;
    }
  }
  // The success text is handled before any change is posted: a posted
  // change could otherwise reach the window first.
  if (success) SendToWindow(WID_MAIN, WM_DATACENTER_NOTIFY, DCN_TIMED_TEXT, Pointer(success));
  if (kind == DT_BLACK_LIST_MSG) {
    // The comparison gets the received list itself: a later answer may
    // replace the added list before the thread runs.
    ++runningDiffThreads;
    // The capture copies the list, so the thread does not depend on the notice. The counter is
    // raised before the thread starts, so it cannot read 0 while a comparison is still to run.
    std::thread([this, users] {
      BlackListDiffThreadProc(users);
      --runningDiffThreads;
    }).detach();
  }
  // For a full list, changed stays false here: the comparison thread posts the change once it has
  // the differences.
  if (changed) PostToWindow(WID_MAIN, WM_DATACENTER_NOTIFY, DCN_BLACKLIST_CHANGED, 0);
}

void CDataCenter::BlackListDiffThreadProc(std::vector<CBlackUser> received) {
  {
    // Held for the whole comparison, so two runs cannot mix their results. With a and b stored and
    // b and c received, c becomes the added list, a goes to the removed list, and b is in neither.
    std::lock_guard<std::mutex> guard(dataLock);
    std::set<std::string> previousPins, newPins;
    for (const CBlackUser& user : blackList) previousPins.insert(user.pin);
    for (const CBlackUser& user : received) newPins.insert(user.pin);
    blackListAdded.clear();
    for (const CBlackUser& user : received)
      if (!previousPins.count(user.pin)) blackListAdded.push_back(user);
    for (const CBlackUser& user : blackList)
      if (!newPins.count(user.pin)) blackListRemoved.push_back(user);
    // Moved last, because both loops above still need the old and the received list.
    blackList = std::move(received);
  }
  PostToWindow(WID_MAIN, WM_DATACENTER_NOTIFY, DCN_BLACKLIST_CHANGED, 0);
}

// ---- presence and messages ---------------------------------------------------------------

void CDataCenter::OnWaiterPresence(CWaiter_Presence& presence) {
  // The wide text must live until the last send below, since the windows receive a pointer into
  // it.
  const std::wstring pin = Utf8ToWide(presence.pin);
  const WPARAM pinText = reinterpret_cast<WPARAM>(pin.c_str());
  SendToWindow(WID_MAIN, WM_PRESENCE_NOTIFY, pinText, Pointer(&presence));

  auto update = [&](COrgUserRecord& user, std::map<int, std::wstring>& statusTexts) {
    user.state = presence.state;
    // A sub-state of 0 leaves the known texts alone. Any other adds its text or replaces the one
    // stored under that number.
    if (presence.subState != 0) statusTexts[presence.subState] = Utf8ToWide(presence.statusText);
  };
  bool known;
  {
    std::lock_guard<std::mutex> guard(dataLock);
    auto found = userMap.find(presence.pin);
    known = found != userMap.end();
    if (known) update(found->second, found->second.statusTexts);
  }
  // A user not yet in the map is looked up without dataLock held and added with the new state. If
  // the lookup fails, nothing is stored, but the windows are still told.
  if (!known) {
    COrgUserEntry user;
    if (FindUserInfoUtf8(user, presence.pin)) {
      update(user, user.statusTexts);
      std::lock_guard<std::mutex> guard(dataLock);
      userMap.emplace(presence.pin, user);
    }
  }

  // The handles are copied under the lock and sent to after it: a window
  // that registers itself meanwhile must not wait for this thread.
  std::vector<HWND> windows;
  {
    EnterCriticalSection(&lock);
    // Chat windows are keyed by the lower-case pin, so the match ignores the case the server used.
    auto chat = chatWindows.find(ToLowerString(presence.pin));
    if (chat != chatWindows.end()) windows.push_back(chat->second);
    for (const auto& entry : keyedWindows) windows.push_back(entry.second);
    LeaveCriticalSection(&lock);
  }
  for (HWND window : windows) SendMessageW(window, WM_PRESENCE_NOTIFY, pinText, Pointer(&presence));
}

void CDataCenter::OnCustomerMessage(CChat_Msg& message) {
  // Stored before anyone sees it: the network layer acknowledges it once
  // this returns, and a message acknowledged must survive a crash.
  StoreCustomerMessage(message);
  const std::string& avatarUrl = message.panelInfo.avatar;
  if (!avatarUrl.empty()) {
    // The panel's own pin names the image file, and the sender stands in when it is empty. If no
    // usable path results, only the download is skipped and the message is still delivered.
    const std::string& pin = message.panelInfo.pin.empty() ? message.envFrom : message.panelInfo.pin;
    std::string path;
    if (MakeAvatarPath(avatarUrl, pin, path))
      DownLoadFileLimited(&avatarUrl, 0, &path, BuildSettings::ByteCount(BuildSettings::AvatarMaxBytes(), 8388608));
  }
  // Without an open workbench the main window gets the message instead, together with the request
  // to show one.
  if (HWND workbench = FindWindowById(WID_WORKBENCH)) {
    SendMessageW(workbench, WM_DATACENTER_NOTIFY, DCN_CONVERSATION_MESSAGE, Pointer(&message));
  } else {
    SendToWindow(WID_MAIN, WM_DATACENTER_NOTIFY, DCN_SHOW_WORKBENCH, Pointer(&message));
  }
}

void CDataCenter::OnColleagueMessage(CMessageInfo& message) {
  HWND chat = nullptr;
  bool registered;
  {
    // The section is left before any send, because the main window registers the new chat window
    // in this same map while it handles the message.
    EnterCriticalSection(&lock);
    auto found = chatWindows.find(ToLowerString(message.FromUserName));
    registered = found != chatWindows.end();
    if (registered) chat = found->second;
    LeaveCriticalSection(&lock);
  }
  if (!registered) {
    // The main window opens the sender's window (hidden) and registers it
    // during the call; the message then goes to it, or it would be lost.
    SendToWindow(WID_MAIN, WM_DATACENTER_NOTIFY, DCN_CHAT_MESSAGE, Pointer(&message));
    chat = FindChatWindow(Utf8ToWide(message.FromUserName));
  }
  // The window may have been destroyed between the lookup and this point, so the handle is tested
  // again.
  if (chat && IsWindow(chat)) {
    SendMessageW(chat, WM_DATACENTER_NOTIFY, DCN_CONVERSATION_MESSAGE, Pointer(&message));
  }
}

void CDataCenter::OnCustomerPanel(CUserPanelMsg& panel) {
  const std::wstring sid = Utf8ToWide(panel.sid);
  const WPARAM sidText = reinterpret_cast<WPARAM>(sid.c_str());
  // A recommendation only replaces the latest panel text. It is not stored as reference
  // information and creates no session.
  if (panel.panelKind == PANEL_RECOMMEND_PRODUCT) {
    {
      std::lock_guard<std::mutex> guard(dataLock);
      latestPanelText = Utf8ToWide(panel.dataText);
    }
    SendToWindow(WID_WORKBENCH, WM_SESSION_NOTIFY, sidText, PANEL_RECOMMEND_PRODUCT);
    return;
  }
  LocalDAL::CUserReferInfo::AddReferInfo(panel.sid, panel.dataText, panel.panelKind);
  {
    std::lock_guard<std::mutex> guard(dataLock);
    // Leaves an existing session record untouched and adds an empty one only for a new sid.
    customerSessions.emplace(sid, CCustomerSessionRecord());
  }
  SendToWindow(WID_WORKBENCH, WM_SESSION_NOTIFY, sidText, panel.panelKind);
}

void CDataCenter::OnPersonalCard(const CKwUserMsg& card) {
  if (card.pin.empty()) return;
  StoreUserNickName(card.pin, card.nickname, card.userType);
  const std::wstring pin = Utf8ToWide(card.pin);
  bool own;
  {
    std::lock_guard<std::mutex> guard(dataLock);
    // Compared without regard to case. Our own card is refreshed by every notice, while another
    // user's card is kept from the first one.
    own = ToLowerString(card.pin) == ToLowerString(WideStringToUtf8(accountPin));
    if (own) {
      ownCard.Fill(card);
    } else if (!cardMap.count(pin)) {
      cardMap[pin].Fill(card);
    }
  }
  if (own) PostToMainHandle(WM_DATACENTER_NOTIFY, DCN_OWN_PROFILE, 0);
  // Comes after the card is stored, so a chat window that reads it back finds it.
  if (HWND chat = FindChatWindow(pin)) SendMessageW(chat, WM_DATACENTER_CHAT, 1, 1);
  HWND requester = nullptr;
  std::wstring requested;
  {
    // The request is copied under the section, so the text passed to the window stays valid even
    // if another card is requested meanwhile. The window is told only when this card is the one it
    // asked for.
    EnterCriticalSection(&lock);
    requester = cardRequester;
    requested = cardRequestedPin;
    LeaveCriticalSection(&lock);
  }
  if (requester && requested == pin && IsWindow(requester))
    SendMessageW(requester, WM_SHOW_PERSONAL_CARD, 1, Pointer(requested.c_str()));
}
