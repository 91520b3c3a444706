// Hot keys and the time of the last input on a real X server, pressed and
// moved through XTest as a user would.
#include "test_desktop_x11.h"

#include <X11/XKBlib.h>
#include <X11/extensions/XTest.h>
#include <X11/keysym.h>

using namespace desktoptest;

namespace {

// Feeds synthetic key and pointer events to the X server through XTest and checks what comes out
// as WM_HOTKEY messages or through GetLastInputInfo. Tap sends a whole chord and waits for the
// server, NextHotKey pumps the thread until the message arrives, and OthersCanGrab asks the server
// itself whether a combination is still held. Lock state lives in the server and not in the
// connection, so TearDown switches it off before the base class's teardown runs.
class DesktopInput : public DisplayTest {
 protected:
  void TearDown() override {
    // TearDown runs even when SetUp skipped or failed, so there may be no display here.
    if (display_) {
      SetLock(XK_Caps_Lock, false);
      SetLock(XK_Num_Lock, false);
    }
    DisplayTest::TearDown();
  }

  // Modifiers go down before the key and come up after it, so the key is seen with all of them
  // held: Control down, Shift down, a down, a up, Control up, Shift up. XSync returns once the
  // server has handled the whole chord.
  void Tap(KeySym key, std::initializer_list<KeySym> modifiers) {
    for (KeySym m : modifiers) XTestFakeKeyEvent(display_, XKeysymToKeycode(display_, m), True, 0);
    XTestFakeKeyEvent(display_, XKeysymToKeycode(display_, key), True, 0);
    XTestFakeKeyEvent(display_, XKeysymToKeycode(display_, key), False, 0);
    for (KeySym m : modifiers) XTestFakeKeyEvent(display_, XKeysymToKeycode(display_, m), False, 0);
    XSync(display_, False);
  }

  bool LockOn(unsigned mask) {
    XkbStateRec state;
    XkbGetState(display_, XkbUseCoreKbd, &state);
    // locked_mods leaves out modifiers that are merely held down.
    return (state.locked_mods & mask) != 0;
  }
  void SetLock(KeySym key, bool on) {
    unsigned mask = key == XK_Caps_Lock ? LockMask : Mod2Mask;
    // A lock key toggles, so it is tapped only when the state differs; a blind tap would turn a
    // wanted lock off.
    if (LockOn(mask) != on) Tap(key, {});
  }

  // Pumps the thread's messages until a WM_HOTKEY comes or the time is up.
  bool NextHotKey(MSG* hotKey, std::chrono::milliseconds within = std::chrono::seconds(3)) {
    // The comma expression copies the message out and then yields true; other messages leave
    // *hotKey untouched.
    return Pump([&](const MSG& msg) { return msg.message == WM_HOTKEY && (*hotKey = msg, true); }, within);
  }

