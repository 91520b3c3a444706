// The first window of the client: account, password, status and network
// settings; logs in through the data centre and opens the main window.
#pragma once

#include <string>

#include <trostel/UIlib.h>

class CLoginUserListWnd;

class CDlgLogin : public Trostel::WindowImplBase {
 public:
  CDlgLogin();
  ~CDlgLogin() override;

  LPCTSTR GetWindowClassName() const override { return L"LOGIN WINDOW"; }
  Trostel::CDuiString GetSkinFolder() override { return L"skin\\"; }
  Trostel::CDuiString GetSkinFile() override { return L"login_frame.xml"; }
  Trostel::UILIB_RESOURCETYPE GetResourceType() const override { return Trostel::UILIB_ZIP; }
  LRESULT HandleMessage(UINT uMsg, WPARAM wParam, LPARAM lParam) override;
  void Notify(Trostel::TNotifyUI& msg) override;
  void OnClick(Trostel::TNotifyUI& msg) override;

  // Validates the boxes, takes the account's machine-wide mutex and asks the
  // data centre to log in; false when nothing was started.
  bool StartLogin();

  // Filled by the start-up from the command line before the window is shown;
  // both set make the window log in by itself.
  std::wstring m_account;
  std::wstring m_password;
  // 1 online, 3 hung off.
  int m_status = 1;
  // Held from a login attempt until it fails, or for the life of the process.
  HANDLE m_accountMutex = nullptr;
  CLoginUserListWnd* m_userList = nullptr;
  HWND m_userListWindow = nullptr;
  bool m_useTLS = false;

  // "Vantrel_" and the account with its ASCII letters lower-cased.
  static std::wstring AccountMutexName(const std::wstring& account);
  // The account as it is logged in with: without surrounding white space.
  static std::wstring TrimAccount(const std::wstring& account);

 private:
  // Notifications and clicks, one handler a row of their tables.
  void OnWindowInit(Trostel::TNotifyUI& msg);
  void OnReturn(Trostel::TNotifyUI& msg);
  void OnHideAccounts(Trostel::TNotifyUI& msg);
  void OnMenuClick(Trostel::TNotifyUI& msg);
  void OnAutoLoginChanged(Trostel::TNotifyUI& msg);
  void OnRememberChanged(Trostel::TNotifyUI& msg);
  void OnUseProxyChanged(Trostel::TNotifyUI& msg);
  void OnProxyTypeChosen(Trostel::TNotifyUI& msg);
  void OnCloseButton(Trostel::TNotifyUI& msg);
  void OnWindowButton(Trostel::TNotifyUI& msg);
  void OnStatusButton(Trostel::TNotifyUI& msg);
  void OnUserNameTip(Trostel::TNotifyUI& msg);
  void OnPasswordTip(Trostel::TNotifyUI& msg);
  void OnRegisterLink(Trostel::TNotifyUI& msg);
  void OnFindPasswordLink(Trostel::TNotifyUI& msg);
  void OpenPage(const std::string& url);
  void OnNetSettingButton(Trostel::TNotifyUI& msg);
  void OnNetSettingOk(Trostel::TNotifyUI& msg);
  void OnNetSettingCancel(Trostel::TNotifyUI& msg);

  void InitLogin();
  void OnDataCenterNotify(WPARAM wParam, LPARAM lParam);
  void OnLoginSucceeded();
  void RememberAccount();
  void EnableInputs(bool enable);
  void ShowStatusMenu();
  void OnStatusChosen(const Trostel::CDuiString& item);
  void LoadProxyPage();
  // False when the proxy input was refused and the page stays.
  bool SaveNetSettings();
  void EnableProxyInputs(bool enable);
  void PlaceUserList(bool show);
  void ShowRememberedAccounts();
  void OnAccountChosen(LPCWSTR account);
  void ShowEdit(LPCTSTR tipName, LPCTSTR editName, const std::wstring& text);
  void Say(LPCWSTR text);
  void FadeOutAndClose();
  bool UserListVisible() const;
  // The drop-down while its window lives, else null.
  CLoginUserListWnd* UserList() const;

  template <class T = Trostel::CControlUI>
  T* Find(LPCTSTR name) {
    return static_cast<T*>(m_PaintManager.FindControl(name));
  }

  // Between the request to the data centre and its answer.
  bool m_loggingIn = false;
  // While the boxes are checked (a refusal's message box is modal).
  bool m_starting = false;
};
