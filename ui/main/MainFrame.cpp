/*
 * Runs the client's main window: window messages, data centre codes, notifications, clicks, menu
 * commands and timers go through static tables to small handlers. HandleMessage and Notify first
 * offer what arrives to the tray, contact and search handlers and use their own tables for the
 * rest. InitWindow creates m_prompt and then m_workbench, which the conversations need later.
 * OpenConversation and OpenGroupConversation reuse a registered window before they create one.
 * Leaving ends in Teardown, which sets m_exited first so that late messages and a second exit do
 * nothing.
 */
#include "ui/main/MainFrame.h"

#include <algorithm>
#include <iterator>

#include <process.h>
#include <shellapi.h>

#include "app/BuildSettings.h"
#include "app/LocalFileManage.h"
#include "app/StringConvert.h"
#include "datacenter/DataCenter.h"
#include "localdb/DBChecker.h"
#include "localdb/DiscussGroupInfoDAL.h"
#include "localdb/UserLoginInfo.h"
#include "model/ChatMessages.h"
#include "model/NoticeMessages.h"
#include "model/ReplyMessages.h"
#include "net/GroupSession.h"
#include "net/NetLayerInterface.h"
#include "ui/main/ApplicationButtons.h"
#include "ui/main/AvatarCache.h"
#include "ui/main/DlgAbout.h"
#include "ui/main/ListNode.h"
#include "ui/main/MessageBox.h"
#include "ui/main/PersonalCard.h"
#include "ui/main/UiMessages.h"

using namespace Trostel;

namespace {

MainFrame* g_mainFrame = nullptr;

// Sub-codes of WM_DATACENTER_NOTIFY that only the main window receives.
constexpr WPARAM kChatUnread = 17;
constexpr WPARAM kRecentPresence = 27;
constexpr WPARAM kOpenConversation = 28;
constexpr WPARAM kFillDepartment = 36;
constexpr WPARAM kOpenPending = 39;

// Timers of the window core, all on "bg".
constexpr UINT kOpenUrlTimer = 12;
constexpr UINT kResetStatesTimer = 13;
constexpr UINT kReconnectTimer = 14;
constexpr UINT kReconnectDelayMs = 5000;

// Message-box kinds and answers.
constexpr int kBoxOk = 0;
constexpr int kBoxOkCancel = 1;
constexpr int kBoxYesNo = 4;
constexpr int kAnswerOk = 1;
constexpr int kAnswerYes = 6;
// A bit added to the answer: 129 is OK with the box ticked. It has to be masked off before the
// answer is compared with kAnswerOk.
constexpr int kAnswerChecked = 128;

// The storage SDK's download progress, lParam 100 when complete (this
// folder does not link the SDK for its one message number).
constexpr UINT kBrixaDownloadProgress = 0x8214;

constexpr int kTimedNoticeMs = 3000;
constexpr int kWelcomeLimit = 300;
constexpr UINT kMainIcon = 107;
constexpr int kAccountTypeLocal = 3;

// What the data centre may still deliver after the exit; none of it may act.
constexpr UINT kAfterExitIgnored[] = {WM_DATACENTER_NOTIFY,   WM_PRESENCE_NOTIFY, WM_SESSION_NOTIFY,
                                      WM_GROUP_CHANGED,       WM_DATACENTER_CHAT, WM_SHOW_PERSONAL_CARD,
                                      WM_SEARCH_RESULT,       WM_SEARCH_GROUP_RESULT, WM_SEARCH_STATUS_RESULT};

const wchar_t kExitQuestion[] = L"确定要退出Kwellan客服平台吗？";
const wchar_t kWelcomePlaceholder[] = L"编辑欢迎语...";

// ShellExecuteW returns a number above 32 on success and an error code up to 32 otherwise, not a
// real instance handle.
bool DefaultShellStarter(const std::wstring& file, const std::wstring& parameters) {
  HINSTANCE result = ShellExecuteW(nullptr, L"open", file.c_str(), parameters.empty() ? nullptr : parameters.c_str(),
                                   nullptr, SW_SHOWNORMAL);
  return reinterpret_cast<intptr_t>(result) > 32;
}

MainFrame::ShellStarter g_shellStarter = &DefaultShellStarter;

CDataCenter& Center() { return CDataCenter::Instance(); }

std::wstring OwnAccount() { return Center().OwnPin(); }

}  // namespace

// Null before the frame is constructed and after it is destroyed, so callers have to check.
MainFrame* GetMainFrame() { return g_mainFrame; }

// Null brings back the default, so g_shellStarter can be called without a check.
void MainFrame::SetShellStarter(ShellStarter starter) { g_shellStarter = starter ? starter : &DefaultShellStarter; }

// The frame can be found through GetMainFrame from the first line on, so code called from here
// already sees it while its settings are still being loaded.
MainFrame::MainFrame() {
  g_mainFrame = this;
  LoadSysSettings(m_sysSettings);
  GetLocalTime(&m_lastSearchKey);
  m_localSearch = Center().accountType == kAccountTypeLocal;
  m_trayStatus = 1;
}

MainFrame::~MainFrame() {
  // A window destroyed without the exit command still logs out and leaves
  // nothing behind on the desktop.
  if (!m_exited) Teardown(false);
  // Only the frame still registered clears the pointer; a newer one that has taken its place stays
  // reachable.
  if (g_mainFrame == this) g_mainFrame = nullptr;
}

// ---- messages ----------------------------------------------------------------------

