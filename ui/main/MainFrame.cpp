#include "ui/main/MainFrame.h"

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
constexpr int kAnswerChecked = 128;

// The storage SDK's download progress, lParam 100 when complete (this
// folder does not link the SDK for its one message number).
constexpr UINT kBrixaDownloadProgress = 0x8214;

constexpr int kTimedNoticeMs = 3000;
constexpr int kWelcomeLimit = 300;
constexpr UINT kMainIcon = 107;
constexpr int kAccountTypeLocal = 3;

const wchar_t kExitQuestion[] = L"确定要退出Kwellan客服平台吗？";
const wchar_t kWelcomePlaceholder[] = L"编辑欢迎语...";

bool DefaultShellStarter(const std::wstring& file, const std::wstring& parameters) {
  HINSTANCE result = ShellExecuteW(nullptr, L"open", file.c_str(), parameters.empty() ? nullptr : parameters.c_str(),
                                   nullptr, SW_SHOWNORMAL);
  return reinterpret_cast<intptr_t>(result) > 32;
}

MainFrame::ShellStarter g_shellStarter = &DefaultShellStarter;

CDataCenter& Center() { return CDataCenter::Instance(); }

std::wstring OwnAccount() { return Center().OwnPin(); }

}  // namespace

MainFrame* GetMainFrame() { return g_mainFrame; }

void MainFrame::SetShellStarter(ShellStarter starter) { g_shellStarter = starter ? starter : &DefaultShellStarter; }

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
  if (g_mainFrame == this) g_mainFrame = nullptr;
}

// ---- messages ----------------------------------------------------------------------

