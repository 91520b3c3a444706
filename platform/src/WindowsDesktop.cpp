// Desktop-wide input state and effects that a headless desktop keeps as
// state: key state, the cursor, flashing and beeps.
#include "WindowsInternal.h"

#include <algorithm>
#include <array>

using namespace platform::detail;

namespace {

// All under GlobalLock.
struct InputState {
  std::array<BYTE, 256> keys{};  // bit 0x80 down, bit 0x01 toggled
  POINT cursor{0, 0};
  int beeps = 0;
  UINT lastBeep = 0;
};

InputState& Input() {
  static auto* state = new InputState;  // leaked: read during exit
  return *state;
}

SHORT KeyState(int virtualKey, BYTE mask) {
  if (virtualKey < 0 || virtualKey > 255) return 0;
  std::lock_guard<std::mutex> guard(GlobalLock());
  BYTE state = Input().keys[size_t(virtualKey)] & mask;
  return SHORT(((state & 0x80) ? 0x8000 : 0) | (state & 0x01));
}

}  // namespace

namespace platform {

void SetKeyState(int virtualKey, bool down, bool toggled) {
  if (virtualKey < 0 || virtualKey > 255) return;
  std::lock_guard<std::mutex> guard(GlobalLock());
  Input().keys[size_t(virtualKey)] = BYTE((down ? 0x80 : 0) | (toggled ? 0x01 : 0));
}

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

}  // namespace detail
}  // namespace platform

SHORT WINAPI GetKeyState(int virtualKey) { return KeyState(virtualKey, 0x81); }

SHORT WINAPI GetAsyncKeyState(int virtualKey) { return KeyState(virtualKey, 0x80); }

BOOL WINAPI GetCursorPos(LPPOINT point) {
  if (!point) return FALSE;
  std::lock_guard<std::mutex> guard(GlobalLock());
  *point = Input().cursor;
  return TRUE;
}

BOOL WINAPI SetCursorPos(int x, int y) {
  std::lock_guard<std::mutex> guard(GlobalLock());
  Input().cursor = {x, y};
  return TRUE;
}

namespace {
// Returns whether the window's caption was active before the call.
BOOL Flash(HWND hwnd, DWORD flags) {
  std::lock_guard<std::mutex> guard(GlobalLock());
  auto window = FindWindowLocked(hwnd);
  if (!window) {
    SetLastError(ERROR_INVALID_WINDOW_HANDLE);
    return FALSE;
  }
  BOOL wasActive = TheDesktop().active == hwnd ? TRUE : FALSE;
  window->flashFlags = flags;
  if (flags == FLASHW_STOP) {
    window->flashing = false;
  } else {
    ++window->flashCount;
    window->flashing = (flags & FLASHW_TIMER) != 0;
  }
  return wasActive;
}
}  // namespace

BOOL WINAPI FlashWindow(HWND hwnd, BOOL invert) { return Flash(hwnd, invert ? FLASHW_CAPTION : FLASHW_STOP); }

BOOL WINAPI FlashWindowEx(PFLASHWINFO info) {
  if (!info || info->cbSize != sizeof(FLASHWINFO)) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  return Flash(info->hwnd, info->dwFlags);
}

BOOL WINAPI MessageBeep(UINT type) {
  std::lock_guard<std::mutex> guard(GlobalLock());
  ++Input().beeps;
  Input().lastBeep = type;
  return TRUE;
}
