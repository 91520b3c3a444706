// The tray icon in a real system tray (the test tray manager) on Xvfb, clicked
// through XTest.
#include "test_desktop_x11.h"

#include <shellapi.h>
#include <win/utf8.h>

#include <X11/Xatom.h>
#include <X11/Xutil.h>
#include <X11/extensions/XTest.h>

#include <memory>

#include "TrayManager.h"

using namespace desktoptest;
using testsupport::TrayManager;

namespace {

// Puts an icon into a tray run by the test itself and checks both sides of it: what the tray and
// the X server show, and which messages reach window_. SetUp starts a tray and waits for its
// announcement, so a test begins with no icons. Notify then adds, changes or deletes icon 100,
// Clicks presses a button over it and collects the callbacks sent as kTrayNotify, and Name and
// ShownTips read the server directly. The layer, the tray and the server do not act in step, so
// most results are polled.
constexpr UINT kTrayNotify = 0x46E;

class DesktopTray : public DisplayTest {
 protected:
  void SetUp() override {
    DisplayTest::SetUp();
    // A skip or fatal failure in the base SetUp ends only that function, so it is checked again
    // here before window_ is used.
    if (IsSkipped() || HasFatalFailure()) return;
    // An icon before any tray: the tray that starts now makes the layer forget
    // it and announce "TaskbarCreated", after which the layer has seen the tray.
    NOTIFYICONDATAW probe{};
    probe.hWnd = window_;
    probe.uID = 99;
    Shell_NotifyIconW(NIM_ADD, &probe);
    manager_ = std::make_unique<TrayManager>(getenv("DISPLAY"));
    ASSERT_TRUE(manager_->Start());
    // Registering the same text again gives the same number, so this is the message the layer
    // posts.
    const UINT created = RegisterWindowMessageW(L"TaskbarCreated");
    // Pumping also takes the announcement off the queue, so a later wait for "TaskbarCreated"
    // cannot be satisfied by this one.
    ASSERT_TRUE(Pump([&](const MSG& msg) { return msg.hwnd == window_ && msg.message == created; }));
    // The probe is gone, which leaves the count at zero for the tests.
    ASSERT_EQ(platform::TrayIconCount(), 0u);
  }
  void TearDown() override {
    if (window_) {
      NOTIFYICONDATAW data{};
      data.hWnd = window_;
      data.uID = 100;
      // The result is ignored because the test may have deleted icon 100 already or never added
      // it. This has to come while the window still exists.
      Shell_NotifyIconW(NIM_DELETE, &data);
    }
    manager_.reset();
    DisplayTest::TearDown();
  }

  BOOL Notify(DWORD message, UINT flags, const std::wstring& tip = L"") {
    NOTIFYICONDATAW data{};
    data.cbSize = 952;
    data.hWnd = window_;
    data.uID = 100;
    data.uFlags = flags;
    data.uCallbackMessage = kTrayNotify;
    // At most 127 characters are copied into the zeroed structure, so the last of the 128 stays a
    // terminator even for a longer tip.
    wcsncpy(data.szTip, tip.c_str(), 127);
    return Shell_NotifyIconW(message, &data);
  }

  std::vector<LPARAM> Clicks(unsigned button, int count) {
    int x = 0, y = 0;
    // at(0) throws when there is no icon, so callers wait for it to dock first.
    EXPECT_TRUE(manager_->IconCentre(manager_->Icons().at(0), &x, &y));
    XTestFakeMotionEvent(display_, 0, x, y, 0);
    for (int i = 0; i < count; ++i) {
      XTestFakeButtonEvent(display_, button, True, 0);
      XTestFakeButtonEvent(display_, button, False, 0);
    }
    XSync(display_, False);
    std::vector<LPARAM> seen;
    // The predicate collects as it goes and ends the wait at two messages a click, so two clicks
    // wait for four. If fewer come, the caller's comparison shows which are absent.
    Pump([&](const MSG& msg) {
      if (msg.message == kTrayNotify) {
        EXPECT_EQ(msg.hwnd, window_);
        EXPECT_EQ(msg.wParam, WPARAM(100));
        seen.push_back(msg.lParam);
      }
      return seen.size() == size_t(count) * 2;
    });
    return seen;
  }

  std::string Name(unsigned long window) {
    Atom type;
    int format;
    unsigned long count, after;
    unsigned char* value = nullptr;
    // The limit of 1024 counts units of four bytes, so up to 4096 bytes of the name are read.
    XGetWindowProperty(display_, window, XInternAtom(display_, "_NET_WM_NAME", False), 0, 1024, False,
                       XInternAtom(display_, "UTF8_STRING", False), &type, &format, &count, &after, &value);
    // A window without the property leaves the value null and gives an empty name.
    std::string name = value ? std::string(reinterpret_cast<char*>(value), count) : "";
    if (value) XFree(value);
    return name;
  }

