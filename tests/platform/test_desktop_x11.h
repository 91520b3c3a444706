// The fixture of the desktop services' display tests: the program's own Xvfb,
// an Xlib connection of the test's (playing the user and other programs) and
// a window of the layer on the test's thread.
#pragma once

#include <windows.h>

#include <gtest/gtest.h>

// After gtest: Xlib's macros (None, Bool) would break it.
#include <X11/Xlib.h>

#include <chrono>
#include <functional>
#include <string>
#include <thread>

#include "DesktopXvfb.h"
#include "test_desktop_support.h"

namespace desktoptest {

class DisplayTest : public ::testing::Test {
 protected:
  void SetUp() override {
    std::string reason;
    if (!testsupport::UseDesktopXvfb(&reason)) GTEST_SKIP() << reason;
    display_ = XOpenDisplay(nullptr);
    ASSERT_NE(display_, nullptr);
    window_ = MakeWindow();
  }
  void TearDown() override {
    if (window_) DestroyWindow(window_);
    if (display_) XCloseDisplay(display_);
  }

  // Runs the thread's messages until `want` takes one, or the time is up.
  static bool Pump(const std::function<bool(const MSG&)>& want,
                   std::chrono::milliseconds within = std::chrono::seconds(3)) {
    auto deadline = std::chrono::steady_clock::now() + within;
    MSG msg;
    while (std::chrono::steady_clock::now() < deadline) {
      while (PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) {
        if (want(msg)) return true;
        DispatchMessageW(&msg);
      }
      MsgWaitForMultipleObjects(0, nullptr, FALSE, 20, QS_ALLINPUT);
    }
    return false;
  }

  static bool Eventually(const std::function<bool()>& condition) {
    auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(3);
    while (!condition()) {
      if (std::chrono::steady_clock::now() > deadline) return false;
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return true;
  }

  Display* display_ = nullptr;
  HWND window_ = nullptr;
};

}  // namespace desktoptest
