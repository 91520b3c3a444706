// A minimal system-tray manager for tests, speaking the freedesktop
// system-tray protocol over XEmbed: it owns _NET_SYSTEM_TRAY_S0, announces
// itself, docks the icons that ask into a panel at the screen's top-left
// corner (24 x 24 each) and undocks them when it stops, as a panel that
// quits does. Runs on its own thread with its own connection.
#pragma once

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace testsupport {

class TrayManager {
 public:
  explicit TrayManager(std::string display) : display_(std::move(display)) {}
  ~TrayManager() { Stop(); }
  TrayManager(const TrayManager&) = delete;
  TrayManager& operator=(const TrayManager&) = delete;

  // Takes the tray selection and announces it; false when the X server
  // cannot be reached or another manager holds the selection.
  bool Start();
  void Stop();

  // The docked icon windows, oldest first.
  std::vector<unsigned long> Icons();
  bool WaitForIcons(size_t count, std::chrono::milliseconds timeout);
  // Where an icon's centre lies on the screen.
  bool IconCentre(unsigned long icon, int* x, int* y);

  static constexpr int kIconSize = 24;

 private:
  void Run();

  std::string display_;
  std::thread thread_;
  std::mutex lock_;
  std::condition_variable changed_;
  std::vector<unsigned long> icons_;
  bool started_ = false;
  bool failed_ = false;
  int stopPipe_[2] = {-1, -1};
};

}  // namespace testsupport