LRESULT MainFrame::HandleMessage(UINT uMsg, WPARAM wParam, LPARAM lParam) {
  // After the exit nothing the data centre still delivers may act.
  if (m_exited && std::find(std::begin(kAfterExitIgnored), std::end(kAfterExitIgnored), uMsg) !=
                      std::end(kAfterExitIgnored))
    return 0;
  LRESULT result = 0;
  // The first handler to claim a message ends the chain with its result, because || stops there. A
  // message claimed here does not reach the table below.
  if (HandleTrayMessage(uMsg, wParam, lParam, result) || HandleContactsMessage(uMsg, wParam, lParam, result) ||
      HandleSearchMessage(uMsg, wParam, lParam, result))
    return result;
  // What the three files above answer (the tray, the contact tabs, the
  // search) is theirs alone; the rest is the window core's.

  static constexpr MessageRoute<MainFrame> kMessages[] = {
      {WM_NCLBUTTONDBLCLK, &MainFrame::OnNcDoubleClick},
      {WM_KEYDOWN, &MainFrame::OnKeyDownMessage},
      {WM_SIZE, &MainFrame::OnSizeMessage},
      {WM_SHOW_MAIN_MENU, &MainFrame::OnFindMenuButton},
      {WM_MENU_ITEM_CLICK, &MainFrame::OnMenuItemClick},
      {WM_CHAT_ACTIVATED, &MainFrame::OnChatActivated},
      {WM_CHAT_CLOSED, &MainFrame::OnChatClosed},
      {WM_SETTINGS_CHANGED, &MainFrame::OnSettingsChanged},
      {WM_SHOW_PERSONAL_CARD, &MainFrame::OnShowPersonalCard},
      {WM_ASSIST_OPEN_CHAT, &MainFrame::OnAssistOpenChat},
      {WM_GROUP_CHANGED, &MainFrame::OnGroupChanged},
      {kBrixaDownloadProgress, &MainFrame::OnPluginDownloadProgress},
      {WM_SESSION_FLAGS_CHANGED, &MainFrame::OnSessionFlagsChanged},
      {WM_DATACENTER_NOTIFY, &MainFrame::OnDataCenterMessage},
  };
  if (RouteMessage(this, kMessages, uMsg, wParam, lParam, result)) return result;
  return WindowImplBase::HandleMessage(uMsg, wParam, lParam);
}

// Answered here, so the default handling never sees it and a double click on the caption does not
// maximize the window.
Answer MainFrame::OnNcDoubleClick(WPARAM, LPARAM) { return 1; }

Answer MainFrame::OnKeyDownMessage(WPARAM key, LPARAM) {
  // Enter stops here and does not reach the base class; other keys pass on.
  if (key == VK_RETURN) return 1;
  return kPassOn;
}

Answer MainFrame::OnSizeMessage(WPARAM, LPARAM) {
  m_position.SaveWindowPosition();
  return kPassOn;
}

// A lookup for other windows: the name comes in, and the control, or null when there is none, is
// written to the caller's pointer. Both pointers belong to the caller, so the message must be sent
// and not posted.
Answer MainFrame::OnFindMenuButton(WPARAM name, LPARAM found) {
  CControlUI* control = name ? m_PaintManager.FindControl(reinterpret_cast<LPCWSTR>(name)) : nullptr;
  if (found) *reinterpret_cast<CControlUI**>(found) = control;
  return 1;
}

Answer MainFrame::OnMenuItemClick(WPARAM wParam, LPARAM item) {
  // The item becomes the sender of a menu-click notification, so its command takes the route of
  // Notify and OnMenuClick.
  if (item) m_PaintManager.SendNotify(reinterpret_cast<CControlUI*>(item), DUI_MSGTYPE_MENUCLICK, wParam, item);
  return kPassOn;
}

Answer MainFrame::OnChatActivated(WPARAM chat, LPARAM) {
  m_currentConversation = reinterpret_cast<HWND>(chat);
  return kPassOn;
}

Answer MainFrame::OnChatClosed(WPARAM chat, LPARAM) {
  // Closing a chat in the background leaves the current one alone.
  if (m_currentConversation == reinterpret_cast<HWND>(chat)) m_currentConversation = nullptr;
  return kPassOn;
}

// The settings are loaded first because the steps below work from the new values. The hot keys are
// released before they are registered again, since a combination still held could not be taken
// anew.
Answer MainFrame::OnSettingsChanged(WPARAM, LPARAM) {
  LoadSysSettings(m_sysSettings);
  if (m_prompt) m_prompt->ReloadSetting();
  UnregisterHotKeys();
  RegisterHotKeys();
  ReloadLockSettings();
  if (m_workbench) m_workbench->SetShowRightHotKey(m_sysSettings.showRight);
  PostSessionFlagsToWorkbench();
  return kPassOn;
}

Answer MainFrame::OnShowPersonalCard(WPARAM, LPARAM account) {
  if (account) ShowPersonalCard(reinterpret_cast<LPCWSTR>(account), 1, m_hWnd);
  return kPassOn;
}

Answer MainFrame::OnAssistOpenChat(WPARAM account, LPARAM customer) {
  // Only the value 1 marks a customer, who is shown in the workbench; anyone else gets a chat
  // window.
  if (account) OpenConversation(reinterpret_cast<LPCWSTR>(account), SW_SHOW, customer == 1);
  return kPassOn;
}

Answer MainFrame::OnGroupChanged(WPARAM changed, LPARAM show) {
  if (!changed) return kPassOn;
  const auto* change = reinterpret_cast<const CDataCenter::GroupChange*>(changed);
  // The name from the message is the starting value; the local group table may replace it before
  // it becomes the window's title.
  std::wstring name = change->name;
  LocalDAL::CDiscussGroupInfoDAL::GetGroupNameByGid(change->gid, name);
  OpenGroupConversation(change->gid, name, show ? SW_SHOW : SW_MINIMIZE);
  return kPassOn;
}

Answer MainFrame::OnPluginDownloadProgress(WPARAM plugin, LPARAM percent) {
  // Earlier percentages are ignored; only the completed download is reported to the data centre.
  if (percent == 100) Center().OnPluginDownloaded(static_cast<int>(plugin));
  return kPassOn;
}

Answer MainFrame::OnSessionFlagsChanged(WPARAM, LPARAM) {
  PostSessionFlagsToWorkbench();
  return kPassOn;
}

void MainFrame::PostSessionFlagsToWorkbench() {
  // Posted and not sent, so this window does not wait for the workbench to handle it.
  if (m_workbench && m_workbench->GetHWND()) ::PostMessageW(m_workbench->GetHWND(), WM_SESSION_FLAGS_CHANGED, 0, 0);
}

Answer MainFrame::OnDataCenterMessage(WPARAM code, LPARAM lParam) {
  OnDataCenterNotify(code, lParam);
  return kPassOn;
}

// ---- the data centre's sub-codes -----------------------------------------------------

