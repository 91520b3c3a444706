/*
 * Runs the login window from its opening to the hand-over to the main frame. InitLogin fills the
 * boxes from preset or remembered credentials, and StartLogin checks them, claims the account with
 * a named mutex and starts a login thread. The answer comes back as a window message to
 * OnDataCenterNotify, which opens the main frame or gives the inputs back. m_starting covers the
 * checks and their message boxes, m_loggingIn the wait for the server. A second tab page edits the
 * TLS and proxy settings, and a separate pop-up window lists remembered accounts.
 */
#include "ui/main/DlgLogin.h"

#include <shellapi.h>

#include "app/BuildSettings.h"
#include "app/IniConfig.h"
#include "app/StringConvert.h"
#include "app/UpdateHandOver.h"
#include "datacenter/DataCenter.h"
#include "datacenter/DataCenterMessages.h"
#include "localdb/DBChecker.h"
#include "localdb/UserLoginInfo.h"
#include "ui/main/ApplicationButtons.h"
#include "ui/main/LoginUserListWnd.h"
#include "ui/main/MainFrame.h"
#include "ui/main/MessageBox.h"
#include "ui/main/UiMessages.h"

using namespace Trostel;

namespace {

const wchar_t kLoginVersion[] = L"4.5.13240";
const wchar_t kUserNameTip[] = L"输入用户名...";
const wchar_t kPasswordTip[] = L"输入密码...";
// Stands in the settings where no proxy user or password was given; LoadProxyPage shows both boxes
// empty when it meets it.
const wchar_t kNoProxyCredential[] = L"xxx";

// The element names are what OnStatusChosen compares with, so a renamed or added entry needs a
// change there as well.
const wchar_t kStatusMenu[] =
    L"<?xml version=\"1.0\" encoding=\"utf-8\"?><Window size=\"110,0\">"
    L"<Font name=\"宋体\" size=\"12\" default=\"true\" />"
    L"<Menu bkcolor=\"#FFFFFFFF\" bordercolor=\"#FFB4BDC8\" bordersize=\"1\" inset=\"2,2,2,2\" "
    L"itemtextpadding=\"30,0,0,0\" "
    L"itemhotimage=\"file='menu_hot_bk.png' corner='2,2,2,2'\" itemhotbkcolor=\"#FFDCEBFB\" "
    L"itemselectedbkcolor=\"#FFDCEBFB\">"
    L"<MenuElement name=\"Online\" text=\"我在线上\" icon=\"status_online.png\" height=\"26\" />"
    L"<MenuElement name=\"hungoff\" text=\"挂起\" icon=\"status_busy.png\" height=\"26\" />"
    L"</Menu></Window>";

// The range from tab to carriage return also covers line feed, vertical tab and form feed. Other
// Unicode spaces, such as the full-width one, do not count.
bool IsAsciiSpace(wchar_t c) { return c == L' ' || (c >= L'\t' && c <= L'\r'); }

std::wstring CommonConfigString(LPCWSTR key, LPCWSTR defaultValue) {
  std::wstring value;
  GetBaseConfigString(key, value, defaultValue);
  return value;
}

}  // namespace

CDlgLogin::CDlgLogin() = default;

CDlgLogin::~CDlgLogin() = default;

// An account of nothing but spaces comes back empty, because begin then reaches end; StartLogin
// relies on this for its empty check.
std::wstring CDlgLogin::TrimAccount(const std::wstring& account) {
  size_t begin = 0, end = account.size();
  while (begin < end && IsAsciiSpace(account[begin])) ++begin;
  while (end > begin && IsAsciiSpace(account[end - 1])) --end;
  return account.substr(begin, end - begin);
}

// Lowers A to Z and leaves other characters as they are, so "Bob" and "bob" share the name
// "Vantrel_bob" and count as one account.
std::wstring CDlgLogin::AccountMutexName(const std::wstring& account) {
  std::wstring name = L"Vantrel_";
  for (wchar_t c : account) name += (c >= L'A' && c <= L'Z') ? static_cast<wchar_t>(c - L'A' + L'a') : c;
  return name;
}

