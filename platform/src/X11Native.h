// Xlib types of the windows' side of the display, for the X11*.cpp files only.
#pragma once

#include "X11Internal.h"

#include <X11/Xlib.h>
#include <X11/Xutil.h>

#include <condition_variable>
#include <map>
#include <thread>
#include <vector>

namespace platform::detail {

struct Atoms {
  Atom wmProtocols, wmDeleteWindow, wmState, wmChangeState, wmTransientFor;
  Atom netWmPing, netWmPid, netWmName, netWmState, netWmStateAbove, netWmStateSkipTaskbar, netWmStateSkipPager,
      netWmStateMaximizedVert, netWmStateMaximizedHorz, netWmStateHidden, netWmStateDemandsAttention,
      netWmWindowType, netWmWindowTypeNormal, netWmWindowTypeDialog, netWmWindowTypeUtility,
      netWmWindowTypePopupMenu, netWmWindowTypeTooltip, netWmWindowOpacity, netWmMoveResize, netActiveWindow,
      netRestackWindow, netSupportingWmCheck, netWorkarea, netWmIcon, utf8String, motifWmHints;
  Atom xdndAware, xdndEnter, xdndPosition, xdndStatus, xdndLeave, xdndDrop, xdndFinished, xdndSelection,
      xdndActionCopy, xdndTypeList, textUriList, dropTarget;
};

// One connection per thread that owns windows: the server sends a window's
// events to the connection that asked for them, so they reach the thread
// that created the window. A watcher thread sleeps on the connection and
// wakes the owner's queue when something arrives.
struct Connection {
  Display* display = nullptr;
  DWORD tid = 0;
  Queue* queue = nullptr;  // the owner's; outlives the connection
  int stopPipe[2] = {-1, -1};
  std::thread watcher;
  std::condition_variable drained;  // with GlobalLock: the owner has read
  bool stopping = false;
  XIM inputMethod = nullptr;
  std::map<::Window, HWND> windows;  // owner thread only

  // Pointer state for double clicks, leave tracking and cursors.
  unsigned lastButton = 0;
  Time lastPressTime = 0;
  POINT lastPressPoint{};
  HWND lastPressWindow = nullptr;
  bool lastWasDouble = false;
  HWND mouseWindow = nullptr;   // the window (child included) under the pointer
  ::Window pointerRoot = 0;     // our X window under the pointer
  HWND grabbed = nullptr;       // the pop-up or capture holding the pointer grab
  ::Window moveRequested = 0;   // asked the window manager to move or size it
  bool keysDown[256] = {};      // as the key events arrive
};

struct NativeWindow {
  std::shared_ptr<Connection> connection;
  ::Window xid = 0;
  bool overrideRedirect = false;
  bool mapped = false;
  bool popupGrab = false;  // grabs the pointer while shown (menus, drop-downs)
  XIC inputContext = nullptr;
  POINT imeSpot{0, 0};
  // A state the program asked the window manager for and has not seen yet:
  // until then (or the deadline, on the program's tick count), older states
  // the server reports are not news.
  bool stateExpected = false;
  ShowState expectedState = ShowState::Normal;
  DWORD expectedUntil = 0;
  // Accepts dropped files (WS_EX_ACCEPTFILES or DragAcceptFiles).
  bool acceptsFiles = false;
  // A drag in progress over the window: the source and its offer.
  ::Window dragSource = 0;
  bool dragHasFiles = false;
  // A 32-bit visual (with a compositing manager): the buffer's alpha is shown.
  int depth = 0;
  Colormap colormap = 0;
  GC gc = nullptr;  // of that depth
  // SetWindowRgn's rectangles, and the masks the buffer's alpha last gave
  // (row-major bits): the window's shape is their intersection.
  bool hasRegion = false;
  std::vector<XRectangle> region;
  std::vector<unsigned char> visibleMask, inputMask;
  int maskWidth = 0, maskHeight = 0;
};

// Process-wide: opened on first use, for calls made on a thread that does not
// own the window, and for queries.
Display* SharedDisplay();
const Atoms& TheAtoms();
// The calling thread's connection, opened on first use; null when headless or
// the server cannot be reached.
std::shared_ptr<Connection> ThreadConnection();
// The connection to make requests about a window on from the calling thread.
Display* DisplayFor(const NativeWindow& native);
bool WindowManagerRunning(Display* display);

// The window's native part and X id, read under GlobalLock.
std::shared_ptr<NativeWindow> NativeOf(HWND hwnd);

HWND RootOf(HWND hwnd);
// Applies a place the server reports (a move or resize by the window manager)
// without sending it back.
void ApplyServerGeometry(HWND hwnd, const RECT& rect);
// While one lives, changes this thread applies came from the server.
struct ServerChangeScope {
  ServerChangeScope();
  ~ServerChangeScope();
};

// Tells the input method where the window's pre-edit text goes (owner thread).
void ApplyImeSpot(NativeWindow& native);

// Handles one event of the connection (X11Events.cpp), GlobalLock not held.
void HandleEvent(Connection& connection, XEvent& event);
void HandleDndMessage(Connection& connection, HWND hwnd, NativeWindow& native, const XClientMessageEvent& event);
void HandleDndSelection(Connection& connection, HWND hwnd, NativeWindow& native, const XSelectionEvent& event);
// Takes back a move or resize asked of the window manager that the button
// released before it began.
void CancelMoveResize(Connection& connection);

// A 32-bit client message about window `xid`, sent to `to` with `mask`.
void SendClientMessage(Display* display, ::Window to, long mask, ::Window xid, Atom type, long a0, long a1, long a2,
                       long a3, long a4);
// Sends a _NET_* request about `xid` to the root window, as pagers do.
void SendRootMessage(Display* display, ::Window xid, Atom type, long a0, long a1 = 0, long a2 = 0, long a3 = 0,
                     long a4 = 0);

}  // namespace platform::detail
