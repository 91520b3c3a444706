// The screen DC reads what the display shows: another X client draws known
// pixels into its own window on a private Xvfb, and BitBlt from the screen
// DC (and GetPixel on it) returns them.
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <string>

#include <gtest/gtest.h>

#include "DisplayInternal.h"
#include "windows.h"

// Xlib's macros (None, Bool, ...) after everything else.
#include <X11/Xlib.h>
#include <X11/Xutil.h>

namespace {

// A private X server on a display number it picks itself (-displayfd).
class PrivateXvfb {
 public:
  bool Start(std::string* why) {
    if (system("command -v Xvfb >/dev/null 2>&1") != 0) {
      *why = "Xvfb is not installed";
      return false;
    }
    int fds[2];
    if (pipe(fds) != 0) return false;
    pid_ = fork();
    if (pid_ == 0) {
      close(fds[0]);
      const std::string fd = std::to_string(fds[1]);
      execlp("Xvfb", "Xvfb", "-displayfd", fd.c_str(), "-screen", "0", "800x600x24", "-nolisten", "tcp", "-br",
             static_cast<char*>(nullptr));
      _exit(127);
    }
    close(fds[1]);
    std::string number;
    pollfd p{fds[0], POLLIN, 0};
    char c;
    while (poll(&p, 1, 10000) > 0 && read(fds[0], &c, 1) == 1 && c != '\n') number += c;
    close(fds[0]);
    if (number.empty()) {
      *why = "Xvfb did not report a display";
      return false;
    }
    display_ = ":" + number;
    return true;
  }
  ~PrivateXvfb() {
    if (pid_ > 0) {
      kill(pid_, SIGTERM);
      waitpid(pid_, nullptr, 0);
    }
  }
  const std::string& display() const { return display_; }

 private:
  pid_t pid_ = -1;
  std::string display_;
};

// Another client: a window at (100, 80) of 200 x 120 with three coloured bands.
class OtherClient {
 public:
  explicit OtherClient(const std::string& name) : display_(XOpenDisplay(name.c_str())) {}
  ~OtherClient() {
    if (display_) XCloseDisplay(display_);
  }
  bool Draw() {
    if (!display_) return false;
    XSetWindowAttributes attributes{};
    attributes.override_redirect = True;
    attributes.background_pixel = 0x000000;
    const int screen = DefaultScreen(display_);
    window_ = XCreateWindow(display_, RootWindow(display_, screen), 100, 80, 200, 120, 0, CopyFromParent, InputOutput,
                            CopyFromParent, CWOverrideRedirect | CWBackPixel, &attributes);
    XSelectInput(display_, window_, ExposureMask);
    XMapWindow(display_, window_);
    XEvent event;
    do XWindowEvent(display_, window_, ExposureMask, &event);
    while (event.type != Expose);
    GC gc = XCreateGC(display_, window_, 0, nullptr);
    const unsigned long colours[] = {0xFF0000, 0x00FF00, 0x123456};
    for (int i = 0; i < 3; ++i) {
      XSetForeground(display_, gc, colours[i]);
      XFillRectangle(display_, window_, gc, 0, i * 40, 200, 40);
    }
    XFreeGC(display_, gc);
    XSync(display_, False);
    return true;
  }
  void Hide() {
    XUnmapWindow(display_, window_);
    XSync(display_, False);
  }

 private:
  Display* display_;
  Window window_ = 0;
};

TEST(GdiScreen, CaptureReturnsPixelsOfAnotherClient) {
  PrivateXvfb server;
  std::string why;
  if (!server.Start(&why)) {
    if (why == "Xvfb is not installed") GTEST_SKIP() << why;
    FAIL() << why;
  }
  // Before anything asks the layer whether there is a display.
  setenv("DISPLAY", server.display().c_str(), 1);
  unsetenv("VANTREL_HEADLESS");
  ASSERT_TRUE(platform::detail::HasDisplay());
  OtherClient client(server.display());
  ASSERT_TRUE(client.Draw());

  HDC screen = platform::detail::CreateScreenDC();
  ASSERT_NE(screen, nullptr);
  HDC memory = CreateCompatibleDC(screen);
  HBITMAP snapshot = CreateCompatibleBitmap(screen, 240, 160);
  HGDIOBJ old = SelectObject(memory, snapshot);
  ASSERT_TRUE(BitBlt(memory, 0, 0, 240, 160, screen, 80, 60, SRCCOPY | CAPTUREBLT));
  // Snapshot coordinates: the window's top-left is at (20, 20).
  struct { int x, y; COLORREF colour; } table[] = {
      {20, 19, RGB(0, 0, 0)},          // the root, just above the window
      {20, 20, RGB(255, 0, 0)},        // the window's first pixel
      {219, 59, RGB(255, 0, 0)},       // the first band's far corner
      {120, 80, RGB(0, 255, 0)},
      {120, 139, RGB(0x12, 0x34, 0x56)},
      {220, 100, RGB(0, 0, 0)},        // right of the window
  };
  for (const auto& row : table) {
    SCOPED_TRACE(testing::Message() << row.x << "," << row.y);
    EXPECT_EQ(GetPixel(memory, row.x, row.y), row.colour);
    EXPECT_EQ(GetPixel(screen, 80 + row.x, 60 + row.y), row.colour);  // read straight from the screen DC
  }

  // A virtual screen that begins left of the primary one: screen coordinates shift.
  platform::SetSystemMetric(SM_XVIRTUALSCREEN, -100);
  HDC shifted = platform::detail::CreateScreenDC();
  EXPECT_EQ(GetPixel(shifted, 0, 90), RGB(255, 0, 0));  // root (100, 90)
  EXPECT_EQ(GetPixel(shifted, -100, 0), RGB(0, 0, 0));
  platform::detail::ReleaseSurfaceDC(shifted);
  platform::ResetSystemMetrics();

  // A virtual screen smaller than the root is read area by area.
  platform::SetSystemMetric(SM_CXVIRTUALSCREEN, 400);
  HDC narrow = platform::detail::CreateScreenDC();
  EXPECT_EQ(GetPixel(narrow, 100, 80), RGB(255, 0, 0));
  EXPECT_EQ(GetPixel(narrow, 399, 0), RGB(0, 0, 0));
  platform::detail::ReleaseSurfaceDC(narrow);
  platform::ResetSystemMetrics();

  // A region outside the root reads nothing and harms nothing.
  EXPECT_TRUE(BitBlt(memory, 0, 0, 50, 50, screen, 5000, 5000, SRCCOPY));
  SelectObject(memory, old);
  DeleteObject(snapshot);
  DeleteDC(memory);
  platform::detail::ReleaseSurfaceDC(screen);

  // The next screen DC reuses the pixels the last one left behind: what it
  // shows is the screen as it is now.
  client.Hide();
  HDC later = platform::detail::CreateScreenDC();
  EXPECT_EQ(GetPixel(later, 120, 100), RGB(0, 0, 0));
  platform::detail::ReleaseSurfaceDC(later);
}

}  // namespace