void MainFrame::OnDataCenterNotify(WPARAM code, LPARAM lParam) {
  static constexpr CodeRoute<MainFrame> kCodes[] = {
      {DCN_SERVER_TEXT, &MainFrame::OnServerText},
      {DCN_NEW_VERSION, &MainFrame::OnNewVersion},
      {DCN_ORG_CHANGED, &MainFrame::OnOrgChanged},
      {DCN_CHAT_MESSAGE, &MainFrame::OnChatMessage},
      {DCN_SHOW_WORKBENCH, &MainFrame::OnShowWorkbench},
      {DCN_SERVER_MESSAGE, &MainFrame::OnServerMessage},
      {DCN_WELCOME_TEXT, &MainFrame::ShowWelcomeText},
      {DCN_NET_STATE, &MainFrame::OnNetState},
      {DCN_NOTICE_SAVED, &MainFrame::OnNoticeSaved},
      {DCN_ORDER_SAVED, &MainFrame::OnOrderSaved},
      {kChatUnread, &MainFrame::OnChatUnread},
      {DCN_UNIFIED_NOTICE, &MainFrame::OnUnifiedNotice},
      {DCN_HEAD_IMAGE, &MainFrame::OnHeadImage},
      {DCN_TIMED_TEXT, &MainFrame::OnTimedText},
      {DCN_ERROR_TEXT, &MainFrame::OnErrorText},
      {kOpenConversation, &MainFrame::OnOpenConversation},
      {DCN_OWN_PROFILE, &MainFrame::OnOwnProfile},
      {kOpenPending, &MainFrame::OnOpenPending},
  };
  Route(this, kCodes, code, lParam);
}

// State 0 sets the contact status to 1 and shows nothing; any other state shows the data centre's
// current message.
void MainFrame::OnServerText(LPARAM state) {
  if (state == 0) {
    SetContactStatus(1);
  } else {
    ShowNotice(Center().GetCurrentMessage());
  }
}

void MainFrame::OnOrgChanged(LPARAM department) {
  // The remembered handle can outlive the dialog, hence the IsWindow test.
  if (m_createGroupWindow && IsWindow(m_createGroupWindow))
    ::PostMessageW(m_createGroupWindow, WM_DATACENTER_NOTIFY, DCN_ORG_CHANGED, department);
  if (HWND transfer = Center().FindWindowById(WID_TRANSFER))
    ::PostMessageW(transfer, WM_DATACENTER_NOTIFY, DCN_ORG_CHANGED, department);
  // -1 stands for the top of the tree, passed on as a null row. For other departments only those
  // with a row in m_departmentRows are filled; an unknown id is skipped.
  if (department == -1) {
    FillDepartment(nullptr, false);
    return;
  }
  auto found = m_departmentRows.find(static_cast<int>(department));
  if (found != m_departmentRows.end()) FillDepartment(found->second, false);
}

void MainFrame::OnChatMessage(LPARAM message) {
  if (!message) return;
  // SW_MINIMIZE marks an incoming message: a new chat window is created hidden and the tray
  // flashes, and an open one stays as it is.
  OpenConversation(Utf8ToWide(reinterpret_cast<const CMessageInfo*>(message)->FromUserName), SW_MINIMIZE, false);
}

void MainFrame::OnShowWorkbench(LPARAM conversation) {
  // The workbench may not exist yet, and creating it can fail, so both the object and its window
  // are checked before use.
  EnsureWorkbench();
  if (!m_workbench || !m_workbench->GetHWND()) return;
  HWND workbench = m_workbench->GetHWND();
  CentreOnScreen(workbench);
  ::ShowWindow(workbench, SW_SHOWNORMAL);
  ::SendMessageW(workbench, WM_DATACENTER_NOTIFY, DCN_CONVERSATION_MESSAGE, conversation);
}

void MainFrame::OnServerMessage(LPARAM text) {
  SetContactStatus(0, true);
  if (text) ShowNotice(FromUtf8(reinterpret_cast<const char*>(text)));
}

// 0 means connected again. Every other state counts as a lost connection and first has the user
// states reset by a timer; -1 then logs in again at once, and the rest reconnect after five
// seconds.
void MainFrame::OnNetState(LPARAM state) {
  CDataCenter& center = Center();
  if (state == 0) {
    m_connectionLost = false;
    center.loggedIn = true;
    return;
  }
  m_connectionLost = true;
  // The reset runs from a timer 20 ms later and not inside this handler.
  StartCoreTimer(kResetStatesTimer, 20);
  if (state != -1) {
    StartCoreTimer(kReconnectTimer, kReconnectDelayMs);
    return;
  }
  std::wstring pin, password;
  {
    // Account and password are copied together under the lock so they belong to the same login,
    // and the lock is gone before LoginAgain, which takes it itself.
    std::lock_guard<std::mutex> guard(center.dataLock);
    pin = center.accountPin;
    password = center.accountPassword;
  }
  LoginAgain(pin, password, false);
}

// The badge is brought up to date even without a prompt object. The kinds 0 to 3 come from the
// four handlers below.
void MainFrame::PromptUnread(int kind) {
  UpdateUnreadBadge(false);
  if (m_prompt) m_prompt->Prompt(kind);
}

void MainFrame::OnChatUnread(LPARAM) { PromptUnread(0); }
void MainFrame::OnOrderSaved(LPARAM) { PromptUnread(1); }
void MainFrame::OnNoticeSaved(LPARAM) { PromptUnread(2); }
void MainFrame::OnUnifiedNotice(LPARAM) { PromptUnread(3); }

void MainFrame::OnHeadImage(LPARAM result) {
  // The result is borrowed from the sender; this window's handle goes along with the download
  // request.
  if (result) DownloadWaiterAvatars(reinterpret_cast<const CPersonalInfoResult*>(result)->infos, m_hWnd);
}

void MainFrame::OnTimedText(LPARAM text) {
  if (text) ShowNotice(FromUtf8(reinterpret_cast<const char*>(text)), kTimedNoticeMs);
}

void MainFrame::OnErrorText(LPARAM response) {
  if (response) ShowNotice(Utf8ToWide(reinterpret_cast<const CSettingReplysResponse*>(response)->message));
}

void MainFrame::OnOpenConversation(LPARAM account) {
  if (account) OpenConversation(reinterpret_cast<LPCWSTR>(account), SW_SHOW, false);
}

void MainFrame::OnOpenPending(LPARAM) {
  if (m_pendingConversation.empty()) return;
  // The id is copied and the field cleared before the window opens, so a second notification
  // arriving meanwhile finds nothing to open.
  const std::wstring id = m_pendingConversation;
  m_pendingConversation.clear();
  OpenConversation(id, SW_SHOW, false);
}