// Modal: messages are handled while the box is up, so the login window can be gone on return.
// Callers must not touch members afterwards without checking the window.
void CDlgLogin::Say(LPCWSTR text) { ShowMessageBox(m_hWnd, text, 0, -1, nullptr); }

void CDlgLogin::ShowEdit(LPCTSTR tipName, LPCTSTR editName, const std::wstring& text) {
  if (CControlUI* tip = Find(tipName)) tip->SetVisible(false);
  if (CControlUI* edit = Find(editName)) {
    edit->SetText(text.c_str());
    edit->SetVisible(true);
  }
}

CLoginUserListWnd* CDlgLogin::UserList() const {
  // The list deletes itself with its window, which goes before this one's.
  return m_userList && ::IsWindow(m_userListWindow) ? m_userList : nullptr;
}

bool CDlgLogin::UserListVisible() const { return UserList() && ::IsWindowVisible(m_userListWindow); }

void CDlgLogin::PlaceUserList(bool show) {
  CControlUI* box = Find(L"username");
  if (!UserList() || !box) return;
  RECT window{};
  ::GetWindowRect(m_hWnd, &window);
  const RECT pos = box->GetPos();
  // The box position is relative to the window, so the window's screen corner is added: a window
  // at x = 100 with the box at x = 70 puts the list at 162.
  m_userList->SetPosition(window.left + pos.left - 8, window.top + pos.bottom - 7);
  m_userList->Place();
  // Shown without activation so that the account box keeps the focus; losing it would run
  // OnHideAccounts and close the list again.
  if (show) ::ShowWindow(m_userListWindow, SW_SHOWNOACTIVATE);
}

void CDlgLogin::InitLogin() {
  SetIcon(107);
  m_useTLS = GetPrivateProfileIntW(L"NetConfig", L"IsUseSSL", 0, GetCommonConfigIniPath().c_str()) != 0;
  if (auto* secure = Find<CCheckBoxUI>(L"securech")) secure->SetCheck(m_useTLS);
  // The data centre has to know the TLS choice before either StartLogin call below.
  CDataCenter::Instance().IsUseSSL = m_useTLS;
  if (auto* password = Find<CEditUI>(L"password")) password->SetPasswordChar(L'\x25CF');
  // Comes before the remembered login is read from the local database further down.
  LocalDAL::CDBChecker::checkCommonDB();

  RECT window{};
  ::GetWindowRect(m_hWnd, &window);
  m_userList = new CLoginUserListWnd(Find(L"username"), m_hWnd);
  if (m_userList->Init(window.left + 69, window.top + 210)) {
    m_userListWindow = m_userList->GetHWND();
  } else {
    // Without its window the list cannot delete itself, so it is freed here. UserList then returns
    // null and the drop-down does not open.
    delete m_userList;
    m_userList = nullptr;
  }

  // Credentials already set before the window was initialised win over the remembered ones and log
  // in at once; the remembered record is not read then.
  if (!m_account.empty() && !m_password.empty()) {
    ShowEdit(L"username_tip", L"username", m_account);
    ShowEdit(L"password_tip", L"password", m_password);
    StartLogin();
    return;
  }
  LocalDAL::CUserLoginInfo last;
  last.GetLastUserLoginInfo();
  if (auto* remember = Find<COptionUI>(L"remember")) remember->Selected(last.rememberPwd);
  if (!last.pin.empty()) ShowEdit(L"username_tip", L"username", last.pin);
  // Automatic login needs a remembered password, so without one the autoLogin value of the record
  // is not looked at.
  if (!last.rememberPwd) return;
  if (!last.password.empty()) ShowEdit(L"password_tip", L"password", last.password);
  if (last.autoLogin) {
    if (auto* autoLogin = Find<COptionUI>(L"autologin")) autoLogin->Selected(true);
    StartLogin();
  }
}

