// Pointer and keyboard helpers of windows: cursors, leave tracking, the
// caret that places the input method's pre-edit text, the characters of key
// presses, and the shape, opacity and fading of windows.
#include "DisplayInternal.h"
#include "X11Internal.h"

#include <algorithm>

using namespace platform::detail;

namespace {

struct KeyText {
  MSG keyDown;
  std::u32string text;
};

// Characters of key presses not translated yet; a few are enough, as each is
// translated right after it is read (GlobalLock).
std::deque<KeyText>& KeyTexts() {
  static auto* texts = new std::deque<KeyText>;
  return *texts;
}

struct Caret {
  HWND hwnd = nullptr;
  POINT position{};
  int height = 0;
};

Caret& TheCaret() {
  static auto* caret = new Caret;  // GlobalLock
  return *caret;
}

HCURSOR& CurrentCursor() {
  static HCURSOR cursor = nullptr;  // GlobalLock
  return cursor;
}

}  // namespace

namespace platform::detail {

void RememberKeyText(const MSG& keyDown, const std::u32string& text) {
  std::lock_guard<std::mutex> guard(GlobalLock());
  auto& texts = KeyTexts();
  if (texts.size() >= 64) texts.pop_front();
  texts.push_back({keyDown, text});
}

// The characters the key press of `msg` produced, when it came from the display.
bool TakeKeyText(const MSG& msg, std::u32string* text) {
  std::lock_guard<std::mutex> guard(GlobalLock());
  auto& texts = KeyTexts();
  auto it = std::find_if(texts.begin(), texts.end(), [&](const KeyText& k) {
    return k.keyDown.hwnd == msg.hwnd && k.keyDown.message == msg.message && k.keyDown.wParam == msg.wParam &&
           k.keyDown.lParam == msg.lParam;
  });
  if (it == texts.end()) return false;
  *text = it->text;
  texts.erase(it);
  return true;
}

}  // namespace platform::detail

// ---- cursors ----------------------------------------------------------------------

HCURSOR WINAPI LoadCursorW(HINSTANCE instance, LPCWSTR name) {
  ULONG_PTR id = reinterpret_cast<ULONG_PTR>(name);
  // Only the system's cursors exist here: their handles are their ids.
  if (instance || !IS_INTRESOURCE(name) || id < 32512 || id > 32651) {
    SetLastError(1813L);  // ERROR_RESOURCE_TYPE_NOT_FOUND
    return nullptr;
  }
  return reinterpret_cast<HCURSOR>(id);
}

HCURSOR WINAPI SetCursor(HCURSOR cursor) {
  HCURSOR previous;
  {
    std::lock_guard<std::mutex> guard(GlobalLock());
    previous = CurrentCursor();
    CurrentCursor() = cursor;
  }
  if (cursor != previous) NativeSetCursor(cursor);
  return previous;
}

HCURSOR WINAPI GetCursor() {
  std::lock_guard<std::mutex> guard(GlobalLock());
  return CurrentCursor();
}

UINT WINAPI GetDoubleClickTime() { return 500; }

BOOL WINAPI TrackMouseEvent(LPTRACKMOUSEEVENT track) {
  if (!track || track->cbSize != sizeof(TRACKMOUSEEVENT)) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  bool leaveNow = false;
  {
    std::lock_guard<std::mutex> guard(GlobalLock());
    if (track->dwFlags & TME_QUERY) {
      HWND tracked = nullptr;
      DWORD flags = 0;
      for (auto& [handle, window] : TheDesktop().windows) {
        if (window->trackFlags && window->tid == CurrentThread().tid) {
          tracked = window->hwnd;
          flags = window->trackFlags;
        }
      }
      *track = TRACKMOUSEEVENT{sizeof(TRACKMOUSEEVENT), flags, tracked, HOVER_DEFAULT};
      return TRUE;
    }
    auto window = FindWindowLocked(track->hwndTrack);
    if (!window) {
      SetLastError(ERROR_INVALID_WINDOW_HANDLE);
      return FALSE;
    }
    DWORD kinds = track->dwFlags & (TME_LEAVE | TME_HOVER);
    if (track->dwFlags & TME_CANCEL) {
      window->trackFlags &= ~kinds;
      return TRUE;
    }
    window->trackFlags |= kinds;
    if (kinds & TME_LEAVE) {
      // Asked while the pointer is already elsewhere: it has left.
      POINT cursor = CursorLocked();
      POINT origin{window->rect.left, window->rect.top};
      for (auto parent = FindWindowLocked(window->parent); parent; parent = FindWindowLocked(parent->parent)) {
        origin.x += parent->rect.left;
        origin.y += parent->rect.top;
      }
      int width = window->rect.right - window->rect.left, height = window->rect.bottom - window->rect.top;
      leaveNow = !(cursor.x >= origin.x && cursor.x < origin.x + width && cursor.y >= origin.y &&
                   cursor.y < origin.y + height);
      if (leaveNow) window->trackFlags &= ~DWORD(TME_LEAVE);
    }
  }
  if (leaveNow) PostMessageW(track->hwndTrack, WM_MOUSELEAVE, 0, 0);
  return TRUE;
}