void MainFrame::OnNewVersion(LPARAM) {
  // Read afresh from storage, so the decision does not depend on what m_sysSettings held at start.
  SysSettings settings{};
  LoadSysSettings(settings);
  // The question appears only when autoUpdate is 1. With any other value the condition fails at
  // once and the updater starts without asking.
  if (settings.autoUpdate == 1 &&
      ShowMessageBox(m_hWnd, L"检查到有新版本，是否立即升级？", kBoxYesNo) != kAnswerYes) {
    CDataCenter& center = Center();
    std::wstring version, pin, password;
    {
      std::lock_guard<std::mutex> guard(center.dataLock);
      version = center.clientVersion;
      pin = center.accountPin;
      password = center.accountPassword;
    }
    // After a refusal the login is repeated with the version check off, so the same version does
    // not raise the question again.
    center.Login(version, m_hWnd, pin, password, false, -1);
    return;
  }
  // The data centre's current message is the updater's command line. The frame then closes; its
  // destructor still runs Teardown, as m_exited is not set here.
  g_shellStarter(GetModuleFolder() + L"updater.exe", Center().GetCurrentMessage());
  Close();
  PostQuit();
}

void MainFrame::OnOwnProfile(LPARAM) {
  const std::wstring own = OwnAccount();
  std::wstring nickname;
  Center().GetNickName(nickname, own);
  if (CControlUI* name = m_PaintManager.FindControl(L"userpin")) {
    name->SetText(nickname.c_str());
    name->SetToolTip(nickname.c_str());
  }
  const COrgUserRecord record = Center().GetOwnUserInfo();
  if (CControlUI* head = m_PaintManager.FindControl(L"my_head_logo"))
    head->SetBkImage(record.bMale ? L"head_male.png" : L"head_female.png");
  CNetLayerInterface::Instance().status = record.state;
  // A stored state of 0 is shown as 1, while CNetLayerInterface has just been given the unchanged
  // value.
  SetContactStatus(record.state == 0 ? 1 : record.state);
}

void MainFrame::ShowWelcomeText(LPARAM) {
  bool enabled = false;
  std::wstring text;
  Center().GetWelcomeSetting(enabled, text);
  m_welcomeText = text;
  if (CControlUI* tip = m_PaintManager.FindControl(L"btnWelcomeTip")) {
    // An empty text shows the placeholder, which OnWelcomeTip turns back into an empty edit box.
    const wchar_t* shown = text.empty() ? kWelcomePlaceholder : text.c_str();
    tip->SetText(shown);
    tip->SetToolTip(shown);
  }
}

void MainFrame::ShowNotice(const std::wstring& text, int timeoutMs) {
  ShowMessageBox(m_hWnd, text.c_str(), kBoxOk, timeoutMs);
}

void MainFrame::LoginAgain(const std::wstring& pin, const std::wstring& password, bool checkVersion) {
  // The version is copied under the lock and Login is called after its release. A std::mutex
  // cannot be locked twice by one thread, so holding it across the call would hang if Login needs
  // it too.
  CDataCenter& center = Center();
  std::wstring version;
  {
    std::lock_guard<std::mutex> guard(center.dataLock);
    version = center.clientVersion;
  }
  center.Login(version, m_hWnd, pin, password, checkVersion, -1);
}

void MainFrame::StartCoreTimer(UINT id, UINT elapse) {
  // The timers hang on the "bg" control; without that control no timer starts and the delayed step
  // does not happen.
  if (CControlUI* bg = m_PaintManager.FindControl(L"bg")) m_PaintManager.SetTimer(bg, id, elapse);
}

void MainFrame::OpenUrlLater(const std::wstring& url) {
  // There is room for one address only: a second call within the 100 ms replaces the first, and
  // one page opens.
  m_urlToOpen = url;
  StartCoreTimer(kOpenUrlTimer, 100);
}

// ---- creation ---------------------------------------------------------------------

void MainFrame::InitWindow() {
  CDataCenter& center = Center();
  SetIcon(kMainIcon);
  InitTrayIcon();

  // The local databases are checked before the welcome setting, the nickname cache and the lists
  // are loaded.
  LocalDAL::CDBChecker::checkBaseDB();
  LocalDAL::CDBChecker::checkMesssageDB();
  LocalDAL::CDBChecker::checkDiscussGroupDB();
  LocalDAL::CDBChecker::checkPluginDB();

  center.LoadWelcomeSetting();

  // Closing the handle does not stop the thread; it only gives up this reference. A return of 0
  // means no thread was started, and the window carries on without it.
  if (uintptr_t thread = _beginthreadex(nullptr, 0, &DeleteReferThreadProc, nullptr, 0, nullptr))
    CloseHandle(reinterpret_cast<HANDLE>(thread));

  const int accountType = center.accountType;
  if (accountType == kAccountTypeLocal) {
    // A local account has no use of the groups tab here, so its button is hidden; the tab's own
    // code is unchanged.
    if (CControlUI* groups = m_PaintManager.FindControl(L"opGroups")) groups->SetVisible(false);
  }

  center.LoadNickNameCache();
  // Set before the prompt and the workbench are created, so what they trigger in the data centre
  // can already find this window.
  center.SetMainWindow(m_hWnd);

  // The workbench holds the prompt from its creation on.
  m_prompt = ClientWindows().CreateMessagePrompt(&m_PaintManager, PromptTrayRecord());
  if (m_prompt) m_prompt->SetMainWindow(m_hWnd);
  EnsureWorkbench();

  std::wstring nickname;
  center.GetNickName(nickname, OwnAccount());
  if (CControlUI* name = m_PaintManager.FindControl(L"userpin")) {
    name->SetText(nickname.c_str());
    name->SetToolTip(nickname.c_str());
  }

  // The same window is registered under two ids, so a lookup by either one finds it.
  center.RegisterWindow(WID_MAIN, m_hWnd);
  center.RegisterWindow(WID_MAIN_REPLIES, m_hWnd);

  if (CControlUI* unread = m_PaintManager.FindControl(L"msgbox")) unread->SetVisible(true);
  // The count shows from the first paint; "windowinit" adds the toast.
  UpdateUnreadBadge(false);
  if (accountType == 1 || accountType == 2) {
    if (CControlUI* contact = m_PaintManager.FindControl(L"contactus")) contact->SetVisible(true);
  }
  if (auto* welcome = static_cast<CRichEditUI*>(m_PaintManager.FindControl(L"reWelcome")))
    welcome->SetLimitText(kWelcomeLimit);

  LoadFriendList();
  CGroupSession::Instance().RequestGroupList();
  LoadGroupList(false);
  if (CControlUI* friends = m_PaintManager.FindControl(L"friends")) friends->SetFocus();

  RegisterHotKeys();
  // Explorer broadcasts this message when it creates the taskbar again, for example after a crash;
  // tray icons are lost then and have to be added anew.
  m_taskbarCreated = RegisterWindowMessageW(L"TaskbarCreated");
  InitApplicationButtons();
}