void CDlgLogin::EnableInputs(bool enable) {
  for (LPCTSTR name : {L"logoin", L"username", L"password", L"remember", L"autologin", L"status"})
    if (CControlUI* control = Find(name)) control->SetEnabled(enable);
}

// Returns true when a login thread is running, false when nothing was started. On true m_loggingIn
// stays set until the server's answer arrives.
bool CDlgLogin::StartLogin() {
  // Enter reaches both the window and the focused box; pressed again while a
  // refusal is shown or the server is being asked, it must not look like a
  // second login of the same account.
  if (m_loggingIn || m_starting) return false;
  // A message box is modal: the window may be gone when it returns.
  struct Starting {
    HWND window;
    bool& flag;
    Starting(HWND w, bool& f) : window(w), flag(f) { flag = true; }
    ~Starting() {
      // The flag is a reference into the dialog, so it is written only while the window still
      // exists; the handle was copied for this test.
      if (::IsWindow(window)) flag = false;
    }
  } starting(m_hWnd, m_starting);
  CControlUI* userBox = Find(L"username");
  CControlUI* passwordBox = Find(L"password");
  if (!userBox || !passwordBox) return false;
  const std::wstring account = TrimAccount(userBox->GetText().GetData());
  if (account.empty()) {
    Say(L"请输入Kwellan账号！");
    return false;
  }
  if (passwordBox->GetText().IsEmpty()) {
    Say(L"请输入Kwellan账号的密码！");
    return false;
  }
  // Kept as members because RememberAccount stores them after success and the new-version path
  // logs in with them again.
  m_account = account;
  m_password = passwordBox->GetText().GetData();
  userBox->SetText(m_account.c_str());

  // The existence of the name is the lock; nobody owns or waits for the mutex. GetLastError must
  // follow directly, before another call can change it.
  HANDLE mutex = CreateMutexW(nullptr, FALSE, AccountMutexName(m_account).c_str());
  if (mutex && GetLastError() == ERROR_ALREADY_EXISTS) {
    // Keeping this second handle would hold the name after the other login has ended and block
    // later tries.
    CloseHandle(mutex);
    Say(L"您已登录了一个相同的账号，不能重复登录。");
    return false;
  }
  // Held open while the account is in use. A failed start or a refusal closes it, success leaves
  // it open.
  m_accountMutex = mutex;
  // Set before the call, because OnDataCenterNotify drops a server answer that arrives while this
  // is false.
  m_loggingIn = true;
  const uintptr_t thread = CDataCenter::Instance().Login(kLoginVersion, m_hWnd, m_account, m_password, true, m_status);
  if (!thread) {
    // No login thread: no answer will come.
    m_loggingIn = false;
    if (m_accountMutex) CloseHandle(m_accountMutex);
    m_accountMutex = nullptr;
    return false;
  }
  // Closing the handle does not stop the thread; the result comes by message, so the handle is not
  // needed.
  CloseHandle(reinterpret_cast<HANDLE>(thread));
  EnableInputs(false);
  if (CControlUI* login = Find(L"logoin")) {
    login->SetEnabled(false);
    login->SetFocus();
  }
  return true;
}

void CDlgLogin::RememberAccount() {
  auto* remember = Find<COptionUI>(L"remember");
  auto* autoLogin = Find<COptionUI>(L"autologin");
  LocalDAL::CUserLoginInfo record;
  record.pin = m_account;
  record.rememberPwd = remember && remember->IsSelected();
  // The password is written only when the user asked for it; otherwise the record gets an empty
  // one in its place.
  record.password = record.rememberPwd ? m_password : std::wstring();
  record.autoLogin = autoLogin && autoLogin->IsSelected();
  record.loginStates = m_status;
  record.SetUserLoginPwd();
}

