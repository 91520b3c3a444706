// Display tests: a private Xvfb server per test program, a small window
// manager, real input through XTest, and reading back what the server holds.
#pragma once

#include "TestSupport.h"


#include <string>
#include <vector>

typedef struct _XDisplay Display;

namespace testsupport {

// An Xvfb server on a display number it picks itself (-displayfd), so test
// programs running at the same time never collide. Stopped on destruction.
class XvfbServer {
 public:
  ~XvfbServer() { Stop(); }
  // Whether Xvfb is installed at all (tests skip without it).
  static bool Installed();
  // Starts the server with one screen of the given size and depth, waits
  // until it accepts clients and points DISPLAY at it.
  bool Start(int width = 1280, int height = 800, int depth = 24);
  void Stop();
  const std::string& display() const { return display_; }

 private:
  ChildProcess server_;
  std::string display_;
};

// Starts openbox on the current DISPLAY, with its configuration in `dir`, and
// waits until it manages the screen (it sets _NET_SUPPORTING_WM_CHECK).
// False when it is missing.
bool StartWindowManager(ChildProcess& child, const TempDir& dir);

// Starts the test program's one Xvfb (1280 x 800) and, when asked, openbox on
// it; both run until the program ends, after its threads have closed their
// connections. False when Xvfb is missing or either fails to start.
bool StartProgramDisplay(bool windowManager);

// A test's own connection to the server: real input through XTest and
// queries about windows, independent of the layer's connections.
class XClient {
 public:
  XClient();
  ~XClient();
  Display* display() const { return display_; }
  bool ok() const { return display_ != nullptr; }

  void MoveTo(int x, int y);
  void Press(unsigned button);
  void Release(unsigned button);
  void Click(unsigned button = 1);
  // Presses and releases the key of `keysym`, with the given modifier keys
  // (key symbols) held around it.
  void Key(unsigned long keysym, const std::vector<unsigned long>& modifiers = {});
  void KeyDown(unsigned long keysym);
  void KeyUp(unsigned long keysym);
  // Types text key by key; characters the keyboard lacks (Chinese ones
  // included) get spare keys of their own, as a layout with them would.
  bool Type(const std::u32string& text);
  // Presses and releases a key giving `keysym`, mapping a spare one if needed.
  bool TypeKeySym(unsigned long keysym);
  void Sync();

  // What the server holds about a window.
  bool Geometry(unsigned long window, int* x, int* y, int* width, int* height);
  bool Viewable(unsigned long window);
  std::vector<unsigned long> CardinalProperty(unsigned long window, const char* name);
  std::vector<std::string> AtomProperty(unsigned long window, const char* name);
  std::string Utf8Property(unsigned long window, const char* name);
  // The pixel at (x, y) of the window, as 0xRRGGBB.
  unsigned long Pixel(unsigned long window, int x, int y);
  // Sends a client message about `window` to the root window, as pagers do.
  void RootMessage(unsigned long window, const char* type, long a0, long a1 = 0, long a2 = 0, long a3 = 0);
  // Whether another client could grab the pointer now (and releases it).
  bool PointerGrabbable();

 private:
  Display* display_ = nullptr;
  std::vector<unsigned char> mapped_;  // spare keys given characters
};

}  // namespace testsupport