void MainFrame::OnFinalMessage(HWND hWnd) {
  // What is tied to the window, its timer, the lock-screen hook and the hot keys, is released
  // before the base class finishes with it.
  if (CControlUI* bg = m_PaintManager.FindControl(L"bg")) m_PaintManager.KillTimer(bg, 103);
  RemoveLockScreenHook();
  UnregisterHotKeys();
  WindowImplBase::OnFinalMessage(hWnd);
}

// Turns the skin's own tag names into controls. Friends, recent contacts and groups share one
// class and differ in its second argument, 28 or 46. Null means the tag is not one of these.
Trostel::CControlUI* MainFrame::CreateControl(LPCTSTR className) {
  const std::wstring tag = className;
  if (tag == L"FriendList") return new Trostel::CFriendsUI(&m_PaintManager, 28, m_hWnd, 1);
  if (tag == L"RecentList" || tag == L"GroupList") return new Trostel::CFriendsUI(&m_PaintManager, 46, m_hWnd, 1);
  if (tag == L"OrgList") return new Trostel::COrgsUI(&m_PaintManager);
  if (tag == L"KWSearchPanelUI") return new Trostel::CKWSearchPanelUI(&m_PaintManager);
  return nullptr;
}

LRESULT MainFrame::OnSysCommand(UINT uMsg, WPARAM wParam, LPARAM lParam, BOOL& bHandled) {
  // The default window procedure is called directly and the message marked as handled, so the base
  // class does not process the command a second time.
  DefWindowProcW(m_hWnd, uMsg, wParam, lParam);
  bHandled = TRUE;
  return 0;
}

LRESULT MainFrame::HandleCustomMessage(UINT, WPARAM, LPARAM, BOOL& bHandled) {
  bHandled = FALSE;
  return 0;
}

LRESULT MainFrame::HandleDefaultKey(WPARAM wParam) { return wParam == VK_ESCAPE ? TRUE : FALSE; }

// Gives a user's state. For an unknown user it answers 0 at once and asks the server for the
// presence, so a later call can give the real value.
int MainFrame::GetOption(LPCWSTR id) {
  if (!id || !*id) return 0;
  COrgUserRecord user;
  if (Center().FindUserInfo(user, id)) return user.state;
  Center().RequestPresence(id);
  return 0;
}

int MainFrame::Receive(ContextMenuParam param) { return param.wParam != 100 ? 1 : 0; }

// ---- notifications ----------------------------------------------------------------

void MainFrame::Notify(Trostel::TNotifyUI& msg) {
  // The tray, contact and search handlers go first, and whatever one of them claims is not looked
  // up in the table.
  if (HandleTrayNotify(msg) || HandleContactsNotify(msg) || HandleSearchNotify(msg)) return;
  static constexpr NotifyRoute<MainFrame> kNotifications[] = {
      {{DUI_MSGTYPE_WINDOWINIT}, &MainFrame::OnWindowInit},
      {{DUI_MSGTYPE_SELECTCHANGED, L"opFriend"}, &MainFrame::OnFriendsTab},
      {{DUI_MSGTYPE_SELECTCHANGED, L"opOrgs"}, &MainFrame::OnOrgsTab},
      {{DUI_MSGTYPE_SELECTCHANGED, L"opGroups"}, &MainFrame::OnGroupsTab},
      {{DUI_MSGTYPE_SELECTCHANGED, L"opRecent"}, &MainFrame::OnRecentTab},
      {{DUI_MSGTYPE_KILLFOCUS, L"reWelcome"}, &MainFrame::OnWelcomeEditLeft},
      {{DUI_MSGTYPE_CLICK}, &MainFrame::OnClick},
      {{DUI_MSGTYPE_TIMER}, &MainFrame::OnTimer},
      {{DUI_MSGTYPE_ITEMACTIVATE}, &MainFrame::OnItemActivate},
      {{DUI_MSGTYPE_ITEMCLICK}, &MainFrame::OnItemClick},
      {{DUI_MSGTYPE_ITEMRCLICK}, &MainFrame::OnContactItemRClick},
      {{DUI_MSGTYPE_MENUCLICK}, &MainFrame::OnMenuClick},
  };
  Route(this, kNotifications, msg, msg);
}

void MainFrame::OnWindowInit(Trostel::TNotifyUI&) {
  // The saved position is restored before the window comes to the front, so it does not jump while
  // visible in front.
  ReloadLockSettings();
  m_position.RestoreWindowPosition(m_hWnd);
  UpdateUnreadBadge(true);
  SetForegroundWindow(m_hWnd);
  m_searchPanel = m_PaintManager.FindControl(L"SearchPanel");
}

void MainFrame::SelectContactTab(int index) {
  if (auto* tabs = static_cast<CTabLayoutUI*>(m_PaintManager.FindControl(L"tabs"))) tabs->SelectItem(index);
}

void MainFrame::OnFriendsTab(Trostel::TNotifyUI&) { SelectContactTab(0); }
void MainFrame::OnOrgsTab(Trostel::TNotifyUI&) { SelectContactTab(1); }
void MainFrame::OnGroupsTab(Trostel::TNotifyUI&) { SelectContactTab(2); }

void MainFrame::OnRecentTab(Trostel::TNotifyUI&) {
  // Without the tab control nothing could show the recent contacts, so the loader is not started
  // either.
  if (!m_PaintManager.FindControl(L"tabs")) return;
  SelectContactTab(3);
  StartRecentLoader();
}

void MainFrame::OnWelcomeEditLeft(Trostel::TNotifyUI& msg) {
  // Edit box and tip take turns: hiding one always goes with showing the other here, and
  // OnWelcomeTip does the reverse.
  msg.pSender->SetVisible(false);
  // The tip comes back holding what was typed, so a click brings it back
  // into the box; hidden both, the text would be gone for the session.
  if (CControlUI* tip = m_PaintManager.FindControl(L"btnWelcomeTip")) {
    const CDuiString typed = msg.pSender->GetText();
    tip->SetText(typed.IsEmpty() ? kWelcomePlaceholder : typed.GetData());
    tip->SetToolTip(typed.IsEmpty() ? kWelcomePlaceholder : typed.GetData());
    tip->SetVisible(true);
  }
}

