// The about box: the client's version; one window however often it is
// opened from the main menu.
#pragma once

#include <trostel/UIlib.h>

class CDlgAbout : public Trostel::WindowImplBase {
 public:
  LPCTSTR GetWindowClassName() const override { return L"AboutDlg"; }
  Trostel::CDuiString GetSkinFolder() override { return L"skin\\"; }
  Trostel::CDuiString GetSkinFile() override { return L"about.xml"; }
  void Notify(Trostel::TNotifyUI& msg) override;
  void OnClick(Trostel::TNotifyUI& msg) override;
  void OnFinalMessage(HWND hWnd) override;

  // The open about box, or null.
  static CDlgAbout* Current();
};

// Brings the open about box forward, centred, or opens a new one.
void ShowAboutBox();