LRESULT MainFrame::HandleMessage(UINT uMsg, WPARAM wParam, LPARAM lParam) {
  // After the exit nothing the data centre still delivers may act.
  if (m_exited) {
    switch (uMsg) {
      case WM_DATACENTER_NOTIFY:
      case WM_PRESENCE_NOTIFY:
      case WM_SESSION_NOTIFY:
      case WM_GROUP_CHANGED:
      case WM_DATACENTER_CHAT:
      case WM_SHOW_PERSONAL_CARD:
      case WM_SEARCH_RESULT:
      case WM_SEARCH_GROUP_RESULT:
      case WM_SEARCH_STATUS_RESULT:
        return 0;
      default:
        break;
    }
  }
  LRESULT result = 0;
  if (HandleTrayMessage(uMsg, wParam, lParam, result) || HandleContactsMessage(uMsg, wParam, lParam, result) ||
      HandleSearchMessage(uMsg, wParam, lParam, result))
    return result;

  if (m_taskbarCreated != 0 && uMsg == m_taskbarCreated) {
    InitTrayIcon();
    return WindowImplBase::HandleMessage(uMsg, wParam, lParam);
  }

  switch (uMsg) {
    case WM_NCLBUTTONDBLCLK:
      return 1;
    case WM_KEYDOWN:
      if (wParam == VK_RETURN) return 1;
      break;
    case WM_KEYUP: {
      CControlUI* focus = m_PaintManager.GetFocus();
      if (focus && focus->GetName() == L"search_edit") OnSearchKey(static_cast<UINT>(wParam));
      break;
    }
    case WM_MOVE:
      if (!IsDocked()) m_position.SaveWindowPosition();
      CheckDock();
      break;
    case WM_SIZE:
      m_position.SaveWindowPosition();
      break;
    case WM_HOTKEY:
      OnHotKey(static_cast<int>(wParam));
      break;
    case WM_TRAY_NOTIFY:
      if (lParam == WM_LBUTTONUP) {
        OnTrayClick();
      } else if (lParam == WM_RBUTTONUP) {
        ShowTrayMenu();
      }
      break;
    case WM_SHOW_MAIN_MENU: {
      CControlUI* control = wParam ? m_PaintManager.FindControl(reinterpret_cast<LPCWSTR>(wParam)) : nullptr;
      if (lParam) *reinterpret_cast<CControlUI**>(lParam) = control;
      return 1;
    }
    case WM_MENU_ITEM_CLICK:
      if (lParam) {
        m_PaintManager.SendNotify(reinterpret_cast<CControlUI*>(lParam), DUI_MSGTYPE_MENUCLICK, wParam, lParam);
      }
      break;
    case WM_CHAT_ACTIVATED:
      m_currentConversation = reinterpret_cast<HWND>(wParam);
      break;
    case WM_CHAT_CLOSED:
      if (m_currentConversation == reinterpret_cast<HWND>(wParam)) m_currentConversation = nullptr;
      break;
    case WM_SETTINGS_CHANGED:
      LoadSysSettings(m_sysSettings);
      if (m_prompt) m_prompt->ReloadSetting();
      UnregisterHotKeys();
      RegisterHotKeys();
      ReloadLockSettings();
      if (m_workbench) m_workbench->SetShowRightHotKey(m_sysSettings.showRight);
      if (m_workbench && m_workbench->GetHWND()) ::PostMessageW(m_workbench->GetHWND(), WM_SESSION_FLAGS_CHANGED, 0, 0);
      break;
    case WM_SEARCH_ITEM_CHOSEN:
      if (lParam) {
        const std::wstring id = reinterpret_cast<LPCWSTR>(lParam);
        if (CControlUI* edit = m_PaintManager.FindControl(L"search_edit")) edit->SetText(id.c_str());
        if (CControlUI* tip = m_PaintManager.FindControl(L"search_tip")) tip->SetText(id.c_str());
        m_searchText = id;
        OpenConversation(id, SW_SHOW, false);
        ShowInOrgTree(id);
      }
      break;
    case WM_SHOW_PERSONAL_CARD:
      if (lParam) ShowPersonalCard(reinterpret_cast<LPCWSTR>(lParam), 1, m_hWnd);
      break;
    case WM_ASSIST_OPEN_CHAT:
      if (wParam) OpenConversation(reinterpret_cast<LPCWSTR>(wParam), SW_SHOW, lParam == 1);
      break;
    case WM_UNREAD_CHANGED:
      UpdateUnreadBadge(false);
      break;
    case WM_RECENT_LOADED:
      if (wParam == 3) LoadRecentList(lParam);
      break;
    case WM_GROUP_CHANGED:
      if (wParam) {
        const auto* change = reinterpret_cast<const CDataCenter::GroupChange*>(wParam);
        std::wstring name = change->name;
        LocalDAL::CDiscussGroupInfoDAL::GetGroupNameByGid(change->gid, name);
        OpenGroupConversation(change->gid, name, lParam ? SW_SHOW : SW_MINIMIZE);
      }
      break;
    case WM_PRESENCE_NOTIFY:
      if (wParam) ApplyPresence(reinterpret_cast<LPCWSTR>(wParam), lParam);
      break;
    case WM_CONVERSATION_UPDATED:
      if (lParam) RefreshUnreadBadges(static_cast<int>(wParam), reinterpret_cast<const char*>(lParam));
      break;
    case WM_OPEN_SELECTED_CONTACT:
      OpenSelectedContact();
      break;
    case kBrixaDownloadProgress:
      if (lParam == 100) Center().OnPluginDownloaded(static_cast<int>(wParam));
      break;
    case WM_SEARCH_RESULT:
    case WM_SEARCH_GROUP_RESULT:
    case WM_SEARCH_STATUS_RESULT:
      ShowSearchResult(uMsg, wParam, lParam);
      break;
    case WM_SESSION_FLAGS_CHANGED:
      if (m_workbench && m_workbench->GetHWND()) ::PostMessageW(m_workbench->GetHWND(), WM_SESSION_FLAGS_CHANGED, 0, 0);
      break;
    case WM_DATACENTER_NOTIFY:
      OnDataCenterNotify(wParam, lParam);
      break;
    default:
      break;
  }
  return WindowImplBase::HandleMessage(uMsg, wParam, lParam);
}