void MainFrame::OnTimer(Trostel::TNotifyUI& msg) {
  // Ids 12 to 14 are this frame's one-shot timers; those of the message prompt are only handed on
  // to it.
  static constexpr TimerRoute<MainFrame> kTimers[] = {
      {{kOpenUrlTimer, kReconnectTimer}, &MainFrame::OnCoreTimer},
      {{204, 214}, &MainFrame::OnPromptTimer},
  };
  Route(this, kTimers, static_cast<UINT>(msg.wParam), msg);
}

void MainFrame::OnPromptTimer(Trostel::TNotifyUI& msg) {
  if (m_prompt) m_prompt->OnTimer(msg);
}

// Tells whether search results cover the contact lists. A skin without this layout counts as not
// searching.
bool MainFrame::SearchLayoutShown() {
  CControlUI* search = m_PaintManager.FindControl(L"SearchLayout");
  return search && search->IsVisible();
}

void MainFrame::OnItemActivate(Trostel::TNotifyUI& msg) {
  // Opening is posted, so it starts after the list has finished with this notification. While the
  // search is shown, activating a row does nothing here.
  if (!SearchLayoutShown() && msg.pSender && CDuiString(msg.pSender->GetClass()) == L"ListContainerElementUI")
    PostMessage(WM_OPEN_SELECTED_CONTACT);
}

void MainFrame::OnItemClick(Trostel::TNotifyUI& msg) {
  if (SearchLayoutShown()) {
    OnSearchItemClick(msg);
  } else {
    OnContactItemClick(msg);
  }
}

void MainFrame::OnMenuClick(Trostel::TNotifyUI& msg) {
  // The exit question keeps m_exitQuestionShown set while it is open, so a menu command arriving
  // meanwhile is dropped and cannot start a second exit.
  if (!m_exitQuestionShown && msg.pSender) OnMenuCommand(msg.pSender->GetName());
}

void MainFrame::OnClick(Trostel::TNotifyUI& msg) {
  if (!msg.pSender) return;
  CControlUI* parent = msg.pSender->GetParent();
  // These buttons share one parent by that name, so they are told apart by place and not by their
  // own names.
  if (parent && parent->GetName() == L"application") return;  // the application buttons' own file
  // "status_set" and "contactus" are the tray file's; "colorskinbtn" and
  // "searchbtn" do nothing.
  static constexpr NameRoute<MainFrame> kClicks[] = {
      {L"closebtn", &MainFrame::OnCloseButton},
      {L"minbtn", &MainFrame::OnMinimizeButton},
      {L"maxbtn", &MainFrame::OnMaximizeButton},
      {L"restorebtn", &MainFrame::OnRestoreButton},
      {L"btnWelcomeTip", &MainFrame::OnWelcomeTip},
      {L"MainMenu", &MainFrame::OnMainMenuButton},
      {L"Setting", &MainFrame::OnSettingButton},
      {L"MsgView", &MainFrame::OnMessageManagerButton},
      {L"logoin", &MainFrame::OnLoginButton},
      {L"my_head_logo", &MainFrame::OnOwnHead},
      {L"msgbox", &MainFrame::OnMessageAssistButton},
      {L"suggestbtn", &MainFrame::OnSuggestionButton},
      {L"createGroup", &MainFrame::OnCreateGroupButton},
  };
  Route(this, kClicks, msg.pSender->GetName().GetData(), msg);
}

// Hides the window instead of minimizing it, so its taskbar button goes as well.
void MainFrame::OnMinimizeButton(Trostel::TNotifyUI&) { ::ShowWindow(m_hWnd, SW_HIDE); }
void MainFrame::OnMaximizeButton(Trostel::TNotifyUI&) { SendMessage(WM_SYSCOMMAND, SC_MAXIMIZE, 0); }
void MainFrame::OnRestoreButton(Trostel::TNotifyUI&) { SendMessage(WM_SYSCOMMAND, SC_RESTORE, 0); }

void MainFrame::OnWelcomeTip(Trostel::TNotifyUI& msg) {
  CDuiString text = msg.pSender->GetText();
  // The placeholder is a hint and not a text, so the edit box opens empty for it.
  if (text == kWelcomePlaceholder) text = L"";
  msg.pSender->SetVisible(false);
  if (CControlUI* edit = m_PaintManager.FindControl(L"reWelcome")) {
    edit->SetText(text);
    edit->SetVisible(true);
    edit->SetFocus();
  }
}

void MainFrame::OnMainMenuButton(Trostel::TNotifyUI& msg) { ShowHomeMenu(msg.pSender); }
void MainFrame::OnSettingButton(Trostel::TNotifyUI&) { ClientWindows().ShowSysSettingDlg(0, m_hWnd); }
void MainFrame::OnMessageManagerButton(Trostel::TNotifyUI&) { ClientWindows().OpenMsgManager(L"", -1, 0); }

void MainFrame::OnLoginButton(Trostel::TNotifyUI&) {
  CControlUI* user = m_PaintManager.FindControl(L"username");
  CControlUI* password = m_PaintManager.FindControl(L"password");
  // Marked as lost until DCN_NET_STATE reports 0, which clears it. Unlike the login after a lost
  // connection, this one checks the version.
  m_connectionLost = true;
  LoginAgain(user ? std::wstring(user->GetText()) : std::wstring(),
             password ? std::wstring(password->GetText()) : std::wstring(), true);
}

void MainFrame::OnOwnHead(Trostel::TNotifyUI&) { ShowPersonalCard(std::wstring(), 0, m_hWnd); }
void MainFrame::OnMessageAssistButton(Trostel::TNotifyUI&) { ClientWindows().ShowMessageAssist(m_hWnd); }
void MainFrame::OnSuggestionButton(Trostel::TNotifyUI&) { ClientWindows().ShowSuggestionDlg(); }

void MainFrame::OnCreateGroupButton(Trostel::TNotifyUI&) {
  HWND dialog = ClientWindows().ShowCreateGroupDialog(this);
  if (!dialog) return;
  // Remembered so that OnOrgChanged can pass department changes to the dialog.
  m_createGroupWindow = dialog;
  // The string lives until the function ends, and SendMessage returns only after the dialog has
  // handled it, so the pointer is valid for the whole call.
  const std::wstring own = OwnAccount();
  ::SendMessageW(dialog, WM_CREATE_GROUP_INIT, 0, reinterpret_cast<LPARAM>(own.c_str()));
}