void CDlgLogin::OnLoginSucceeded() {
  m_loggingIn = false;
  // Reads the option boxes, so it has to run while this window and its controls still exist.
  RememberAccount();
  auto* frame = new MainFrame;
  frame->Create(nullptr, L"Kwellan在线客服", WS_VISIBLE | WS_OVERLAPPEDWINDOW, WS_EX_TOOLWINDOW | WS_EX_STATICEDGE, 0,
                0, 290, 696);
  frame->CenterWindow();
  frame->ShowWindow(true);
  ::SetForegroundWindow(frame->GetHWND());
  FadeOutAndClose();
}

// For a server text an lParam of 0 means success and any other value a refusal, with the reason in
// the current message. For a new version the current message is what the download is started with.
void CDlgLogin::OnDataCenterNotify(WPARAM wParam, LPARAM lParam) {
  if (wParam == DCN_SERVER_TEXT) {
    // Drops an answer nobody waits for, such as a second one after a refusal.
    if (!m_loggingIn) return;
    if (lParam == 0) {
      OnLoginSucceeded();
      return;
    }
    m_loggingIn = false;
    // Released before the message box opens, so the name is not held while the user reads the
    // refusal.
    if (m_accountMutex) CloseHandle(m_accountMutex);
    m_accountMutex = nullptr;
    const std::wstring text = CDataCenter::Instance().GetCurrentMessage();
    const HWND window = m_hWnd;
    Say(text.c_str());
    // The handle was copied before the box opened, so this test does not touch a dialog that may
    // be gone.
    if (::IsWindow(window)) EnableInputs(true);
  } else if (wParam == DCN_NEW_VERSION) {
    StartUpdateDownload(CDataCenter::Instance().GetCurrentMessage());
    // Logs in again beside the download, this time with false and -1 where StartLogin passes true
    // and m_status. m_loggingIn is left alone, so the answer takes the normal path above.
    const uintptr_t thread = CDataCenter::Instance().Login(kLoginVersion, m_hWnd, m_account, m_password, false, -1);
    if (thread) CloseHandle(reinterpret_cast<HANDLE>(thread));
  }
}

// The account list is a window of its own and would stay on screen during the 300 ms fade, so it
// is hidden first.
void CDlgLogin::FadeOutAndClose() {
  if (UserListVisible()) ::ShowWindow(m_userListWindow, SW_HIDE);
  ::AnimateWindow(m_hWnd, 300, AW_BLEND | AW_HIDE);
  Close();
}

void CDlgLogin::ShowStatusMenu() {
  CControlUI* login = Find(L"logoin");
  if (!login) return;
  const RECT pos = login->GetPos();
  // The offsets are in client coordinates and are turned into screen ones next: a button at 60,
  // 250 gives 113, 148 before the conversion.
  POINT pt{pos.left + 53, pos.top - 102};
  ::ClientToScreen(m_hWnd, &pt);
  auto* menu = new CMenuWnd(m_hWnd);
  menu->Init(nullptr, STRINGorID(kStatusMenu), L"xml", pt);
}

// An unknown or empty name, as OnMenuClick passes for a missing sender, changes nothing. The
// chosen value goes out with the next login and into the remembered record.
void CDlgLogin::OnStatusChosen(const CDuiString& item) {
  auto* status = Find<CButtonUI>(L"status");
  if (item == L"Online") {
    m_status = 1;
    if (status) status->SetForeImage(L"file='status_online.png' dest='5,10,20,24'");
  } else if (item == L"hungoff") {
    m_status = 3;
    if (status) status->SetForeImage(L"file='status_busy.png' dest='5,10,20,24'");
  }
}

void CDlgLogin::EnableProxyInputs(bool enable) {
  for (LPCTSTR name : {L"proxytype", L"proxyip", L"proxyport", L"proxyusername", L"proxypassword"})
    if (CControlUI* control = Find(name)) control->SetEnabled(enable);
}

