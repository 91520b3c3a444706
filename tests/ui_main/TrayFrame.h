// The main window as the tray, status, search and application-button tests
// drive it: only the desktop-facing share of the start-up runs, in a user
// folder and registry of the test's own.
#pragma once

#include <cstdlib>
#include <string>

#include <trostel/UIlib.h>
#include <win/file.h>
#include <win/utf8.h>

#include "TestSupport.h"
#include "UiHarness.h"
#include "app/LocalFileManage.h"
#include "datacenter/DataCenter.h"
#include "ui/main/ApplicationButtons.h"
#include "ui/main/MainFrame.h"

namespace traytest {

class TrayFrame : public MainFrame {
 public:
  void InitWindow() override {
    InitTrayIcon();
    RegisterHotKeys();
    InitApplicationButtons();
  }
  Trostel::CControlUI* Find(LPCTSTR name) { return GetPaintManager().FindControl(name); }
};

// Documents, registry and skins of the test, set once per process (the
// per-user INI path is fixed on first use).
inline const testsupport::TempDir& Environment() {
  static testsupport::TempDir* dir = [] {
    auto* made = new testsupport::TempDir;
    setenv("VANTREL_DOCUMENTS", made->path().c_str(), 1);
    setenv("VANTREL_REGISTRY_DIR", made->file("registry").c_str(), 1);
    SetUserFolderName(L"tray_tester");
    Trostel::CPaintManagerUI::SetInstancePath(platform::WindowsPath(testsupport::SourceDir() + "/").c_str());
    CDataCenter& center = CDataCenter::Instance();
    center.accountPin = L"waiter.01";
    center.accountType = 1;
    return made;
  }();
  return *dir;
}

// Opens the main window (shown, 290 x 696 at 400, 40) on the UI thread.
inline TrayFrame* OpenFrame(trostel_test::UiHarness& ui, bool visible = true) {
  Environment();
  TrayFrame* frame = ui.Get<TrayFrame*>([visible] {
    auto* made = new TrayFrame;
    made->Create(nullptr, L"Kwellan在线客服", (visible ? WS_VISIBLE : 0) | WS_POPUP, 0, 400, 40, 290, 696);
    return made;
  });
  ui.RunUntilIdle();
  return frame;
}

}  // namespace traytest
