// The updater's dialog run on a thread of its own, as the program's main
// thread runs it, with the test clicking its controls from outside.
#pragma once

#include <atomic>
#include <chrono>
#include <functional>
#include <string>
#include <thread>

#include "app/StringConvert.h"
#include "updater/RallportDlg.h"

class DialogRun {
 public:
  explicit DialogRun(const std::string& commandLine) : dialog(Utf8ToWide(commandLine)) {
    thread_ = std::thread([this] {
      result = dialog.DoModal();
      done = true;
    });
  }
  // A test that gave up closes the dialog, as the window's close does.
  ~DialogRun() {
    if (!thread_.joinable()) return;
    WaitFor([this] { return dialog.window() != nullptr || done.load(); }, std::chrono::seconds(5));
    if (!done) PostMessageW(dialog.window(), WM_CLOSE, 0, 0);
    thread_.join();
  }

  // Polls `condition` until it holds or `limit` passes.
  static bool WaitFor(const std::function<bool()>& condition, std::chrono::milliseconds limit) {
    for (auto end = std::chrono::steady_clock::now() + limit; !condition();) {
      if (std::chrono::steady_clock::now() > end) return false;
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return true;
  }
  bool WaitForEnd(std::chrono::milliseconds limit) {
    if (!WaitFor([this] { return done.load(); }, limit)) return false;
    thread_.join();
    return true;
  }
  // A left click in the middle of a control, as the dialog's thread gets it.
  void Click(int id) {
    const RECT r = dialog.ControlRect(id);
    PostMessageW(dialog.window(), WM_LBUTTONUP, 0, MAKELPARAM((r.left + r.right) / 2, (r.top + r.bottom) / 2));
  }

  CRallportDlg dialog;
  std::atomic<int> result{-1};
  std::atomic<bool> done{false};

 private:
  std::thread thread_;
};
