// The main window as the tray, status, search and application-button tests
// drive it: only the desktop-facing share of the start-up runs, in a user
// folder and registry of the test's own.
#pragma once

#include <atomic>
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

// Whether the window's own message loop (below) has ended.
inline std::atomic<bool>& LoopEnded() {
  static std::atomic<bool> ended{true};
  return ended;
}

// Opens the main window (290 x 696 at 400, 40) on the UI thread and runs its
// message loop there, as the client's loop runs it: the window's exit posts
// the quit message, which ends this loop and not the harness's.
inline TrayFrame* OpenFrame(trostel_test::UiHarness& ui, bool visible = true) {
  Environment();
  CDataCenter::Instance().closing = false;
  std::atomic<TrayFrame*> frame{nullptr};
  LoopEnded() = false;
  ui.Post([&frame, visible] {
    auto* made = new TrayFrame;
    made->Create(nullptr, L"Kwellan在线客服", (visible ? WS_VISIBLE : 0) | WS_POPUP, 0, 400, 40, 290, 696);
    frame = made;
    Trostel::CPaintManagerUI::MessageLoop();
    LoopEnded() = true;
  });
  if (!ui.WaitFor([&frame] { return frame.load() != nullptr; })) return nullptr;
  ui.RunUntilIdle();
  return frame;
}

// Destroys the windows and ends the window's loop.
inline void CloseFrame(trostel_test::UiHarness& ui) {
  if (LoopEnded()) return;
  ui.DestroyAllWindows();
  if (!ui.WaitFor([] { return LoopEnded().load(); }, 3000)) {
    PostThreadMessageW(ui.ThreadId(), WM_QUIT, 0, 0);
    ui.WaitFor([] { return LoopEnded().load(); });
  }
}

// Closes the window at the end of a scope, also when an assertion returns early.
class FrameClosedAtScopeEnd {
 public:
  explicit FrameClosedAtScopeEnd(trostel_test::UiHarness& ui) : m_ui(ui) {}
  ~FrameClosedAtScopeEnd() { CloseFrame(m_ui); }
  FrameClosedAtScopeEnd(const FrameClosedAtScopeEnd&) = delete;
  FrameClosedAtScopeEnd& operator=(const FrameClosedAtScopeEnd&) = delete;

 private:
  trostel_test::UiHarness& m_ui;
};

}  // namespace traytest