void MainFrame::OnDataCenterNotify(WPARAM code, LPARAM lParam) {
  CDataCenter& center = Center();
  switch (code) {
    case DCN_SERVER_TEXT:
      if (lParam == 0) {
        SetContactStatus(1);
      } else {
        ShowNotice(center.GetCurrentMessage());
      }
      break;
    case DCN_NEW_VERSION:
      OnNewVersion();
      break;
    case DCN_ORG_CHANGED: {
      if (m_createGroupWindow && IsWindow(m_createGroupWindow))
        ::PostMessageW(m_createGroupWindow, WM_DATACENTER_NOTIFY, code, lParam);
      if (HWND transfer = center.FindWindowById(WID_TRANSFER)) ::PostMessageW(transfer, WM_DATACENTER_NOTIFY, code, lParam);
      if (lParam == -1) {
        FillDepartment(nullptr, false);
      } else {
        auto found = m_departmentRows.find(static_cast<int>(lParam));
        if (found != m_departmentRows.end()) FillDepartment(found->second, false);
      }
      break;
    }
    case DCN_CHAT_MESSAGE:
      if (lParam) {
        const auto* message = reinterpret_cast<const CMessageInfo*>(lParam);
        OpenConversation(Utf8ToWide(message->FromUserName), SW_MINIMIZE, false);
      }
      break;
    case DCN_SHOW_WORKBENCH:
      EnsureWorkbench();
      if (m_workbench && m_workbench->GetHWND()) {
        HWND workbench = m_workbench->GetHWND();
        CentreOnScreen(workbench);
        ::ShowWindow(workbench, SW_SHOWNORMAL);
        ::SendMessageW(workbench, WM_DATACENTER_NOTIFY, DCN_CONVERSATION_MESSAGE, lParam);
      }
      break;
    case DCN_SERVER_MESSAGE:
      SetContactStatus(0, true);
      if (lParam) ShowNotice(FromUtf8(reinterpret_cast<const char*>(lParam)));
      break;
    case DCN_WELCOME_TEXT:
      ShowWelcomeText();
      break;
    case DCN_NET_STATE:
      if (lParam == 0) {
        m_connectionLost = false;
        center.loggedIn = true;
      } else {
        m_connectionLost = true;
        StartCoreTimer(kResetStatesTimer, 20);
        if (lParam == -1) {
          std::wstring pin, password;
          {
            std::lock_guard<std::mutex> guard(center.dataLock);
            pin = center.accountPin;
            password = center.accountPassword;
          }
          LoginAgain(pin, password, false);
        } else {
          StartCoreTimer(kReconnectTimer, kReconnectDelayMs);
        }
      }
      break;
    case DCN_NOTICE_SAVED:
    case DCN_ORDER_SAVED:
    case kChatUnread:
    case DCN_UNIFIED_NOTICE: {
      const int kind = code == DCN_NOTICE_SAVED ? 2 : code == DCN_ORDER_SAVED ? 1 : code == kChatUnread ? 0 : 3;
      UpdateUnreadBadge(false);
      if (m_prompt) m_prompt->Prompt(kind);
      break;
    }
    case DCN_BLACKLIST_CHANGED:
      UpdateBlackList();
      break;
    case DCN_HEAD_IMAGE:
      if (lParam) DownloadWaiterAvatars(reinterpret_cast<const CPersonalInfoResult*>(lParam)->infos, m_hWnd);
      break;
    case DCN_TIMED_TEXT:
      if (lParam) ShowNotice(FromUtf8(reinterpret_cast<const char*>(lParam)), kTimedNoticeMs);
      break;
    case DCN_ERROR_TEXT:
      if (lParam) ShowNotice(Utf8ToWide(reinterpret_cast<const CSettingReplysResponse*>(lParam)->message));
      break;
    case kRecentPresence:
      if (lParam) RefreshRecentPresence(reinterpret_cast<LPCWSTR>(lParam));
      break;
    case kOpenConversation:
      if (lParam) OpenConversation(reinterpret_cast<LPCWSTR>(lParam), SW_SHOW, false);
      break;
    case DCN_GROUPS_CHANGED: {
      LoadGroupList(true);
      auto* tabs = static_cast<CTabLayoutUI*>(m_PaintManager.FindControl(L"tabs"));
      if (tabs && tabs->GetCurSel() == 3) StartRecentLoader();
      break;
    }
    case DCN_OWN_PROFILE:
      OnOwnProfile();
      break;
    case kFillDepartment:
      if (lParam) FillDepartment(reinterpret_cast<CListNode*>(lParam), false);
      break;
    case kOpenPending:
      if (!m_pendingConversation.empty()) {
        const std::wstring id = m_pendingConversation;
        m_pendingConversation.clear();
        OpenConversation(id, SW_SHOW, false);
      }
      break;
    default:
      break;
  }
}

