// The edit display tests' common ground: a private Xvfb with a window
// manager for the program, a skinned window on the harness's UI thread,
// real input through XTest at a control, and xclip as the other program on
// the clipboard.
#pragma once

#include <gtest/gtest.h>

#include <fstream>
#include <sstream>

#include "SkinWindow.h"
#include "UiHarness.h"
#include "Xvfb.h"

// After gtest: Xlib defines None, Bool and Status as macros.
#include <X11/Xlib.h>
#include <X11/keysym.h>

namespace editdisplay {

struct Environment : ::testing::Environment {
  bool ok = false;
  void SetUp() override {
    // The servers outlive the windows: they stop after the program's threads
    // have closed their connections.
    static testsupport::XvfbServer server;
    static testsupport::ChildProcess manager;
    static testsupport::TempDir managerDir;
    if (!testsupport::XvfbServer::Installed()) return;
    ok = server.Start(1024, 768, 24) && testsupport::StartWindowManager(manager, managerDir);
  }
};

inline Environment* TheEnvironment() {
  static Environment* environment =
      static_cast<Environment*>(::testing::AddGlobalTestEnvironment(new Environment));
  return environment;
}

class DisplayTest : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!TheEnvironment()->ok) GTEST_SKIP() << "no Xvfb or openbox";
    ASSERT_TRUE(x.ok());
  }
  void TearDown() override { ui.DestroyAllWindows(); }

  // Opens the skin shown and waits until the server shows it.
  trostel_test::SkinWindow* Open(const std::wstring& skin) {
    window = ui.Get<trostel_test::SkinWindow*>([&] { return trostel_test::SkinWindow::Open(skin); });
    unsigned long xid = ui.Get<unsigned long>([&] { return platform::NativeWindowId(window->GetHWND()); });
    EXPECT_TRUE(ui.WaitFor([&] { return x.Viewable(xid); }));
    // The window manager may still move it: wait until it stays put.
    POINT last{-1, -1};
    for (int i = 0; i < 40; ++i) {
      ui.AdvanceClock(50);
      POINT now = ui.Get<POINT>([&] {
        POINT pt{0, 0};
        ClientToScreen(window->GetHWND(), &pt);
        return pt;
      });
      if (now.x == last.x && now.y == last.y) break;
      last = now;
    }
    return window;
  }
  Trostel::CPaintManagerUI* pm() { return &window->GetPaintManager(); }
  // Clicks a point of the window's client area with the real pointer.
  void ClickAt(POINT client) {
    POINT screen = ui.Get<POINT>([&] {
      POINT pt = client;
      ClientToScreen(window->GetHWND(), &pt);
      return pt;
    });
    x.MoveTo(screen.x, screen.y);
    x.Click();
    x.Sync();
  }
  // Clicks into a control and waits until it has the focus.
  bool Focus(LPCTSTR name) {
    RECT rc = ui.Get<RECT>([&] { return window->Find(name)->GetPos(); });
    ClickAt({rc.left + 3, (rc.top + rc.bottom) / 2});
    return ui.WaitFor([&] { return pm()->GetFocus() == window->Find(name); });
  }
  // Runs xclip with the arguments; its output, or empty on failure.
  static std::string Xclip(const std::vector<std::string>& args, const testsupport::TempDir& dir) {
    testsupport::ChildProcess xclip;
    std::vector<std::string> argv{"xclip"};
    argv.insert(argv.end(), args.begin(), args.end());
    std::string out = dir.file("xclip.out");
    if (!xclip.Start(argv, {}, out) || xclip.Wait(std::chrono::seconds(10)) != 0) return std::string();
    std::ifstream in(out, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
  }

  trostel_test::UiHarness ui{1.0};
  testsupport::XClient x;
  trostel_test::SkinWindow* window = nullptr;
};

}  // namespace editdisplay