void MainFrame::ShowHomeMenu(CControlUI* button) {
  const RECT& pos = button->GetPos();
  // Measured from the button's top left corner, 5 to the left and 200 up, so the menu opens above
  // it: a button at (12, 560) gives (7, 360), which is then turned into screen coordinates.
  POINT point = {pos.left - 5, pos.top - 200};
  ClientToScreen(m_hWnd, &point);
  auto* menu = new CMenuWnd(m_hWnd);
  menu->Init(nullptr, STRINGorID(L"home_menu.xml"), nullptr, point, button);
}

void MainFrame::OnMenuCommand(const CDuiString& item) {
  // Commands for a contact are tried first; the table below sees only what they leave.
  if (OnContactMenuCommand(item)) return;
  // "msg", "opendata", "mykw" and "completestatic" do nothing.
  static constexpr CommandRoute<MainFrame> kCommands[] = {
      {L"Online", &MainFrame::SetOnline},
      {L"hungoff", &MainFrame::SetBusy},
      {L"leave", &MainFrame::OnAwayCommand},
      {L"offline", &MainFrame::SetOffline},
      {L"QuickApp", &MainFrame::OnQuitCommand},
      {L"quit", &MainFrame::OnQuitCommand},
      {L"chpwd", &MainFrame::OnChangePasswordCommand},
      {L"help", &MainFrame::OnHelpCommand},
      {L"update", &MainFrame::OnHelpCommand},
      {L"chusr", &MainFrame::ChangeUser},
      {L"quickreply", &MainFrame::OnQuickReplyCommand},
      {L"suggestion", &MainFrame::OnSuggestionCommand},
      {L"refresh", &MainFrame::OnRefreshCommand},
      {L"about", &MainFrame::OnAboutCommand},
  };
  Route(this, kCommands, item.GetData());
}

void MainFrame::OnAwayCommand() { SetAway(); }

void MainFrame::OnQuitCommand() {
  if (m_sysSettings.exitConfirm == 1) {
    // Set only while the box is open, so OnMenuClick ignores other commands until the question is
    // answered.
    m_exitQuestionShown = true;
    const int answer = ShowMessageBox(m_hWnd, kExitQuestion, kBoxOkCancel);
    m_exitQuestionShown = false;
    if (answer != kAnswerOk) return;
  }
  ExitClient();
}

void MainFrame::OnChangePasswordCommand() { OpenUrlLater(Utf8ToWide(BuildSettings::MainAccountPage())); }
void MainFrame::OnHelpCommand() { OpenUrlLater(Utf8ToWide(BuildSettings::MainHelpPage())); }
void MainFrame::OnQuickReplyCommand() { ClientWindows().ShowSysSettingDlg(0, m_hWnd); }
void MainFrame::OnSuggestionCommand() { ClientWindows().ShowSuggestionDlg(); }
void MainFrame::OnRefreshCommand() { CNetLayerInterface::Instance().SendRequest(9); }
void MainFrame::OnAboutCommand() { ShowAboutBox(); }
void MainFrame::OnOrgCardCommand() { ShowContactCard(L"organization"); }
void MainFrame::OnFriendCardCommand() { ShowContactCard(L"friends"); }
void MainFrame::OnRecentCardCommand() { ShowContactCard(L"recent"); }

void MainFrame::ChangeUser() {
  LocalDAL::CUserLoginInfo last;
  // Automatic login is switched off in the stored entry before the program starts again, so the
  // new instance can ask for another user.
  if (last.GetLastUserLoginInfo() == 0 && !last.pin.empty()) {
    last.autoLogin = false;
    last.SetUserLoginPwd();
  }
  wchar_t path[256] = {};
  const DWORD length = GetModuleFileNameW(nullptr, path, 256);
  std::wstring program(path, length < 256 ? length : 0);
  const std::string ending = program.size() >= 4 ? ToLowerString(WideStringToUtf8(program.substr(program.size() - 4))) : "";
  // Compared in lower case, so "Client.EXE" is kept as it is; appending without the test would
  // give "Client.EXE.exe".
  if (ending != ".exe") program += L".exe";
  // The new instance is started before this one leaves, as ExitClient ends the message loop.
  g_shellStarter(program, L"");
  ExitClient();
}

void MainFrame::OnCloseButton(Trostel::TNotifyUI&) {
  // Closing only hides the window unless closeMode is 1; the client goes on running in the tray.
  if (m_sysSettings.closeMode != 1) {
    ::ShowWindow(m_hWnd, SW_HIDE);
    return;
  }
  if (m_sysSettings.exitConfirm == 1) {
    m_exitQuestionShown = true;
    const int answer = ShowMessageBox(m_hWnd, kExitQuestion, kBoxOkCancel, -1, L"下次不再提示");
    m_exitQuestionShown = false;
    // The tick is masked off first: 129 becomes 1 and counts as OK. Any other answer returns
    // before the tick is looked at, so cancelling with the box ticked still asks next time.
    if ((answer & ~kAnswerChecked) != kAnswerOk) return;
    if (answer & kAnswerChecked) {
      // Saved at once, before the exit, so the next start no longer asks.
      m_sysSettings.exitConfirm = 0;
      SaveSysSettings(m_sysSettings);
    }
  }
  ExitClient();
}

void MainFrame::OnCoreTimer(Trostel::TNotifyUI& msg) {
  const UINT id = static_cast<UINT>(msg.wParam);
  CControlUI* bg = m_PaintManager.FindControl(L"bg");
  // Window timers repeat until they are killed, so each of these is stopped before its work and
  // runs once per start.
  if (bg) m_PaintManager.KillTimer(bg, id);
  switch (id) {
    case kOpenUrlTimer:
      // The user is told when the page could not be opened; an empty address is passed over
      // silently.
      if (!m_urlToOpen.empty() && !g_shellStarter(m_urlToOpen, L"")) TellPageNotOpened(m_hWnd);
      break;
    case kResetStatesTimer:
      // The rows of the organisation tree, the data centre's states and the workbench are reset in
      // the same step, so they do not show different states after a lost connection.
      MarkOrganisationOffline();
      Center().ResetUserStates();
      if (m_workbench) m_workbench->ApplyPendingOffline();
      break;
    case kReconnectTimer:
      Center().ReConnect(m_hWnd);
      break;
    default:
      break;
  }
}

// ---- conversations ----------------------------------------------------------------