void CDlgLogin::LoadProxyPage() {
  // If both kinds are switched on, HTTP wins, since the prefix and the selected entry are both
  // chosen by http alone.
  const bool http = CommonConfigString(L"NetHttpProxyEnable", L"false") == L"true";
  const bool socks = CommonConfigString(L"NetSocks5ProxyEnable", L"false") == L"true";
  auto* proxy = Find<CCheckBoxUI>(L"proxych");
  auto* kind = Find<CComboUI>(L"proxytype");
  std::wstring host, port, user, password;
  if (http || socks) {
    if (proxy) proxy->SetCheck(true);
    const wchar_t* prefix = http ? L"NetHttpProxy" : L"NetSocks5Proxy";
    // Selecting a kind can make OnProxyTypeChosen write a default port, so the saved port is put
    // into its box after this.
    if (kind) kind->SelectItem(http ? 0 : 1);
    host = CommonConfigString((std::wstring(prefix) + L"Host").c_str(), L"");
    port = CommonConfigString((std::wstring(prefix) + L"Port").c_str(), L"");
    user = CommonConfigString((std::wstring(prefix) + L"Username").c_str(), L"");
    std::wstring stored = CommonConfigString((std::wstring(prefix) + L"Password").c_str(), L"");
    // The marker is compared with the stored text before decryption. One marker in either place
    // empties both boxes.
    if (user != kNoProxyCredential && stored != kNoProxyCredential) {
      DecryptProxyPassword(stored, password);
    } else {
      user.clear();
    }
  }
  const std::pair<LPCTSTR, const std::wstring*> fields[] = {
      {L"proxyip", &host}, {L"proxyport", &port}, {L"proxyusername", &user}, {L"proxypassword", &password}};
  // Empty values are written too, so text left from an earlier visit to the page disappears.
  for (const auto& [name, value] : fields)
    if (CControlUI* edit = Find(name)) edit->SetText(value->c_str());
  if (!http && !socks) {
    if (proxy) proxy->SetCheck(false);
    if (kind) kind->SelectItem(0);
    EnableProxyInputs(false);
  }
}

// False means a proxy field is missing and the page stays open. The TLS choice is saved before the
// proxy checks, so it holds even then.
bool CDlgLogin::SaveNetSettings() {
  auto* secure = Find<CCheckBoxUI>(L"securech");
  m_useTLS = secure && secure->GetCheck();
  SetCommonConfigInt(L"NetConfig", L"IsUseSSL", m_useTLS ? 1 : 0);
  CDataCenter::Instance().IsUseSSL = m_useTLS;

  auto* proxy = Find<CCheckBoxUI>(L"proxych");
  if (!proxy || !proxy->GetCheck()) {
    ClearProxySettings();
    return true;
  }
  auto text = [this](LPCTSTR name) {
    CControlUI* control = Find(name);
    return control ? std::wstring(control->GetText().GetData()) : std::wstring();
  };
  auto* kind = Find<CComboUI>(L"proxytype");
  CControlUI* chosen = kind ? kind->GetItemAt(kind->GetCurSel()) : nullptr;
  // Compares the visible text of the entry; any other text, or no selection, is saved as SOCKS5.
  const int proxyKind = chosen && chosen->GetText() == L"http代理" ? PROXY_SETTING_HTTP : PROXY_SETTING_SOCKS5;
  const std::wstring host = text(L"proxyip"), port = text(L"proxyport");
  if (host.empty()) {
    Say(L"请输入代理地址！");
    return false;
  }
  if (port.empty()) {
    Say(L"请输入代理端口！");
    return false;
  }
  SaveProxySettings(host, text(L"proxyusername"), proxyKind, port, text(L"proxypassword"));
  return true;
}

