// The display tests' common ground: a private Xvfb per test program (with a
// window manager when asked), a pump for the calling thread's messages, and
// a fixture whose windows record what they receive.
#pragma once

#include <windows.h>

#include <gtest/gtest.h>

#include "TestSupport.h"
#include "Xvfb.h"
#include "test_windows_support.h"

// After gtest: Xlib defines None, Bool and Status as macros.
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/keysym.h>

namespace displaytest {

using namespace windowtest;
using testsupport::XClient;

struct DisplayEnvironment : ::testing::Environment {
  explicit DisplayEnvironment(bool windowManager) : windowManager(windowManager) {}
  bool windowManager;
  bool ok = false;
  void SetUp() override { ok = testsupport::StartProgramDisplay(windowManager); }
};

// Registers the program's display; call once, from a namespace-scope initialiser.
inline DisplayEnvironment* UseDisplay(bool windowManager) {
  return static_cast<DisplayEnvironment*>(::testing::AddGlobalTestEnvironment(new DisplayEnvironment(windowManager)));
}
DisplayEnvironment* Environment();

// Runs the calling thread's messages until `done` holds or `limit` passes.
inline bool PumpUntil(const std::function<bool()>& done, std::chrono::milliseconds limit = std::chrono::seconds(5)) {
  auto end = std::chrono::steady_clock::now() + limit;
  for (;;) {
    MSG msg;
    while (PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) {
      TranslateMessage(&msg);
      DispatchMessageW(&msg);
    }
    if (done()) return true;
    if (std::chrono::steady_clock::now() > end) return false;
    MsgWaitForMultipleObjects(0, nullptr, FALSE, 10, QS_ALLINPUT);
  }
}

inline void Pump(std::chrono::milliseconds time) {
  PumpUntil([] { return false; }, time);
}

inline const wchar_t* DoubleClickClass() {
  static ATOM atom = [] {
    WNDCLASSEXW info{};
    info.cbSize = sizeof info;
    info.style = CS_DBLCLKS;
    info.lpfnWndProc = RecordingProc;
    info.lpszClassName = L"VantrelDoubleClickWindow";
    return RegisterClassExW(&info);
  }();
  (void)atom;
  return L"VantrelDoubleClickWindow";
}

class DisplayTest : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!testsupport::XvfbServer::Installed()) GTEST_SKIP() << "Xvfb is not installed";
    ASSERT_TRUE(Environment()->ok) << "Xvfb (or its window manager) did not start";
    ASSERT_TRUE(x_.ok());
  }
  void TearDown() override {
    recorder_.hook = nullptr;
    for (HWND hwnd : windows_) {
      if (IsWindow(hwnd)) DestroyWindow(hwnd);
    }
    Pump(std::chrono::milliseconds(20));
  }

  // A shown window, viewable on the server, with nothing recorded yet.
  HWND Shown(RECT rect, DWORD style = WS_POPUP, DWORD exStyle = 0, const wchar_t* className = nullptr,
             HWND owner = nullptr) {
    HWND hwnd = CreateWindowExW(exStyle, className ? className : ClassName(), L"test", style, rect.left, rect.top,
                                rect.right - rect.left, rect.bottom - rect.top, owner, nullptr, nullptr, &recorder_);
    windows_.push_back(hwnd);
    ShowWindow(hwnd, SW_SHOW);
    unsigned long xid = platform::NativeWindowId(hwnd);
    EXPECT_NE(xid, 0u);
    EXPECT_TRUE(PumpUntil([&] { return x_.Viewable(xid); }));
    Pump(std::chrono::milliseconds(30));
    recorder_.Clear();
    return hwnd;
  }

  std::vector<windowtest::Seen> Got(HWND hwnd, std::initializer_list<UINT> messages) {
    std::lock_guard<std::mutex> guard(recorder_.lock);
    std::vector<windowtest::Seen> result;
    for (const auto& s : recorder_.seen) {
      if (s.hwnd != hwnd) continue;
      for (UINT m : messages) {
        if (s.message == m) result.push_back(s);
      }
    }
    return result;
  }

  bool Received(HWND hwnd, UINT message, size_t count = 1) {
    return PumpUntil([&] { return Got(hwnd, {message}).size() >= count; });
  }

  XClient x_;
  Recorder recorder_;
  std::vector<HWND> windows_;
};

}  // namespace displaytest
