// An X server of its own for a display test program: Xvfb on a display
// number it picks itself, so test programs running at the same time never
// meet. Stopped on destruction.
#pragma once

#include <string>

#include <sys/types.h>

namespace testsupport {

class DesktopXvfb {
 public:
  DesktopXvfb() = default;
  ~DesktopXvfb();
  DesktopXvfb(const DesktopXvfb&) = delete;
  DesktopXvfb& operator=(const DesktopXvfb&) = delete;

  // Starts Xvfb with one screen of the given size and 24-bit depth. False,
  // with the reason, when Xvfb is not installed or does not come up.
  bool Start(std::string* reason, int width = 1280, int height = 1024);
  void Stop();
  // ":N", the value for DISPLAY.
  const std::string& display() const { return display_; }

 private:
  pid_t pid_ = -1;
  std::string display_;
};

// Starts the program's one X server on first use and points DISPLAY at it
// (VANTREL_HEADLESS is cleared), before the layer first looks. Returns false
// with the reason when there is none; tests skip then.
bool UseDesktopXvfb(std::string* reason);

}  // namespace testsupport