void CDlgLogin::ShowRememberedAccounts() {
  std::vector<LocalDAL::CUserLoginInfo> accounts;
  LocalDAL::CUserLoginInfo().GetUserLoginInfoVec(accounts);
  if (accounts.empty() || !UserList()) return;
  m_userList->Fill(accounts);
  PlaceUserList(true);
}

// An account that is not in the list leaves found at its defaults. The password box is always
// rewritten, so the password of the account chosen before does not stay beside the new name.
void CDlgLogin::OnAccountChosen(LPCWSTR chosen) {
  if (!chosen) return;
  std::vector<LocalDAL::CUserLoginInfo> accounts;
  CDataCenter::Instance().GetUserLoginInfoVec(accounts);
  LocalDAL::CUserLoginInfo found;
  for (const LocalDAL::CUserLoginInfo& account : accounts) {
    if (account.pin == chosen) {
      found = account;
      break;
    }
  }
  ShowEdit(L"username_tip", L"username", chosen);
  ShowEdit(L"password_tip", L"password", found.rememberPwd ? found.password : std::wstring());
  if (CControlUI* password = Find(L"password")) password->SetFocus();
  if (auto* remember = Find<COptionUI>(L"remember")) remember->Selected(found.rememberPwd);
}

// The handlers cast the sender to the control type they expect without a check, so a name in this
// table must belong to a control of that type.
void CDlgLogin::Notify(TNotifyUI& msg) {
  static constexpr NotifyRoute<CDlgLogin> kNotifications[] = {
      {{DUI_MSGTYPE_WINDOWINIT}, &CDlgLogin::OnWindowInit},
      {{DUI_MSGTYPE_RETURN}, &CDlgLogin::OnReturn},
      {{DUI_MSGTYPE_TEXTCHANGED}, &CDlgLogin::OnHideAccounts},
      {{DUI_MSGTYPE_KILLFOCUS, L"username"}, &CDlgLogin::OnHideAccounts},
      {{DUI_MSGTYPE_CLICK}, &CDlgLogin::OnClick},
      {{DUI_MSGTYPE_MENUCLICK}, &CDlgLogin::OnMenuClick},
      {{DUI_MSGTYPE_SELECTCHANGED, L"autologin"}, &CDlgLogin::OnAutoLoginChanged},
      {{DUI_MSGTYPE_SELECTCHANGED, L"remember"}, &CDlgLogin::OnRememberChanged},
      {{DUI_MSGTYPE_SELECTCHANGED, L"proxych"}, &CDlgLogin::OnUseProxyChanged},
      {{DUI_MSGTYPE_ITEMSELECT, L"proxytype"}, &CDlgLogin::OnProxyTypeChosen},
  };
  Route(this, kNotifications, msg, msg);
}

void CDlgLogin::OnWindowInit(TNotifyUI&) { InitLogin(); }

void CDlgLogin::OnReturn(TNotifyUI&) { StartLogin(); }

// Typing, or leaving the account box, closes the drop-down of accounts.
void CDlgLogin::OnHideAccounts(TNotifyUI&) {
  if (UserListVisible()) ::ShowWindow(m_userListWindow, SW_HIDE);
}

void CDlgLogin::OnMenuClick(TNotifyUI& msg) {
  OnStatusChosen(msg.pSender ? msg.pSender->GetName() : CDuiString());
}

// Together with OnRememberChanged this keeps automatic login from being on without a remembered
// password. Each handler returns early for the opposite change, so the two do not set each other
// off in a circle.
void CDlgLogin::OnAutoLoginChanged(TNotifyUI& msg) {
  if (!static_cast<COptionUI*>(msg.pSender)->IsSelected()) return;
  if (auto* remember = Find<COptionUI>(L"remember")) remember->Selected(true);
}

void CDlgLogin::OnRememberChanged(TNotifyUI& msg) {
  if (static_cast<COptionUI*>(msg.pSender)->IsSelected()) return;
  if (auto* autoLogin = Find<COptionUI>(L"autologin")) autoLogin->Selected(false);
}

