// Desktop-wide input state and effects that a headless desktop keeps as
// state: key state, the cursor, flashing and beeps.
#include "X11Internal.h"

#include <algorithm>
#include <array>

using namespace platform::detail;

namespace {

// All under GlobalLock.
struct InputState {
  // The index is the virtual key code. Access through operator[] is unchecked, so the functions
  // here test or mask the code to 0..255 first.
  std::array<BYTE, 256> keys{};  // bit 0x80 down, bit 0x01 toggled
  POINT cursor{0, 0};
  int beeps = 0;
  UINT lastBeep = 0;
};

// Takes no lock itself: the mutex is not recursive, and the Locked functions call this with it
// already held.
InputState& Input() {
  static auto* state = new InputState;  // leaked: read during exit
  return *state;
}

// The mask chooses which bits the caller may see, and the down bit moves from 0x80 to the sign
// bit. A stored 0x81 gives 0x8001 with mask 0x81, but 0x8000 with mask 0x80.
SHORT KeyState(int virtualKey, BYTE mask) {
  if (virtualKey < 0 || virtualKey > 255) return 0;
  std::lock_guard<std::mutex> guard(GlobalLock());
  BYTE state = Input().keys[size_t(virtualKey)] & mask;
  return SHORT(((state & 0x80) ? 0x8000 : 0) | (state & 0x01));
}

}  // namespace

namespace platform {

// Overwrites both bits at once, unlike SetKeyDownLocked, which changes one and keeps the other.
void SetKeyState(int virtualKey, bool down, bool toggled) {
  if (virtualKey < 0 || virtualKey > 255) return;
  std::lock_guard<std::mutex> guard(GlobalLock());
  Input().keys[size_t(virtualKey)] = BYTE((down ? 0x80 : 0) | (toggled ? 0x01 : 0));
}

// Counts the flash requests other than FLASHW_STOP, not single blinks. An unknown window gives 0.
int FlashCount(HWND hwnd) {
  std::lock_guard<std::mutex> guard(GlobalLock());
  auto window = FindWindowLocked(hwnd);
  return window ? window->flashCount : 0;
}

bool IsFlashing(HWND hwnd) {
  std::lock_guard<std::mutex> guard(GlobalLock());
  auto window = FindWindowLocked(hwnd);
  return window && window->flashing;
}

int BeepCount() {
  std::lock_guard<std::mutex> guard(GlobalLock());
  return Input().beeps;
}

UINT LastBeepType() {
  std::lock_guard<std::mutex> guard(GlobalLock());
  return Input().lastBeep;
}

namespace detail {

POINT CursorLocked() { return Input().cursor; }
void SetCursorLocked(POINT point) { Input().cursor = point; }

// 0x1000 | key sets the toggled state of a lock key instead.
void SetKeyDownLocked(int virtualKey, bool down) {
  // The mask drops the 0x1000 marker and keeps the index in range: 0x1014 reaches entry 0x14.
  BYTE& state = Input().keys[size_t(virtualKey & 0xFF)];
  if (virtualKey & 0x1000) {
    state = BYTE(down ? (state | 0x01) : (state & ~0x01));
  } else {
    state = BYTE(down ? (state | 0x80) : (state & ~0x80));
  }
}

// Call with GlobalLock held. Messages other than the key and button ones leave the state as it
// was.
void ApplyInputStateLocked(const MSG& msg) {
  UINT m = msg.message;
  if (m == WM_KEYDOWN || m == WM_SYSKEYDOWN || m == WM_KEYUP || m == WM_SYSKEYUP) {
    bool down = m == WM_KEYDOWN || m == WM_SYSKEYDOWN;
    int key = int(msg.wParam & 0xFF);
    SetKeyDownLocked(key, down);
    // Both Shift keys lack the extended bit, so the scan code in bits 16 to 23 tells them apart:
    // 0x36 is the right one. Control and Alt use bit 24 instead.
    bool right = key == VK_SHIFT ? ((msg.lParam >> 16) & 0xFF) == 0x36 : (msg.lParam & (1 << 24)) != 0;
    if (key == VK_SHIFT) SetKeyDownLocked(right ? VK_RSHIFT : VK_LSHIFT, down);
    if (key == VK_CONTROL) SetKeyDownLocked(right ? VK_RCONTROL : VK_LCONTROL, down);
    if (key == VK_MENU) SetKeyDownLocked(right ? VK_RMENU : VK_LMENU, down);
    return;
  }
  // Buttons: down, up and double-click messages, client and non-client.
  static const struct {
    UINT first;
    int key;
  } kButtons[] = {{WM_LBUTTONDOWN, VK_LBUTTON}, {WM_RBUTTONDOWN, VK_RBUTTON}, {WM_MBUTTONDOWN, VK_MBUTTON},
                  {WM_NCLBUTTONDOWN, VK_LBUTTON}, {WM_NCRBUTTONDOWN, VK_RBUTTON}, {WM_NCRBUTTONDOWN + 3, VK_MBUTTON}};
  for (const auto& button : kButtons) {
    // The up message follows its down message by one and the double-click by two. From
    // WM_LBUTTONDOWN 0x201, 0x202 releases the button, while 0x201 and 0x203 press it.
    if (m >= button.first && m <= button.first + 2) SetKeyDownLocked(button.key, m != button.first + 1);
  }
}

}  // namespace detail
}  // namespace platform