void MainFrame::OnNewVersion() {
  SysSettings settings{};
  LoadSysSettings(settings);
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
    center.Login(version, m_hWnd, pin, password, false, -1);
    return;
  }
  g_shellStarter(GetModuleFolder() + L"updater.exe", Center().GetCurrentMessage());
  Close();
  PostQuit();
}

void MainFrame::OnOwnProfile() {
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
  SetContactStatus(record.state == 0 ? 1 : record.state);
}

void MainFrame::ShowWelcomeText() {
  bool enabled = false;
  std::wstring text;
  Center().GetWelcomeSetting(enabled, text);
  m_welcomeText = text;
  if (CControlUI* tip = m_PaintManager.FindControl(L"btnWelcomeTip")) {
    const wchar_t* shown = text.empty() ? kWelcomePlaceholder : text.c_str();
    tip->SetText(shown);
    tip->SetToolTip(shown);
  }
}

void MainFrame::ShowNotice(const std::wstring& text, int timeoutMs) {
  ShowMessageBox(m_hWnd, text.c_str(), kBoxOk, timeoutMs);
}

void MainFrame::LoginAgain(const std::wstring& pin, const std::wstring& password, bool checkVersion) {
  CDataCenter& center = Center();
  std::wstring version;
  {
    std::lock_guard<std::mutex> guard(center.dataLock);
    version = center.clientVersion;
  }
  center.Login(version, m_hWnd, pin, password, checkVersion, -1);
}

void MainFrame::StartCoreTimer(UINT id, UINT elapse) {
  if (CControlUI* bg = m_PaintManager.FindControl(L"bg")) m_PaintManager.SetTimer(bg, id, elapse);
}

void MainFrame::OpenUrlLater(const std::wstring& url) {
  m_urlToOpen = url;
  StartCoreTimer(kOpenUrlTimer, 100);
}

// ---- creation ---------------------------------------------------------------------

void MainFrame::InitWindow() {
  CDataCenter& center = Center();
  SetIcon(kMainIcon);
  InitTrayIcon();

  LocalDAL::CDBChecker::checkBaseDB();
  LocalDAL::CDBChecker::checkMesssageDB();
  LocalDAL::CDBChecker::checkDiscussGroupDB();
  LocalDAL::CDBChecker::checkPluginDB();

  center.LoadWelcomeSetting();

  if (uintptr_t thread = _beginthreadex(nullptr, 0, &DeleteReferThreadProc, nullptr, 0, nullptr))
    CloseHandle(reinterpret_cast<HANDLE>(thread));

  const int accountType = center.accountType;
  if (accountType == kAccountTypeLocal) {
    if (CControlUI* groups = m_PaintManager.FindControl(L"opGroups")) groups->SetVisible(false);
  }

  center.LoadNickNameCache();
  center.SetMainWindow(m_hWnd);

  EnsureWorkbench();

  std::wstring nickname;
  center.GetNickName(nickname, OwnAccount());
  if (CControlUI* name = m_PaintManager.FindControl(L"userpin")) {
    name->SetText(nickname.c_str());
    name->SetToolTip(nickname.c_str());
  }

  m_prompt = ClientWindows().CreateMessagePrompt(&m_PaintManager);
  if (m_prompt) m_prompt->SetMainWindow(m_hWnd);
  center.RegisterWindow(WID_MAIN, m_hWnd);
  center.RegisterWindow(WID_MAIN_REPLIES, m_hWnd);

  if (CControlUI* unread = m_PaintManager.FindControl(L"msgbox")) unread->SetVisible(true);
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
  m_taskbarCreated = RegisterWindowMessageW(L"TaskbarCreated");
  InitApplicationButtons();
}

void MainFrame::OnFinalMessage(HWND hWnd) {
  if (CControlUI* bg = m_PaintManager.FindControl(L"bg")) m_PaintManager.KillTimer(bg, 103);
  RemoveLockScreenHook();
  UnregisterHotKeys();
  WindowImplBase::OnFinalMessage(hWnd);
}

Trostel::CControlUI* MainFrame::CreateControl(LPCTSTR className) {
  const std::wstring tag = className;
  if (tag == L"FriendList") return new Trostel::CFriendsUI(&m_PaintManager, 28, m_hWnd, 1);
  if (tag == L"RecentList" || tag == L"GroupList") return new Trostel::CFriendsUI(&m_PaintManager, 46, m_hWnd, 1);
  if (tag == L"OrgList") return new Trostel::COrgsUI(&m_PaintManager);
  if (tag == L"KWSearchPanelUI") return new Trostel::CKWSearchPanelUI(&m_PaintManager);
  return nullptr;
}