void CDlgLogin::OnUseProxyChanged(TNotifyUI& msg) {
  EnableProxyInputs(static_cast<COptionUI*>(msg.pSender)->IsSelected());
}

void CDlgLogin::OnProxyTypeChosen(TNotifyUI& msg) {
  const int item = static_cast<CComboUI*>(msg.pSender)->GetCurSel();
  if (CControlUI* port = Find(L"proxyport")) {
    // The indexes are the ones LoadProxyPage selects: 0 for HTTP, 1 for SOCKS5.
    if (item == 0) port->SetText(L"8080");
    if (item == 1) port->SetText(L"1080");
  }
}

void CDlgLogin::OnClick(TNotifyUI& msg) {
  if (!msg.pSender) return;
  static constexpr NameRoute<CDlgLogin> kClicks[] = {
      {L"closebtn", &CDlgLogin::OnCloseButton},
      {L"minbtn", &CDlgLogin::OnWindowButton},
      {L"maxbtn", &CDlgLogin::OnWindowButton},
      {L"restorebtn", &CDlgLogin::OnWindowButton},
      {L"status", &CDlgLogin::OnStatusButton},
      {L"logoin", &CDlgLogin::OnReturn},
      {L"username_tip", &CDlgLogin::OnUserNameTip},
      {L"password_tip", &CDlgLogin::OnPasswordTip},
      {L"register", &CDlgLogin::OnRegisterLink},
      {L"findpasswrod", &CDlgLogin::OnFindPasswordLink},
      {L"netsetting", &CDlgLogin::OnNetSettingButton},
      {L"okset", &CDlgLogin::OnNetSettingOk},
      {L"cancel", &CDlgLogin::OnNetSettingCancel},
  };
  Route(this, kClicks, msg.pSender->GetName().GetData(), msg);
}

void CDlgLogin::OnCloseButton(TNotifyUI&) {
  FadeOutAndClose();
  // Ends the message loop and with it the program. A successful login closes the window without
  // this, because the main frame still needs the loop.
  PostQuitMessage(0);
}

void CDlgLogin::OnWindowButton(TNotifyUI& msg) { WindowImplBase::OnClick(msg); }

void CDlgLogin::OnStatusButton(TNotifyUI&) { ShowStatusMenu(); }

void CDlgLogin::OnUserNameTip(TNotifyUI& msg) {
  const CDuiString tip = msg.pSender->GetText();
  // The prompt itself must not become the account, so it turns into empty text; any other text is
  // carried over.
  ShowEdit(L"username_tip", L"username", tip == kUserNameTip ? L"" : tip.GetData());
  // Posted rather than called, so the list opens after this click is done, including the text and
  // focus changes that can hide it.
  PostMessage(WM_LOGIN_SHOW_ACCOUNTS);
  if (CControlUI* edit = Find(L"username")) edit->SetFocus();
}

void CDlgLogin::OnPasswordTip(TNotifyUI& msg) {
  const CDuiString tip = msg.pSender->GetText();
  ShowEdit(L"password_tip", L"password", tip == kPasswordTip ? L"" : tip.GetData());
  if (CControlUI* edit = Find(L"password")) edit->SetFocus();
}

void CDlgLogin::OnRegisterLink(TNotifyUI&) { OpenPage(BuildSettings::RegisterPageUrl()); }

void CDlgLogin::OnFindPasswordLink(TNotifyUI&) { OpenPage(BuildSettings::FindPasswordPageUrl()); }

void CDlgLogin::OpenPage(const std::string& url) {
  // ShellExecute reports success with a value above 32.
  if (reinterpret_cast<INT_PTR>(ShellExecuteW(m_hWnd, L"open", Utf8ToWide(url).c_str(), nullptr, nullptr, SW_SHOWNORMAL)) <= 32)
    TellPageNotOpened(m_hWnd);
}

