// The windows' side of the display: X connections of the windows' threads,
// the X window behind each top-level window and the translation of X events
// into messages. Every function here does nothing without a display.
#pragma once

#include "WindowsInternal.h"

namespace platform::detail {

// ---- connection (X11Connection.cpp) ------------------------------------------
// Reads what arrived on the calling thread's connection and turns it into
// messages (sent ones are handled at once). Called by every retrieval call
// and wait, GlobalLock not held.
void DrainDisplay();
// True when the thread's connection has something to read (GlobalLock held).
bool DisplayPendingLocked(const Queue& queue);
// Closes the connection of an ending thread (GlobalLock not held).
void CloseDisplayConnection(Queue& queue);

// ---- windows (X11Windows.cpp) -------------------------------------------------
// The X window of a new top-level window (before WM_NCCREATE, unmapped).
void NativeCreate(HWND hwnd);
void NativeDestroy(HWND hwnd);
// Maps or unmaps the X window to match WS_VISIBLE.
void NativeShow(HWND hwnd);
// Moves and sizes the X window to the window's rectangle; restacks it when
// `insertAfter` is not HWND_TOP-with-SWP_NOZORDER (pass `restack`).
void NativePlace(HWND hwnd, bool restack, HWND insertAfter);
// Title, styles (topmost, tool window, transient-for) and state.
void NativeSetText(HWND hwnd);
void NativeSyncStyles(HWND hwnd);
enum class ShowState { Normal, Minimized, Maximized };
void NativeSetState(HWND hwnd, ShowState state);
// Gives the window the input focus (the window manager activates it).
void NativeActivate(HWND hwnd);
// Copies `rect` (client coordinates) of the window's back buffer to the screen.
void NativeFlush(HWND hwnd, const RECT& rect);
// Sets the pointer cursor of the window under the pointer.
void NativeSetCursor(HCURSOR cursor);
// Grabs or releases the pointer for SetCapture and pop-up menus.
void NativeGrab(HWND hwnd, bool grab);
// Screen position of the pointer; false without a display.
bool NativeCursorPos(POINT* point);
bool NativeSetCursorPos(int x, int y);
// The state of a key from the server (GetAsyncKeyState); false without a display.
bool NativeAsyncKeyState(int virtualKey, bool* down);
// Primary screen and work area from the server.
bool NativeScreen(RECT* screen, RECT* work);
void NativeFlash(HWND hwnd, bool on);
void NativeSetOpacity(HWND hwnd, BYTE alpha);
void NativeSetRegion(HWND hwnd, const std::vector<RECT>* rects);  // null: no shape
// The window now shows its buffer's alpha (UpdateLayeredWindow): takes a
// visual with alpha when a compositing manager runs, and shows it all.
void NativeLayered(HWND hwnd);
void NativeSetIcon(HWND hwnd, HICON icon);
// Where the input method draws its pre-edit text (client coordinates).
void NativeSetImeSpot(HWND hwnd, POINT spot);

// ---- key codes (X11Keys.cpp) ----------------------------------------------------
// The virtual key of an unshifted X key symbol, 0 when none.
UINT VirtualKeyFromKeySym(unsigned long keysym);
// A representative X key symbol of a virtual key, 0 when none.
unsigned long KeySymFromVirtualKey(UINT virtualKey);

// ---- input state shared with WindowsDesktop.cpp ---------------------------------
// Records a key or button change for GetKeyState (GlobalLock held).
void SetKeyDownLocked(int virtualKey, bool down);
void SetCursorLocked(POINT point);
// The key or button state a display input message leaves once it is read.
void ApplyInputStateLocked(const MSG& msg);
// Characters a key press produced, handed to TranslateMessage with its message.
void RememberKeyText(const MSG& keyDown, const std::u32string& text);
bool TakeKeyText(const MSG& keyDown, std::u32string* text);
// Starts the window manager's move (HTCAPTION) or resize (an edge) of a
// top-level window from a button press at `screen`.
void NativeMoveResize(HWND hwnd, int hit, POINT screen);

// ---- dropped files (X11Dnd.cpp) -------------------------------------------------
// The local files of a text/uri-list (RFC 2483): one URI a line, "#" lines
// are comments; only file: URIs on this machine count, %-escapes decoded.
std::vector<std::string> FilesOfUriList(const std::string& list);

// ---- painting (WindowsPaint.cpp) ----------------------------------------------
// Adds `rect` (client coordinates; null: all) to the window's invalid area.
void InvalidateLocked(Window& window, const RECT* rect);
// Frees the back buffer and forgets DCs of a window being destroyed.
void ReleasePaintLocked(Window& window);

}  // namespace platform::detail