  // The tip windows on the screen: mapped children of the root typed as tooltips.
  std::vector<Window> ShownTips() {
    std::vector<Window> tips;
    Window root, parent, *children = nullptr;
    unsigned count = 0;
    XQueryTree(display_, DefaultRootWindow(display_), &root, &parent, &children, &count);
    Atom typeName = XInternAtom(display_, "_NET_WM_WINDOW_TYPE", False);
    Atom tooltip = XInternAtom(display_, "_NET_WM_WINDOW_TYPE_TOOLTIP", False);
    for (unsigned i = 0; i < count; ++i) {
      XWindowAttributes attributes;
      // Tips that exist but are hidden do not count; neither does a child whose attributes cannot
      // be read.
      if (!XGetWindowAttributes(display_, children[i], &attributes) || attributes.map_state != IsViewable) continue;
      Atom type;
      int format;
      unsigned long items, after;
      unsigned char* value = nullptr;
      // Xlib returns 32-bit properties as an array of longs, so reading one as an Atom is right on
      // 64-bit systems too.
      if (XGetWindowProperty(display_, children[i], typeName, 0, 1, False, XA_ATOM, &type, &format, &items, &after,
                             &value) == Success && value && items == 1 && *reinterpret_cast<Atom*>(value) == tooltip)
        tips.push_back(children[i]);
      // The value is freed for windows of other types as well.
      if (value) XFree(value);
    }
    if (children) XFree(children);
    return tips;
  }

