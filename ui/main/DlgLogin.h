// The first window of the client: account, password, status and network
// settings; logs in through the data centre and opens the main window.
#pragma once

#include <string>

#include <trostel/UIlib.h>

class CDlgLogin : public Trostel::WindowImplBase {
 public:
  CDlgLogin();

  LPCTSTR GetWindowClassName() const override { return L"LOGIN WINDOW"; }
  Trostel::CDuiString GetSkinFolder() override { return L"skin\\"; }
  Trostel::CDuiString GetSkinFile() override { return L"login_frame.xml"; }
  Trostel::UILIB_RESOURCETYPE GetResourceType() const override { return Trostel::UILIB_ZIP; }

  // Filled by the start-up from the command line before the window is shown;
  // both set make the window log in by itself.
  std::wstring m_account;
  std::wstring m_password;
};