  // Whether another client can grab the key now (false while someone holds it).
  bool OthersCanGrab(KeySym key, unsigned modifiers) {
    // Static because a lambda that captures cannot become the plain function pointer
    // XSetErrorHandler takes. It is cleared on each call.
    static bool refused;
    refused = false;
    auto old = XSetErrorHandler([](Display*, XErrorEvent* e) {
      refused = refused || e->error_code == BadAccess;
      return 0;
    });
    KeyCode code = XKeysymToKeycode(display_, key);
    XGrabKey(display_, code, modifiers, DefaultRootWindow(display_), True, GrabModeAsync, GrabModeAsync);
    // XGrabKey has no reply, and a refusal comes later as a BadAccess error, so `refused` means
    // nothing before this round trip.
    XSync(display_, False);
    // A trial grab that succeeded is dropped at once, or it would itself keep the key from the
    // next registration.
    if (!refused) XUngrabKey(display_, code, modifiers, DefaultRootWindow(display_));
    XSync(display_, False);
    XSetErrorHandler(old);
    return !refused;
  }

};

TEST_F(DesktopInput, HotKeyFiresOnARealPressWhateverTheLockKeys) {
  ASSERT_TRUE(RegisterHotKey(window_, 4001, MOD_CONTROL | MOD_SHIFT, 'A'));
  // 65 + 32 is 97, which is VK_NUMPAD1 as a virtual key although it is also the character 'a'.
  ASSERT_TRUE(RegisterHotKey(window_, 4002, MOD_CONTROL | MOD_SHIFT, 'A' + 32));  // the keypad's 1
  // X counts both locks as modifiers and a grab matches only its exact modifier state, so one hot
  // key has to work in four states.
  const struct {
    bool caps, num;
  } locks[] = {{false, false}, {true, false}, {false, true}, {true, true}};
  for (const auto& l : locks) {
    SetLock(XK_Caps_Lock, l.caps);
    SetLock(XK_Num_Lock, l.num);
    Tap(XK_a, {XK_Control_L, XK_Shift_L});
    MSG msg{};
    ASSERT_TRUE(NextHotKey(&msg)) << "caps " << l.caps << " num " << l.num;
    EXPECT_EQ(msg.hwnd, window_);
    EXPECT_EQ(msg.wParam, WPARAM(4001));
    EXPECT_EQ(msg.lParam, MAKELPARAM(MOD_CONTROL | MOD_SHIFT, 'A'));

    Tap(XK_KP_1, {XK_Control_L, XK_Shift_L});
    ASSERT_TRUE(NextHotKey(&msg)) << "keypad, caps " << l.caps << " num " << l.num;
    EXPECT_EQ(msg.wParam, WPARAM(4002));
    EXPECT_EQ(msg.lParam, MAKELPARAM(MOD_CONTROL | MOD_SHIFT, VK_NUMPAD1));
  }
  // Other modifiers, or none, are other keys.
  Tap(XK_a, {XK_Control_L});
  Tap(XK_a, {XK_Control_L, XK_Shift_L, XK_Alt_L});
  MSG msg;
  // One silent wait covers both taps above.
  EXPECT_FALSE(NextHotKey(&msg, std::chrono::milliseconds(300)));

  EXPECT_FALSE(OthersCanGrab(XK_a, ControlMask | ShiftMask | LockMask));
  EXPECT_TRUE(UnregisterHotKey(window_, 4001));
  EXPECT_TRUE(OthersCanGrab(XK_a, ControlMask | ShiftMask | LockMask));
  Tap(XK_a, {XK_Control_L, XK_Shift_L});
  EXPECT_FALSE(NextHotKey(&msg, std::chrono::milliseconds(300)));
}

TEST_F(DesktopInput, HotKeyFollowsTheKeyWhenTheLayoutChanges) {
  ASSERT_TRUE(RegisterHotKey(window_, 4005, MOD_CONTROL | MOD_SHIFT, 'C'));
  // Swap "c" and "v", as a switch of layouts moves keys.
  KeyCode cKey = XKeysymToKeycode(display_, XK_c), vKey = XKeysymToKeycode(display_, XK_v);
  int perKey = 0;
  KeySym* old = XGetKeyboardMapping(display_, std::min(cKey, vKey), 2, &perKey);
  std::vector<KeySym> saved(old, old + 2 * perKey), swapped(size_t(2 * perKey), NoSymbol);
  XFree(old);
  const KeyCode first = std::min(cKey, vKey);
  // The mapping was read for two codes from the lower one, which covers both keys only if they are
  // neighbours, such as 54 and 55.
  ASSERT_EQ(std::max(cKey, vKey), first + 1);
  // Each key owns perKey keysyms in a row. With perKey 7, entries 0 to 6 move to 7 to 13, and the
  // next line moves the others down.
  std::copy(saved.begin(), saved.begin() + perKey, swapped.begin() + perKey);
  std::copy(saved.begin() + perKey, saved.end(), swapped.begin());
  XChangeKeyboardMapping(display_, first, perKey, swapped.data(), 2);
  XSync(display_, False);
  MSG msg{};
  // News of the new mapping reaches the layer at its own pace, so the chord is repeated until it
  // fires. vKey was looked up before the swap and still names the same physical key, which now
  // gives "c".
  bool fired = Eventually([&] {
    XTestFakeKeyEvent(display_, XKeysymToKeycode(display_, XK_Control_L), True, 0);
    XTestFakeKeyEvent(display_, XKeysymToKeycode(display_, XK_Shift_L), True, 0);
    XTestFakeKeyEvent(display_, vKey, True, 0);
    XTestFakeKeyEvent(display_, vKey, False, 0);
    XTestFakeKeyEvent(display_, XKeysymToKeycode(display_, XK_Shift_L), False, 0);
    XTestFakeKeyEvent(display_, XKeysymToKeycode(display_, XK_Control_L), False, 0);
    XSync(display_, False);
    return NextHotKey(&msg, std::chrono::milliseconds(100));
  });
  // The mapping belongs to the whole server, and a failed ASSERT leaves the test at once, so it is
  // restored before the result is checked.
  XChangeKeyboardMapping(display_, first, perKey, saved.data(), 2);
  XSync(display_, False);
  ASSERT_TRUE(fired);
  EXPECT_EQ(msg.wParam, WPARAM(4005));
}

TEST_F(DesktopInput, KeyHeldByAnotherProgramCannotBeRegistered) {
  KeyCode f5 = XKeysymToKeycode(display_, XK_F5);
  Window root = DefaultRootWindow(display_);
  // Only the Num Lock variant is taken; the plain one stays free, so the registration can succeed
  // in part before it is refused.
  XGrabKey(display_, f5, ControlMask | Mod1Mask | Mod2Mask, root, True, GrabModeAsync, GrabModeAsync);
  XSync(display_, False);
  EXPECT_FALSE(RegisterHotKey(window_, 7, MOD_CONTROL | MOD_ALT, VK_F5));
  EXPECT_EQ(GetLastError(), DWORD(ERROR_HOTKEY_ALREADY_REGISTERED));
  EXPECT_FALSE(platform::IsHotKeyRegistered(MOD_CONTROL | MOD_ALT, VK_F5));
  // What was taken before the refusal is given back.
  EXPECT_TRUE(OthersCanGrab(XK_F5, ControlMask | Mod1Mask));

  XUngrabKey(display_, f5, ControlMask | Mod1Mask | Mod2Mask, root);
  XSync(display_, False);
  EXPECT_TRUE(RegisterHotKey(window_, 7, MOD_CONTROL | MOD_ALT, VK_F5));
  // A window's hot keys end with it.
  DestroyWindow(window_);
  window_ = nullptr;
  EXPECT_TRUE(Eventually([&] { return OthersCanGrab(XK_F5, ControlMask | Mod1Mask); }));
}

TEST_F(DesktopInput, LastInputFollowsRealInput) {
  XTestFakeMotionEvent(display_, 0, 100, 100, 0);
  XSync(display_, False);
  std::this_thread::sleep_for(std::chrono::milliseconds(400));
  LASTINPUTINFO info{sizeof info, 0};
  ASSERT_TRUE(GetLastInputInfo(&info));
  // Unsigned subtraction stays right when the tick count wraps past zero.
  DWORD idle = GetTickCount() - info.dwTime;
  // The bound is 50 ms below the sleep, to allow for coarse clocks.
  EXPECT_GE(idle, 350u);
  EXPECT_LT(idle, 5000u);

  XTestFakeMotionEvent(display_, 0, 200, 150, 0);
  XSync(display_, False);
  ASSERT_TRUE(GetLastInputInfo(&info));
  EXPECT_LT(GetTickCount() - info.dwTime, 200u);

  LASTINPUTINFO wrongSize{0, 0};
  EXPECT_FALSE(GetLastInputInfo(&wrongSize));
}

}  // namespace