  // Held by pointer so that TearDown can end the tray early and a test can replace it with a new
  // one.
  std::unique_ptr<TrayManager> manager_;
};

TEST_F(DesktopTray, IconDocksShowsItsTipAndReportsClicks) {
  const std::wstring tip = L"用户:waiter01\nKwellan在线客服";
  ASSERT_TRUE(Notify(NIM_ADD, NIF_MESSAGE | NIF_ICON | NIF_TIP, tip));
  // The same window and id cannot be added twice.
  EXPECT_FALSE(Notify(NIM_ADD, NIF_MESSAGE | NIF_ICON | NIF_TIP, tip));
  ASSERT_TRUE(manager_->WaitForIcons(1, std::chrono::seconds(3)));
  platform::TrayIconState state{};
  // Here the layer itself has to know the icon is docked; the wait above asked only the tray.
  EXPECT_TRUE(Eventually([&] { return platform::GetTrayIcon(window_, 100, &state) && state.docked; }));
  EXPECT_EQ(Name(manager_->Icons()[0]), platform::WideToUtf8(tip));

  EXPECT_EQ(Clicks(1, 1), (std::vector<LPARAM>{WM_LBUTTONDOWN, WM_LBUTTONUP}));
  EXPECT_EQ(Clicks(3, 1), (std::vector<LPARAM>{WM_RBUTTONDOWN, WM_RBUTTONUP}));
  // Outlasts the usual double-click time of 500 ms, so the next click starts afresh.
  std::this_thread::sleep_for(std::chrono::milliseconds(600));
  // The second press arrives as a double click in place of another WM_LBUTTONDOWN, so it is still
  // two messages a click.
  EXPECT_EQ(Clicks(1, 2), (std::vector<LPARAM>{WM_LBUTTONDOWN, WM_LBUTTONUP, WM_LBUTTONDBLCLK, WM_LBUTTONUP}));

  const std::wstring status = tip + L"\n当前状态：离开";
  ASSERT_TRUE(Notify(NIM_MODIFY, NIF_MESSAGE | NIF_ICON | NIF_TIP, status));
  EXPECT_TRUE(Eventually([&] { return Name(manager_->Icons()[0]) == platform::WideToUtf8(status); }));
  ASSERT_TRUE(platform::GetTrayIcon(window_, 100, &state));
  EXPECT_EQ(state.tip, status);

  ASSERT_TRUE(Notify(NIM_DELETE, 0));
  EXPECT_FALSE(Notify(NIM_MODIFY, NIF_TIP, L"gone"));
  EXPECT_TRUE(Eventually([&] { return manager_->Icons().empty(); }));
}

TEST_F(DesktopTray, TipShowsWhileThePointerRestsOnTheIcon) {
  const std::wstring tip = L"用户:waiter01\nKwellan在线客服\n当前状态：在线";
  ASSERT_TRUE(Notify(NIM_ADD, NIF_MESSAGE | NIF_ICON | NIF_TIP, tip));
  ASSERT_TRUE(manager_->WaitForIcons(1, std::chrono::seconds(3)));
  // The pointer is first parked away from the icon, so that a tip can only come from the move
  // below.
  XTestFakeMotionEvent(display_, 0, 600, 600, 0);
  XSync(display_, False);
  EXPECT_TRUE(ShownTips().empty());
  int x = 0, y = 0;
  ASSERT_TRUE(manager_->IconCentre(manager_->Icons()[0], &x, &y));
  XTestFakeMotionEvent(display_, 0, x, y, 0);
  XSync(display_, False);
  ASSERT_TRUE(Eventually([&] { return ShownTips().size() == 1; }));
  Window shown = ShownTips()[0];
  EXPECT_EQ(Name(shown), platform::WideToUtf8(tip));
  XWindowAttributes attributes;
  ASSERT_TRUE(XGetWindowAttributes(display_, shown, &attributes));
  EXPECT_GT(attributes.height, 30);  // three lines
  EXPECT_GT(attributes.y, y);        // below the pointer
  // A window can be mapped before it is painted, so the picture is fetched again until text
  // appears. A pixel counts as dark when its low byte is under 0x40, and more than 50 are wanted
  // so that a few stray ones do not pass.
  bool text = Eventually([&] {
    XImage* image = XGetImage(display_, shown, 0, 0, unsigned(attributes.width), unsigned(attributes.height), AllPlanes, ZPixmap);
    if (!image) return false;
    int dark = 0;
    for (int py = 0; py < attributes.height; ++py)
      for (int px = 0; px < attributes.width; ++px) dark += (XGetPixel(image, px, py) & 0xFF) < 0x40;
    XDestroyImage(image);
    return dark > 50;
  });
  EXPECT_TRUE(text);

  XTestFakeMotionEvent(display_, 0, 600, 600, 0);
  XSync(display_, False);
  EXPECT_TRUE(Eventually([&] { return ShownTips().empty(); }));
}

TEST_F(DesktopTray, IconWithoutPixelsShowsTheTray) {
  ASSERT_TRUE(Notify(NIM_ADD, NIF_MESSAGE | NIF_ICON | NIF_TIP, L"blank"));
  ASSERT_TRUE(manager_->WaitForIcons(1, std::chrono::seconds(3)));
  unsigned long icon = manager_->Icons()[0];
  bool plain = Eventually([&] {
    XImage* image = XGetImage(display_, icon, 0, 0, TrayManager::kIconSize, TrayManager::kIconSize, AllPlanes, ZPixmap);
    if (!image) return false;
    // One pixel of another colour is enough to clear this. The mask in the comparison ignores the
    // top byte, which is not part of the colour.
    bool same = true;
    for (int y = 0; y < TrayManager::kIconSize; ++y)
      for (int x = 0; x < TrayManager::kIconSize; ++x) same = same && (XGetPixel(image, x, y) & 0xFFFFFF) == 0x336699;
    XDestroyImage(image);
    return same;
  });
  EXPECT_TRUE(plain);
}

TEST_F(DesktopTray, TaskbarCreatedAfterTheTrayRestartsAndTheIconComesBack) {
  const UINT created = RegisterWindowMessageW(L"TaskbarCreated");
  ASSERT_TRUE(Notify(NIM_ADD, NIF_MESSAGE | NIF_ICON | NIF_TIP, L"before"));
  ASSERT_TRUE(manager_->WaitForIcons(1, std::chrono::seconds(3)));

  manager_->Stop();
  // The icon is dropped without a NIM_DELETE, and changing it then fails as for one never added.
  EXPECT_TRUE(Eventually([] { return platform::TrayIconCount() == 0; }));
  EXPECT_FALSE(Notify(NIM_MODIFY, NIF_TIP, L"no tray"));

  manager_ = std::make_unique<TrayManager>(getenv("DISPLAY"));
  ASSERT_TRUE(manager_->Start());
  ASSERT_TRUE(Pump([&](const MSG& msg) { return msg.hwnd == window_ && msg.message == created; }));
  // The icon does not return by itself: the program adds it again after the announcement, and that
  // works because the old one was forgotten.
  ASSERT_TRUE(Notify(NIM_ADD, NIF_MESSAGE | NIF_ICON | NIF_TIP, L"again"));
  ASSERT_TRUE(manager_->WaitForIcons(1, std::chrono::seconds(3)));
  EXPECT_EQ(Name(manager_->Icons()[0]), "again");
  // Clicks on the new icon show that its callbacks work again, not just its picture.
  EXPECT_EQ(Clicks(1, 1), (std::vector<LPARAM>{WM_LBUTTONDOWN, WM_LBUTTONUP}));
}

}  // namespace
