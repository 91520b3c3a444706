/*
 * Runs a private X server, with a window manager when asked, as child processes, then drives it as
 * an ordinary X client that injects input through XTest and reads back windows, properties and
 * pixels. Starting the server puts its display number in DISPLAY, and XClient connects to whatever
 * that variable names, so the server has to be up before a client is made. The input methods end
 * with XSync, so the server has processed the events when they return, though the program
 * receiving them may not have. Window manager start-up uses a client of its own to find out when
 * windows are really managed.
 */
#include "Xvfb.h"

#include <X11/Xatom.h>
#include <X11/Xutil.h>
#include <X11/XKBlib.h>
#include <X11/keysym.h>
#include <X11/extensions/XTest.h>
#include <poll.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <mutex>
#include <thread>

namespace testsupport {

namespace {

// The program under test makes and destroys windows while a test looks at
// them: asking about one that has just gone must not end the test process
// (Xlib's default handler exits). Other errors go where they went before.
XErrorHandler previousHandler = nullptr;

// Returning 0 lets the failed request simply fail: the Xlib call waiting for its reply returns a
// failure value, which Geometry and Viewable turn into false and Pixel into ~0.
int ToleratingVanishedWindows(Display* display, XErrorEvent* error) {
  if (error->error_code == BadWindow || error->error_code == BadDrawable) return 0;
  return previousHandler ? previousHandler(display, error) : 0;
}

// The handler is process-wide, and XSetErrorHandler returns the one it replaces. A second
// installation would store this handler as its own predecessor, and any other error would then
// recurse without end.
void TolerateVanishedWindows() {
  static std::once_flag once;
  std::call_once(once, [] { previousHandler = XSetErrorHandler(ToleratingVanishedWindows); });
}

bool OnPath(const char* program) {
  const char* path = std::getenv("PATH");
  std::string paths = path ? path : "/usr/bin:/bin";
  size_t start = 0;
  // For "/a:/b" start is 0, then 3, then 6, which is past the size of 5 and ends the loop.
  while (start <= paths.size()) {
    size_t end = paths.find(':', start);
    if (end == std::string::npos) end = paths.size();
    std::string candidate = paths.substr(start, end - start) + "/" + program;
    if (access(candidate.c_str(), X_OK) == 0) return true;
    start = end + 1;
  }
  return false;
}

}  // namespace

bool XvfbServer::Installed() { return OnPath("Xvfb"); }

// The server inherits the pipe's write end and is told its number; once ready, it writes the
// display number and a newline there.
bool XvfbServer::Start(int width, int height, int depth) {
  int fds[2];
  if (pipe(fds) != 0) return false;
  std::string screen = std::to_string(width) + "x" + std::to_string(height) + "x" + std::to_string(depth);
  bool started = server_.Start({"Xvfb", "-displayfd", std::to_string(fds[1]), "-screen", "0", screen, "-nolisten",
                                "tcp", "-noreset"},
                               {}, "/dev/null");
  // With this copy still open, a server that died early would never show as end of file below, and
  // the loop would run to its deadline.
  close(fds[1]);
  std::string number;
  auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
  while (started && std::chrono::steady_clock::now() < deadline) {
    pollfd p{fds[0], POLLIN, 0};
    // Waiting in slices of 100 ms lets the deadline be checked even when nothing arrives.
    if (poll(&p, 1, 100) <= 0) continue;
    char c;
    ssize_t n = read(fds[0], &c, 1);
    if (n <= 0) break;
    if (c == '\n') break;
    number.push_back(c);
  }
  close(fds[0]);
  if (number.empty()) {
    server_.Stop();
    return false;
  }
  // A server that reports "7" becomes display ":7".
  display_ = ":" + number;
  setenv("DISPLAY", display_.c_str(), 1);
  unsetenv("VANTREL_HEADLESS");
  return true;
}

void XvfbServer::Stop() { server_.Stop(); }

// The statics live until the process exits and are destroyed in reverse order, so the server goes
// after the window manager that is connected to it.
bool StartProgramDisplay(bool windowManager) {
  static XvfbServer server;
  static ChildProcess manager;
  static TempDir managerDir;
  if (!XvfbServer::Installed() || !server.Start(1280, 800, 24)) return false;
  return !windowManager || StartWindowManager(manager, managerDir);
}

// Being started is not enough, so this maps small probe windows until one is adopted. After a
// timeout the child is not stopped here; it remains the caller's.
bool StartWindowManager(ChildProcess& child, const TempDir& dir) {
  if (!OnPath("openbox")) return false;
  WriteFile(dir.file("rc.xml"),
            "<?xml version=\"1.0\"?><openbox_config xmlns=\"http://openbox.org/3.4/rc\">"
            "<focus><focusNew>yes</focusNew><followMouse>no</followMouse></focus>"
            "<placement><policy>Smart</policy></placement></openbox_config>");
  if (!child.Start({"openbox", "--sm-disable", "--config-file", dir.file("rc.xml")}, {}, "/dev/null")) {
    return false;
  }
  XClient client;
  if (!client.ok()) return false;
  Display* d = client.display();
  auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
  // Ready once it manages a window: it announces itself before it has
  // finished starting, and windows mapped meanwhile are never managed.
  while (std::chrono::steady_clock::now() < deadline) {
    if (client.CardinalProperty(DefaultRootWindow(d), "_NET_SUPPORTING_WM_CHECK").empty()) {
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
      continue;
    }
    Window probe = XCreateSimpleWindow(d, DefaultRootWindow(d), 0, 0, 10, 10, 0, 0, 0);
    XMapWindow(d, probe);
    XSync(d, False);
    bool managed = false;
    // Window managers set WM_STATE on the windows they manage. A probe gets 25 looks 20 ms apart,
    // about half a second; one mapped too early is given up and the outer loop maps a new one.
    for (int i = 0; i < 25 && !managed; ++i) {
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
      managed = !client.CardinalProperty(probe, "WM_STATE").empty();
    }
    XDestroyWindow(d, probe);
    XSync(d, False);
    if (managed) return true;
  }
  return false;
}

// When the connection fails display_ stays null; the other methods use it unchecked, so callers
// test ok() first.
XClient::XClient() {
  TolerateVanishedWindows();
  display_ = XOpenDisplay(nullptr);
}

XClient::~XClient() {
  if (!display_) return;
  // Key mappings belong to the server and outlive the connection, so the borrowed keys are emptied
  // again for later clients.
  for (KeyCode code : mapped_) {
    KeySym none[1] = {NoSymbol};
    XChangeKeyboardMapping(display_, code, 1, none, 1);
  }
  XCloseDisplay(display_);
}

void XClient::MoveTo(int x, int y) {
  // Screen -1 means the one the pointer is on. The last argument of the XTest calls is a delay in
  // milliseconds, and CurrentTime is 0, so events happen at once.
  XTestFakeMotionEvent(display_, -1, x, y, CurrentTime);
  XSync(display_, False);
}

void XClient::Press(unsigned button) {
  XTestFakeButtonEvent(display_, button, True, CurrentTime);
  XSync(display_, False);
}

void XClient::Release(unsigned button) {
  XTestFakeButtonEvent(display_, button, False, CurrentTime);
  XSync(display_, False);
}

void XClient::Click(unsigned button) {
  Press(button);
  Release(button);
}

// Only the key is looked up, not its shift level: a capital letter needs Shift held as well. The
// symbol must already be on the keyboard.
void XClient::KeyDown(unsigned long keysym) {
  XTestFakeKeyEvent(display_, XKeysymToKeycode(display_, keysym), True, CurrentTime);
  XSync(display_, False);
}

void XClient::KeyUp(unsigned long keysym) {
  XTestFakeKeyEvent(display_, XKeysymToKeycode(display_, keysym), False, CurrentTime);
  XSync(display_, False);
}

void XClient::Key(unsigned long keysym, const std::vector<unsigned long>& modifiers) {
  for (unsigned long m : modifiers) KeyDown(m);
  KeyDown(keysym);
  KeyUp(keysym);
  // Modifiers are released in reverse, so they nest around the key as they would under a hand.
  for (auto it = modifiers.rbegin(); it != modifiers.rend(); ++it) KeyUp(*it);
}

bool XClient::Type(const std::u32string& text) {
  for (char32_t c : text) {
    // Latin-1 characters are their own key symbols; others are the code point plus 0x1000000, so
    // U+4E2D becomes 0x1004E2D. A failure leaves the earlier characters typed.
    if (!TypeKeySym(c < 0x100 ? KeySym(c) : KeySym(0x1000000 + c))) return false;
  }
  return true;
}

bool XClient::TypeKeySym(unsigned long keysym) {
  KeyCode code = XKeysymToKeycode(display_, keysym);
  bool shifted = false;
  if (code) {
    // A symbol that is not the key's unshifted one is taken to need Shift: for "A" the key gives
    // "a" first.
    shifted = XkbKeycodeToKeysym(display_, code, 0, 0) != keysym;
  } else {
    // A key of its own for a character the keyboard lacks, as a layout
    // that has it would give; kept until the client goes.
    int low, high, perKey;
    XDisplayKeycodes(display_, &low, &high);
    KeySym* map = XGetKeyboardMapping(display_, KeyCode(low), high - low + 1, &perKey);
    // The map holds perKey symbols for each key code from low upwards; with low 8 and perKey 7,
    // key 10 has entries 14 to 20. A key is spare only if all its entries are empty.
    for (int k = high; k >= low && !code; --k) {
      bool empty = true;
      for (int i = 0; i < perKey; ++i) empty = empty && map[(k - low) * perKey + i] == NoSymbol;
      if (empty) code = KeyCode(k);
    }
    XFree(map);
    if (!code) return false;
    // The same symbol on both levels makes the key give it with or without Shift, so shifted can
    // stay false.
    KeySym both[2] = {keysym, keysym};
    XChangeKeyboardMapping(display_, code, 2, both, 1);
    XSync(display_, False);
    mapped_.push_back(code);
    // Clients read the new map when they next look up a key.
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
  KeyCode shift = XKeysymToKeycode(display_, XK_Shift_L);
  if (shifted) XTestFakeKeyEvent(display_, shift, True, CurrentTime);
  XTestFakeKeyEvent(display_, code, True, CurrentTime);
  XTestFakeKeyEvent(display_, code, False, CurrentTime);
  if (shifted) XTestFakeKeyEvent(display_, shift, False, CurrentTime);
  XSync(display_, False);
  return true;
}

void XClient::Sync() { XSync(display_, False); }

bool XClient::Geometry(unsigned long window, int* x, int* y, int* width, int* height) {
  XWindowAttributes attributes;
  if (!XGetWindowAttributes(display_, window, &attributes)) return false;
  Window child;
  // The attributes give a position relative to the parent, which may be a window manager's frame,
  // so the window's own origin is translated to the root instead.
  XTranslateCoordinates(display_, window, DefaultRootWindow(display_), 0, 0, x, y, &child);
  *width = attributes.width;
  *height = attributes.height;
  return true;
}

// IsViewable also requires every ancestor to be mapped, so a mapped window in an unmapped parent
// gives false.
bool XClient::Viewable(unsigned long window) {
  XWindowAttributes attributes;
  return XGetWindowAttributes(display_, window, &attributes) && attributes.map_state == IsViewable;
}

// Accepts any property type, so windows, atoms and WM_STATE can be read too. A missing property
// gives an empty list, and at most 1024 items are read.
std::vector<unsigned long> XClient::CardinalProperty(unsigned long window, const char* name) {
  Atom type;
  int format;
  unsigned long count, after;
  unsigned char* data = nullptr;
  std::vector<unsigned long> values;
  if (XGetWindowProperty(display_, window, XInternAtom(display_, name, False), 0, 1024, False, AnyPropertyType, &type,
                         &format, &count, &after, &data) == Success &&
      data && format == 32) {
    // Xlib hands 32-bit items out as longs, sign-extended.
    auto* longs = reinterpret_cast<unsigned long*>(data);
    for (unsigned long i = 0; i < count; ++i) values.push_back(longs[i] & 0xFFFFFFFFul);
  }
  if (data) XFree(data);
  return values;
}

std::vector<std::string> XClient::AtomProperty(unsigned long window, const char* name) {
  std::vector<std::string> names;
  for (unsigned long atom : CardinalProperty(window, name)) {
    char* text = XGetAtomName(display_, atom);
    if (text) {
      names.push_back(text);
      XFree(text);
    }
  }
  return names;
}

std::string XClient::Utf8Property(unsigned long window, const char* name) {
  Atom type;
  int format;
  unsigned long count, after;
  unsigned char* data = nullptr;
  std::string text;
  if (XGetWindowProperty(display_, window, XInternAtom(display_, name, False), 0, 1024, False, AnyPropertyType, &type,
                         &format, &count, &after, &data) == Success &&
      data && format == 8) {
    // The length comes from count, so strings separated by null bytes are kept whole. The limit of
    // 1024 is in 32-bit units, 4096 bytes.
    text.assign(reinterpret_cast<char*>(data), count);
  }
  if (data) XFree(data);
  return text;
}

unsigned long XClient::Pixel(unsigned long window, int x, int y) {
  XImage* image = XGetImage(display_, window, x, y, 1, 1, AllPlanes, ZPixmap);
  // No pixel can equal this value, since real ones are cut to 24 bits. The window must be
  // viewable: otherwise the server answers BadMatch, which is not tolerated.
  if (!image) return ~0ul;
  unsigned long pixel = XGetPixel(image, 0, 0) & 0xFFFFFF;
  XDestroyImage(image);
  return pixel;
}

void XClient::RootMessage(unsigned long window, const char* type, long a0, long a1, long a2, long a3) {
  XEvent event{};
  event.xclient.type = ClientMessage;
  event.xclient.window = window;
  event.xclient.message_type = XInternAtom(display_, type, False);
  event.xclient.format = 32;
  event.xclient.data.l[0] = a0;
  event.xclient.data.l[1] = a1;
  event.xclient.data.l[2] = a2;
  event.xclient.data.l[3] = a3;
  // Window managers select these two masks on the root window, which is how the message reaches
  // them.
  XSendEvent(display_, DefaultRootWindow(display_), False, SubstructureRedirectMask | SubstructureNotifyMask, &event);
  XSync(display_, False);
}

// A grab held by another client makes the attempt fail without disturbing it.
bool XClient::PointerGrabbable() {
  int result = XGrabPointer(display_, DefaultRootWindow(display_), False, ButtonPressMask, GrabModeAsync,
                            GrabModeAsync, None, None, CurrentTime);
  if (result == GrabSuccess) XUngrabPointer(display_, CurrentTime);
  XSync(display_, False);
  return result == GrabSuccess;
}

}  // namespace testsupport