LRESULT MainFrame::OnSysCommand(UINT uMsg, WPARAM wParam, LPARAM lParam, BOOL& bHandled) {
  DefWindowProcW(m_hWnd, uMsg, wParam, lParam);
  bHandled = TRUE;
  return 0;
}

LRESULT MainFrame::HandleCustomMessage(UINT, WPARAM, LPARAM, BOOL& bHandled) {
  bHandled = FALSE;
  return 0;
}

LRESULT MainFrame::HandleDefaultKey(WPARAM wParam) { return wParam == VK_ESCAPE ? TRUE : FALSE; }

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
  if (HandleTrayNotify(msg) || HandleContactsNotify(msg) || HandleSearchNotify(msg)) return;
  const CDuiString name = msg.pSender ? msg.pSender->GetName() : CDuiString();
  if (msg.sType == DUI_MSGTYPE_WINDOWINIT) {
    ReloadLockSettings();
    m_position.RestoreWindowPosition(m_hWnd);
    UpdateUnreadBadge(true);
    SetForegroundWindow(m_hWnd);
    m_searchPanel = m_PaintManager.FindControl(L"SearchPanel");
  } else if (msg.sType == DUI_MSGTYPE_SELECTCHANGED) {
    auto* tabs = static_cast<CTabLayoutUI*>(m_PaintManager.FindControl(L"tabs"));
    if (!tabs) return;
    if (name == L"opFriend") {
      tabs->SelectItem(0);
    } else if (name == L"opOrgs") {
      tabs->SelectItem(1);
    } else if (name == L"opGroups") {
      tabs->SelectItem(2);
    } else if (name == L"opRecent") {
      tabs->SelectItem(3);
      StartRecentLoader();
    }
  } else if (msg.sType == DUI_MSGTYPE_KILLFOCUS) {
    if (name == L"reWelcome") {
      msg.pSender->SetVisible(false);
    } else if (name == L"search_edit") {
      CloseSearch();
    }
  } else if (msg.sType == DUI_MSGTYPE_CLICK) {
    OnClick(msg);
  } else if (msg.sType == DUI_MSGTYPE_TIMER) {
    const UINT id = static_cast<UINT>(msg.wParam);
    if (id == kOpenUrlTimer || id == kResetStatesTimer || id == kReconnectTimer) {
      OnCoreTimer(id);
    } else if (id == 101 || id == 102 || id == 103 || id == 215) {
      OnTrayTimer(msg);
    } else if (id >= 204 && id <= 214) {
      if (m_prompt) m_prompt->OnTimer(msg);
    } else if (id == 216) {
      OnSearchTimer();
    }
  } else if (msg.sType == DUI_MSGTYPE_ITEMACTIVATE) {
    CControlUI* search = m_PaintManager.FindControl(L"SearchLayout");
    if ((!search || !search->IsVisible()) && msg.pSender &&
        CDuiString(msg.pSender->GetClass()) == L"ListContainerElementUI")
      PostMessage(WM_OPEN_SELECTED_CONTACT);
  } else if (msg.sType == DUI_MSGTYPE_ITEMCLICK) {
    CControlUI* search = m_PaintManager.FindControl(L"SearchLayout");
    if (search && search->IsVisible()) {
      OnSearchItemClick(msg);
    } else {
      OnContactItemClick(msg);
    }
  } else if (msg.sType == DUI_MSGTYPE_ITEMRCLICK) {
    OnContactItemRClick(msg);
  } else if (msg.sType == DUI_MSGTYPE_MENUCLICK) {
    if (!m_exitQuestionShown && msg.pSender) OnMenuCommand(msg.pSender->GetName());
  }
}