bool MainFrame::IsOwnAccount(const std::wstring& id) {
  // Both names are compared in lower case, so another spelling of the own account does not open a
  // chat with oneself.
  return ToLowerString(WideStringToUtf8(id)) == ToLowerString(WideStringToUtf8(OwnAccount()));
}

void MainFrame::CentreOnScreen(HWND window) {
  RECT rc;
  if (!GetWindowRect(window, &rc)) return;
  // The full screen is the fallback if the work area cannot be read. The work area leaves out the
  // taskbar, and its left and top are added because the taskbar can sit on those sides.
  RECT work = {0, 0, GetSystemMetrics(SM_CXSCREEN), GetSystemMetrics(SM_CYSCREEN)};
  SystemParametersInfoW(SPI_GETWORKAREA, 0, &work, 0);
  const int width = rc.right - rc.left, height = rc.bottom - rc.top;
  // With a work area from 0 to 1920 and a window 800 wide, x is (1920 - 800) / 2 = 560.
  const int x = work.left + (work.right - work.left - width) / 2;
  const int y = work.top + (work.bottom - work.top - height) / 2;
  SetWindowPos(window, nullptr, x, y, 0, 0, SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
}

void MainFrame::ShowChatWindow(HWND chat, int showMode) {
  // An incoming message asks with SW_MINIMIZE and so leaves an open window untouched; only an
  // explicit open brings it forward.
  if (showMode != SW_SHOW) return;
  ::ShowWindow(chat, IsIconic(chat) ? SW_RESTORE : SW_SHOW);
  SetForegroundWindow(chat);
  // The tray keeps flashing as long as another chat window still waits hidden.
  if (!Center().HasHiddenChatWindow()) StopTrayFlash();
}

// The one way into a conversation with a person. Empty ids and the own account are ignored,
// customers go to the workbench, and others get a chat window of their own, at most one for each
// id.
void MainFrame::OpenConversation(const std::wstring& id, int showMode, bool customer) {
  if (id.empty() || IsOwnAccount(id)) return;
  if (customer) {
    EnsureWorkbench();
    if (!m_workbench || !m_workbench->GetHWND()) return;
    HWND workbench = m_workbench->GetHWND();
    CentreOnScreen(workbench);
    SetForegroundWindow(workbench);
    ::ShowWindow(workbench, IsIconic(workbench) ? SW_RESTORE : SW_SHOW);
    m_workbench->SelectCustomer(id);
    return;
  }
  RequestAvatarIfMissing(id);
  CDataCenter& center = Center();
  // The registry can still hold a handle whose window is gone; IsWindow sorts that out, and a new
  // window is then created.
  if (HWND chat = center.FindChatWindow(id); chat && IsWindow(chat)) {
    ShowChatWindow(chat, showMode);
    return;
  }
  std::wstring nickname;
  center.GetNickName(nickname, id);
  HWND chat = ClientWindows().CreateChatDialog(id, nickname, m_prompt.get(), this, m_hWnd);
  if (!chat) return;
  // Registered before it is shown, so the next message for this id finds the window instead of
  // creating another.
  center.RegisterChatWindow(chat, id);
  ShowNewChatWindow(chat, showMode, false);
}

void MainFrame::ShowNewChatWindow(HWND chat, int showMode, bool team) {
  // Centred while still out of sight, so it does not jump when shown. A window for an incoming
  // message is placed too and appears there later.
  CentreOnScreen(chat);
  if (showMode == SW_MINIMIZE) {
    // An incoming message: the window waits hidden while the tray flashes.
    StartTrayFlash(team);
    ::ShowWindow(chat, SW_HIDE);
    return;
  }
  ::ShowWindow(chat, SW_SHOW);
  SetForegroundWindow(chat);
}

void MainFrame::OpenGroupConversation(const std::string& teamId, const std::wstring& name, int showMode) {
  if (teamId.empty()) return;
  CDataCenter& center = Center();
  if (HWND chat = center.FindChatWindowByKey(teamId); chat && IsWindow(chat)) {
    // An open group window reacts only to an explicit open; for an incoming message nothing is
    // done here, not even a tray flash.
    if (showMode == SW_SHOW) {
      ShowChatWindow(chat, showMode);
      // Sent to this frame and handled before the call returns, so the pointer into teamId stays
      // valid.
      SendMessage(WM_CONVERSATION_UPDATED, 2, reinterpret_cast<LPARAM>(teamId.c_str()));
    }
    return;
  }
  HWND chat = ClientWindows().CreateTeamChatDialog(teamId, name, m_prompt.get(), this, m_hWnd);
  if (!chat) return;
  center.RegisterWindowByKey(chat, teamId);
  ShowNewChatWindow(chat, showMode, true);
}

void MainFrame::EnsureWorkbench() {
  // Creates the workbench at most once. The m_exited test matters because Teardown clears the
  // pointer, and a late request would otherwise build a new workbench during the exit.
  if (m_workbench || m_exited) return;
  m_workbench = ClientWindows().CreateWorkbench(m_sysSettings.showRight, m_prompt.get(), m_hWnd, this);
  if (m_workbench && m_workbench->GetHWND()) Center().RegisterWindow(WID_WORKBENCH, m_workbench->GetHWND());
}

// ---- exit ---------------------------------------------------------------------------

void MainFrame::ExitClient() {
  // A second exit, for instance from the menu while the first is running, returns here.
  if (m_exited) return;
  Teardown(true);
}

void MainFrame::Teardown(bool closeWindow) {
  // Set before anything else, as the steps below close windows and send messages that can come
  // back here; with the flag up, the destructor skips Teardown and HandleMessage drops late data
  // centre messages.
  m_exited = true;
  CDataCenter& center = Center();
  CNetLayerInterface& layer = CNetLayerInterface::Instance();
  m_awayRequested = false;
  center.SetClosing();
  layer.LoginOut();
  center.loggedIn = false;
  SetContactStatus(0, true);
  center.CloseAllChatWindows();
  // The workbench went with them and deletes itself.
  m_workbench = nullptr;
  RemoveLockScreenHook();
  DeleteTrayIcon();
  layer.LoginOut();
  center.loggedIn = false;
  // The destructor passes false, because a window already being destroyed must not be closed
  // again; ExitClient passes true.
  if (closeWindow && m_hWnd && IsWindow(m_hWnd)) Close();
  PostQuit();
}

void MainFrame::PostQuit() {
  // Once: the destructor's run of the exit sequence must not end a loop
  // further out.
  if (m_quitPosted) return;
  m_quitPosted = true;
  PostQuitMessage(0);
}
