// The program-wide modal message box (ShowMessageBox): a skinned window
// whose skin is written at run time, sized to the message.
#pragma once

#include <trostel/UIlib.h>

#include "ui/main/MessageBox.h"

class CKwMessageBox : public Trostel::WindowImplBase {
 public:
  CKwMessageBox(LPCWSTR text, HWND owner, UINT type, int autoCloseMs, LPCWSTR checkText);

  LPCTSTR GetWindowClassName() const override { return L"CKwMessageBox"; }
  Trostel::CDuiString GetSkinFolder() override { return L"skin\\"; }
  Trostel::CDuiString GetSkinFile() override;
  Trostel::UILIB_RESOURCETYPE GetResourceType() const override { return Trostel::UILIB_ZIP; }
  void Notify(Trostel::TNotifyUI& msg) override;
  LRESULT HandleMessage(UINT uMsg, WPARAM wParam, LPARAM lParam) override;
  LRESULT OnSysCommand(UINT uMsg, WPARAM wParam, LPARAM lParam, BOOL& bHandled) override;
  LRESULT HandleDefaultKey(WPARAM wParam) override;

  // The sizes the skin was written for.
  int LineCount() const { return m_lineCount; }
  int ClientHeight() const { return m_clientHeight; }

 private:
  void Fill();
  void OnButton(const Trostel::CDuiString& name);
  UINT CheckBonus();

  LPCWSTR m_text;
  HWND m_owner;
  UINT m_type;
  int m_autoCloseMs;
  LPCWSTR m_checkText;
  UINT m_iconKind;
  UINT m_buttonKind;
  UINT m_helpFlag;
  Trostel::CDuiString m_title;
  int m_lineCount = 0;
  int m_clientHeight = 0;
};