void MainFrame::OnClick(Trostel::TNotifyUI& msg) {
  if (!msg.pSender) return;
  CControlUI* parent = msg.pSender->GetParent();
  if (parent && parent->GetName() == L"application") return;  // the application buttons' own file
  const CDuiString name = msg.pSender->GetName();
  IClientWindows& windows = ClientWindows();
  if (name == L"closebtn") {
    OnCloseButton();
  } else if (name == L"minbtn") {
    ::ShowWindow(m_hWnd, SW_HIDE);
  } else if (name == L"maxbtn") {
    SendMessage(WM_SYSCOMMAND, SC_MAXIMIZE, 0);
  } else if (name == L"restorebtn") {
    SendMessage(WM_SYSCOMMAND, SC_RESTORE, 0);
  } else if (name == L"btnWelcomeTip") {
    CDuiString text = msg.pSender->GetText();
    if (text == kWelcomePlaceholder) text = L"";
    msg.pSender->SetVisible(false);
    if (CControlUI* edit = m_PaintManager.FindControl(L"reWelcome")) {
      edit->SetText(text);
      edit->SetVisible(true);
      edit->SetFocus();
    }
  } else if (name == L"search_tip") {
    OpenSearch();
  } else if (name == L"btnCloseSearch") {
    CloseSearch();
  } else if (name == L"MainMenu") {
    ShowHomeMenu(msg.pSender);
  } else if (name == L"Setting") {
    windows.ShowSysSettingDlg(0, m_hWnd);
  } else if (name == L"MsgView") {
    windows.OpenMsgManager(nullptr);
  } else if (name == L"logoin") {
    CControlUI* user = m_PaintManager.FindControl(L"username");
    CControlUI* password = m_PaintManager.FindControl(L"password");
    m_connectionLost = true;
    LoginAgain(user ? std::wstring(user->GetText()) : std::wstring(),
               password ? std::wstring(password->GetText()) : std::wstring(), true);
  } else if (name == L"my_head_logo") {
    ShowPersonalCard(std::wstring(), 0, m_hWnd);
  } else if (name == L"msgbox") {
    windows.ShowMessageAssist(m_hWnd);
  } else if (name == L"suggestbtn") {
    windows.ShowSuggestionDlg();
  } else if (name == L"createGroup") {
    if (HWND dialog = windows.ShowCreateGroupDialog(this)) {
      m_createGroupWindow = dialog;
      const std::wstring own = OwnAccount();
      ::SendMessageW(dialog, WM_CREATE_GROUP_INIT, 0, reinterpret_cast<LPARAM>(own.c_str()));
    }
  }
  // "status_set" and "contactus" are the tray file's; "colorskinbtn" and
  // "searchbtn" do nothing.
}

void MainFrame::ShowHomeMenu(CControlUI* button) {
  const RECT& pos = button->GetPos();
  POINT point = {pos.left - 5, pos.top - 200};
  ClientToScreen(m_hWnd, &point);
  auto* menu = new CMenuWnd(m_hWnd);
  menu->Init(nullptr, STRINGorID(L"home_menu.xml"), nullptr, point, button);
}

void MainFrame::OnMenuCommand(const CDuiString& item) {
  if (OnContactMenuCommand(item)) return;
  IClientWindows& windows = ClientWindows();
  if (item == L"Online") {
    SetOnline();
  } else if (item == L"hungoff") {
    SetBusy();
  } else if (item == L"leave") {
    SetAway();
  } else if (item == L"offline") {
    SetOffline();
  } else if (item == L"QuickApp" || item == L"quit") {
    if (m_sysSettings.exitConfirm == 1) {
      m_exitQuestionShown = true;
      const int answer = ShowMessageBox(m_hWnd, kExitQuestion, kBoxOkCancel);
      m_exitQuestionShown = false;
      if (answer != kAnswerOk) return;
    }
    ExitClient();
  } else if (item == L"chpwd") {
    OpenUrlLater(Utf8ToWide(BuildSettings::MainAccountPage()));
  } else if (item == L"help" || item == L"update") {
    OpenUrlLater(Utf8ToWide(BuildSettings::MainHelpPage()));
  } else if (item == L"chusr") {
    ChangeUser();
  } else if (item == L"quickreply") {
    windows.ShowSysSettingDlg(0, m_hWnd);
  } else if (item == L"suggestion") {
    windows.ShowSuggestionDlg();
  } else if (item == L"refresh") {
    CNetLayerInterface::Instance().SendRequest(9);
  } else if (item == L"about") {
    ShowAboutBox();
  } else if (item == L"seePersonalInfo1") {
    ShowContactCard(L"organization");
  } else if (item == L"seePersonalInfo2") {
    ShowContactCard(L"friends");
  } else if (item == L"seePersonalInfo3") {
    ShowContactCard(L"recent");
  }
  // "msg", "opendata", "mykw" and "completestatic" do nothing.
}