HWND WINAPI WindowFromPoint(POINT point) {
  std::lock_guard<std::mutex> guard(GlobalLock());
  auto& windows = TheDesktop().windows;
  for (auto it = windows.rbegin(); it != windows.rend(); ++it) {
    const Window& window = *it->second;
    if (window.parent || window.messageOnly || !IsVisibleLocked(window)) continue;
    const RECT& r = window.rect;
    if (point.x >= r.left && point.x < r.right && point.y >= r.top && point.y < r.bottom) return window.hwnd;
  }
  return nullptr;
}

// ---- the caret and the input method ------------------------------------------------

BOOL WINAPI CreateCaret(HWND hwnd, HBITMAP, int, int height) {
  if (!IsWindow(hwnd)) {
    SetLastError(ERROR_INVALID_WINDOW_HANDLE);
    return FALSE;
  }
  std::lock_guard<std::mutex> guard(GlobalLock());
  TheCaret() = Caret{hwnd, {0, 0}, height};
  return TRUE;
}

BOOL WINAPI DestroyCaret() {
  std::lock_guard<std::mutex> guard(GlobalLock());
  TheCaret() = Caret{};
  return TRUE;
}

BOOL WINAPI SetCaretPos(int x, int y) {
  Caret caret;
  {
    std::lock_guard<std::mutex> guard(GlobalLock());
    if (!TheCaret().hwnd) return FALSE;
    TheCaret().position = {x, y};
    caret = TheCaret();
  }
  // The pre-edit text goes below the caret's line.
  NativeSetImeSpot(caret.hwnd, {x, y + caret.height});
  return TRUE;
}

BOOL WINAPI GetCaretPos(LPPOINT point) {
  if (!point) return FALSE;
  std::lock_guard<std::mutex> guard(GlobalLock());
  *point = TheCaret().position;
  return TRUE;
}

BOOL WINAPI ShowCaret(HWND hwnd) { return IsWindow(hwnd) || !hwnd ? TRUE : FALSE; }

BOOL WINAPI HideCaret(HWND hwnd) { return IsWindow(hwnd) || !hwnd ? TRUE : FALSE; }

HIMC WINAPI ImmGetContext(HWND hwnd) { return IsWindow(hwnd) ? reinterpret_cast<HIMC>(hwnd) : nullptr; }

BOOL WINAPI ImmReleaseContext(HWND, HIMC) { return TRUE; }

BOOL WINAPI ImmSetCompositionWindow(HIMC context, LPCOMPOSITIONFORM form) {
  HWND hwnd = reinterpret_cast<HWND>(context);
  if (!form || !IsWindow(hwnd)) return FALSE;
  if (form->dwStyle & (CFS_POINT | CFS_FORCE_POSITION)) NativeSetImeSpot(hwnd, form->ptCurrentPos);
  return TRUE;
}

// ---- shape, opacity, fading -------------------------------------------------------------

int WINAPI SetWindowRgn(HWND hwnd, HRGN region, BOOL redraw) {
  {
    std::lock_guard<std::mutex> guard(GlobalLock());
    if (!FindWindowLocked(hwnd)) {
      SetLastError(ERROR_INVALID_WINDOW_HANDLE);
      return 0;
    }
  }
  if (region) {
    std::vector<RECT> rects;
    GetRegionRects(region, &rects);
    // The window owns the region from here on; it keeps only the rectangles.
    DeleteObject(region);
    NativeSetRegion(hwnd, &rects);
  } else {
    NativeSetRegion(hwnd, nullptr);
  }
  if (redraw) InvalidateRect(hwnd, nullptr, TRUE);
  return 1;
}