SHORT WINAPI GetKeyState(int virtualKey) { return KeyState(virtualKey, 0x81); }

SHORT WINAPI GetAsyncKeyState(int virtualKey) {
  bool down;
  // The display's answer wins and has no toggled bit. `down` is set only when the call succeeds;
  // otherwise the recorded state answers.
  if (virtualKey > 0 && virtualKey < 256 && NativeAsyncKeyState(virtualKey, &down)) return SHORT(down ? 0x8000 : 0);
  return KeyState(virtualKey, 0x80);
}

BOOL WINAPI GetCursorPos(LPPOINT point) {
  if (!point) return FALSE;
  if (NativeCursorPos(point)) return TRUE;
  std::lock_guard<std::mutex> guard(GlobalLock());
  *point = Input().cursor;
  return TRUE;
}

BOOL WINAPI SetCursorPos(int x, int y) {
  // The position is also recorded below, for GetCursorPos to return when the display gives none.
  NativeSetCursorPos(x, y);
  std::lock_guard<std::mutex> guard(GlobalLock());
  Input().cursor = {x, y};
  return TRUE;
}

namespace {
// Returns whether the window's caption was active before the call.
BOOL FlashLocked(HWND hwnd, DWORD flags, bool* known);
BOOL Flash(HWND hwnd, DWORD flags) {
  BOOL result;
  bool known;
  {
    std::lock_guard<std::mutex> guard(GlobalLock());
    // Sets `known` on both of its paths, so the display is told only about windows that exist, and
    // only after the lock is released.
    result = FlashLocked(hwnd, flags, &known);
  }
  // The window manager shows it as a demand for attention until stopped.
  if (known) NativeFlash(hwnd, flags != FLASHW_STOP);
  return result;
}

BOOL FlashLocked(HWND hwnd, DWORD flags, bool* known) {
  auto window = FindWindowLocked(hwnd);
  *known = window != nullptr;
  if (!window) {
    SetLastError(ERROR_INVALID_WINDOW_HANDLE);
    return FALSE;
  }
  BOOL wasActive = TheDesktop().active == hwnd ? TRUE : FALSE;
  // Kept for Activate, which ends a flash that was to last until the window comes to the
  // foreground.
  window->flashFlags = flags;
  if (flags == FLASHW_STOP) {
    window->flashing = false;
  } else {
    ++window->flashCount;
    // A single caption flash raises the count but does not leave the window flashing.
    window->flashing = (flags & FLASHW_TIMER) != 0;
  }
  return wasActive;
}
}  // namespace

BOOL WINAPI FlashWindow(HWND hwnd, BOOL invert) { return Flash(hwnd, invert ? FLASHW_CAPTION : FLASHW_STOP); }

BOOL WINAPI FlashWindowEx(PFLASHWINFO info) {
  // The size must match exactly. Of the other fields, only the window and the flags are used.
  if (!info || info->cbSize != sizeof(FLASHWINFO)) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  return Flash(info->hwnd, info->dwFlags);
}

// Only records the beep for BeepCount and LastBeepType; no sound is played.
BOOL WINAPI MessageBeep(UINT type) {
  std::lock_guard<std::mutex> guard(GlobalLock());
  ++Input().beeps;
  Input().lastBeep = type;
  return TRUE;
}