void MainFrame::ChangeUser() {
  LocalDAL::CUserLoginInfo last;
  if (last.GetLastUserLoginInfo() == 0 && !last.pin.empty()) {
    last.autoLogin = false;
    last.SetUserLoginPwd();
  }
  wchar_t path[256] = {};
  const DWORD length = GetModuleFileNameW(nullptr, path, 256);
  std::wstring program(path, length < 256 ? length : 0);
  const std::string ending = program.size() >= 4 ? ToLowerString(WideStringToUtf8(program.substr(program.size() - 4))) : "";
  if (ending != ".exe") program += L".exe";
  g_shellStarter(program, L"");
  ExitClient();
}

void MainFrame::OnCloseButton() {
  if (m_sysSettings.closeMode != 1) {
    ::ShowWindow(m_hWnd, SW_HIDE);
    return;
  }
  if (m_sysSettings.exitConfirm == 1) {
    m_exitQuestionShown = true;
    const int answer = ShowMessageBox(m_hWnd, kExitQuestion, kBoxOkCancel, -1, L"下次不再提示");
    m_exitQuestionShown = false;
    if ((answer & ~kAnswerChecked) != kAnswerOk) return;
    if (answer & kAnswerChecked) {
      m_sysSettings.exitConfirm = 0;
      SaveSysSettings(m_sysSettings);
    }
  }
  ExitClient();
}

void MainFrame::OnCoreTimer(UINT id) {
  CControlUI* bg = m_PaintManager.FindControl(L"bg");
  if (bg) m_PaintManager.KillTimer(bg, id);
  switch (id) {
    case kOpenUrlTimer:
      if (!m_urlToOpen.empty()) g_shellStarter(m_urlToOpen, L"");
      break;
    case kResetStatesTimer:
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
  return ToLowerString(WideStringToUtf8(id)) == ToLowerString(WideStringToUtf8(OwnAccount()));
}

void MainFrame::CentreOnScreen(HWND window) {
  RECT rc;
  if (!GetWindowRect(window, &rc)) return;
  RECT work = {0, 0, GetSystemMetrics(SM_CXSCREEN), GetSystemMetrics(SM_CYSCREEN)};
  SystemParametersInfoW(SPI_GETWORKAREA, 0, &work, 0);
  const int width = rc.right - rc.left, height = rc.bottom - rc.top;
  const int x = work.left + (work.right - work.left - width) / 2;
  const int y = work.top + (work.bottom - work.top - height) / 2;
  SetWindowPos(window, nullptr, x, y, 0, 0, SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
}

void MainFrame::ShowChatWindow(HWND chat, int showMode) {
  if (showMode != SW_SHOW) return;
  ::ShowWindow(chat, IsIconic(chat) ? SW_RESTORE : SW_SHOW);
  SetForegroundWindow(chat);
  if (!Center().HasHiddenChatWindow()) StopTrayFlash();
}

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
  if (HWND chat = center.FindChatWindow(id); chat && IsWindow(chat)) {
    ShowChatWindow(chat, showMode);
    return;
  }
  std::wstring nickname;
  center.GetNickName(nickname, id);
  HWND chat = ClientWindows().CreateChatDialog(id, nickname, m_prompt.get(), this, m_hWnd);
  if (!chat) return;
  center.RegisterChatWindow(chat, id);
  ShowNewChatWindow(chat, showMode, false);
}

void MainFrame::ShowNewChatWindow(HWND chat, int showMode, bool team) {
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
    if (showMode == SW_SHOW) {
      ShowChatWindow(chat, showMode);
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
  if (m_workbench || m_exited) return;
  m_workbench = ClientWindows().CreateWorkbench(m_sysSettings.showRight, m_prompt.get(), m_hWnd, this);
  if (m_workbench && m_workbench->GetHWND()) Center().RegisterWindow(WID_WORKBENCH, m_workbench->GetHWND());
}

// ---- exit ---------------------------------------------------------------------------

void MainFrame::ExitClient() {
  if (m_exited) return;
  Teardown(true);
}

void MainFrame::Teardown(bool closeWindow) {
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