BOOL WINAPI SetLayeredWindowAttributes(HWND hwnd, COLORREF, BYTE alpha, DWORD flags) {
  {
    std::lock_guard<std::mutex> guard(GlobalLock());
    auto window = FindWindowLocked(hwnd);
    if (!window || !(window->exStyle & WS_EX_LAYERED)) {
      SetLastError(window ? ERROR_INVALID_PARAMETER : ERROR_INVALID_WINDOW_HANDLE);
      return FALSE;
    }
    window->layeredAttributes = true;
    window->perPixelAlpha = false;
    if (!(flags & LWA_ALPHA)) return TRUE;
    window->alpha = alpha;
  }
  NativeSetOpacity(hwnd, alpha);
  return TRUE;
}

BOOL WINAPI GetLayeredWindowAttributes(HWND hwnd, COLORREF* key, BYTE* alpha, DWORD* flags) {
  std::lock_guard<std::mutex> guard(GlobalLock());
  auto window = FindWindowLocked(hwnd);
  if (!window || !(window->exStyle & WS_EX_LAYERED)) return FALSE;
  if (key) *key = 0;
  if (alpha) *alpha = window->alpha;
  if (flags) *flags = LWA_ALPHA;
  return TRUE;
}

namespace {

// Opacity steps of a blend, on the program's clock: about sixty a second.
constexpr DWORD kBlendStep = 16;
// Messages handled between two steps at most, so a window that never
// validates its paint cannot hold the animation.
constexpr int kServedPerStep = 64;

// Handles one message sent to the thread, or one input or paint message,
// as a blend goes on; false when none waits. Input for the animated window
// waits until the animation is over, as it would on the platform, where the
// thread does nothing else meanwhile; everything behind it waits with it.
bool ServeDuringBlend(HWND animated) {
  constexpr UINT kinds = PM_QS_SENDMESSAGE | PM_QS_INPUT | PM_QS_PAINT;
  MSG msg;
  if (!PeekMessageW(&msg, nullptr, 0, 0, PM_NOREMOVE | kinds)) return false;
  UINT take = kinds;
  if (msg.message != WM_PAINT && (msg.hwnd == animated || IsChild(animated, msg.hwnd))) take = PM_QS_PAINT;
  if (!PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE | take)) return false;
  TranslateMessage(&msg);
  DispatchMessageW(&msg);
  return true;
}

// Steps the window's opacity from `alpha` to nothing (or back) over `time`
// ms of the program's clock. Between steps the thread goes on painting its
// windows, taking input and answering sent messages, so a window shown
// just before a fade paints at once instead of after it.
void Blend(HWND hwnd, DWORD time, bool hide, BYTE alpha) {
  const DWORD start = GetTickCount();
  int shown = -1;
  for (;;) {
    int served = 0;
    while (served < kServedPerStep && ServeDuringBlend(hwnd)) ++served;
    if (!IsWindow(hwnd)) return;
    const DWORD elapsed = GetTickCount() - start;
    if (elapsed >= time) return;
    const DWORD part = hide ? time - elapsed : elapsed;
    const int now = int(alpha * ULONGLONG(part) / time);
    if (now != shown) NativeSetOpacity(hwnd, BYTE(now));
    shown = now;
    const DWORD wait = std::min(time - elapsed, kBlendStep - elapsed % kBlendStep);
    MsgWaitForMultipleObjectsEx(0, nullptr, wait, QS_SENDMESSAGE | QS_INPUT | QS_PAINT, 0);
  }
}

}  // namespace

BOOL WINAPI AnimateWindow(HWND hwnd, DWORD time, DWORD flags) {
  bool hide = (flags & AW_HIDE) != 0;
  BYTE alpha;
  {
    std::lock_guard<std::mutex> guard(GlobalLock());
    auto window = FindWindowLocked(hwnd);
    if (!window) {
      SetLastError(ERROR_INVALID_WINDOW_HANDLE);
      return FALSE;
    }
    // Already shown, or already hidden: nothing to animate.
    if (((window->style & WS_VISIBLE) != 0) != hide) return FALSE;
    alpha = (window->exStyle & WS_EX_LAYERED) ? window->alpha : 255;
  }
  int show = (flags & AW_ACTIVATE) ? SW_SHOW : SW_SHOWNA;
  if ((flags & AW_BLEND) && time > 0) {
    if (!hide) {
      NativeSetOpacity(hwnd, 0);
      ShowWindow(hwnd, show);
      UpdateWindow(hwnd);
    }
    Blend(hwnd, time, hide, alpha);
    // A window the served messages destroyed is gone with its animation.
    if (!IsWindow(hwnd)) return TRUE;
  }
  ShowWindow(hwnd, hide ? SW_HIDE : show);
  NativeSetOpacity(hwnd, alpha);
  return TRUE;
}