void CDlgLogin::OnNetSettingButton(TNotifyUI&) {
  // Read again from the file on each opening, so changes dropped with the cancel button do not
  // show up the next time.
  m_useTLS = GetPrivateProfileIntW(L"NetConfig", L"IsUseSSL", 0, GetCommonConfigIniPath().c_str()) != 0;
  if (auto* secure = Find<CCheckBoxUI>(L"securech")) secure->SetCheck(m_useTLS);
  if (auto* tabs = Find<CTabLayoutUI>(L"tabs")) tabs->SelectItem(1);
  LoadProxyPage();
}

void CDlgLogin::OnNetSettingOk(TNotifyUI&) {
  if (!SaveNetSettings()) return;
  if (auto* tabs = Find<CTabLayoutUI>(L"tabs")) tabs->SelectItem(0);
}

void CDlgLogin::OnNetSettingCancel(TNotifyUI&) {
  if (auto* tabs = Find<CTabLayoutUI>(L"tabs")) tabs->SelectItem(0);
}

LRESULT CDlgLogin::HandleMessage(UINT uMsg, WPARAM wParam, LPARAM lParam) {
  switch (uMsg) {
    case WM_DATACENTER_NOTIFY:
      OnDataCenterNotify(wParam, lParam);
      return 0;
    case WM_MOVE:
      if (UserListVisible()) PlaceUserList(true);
      break;
    case WM_KEYDOWN:
      if (wParam == VK_RETURN) {
        StartLogin();
        return 0;
      }
      if (wParam == VK_TAB) {
        CControlUI* password = Find(L"password");
        // Puts the edit in place of its tip with its text unchanged, then lets the base handle
        // Tab, which can then move to a visible box.
        ShowEdit(L"password_tip", L"password", password ? password->GetText().GetData() : L"");
      }
      break;
    case WM_NCLBUTTONDBLCLK:
      // Swallowed so that a double click on the caption does not maximise the window.
      return 0;
    case WM_LBUTTONDOWN: {
      auto* tabs = Find<CTabLayoutUI>(L"tabs");
      CControlUI* box = Find(L"username");
      POINT pt{GET_X_LPARAM(lParam), GET_Y_LPARAM(lParam)};
      // The click and the box position are both in client coordinates. The tab check keeps a click
      // on the settings page from opening the list.
      if (tabs && tabs->GetCurSel() == 0 && box && box->IsVisible() &&
          Trostel::CDuiRect(box->GetPos()).Contains(pt))
        PostMessage(WM_LOGIN_SHOW_ACCOUNTS);
      break;
    }
    case WM_MOUSEWHEEL:
      // The focus moves to the list so that the wheel can scroll it rather than this window.
      if (UserListVisible()) ::SetFocus(m_userListWindow);
      break;
    case WM_LOGIN_SHOW_ACCOUNTS:
      ShowRememberedAccounts();
      return 0;
    case WM_LOGIN_CLEAR_ACCOUNTS:
      LocalDAL::CUserLoginInfo().ClearUserLoginInfo();
      return 0;
    case WM_MENU_ITEM_CLICK:
      // Passes the menu's choice on as a notification with the chosen element as sender, so its
      // name can be read from there.
      if (lParam) m_PaintManager.SendNotify(reinterpret_cast<CControlUI*>(lParam), L"MenuClick", wParam, lParam);
      return 0;
    case WM_SEARCH_ITEM_CHOSEN:
      // lParam points at the account text, which has to stay valid until this message has been
      // handled.
      OnAccountChosen(reinterpret_cast<LPCWSTR>(lParam));
      return 0;
    case WM_DESTROY:
      // UserList returns null when the list's window is already gone, so it is not destroyed
      // twice. The pointer is only cleared, because the list deletes itself.
      if (UserList()) ::DestroyWindow(m_userListWindow);
      m_userList = nullptr;
      break;
    default:
      break;
  }
  return WindowImplBase::HandleMessage(uMsg, wParam, lParam);
}
