// The X window behind each top-level window: created with it, kept in step
// with its place, styles, text and state, and told to the window manager
// through the ICCCM and freedesktop properties.
#include "X11Native.h"

#include "DisplayInternal.h"
#include "win/utf8.h"

#include <X11/Xatom.h>
#include <X11/XKBlib.h>
#include <X11/cursorfont.h>
#include <X11/extensions/shape.h>
#include <cairo/cairo.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>
#include <mutex>

namespace platform::detail {

namespace {

// What the X side needs of a window, copied under GlobalLock.
struct Facts {
  // Shared ownership keeps the native part alive for the caller after GlobalLock is released, even
  // if NativeDestroy takes it from the window meanwhile.
  std::shared_ptr<NativeWindow> native;
  DWORD style = 0, exStyle = 0;
  RECT rect{};
  HWND owner = nullptr;
  ::Window ownerXid = 0;
  std::wstring text;
  std::wstring className;
  BYTE alpha = 255;
  HICON icon = nullptr;
  bool perPixelAlpha = false;
  bool awaitsLayeredPicture = false;  // layered, with no constant opacity set
};

// Copies the facts and lets go of GlobalLock before any X request or message is sent. It fails for
// a window without a native part, which includes child windows since NativeCreate skips them, so
// the callers that start with it do nothing there.
bool Read(HWND hwnd, Facts* facts) {
  std::lock_guard<std::mutex> guard(GlobalLock());
  auto window = FindWindowLocked(hwnd);
  if (!window || !window->native) return false;
  facts->native = window->native;
  facts->style = window->style;
  facts->exStyle = window->exStyle;
  facts->rect = window->rect;
  facts->owner = window->owner;
  if (auto owner = FindWindowLocked(window->owner); owner && owner->native) facts->ownerXid = owner->native->xid;
  facts->text = window->text;
  facts->className = window->windowClass->name;
  facts->alpha = window->alpha;
  // The first icon that exists wins: the window's big one, then its small one, then the one of its
  // class. It may still be null.
  facts->icon = window->bigIcon      ? window->bigIcon
                : window->smallIcon  ? window->smallIcon
                                     : window->windowClass->info.hIcon;
  facts->perPixelAlpha = window->perPixelAlpha;
  facts->awaitsLayeredPicture = (window->exStyle & WS_EX_LAYERED) && !window->layeredAttributes;
  return true;
}

// Menus, drop-downs and tool tips: pop-ups with no frame that the program
// places itself. The window manager leaves them alone.
bool IsOverrideRedirect(DWORD style, DWORD exStyle) {
  // A single bit of this mask is enough to leave the window to the window manager. WS_CAPTION is
  // made of WS_BORDER and WS_DLGFRAME, so a tool pop-up with just a plain border is managed too.
  return (style & WS_POPUP) && (exStyle & WS_EX_TOOLWINDOW) && !(style & (WS_CAPTION | WS_SYSMENU | WS_THICKFRAME));
}

// Xlib reads property data of format 32 as an array of longs, whatever the size of a long. Atom is
// an unsigned long, so the vector can be passed as it is; an array of 32-bit integers would be
// misread on 64-bit systems.
void SetAtoms(Display* d, ::Window xid, Atom property, const std::vector<Atom>& values) {
  XChangeProperty(d, xid, property, XA_ATOM, 32, PropModeReplace,
                  reinterpret_cast<const unsigned char*>(values.data()), int(values.size()));
}

void SetCardinal(Display* d, ::Window xid, Atom property, unsigned long value) {
  XChangeProperty(d, xid, property, XA_CARDINAL, 32, PropModeReplace, reinterpret_cast<unsigned char*>(&value), 1);
}

// The window manager's states that follow from the styles alone.
std::vector<Atom> StyleStates(DWORD style, DWORD exStyle) {
  // A maximized window needs both the vertical and the horizontal state. With WS_EX_TOPMOST and
  // WS_MAXIMIZE set, the result is above, maximized vertically and maximized horizontally.
  const Atoms& a = TheAtoms();
  std::vector<Atom> states;
  if (exStyle & WS_EX_TOPMOST) states.push_back(a.netWmStateAbove);
  if (exStyle & WS_EX_TOOLWINDOW) {
    states.push_back(a.netWmStateSkipTaskbar);
    states.push_back(a.netWmStateSkipPager);
  }
  if (style & WS_MAXIMIZE) {
    states.push_back(a.netWmStateMaximizedVert);
    states.push_back(a.netWmStateMaximizedHorz);
  }
  return states;
}

// Asks the window manager to add (1) or remove (0) one or two states of a shown window. Before
// mapping, WriteStyles puts the states straight into the property instead, and an
// override-redirect window has no manager to ask. A `second` of 0 means there is just one state,
// and the closing 1 marks the request as coming from an ordinary application.
void ChangeState(Display* d, const NativeWindow& native, bool add, Atom first, Atom second = 0) {
  if (native.mapped && !native.overrideRedirect) {
    SendRootMessage(d, native.xid, TheAtoms().netWmState, add ? 1 : 0, long(first), long(second), 1);
  }
}

// Asks the program for its size limits and passes them to the window manager. SendMessageW can run
// the program's own window procedure, which may call back into this code, so GlobalLock must not
// be held here.
void WriteSizeHints(Display* d, HWND hwnd, ::Window xid, const RECT& rect) {
  MINMAXINFO info{};
  info.ptMaxSize = {GetSystemMetrics(SM_CXSCREEN), GetSystemMetrics(SM_CYSCREEN)};
  info.ptMinTrackSize = {1, 1};
  info.ptMaxTrackSize = {32767, 32767};
  SendMessageW(hwnd, WM_GETMINMAXINFO, 0, reinterpret_cast<LPARAM>(&info));
  XSizeHints hints{};
  // Static gravity: the window itself, not its frame, goes where it is put.
  hints.flags = PPosition | USPosition | PSize | PMinSize | PMaxSize | PWinGravity;
  hints.x = rect.left;
  hints.y = rect.top;
  hints.width = std::max(1, int(rect.right - rect.left));
  hints.height = std::max(1, int(rect.bottom - rect.top));
  hints.min_width = std::max(1, int(info.ptMinTrackSize.x));
  hints.min_height = std::max(1, int(info.ptMinTrackSize.y));
  // The maximum is raised to the minimum when the program gives them the wrong way round: a
  // minimum of 200 with a maximum of 100 gives 200 for both, a fixed width.
  hints.max_width = std::max(hints.min_width, int(info.ptMaxTrackSize.x));
  hints.max_height = std::max(hints.min_height, int(info.ptMaxTrackSize.y));
  hints.win_gravity = StaticGravity;
  XSetWMNormalHints(d, xid, &hints);
}

void WriteStyles(Display* d, const Facts& f) {
  const Atoms& a = TheAtoms();
  ::Window xid = f.native->xid;
  // Frame and title only for windows with a caption; the program draws the
  // rest of its windows itself.
  struct {
    // The five fields go out as one property of format 32, so they must be longs and stay in this
    // order. The 2 in `flags` says that `decorations` is the field that counts. WS_CAPTION is two
    // bits, and both must be set for a frame; WS_BORDER alone gives none.
    unsigned long flags, functions, decorations;
    long inputMode;
    unsigned long status;
  } motif{2, 0, (f.style & WS_CAPTION) == WS_CAPTION ? 1ul : 0ul, 0, 0};
  XChangeProperty(d, xid, a.motifWmHints, a.motifWmHints, 32, PropModeReplace,
                  reinterpret_cast<unsigned char*>(&motif), 5);
  Atom type = a.netWmWindowTypeNormal;
  // An override-redirect window is a tool tip when it may not be activated and a menu otherwise.
  // This is tested before the owner, so an owned menu does not turn into a dialog.
  if (f.native->overrideRedirect) {
    type = (f.exStyle & WS_EX_NOACTIVATE) ? a.netWmWindowTypeTooltip : a.netWmWindowTypePopupMenu;
  } else if (f.ownerXid) {
    type = a.netWmWindowTypeDialog;
  }
  SetAtoms(d, xid, a.netWmWindowType, {type});
  if (f.ownerXid) {
    XSetTransientForHint(d, xid, f.ownerXid);
  } else {
    XDeleteProperty(d, xid, a.wmTransientFor);
  }
  XWMHints wmHints{};
  wmHints.flags = InputHint | StateHint;
  // With False here the window manager is told not to give the window the keyboard focus, which
  // matches the early return in NativeActivate.
  wmHints.input = (f.exStyle & WS_EX_NOACTIVATE) ? False : True;
  wmHints.initial_state = (f.style & WS_MINIMIZE) ? IconicState : NormalState;
  XSetWMHints(d, xid, &wmHints);
  // Once shown, the window manager owns the state; without one, we do.
  if (!f.native->mapped || f.native->overrideRedirect || !WindowManagerRunning(d)) {
    SetAtoms(d, xid, a.netWmState, StyleStates(f.style, f.exStyle));
  }
}

// Writes the title twice: as UTF-8 in _NET_WM_NAME for current window managers, and as WM_NAME in
// the older ICCCM text encodings for those that read nothing else.
void WriteText(Display* d, ::Window xid, const std::wstring& text) {
  std::string utf8 = platform::WideToUtf8(text);
  const Atoms& a = TheAtoms();
  XChangeProperty(d, xid, a.netWmName, a.utf8String, 8, PropModeReplace,
                  reinterpret_cast<const unsigned char*>(utf8.data()), int(utf8.size()));
  XTextProperty property;
  char* list[] = {const_cast<char*>(utf8.c_str())};
  // A negative result is a failure and leaves nothing to free. A positive one counts characters
  // that could not be converted, and the text is still usable then.
  if (Xutf8TextListToTextProperty(d, list, 1, XStdICCTextStyle, &property) >= Success) {
    XSetWMName(d, xid, &property);
    XFree(property.value);
  }
}

// Does nothing without an input method or when a context exists already. Typing must keep working
// if no style fits, so each failure just leaves `inputContext` null.
void MakeInputContext(Connection& connection, NativeWindow& native) {
  if (!connection.inputMethod || native.inputContext) return;
  XIMStyles* styles = nullptr;
  // XGetIMValues returns null when it succeeds and the name of the argument it could not read
  // otherwise.
  if (XGetIMValues(connection.inputMethod, XNQueryInputStyle, &styles, nullptr) || !styles) return;
  // Pre-edit where the caret is when the input method can, else its own window.
  XIMStyle chosen = 0;
  // The styles are tried in order of preference, and once one is chosen the inner loop stops
  // running for the rest.
  for (XIMStyle wanted : {XIMStyle(XIMPreeditPosition | XIMStatusNothing), XIMStyle(XIMPreeditNothing | XIMStatusNothing),
                          XIMStyle(XIMPreeditNone | XIMStatusNone)}) {
    for (int i = 0; i < styles->count_styles && !chosen; ++i) {
      if (styles->supported_styles[i] == wanted) chosen = wanted;
    }
  }
  XFree(styles);
  if (!chosen) return;
  if (chosen & XIMPreeditPosition) {
    XPoint spot{0, 0};
    XVaNestedList attributes = XVaCreateNestedList(0, XNSpotLocation, &spot, nullptr);
    native.inputContext = XCreateIC(connection.inputMethod, XNInputStyle, chosen, XNClientWindow, native.xid,
                                    XNFocusWindow, native.xid, XNPreeditAttributes, attributes, nullptr);
    XFree(attributes);
  } else {
    native.inputContext = XCreateIC(connection.inputMethod, XNInputStyle, chosen, XNClientWindow, native.xid,
                                    XNFocusWindow, native.xid, nullptr);
  }
  if (native.inputContext) {
    long mask = 0;
    XGetICValues(native.inputContext, XNFilterEvents, &mask, nullptr);
    XWindowAttributes attributes;
    XGetWindowAttributes(connection.display, native.xid, &attributes);
    // The input method needs some events of its own from the window. XSelectInput replaces the
    // whole mask, so the present mask is read first and joined with them; passing `mask` alone
    // would cut off keys, buttons and exposures.
    XSelectInput(connection.display, native.xid, attributes.your_event_mask | mask);
  }
}

Cursor FontCursor(Display* d, HCURSOR cursor) {
  // Cursors are kept by shape, so handles that map to the same shape share one. They are not
  // freed, as windows may still be using them. The lock is needed because windows' threads share
  // this map.
  static std::mutex lock;
  static std::map<unsigned, Cursor> made;  // on the shared connection
  uintptr_t id = reinterpret_cast<uintptr_t>(cursor);
  unsigned shape;
  switch (id) {
    case 32513: shape = XC_xterm; break;
    case 32514: case 32650: shape = XC_watch; break;
    case 32515: shape = XC_crosshair; break;
    case 32516: shape = XC_center_ptr; break;
    case 32642: shape = XC_bottom_right_corner; break;
    case 32643: shape = XC_bottom_left_corner; break;
    case 32644: shape = XC_sb_h_double_arrow; break;
    case 32645: shape = XC_sb_v_double_arrow; break;
    case 32646: shape = XC_fleur; break;
    case 32648: shape = XC_X_cursor; break;
    case 32649: shape = XC_hand2; break;
    case 32651: shape = XC_question_arrow; break;
    // A handle not listed above, null included, gets the ordinary arrow.
    default: shape = XC_left_ptr; break;
  }
  std::lock_guard<std::mutex> guard(lock);
  auto it = made.find(shape);
  if (it != made.end()) return it->second;
  Cursor made1 = XCreateFontCursor(d, shape);
  made[shape] = made1;
  return made1;
}

}  // namespace

// ---- life --------------------------------------------------------------------------

namespace {

// A compositing manager announces itself by owning a selection named after the screen,
// "_NET_WM_CM_S0" for screen 0. No owner means that nothing blends alpha.
bool CompositorRunning(Display* d) {
  std::string name = "_NET_WM_CM_S" + std::to_string(DefaultScreen(d));
  return XGetSelectionOwner(d, XInternAtom(d, name.c_str(), False)) != None;
}

// The X window itself, with what does not change over its life; with
// `alphaVisual` on a 32-bit visual when the server has one.
void MakeXWindow(Connection& connection, NativeWindow& native, HWND hwnd, const RECT& rect, bool alphaVisual) {
  Display* d = connection.display;
  XSetWindowAttributes attributes{};
  // No background: the window shows what the program paints, never a flash
  // of the server's fill first.
  attributes.background_pixmap = None;
  // Keeps the old contents at the top left when the window is resized. The default gravity would
  // discard them and leave the window blank until the next flush.
  attributes.bit_gravity = NorthWestGravity;
  attributes.override_redirect = native.overrideRedirect ? True : False;
  attributes.event_mask = ExposureMask | StructureNotifyMask | KeyPressMask | KeyReleaseMask | ButtonPressMask |
                          ButtonReleaseMask | PointerMotionMask | EnterWindowMask | LeaveWindowMask |
                          FocusChangeMask | PropertyChangeMask;
  // The server reads just the attributes whose bits are in this mask, so a new field set above
  // needs its bit here as well.
  unsigned long mask = CWBackPixmap | CWBitGravity | CWOverrideRedirect | CWEventMask;
  int depth = CopyFromParent;
  Visual* visual = CopyFromParent;
  native.depth = DefaultDepth(d, DefaultScreen(d));
  XVisualInfo info;
  if (alphaVisual && XMatchVisualInfo(d, DefaultScreen(d), 32, TrueColor, &info)) {
    native.colormap = XCreateColormap(d, DefaultRootWindow(d), info.visual, AllocNone);
    // A window whose visual differs from its parent's must bring its own colormap and border
    // pixel. Without either, the server refuses to create it with BadMatch.
    attributes.colormap = native.colormap;
    attributes.border_pixel = 0;
    mask |= CWColormap | CWBorderPixel;
    depth = 32;
    visual = info.visual;
    native.depth = 32;
  }
  // X does not allow a window of zero width or height, so an empty rectangle makes a 1 by 1
  // window. NativeShow keeps it unmapped until it has a real size.
  int width = std::max(1, int(rect.right - rect.left)), height = std::max(1, int(rect.bottom - rect.top));
  native.xid = XCreateWindow(d, DefaultRootWindow(d), rect.left, rect.top, unsigned(width), unsigned(height), 0, depth,
                             InputOutput, visual, mask, &attributes);
  const Atoms& a = TheAtoms();
  Atom protocols[] = {a.wmDeleteWindow, a.netWmPing};
  XSetWMProtocols(d, native.xid, protocols, 2);
  SetCardinal(d, native.xid, a.netWmPid, static_cast<unsigned long>(getpid()));
  XClassHint classHint{const_cast<char*>("vantrel"), const_cast<char*>("Vantrel")};
  XSetClassHint(d, native.xid, &classHint);
  if (native.acceptsFiles) {
    Atom version = 5;
    XChangeProperty(d, native.xid, a.xdndAware, XA_ATOM, 32, PropModeReplace, reinterpret_cast<unsigned char*>(&version), 1);
  }
  // This map leads from an X window back to its HWND. It belongs to the owner thread, so this
  // function and FreeXWindow are meant to run there.
  connection.windows[native.xid] = hwnd;
}

void FreeXWindow(Connection& connection, NativeWindow& native) {
  Display* d = connection.display;
  // The input context refers to the window and so goes before it, while the colormap is in use by
  // the window and goes after it.
  if (native.inputContext) XDestroyIC(native.inputContext);
  native.inputContext = nullptr;
  connection.windows.erase(native.xid);
  XDestroyWindow(d, native.xid);
  if (native.colormap) XFreeColormap(d, native.colormap);
  native.colormap = 0;
  // The masks describe the shape of the window just destroyed. If they stayed, UpdateAlphaShapes
  // could find them unchanged for a successor and leave that one without a shape.
  native.visibleMask.clear();
  native.inputMask.clear();
}

void ApplyShapes(Display* d, NativeWindow& native);

// Hides the window and gives up its grab.
void Unmap(HWND hwnd, Display* d, NativeWindow& native) {
  // The grab has to be released before `mapped` is cleared, because NativeGrab returns early for
  // an unmapped window and the pointer would stay grabbed.
  if (native.popupGrab) NativeGrab(hwnd, false);
  native.mapped = false;
  if (native.overrideRedirect) {
    XUnmapWindow(d, native.xid);
  } else {
    // Withdrawing also sends the window manager the unmap notice that ICCCM asks for, so it lets
    // go of the window even if it was iconified and thus unmapped already.
    XWithdrawWindow(d, native.xid, DefaultScreen(d));
  }
}

// A window that shows its buffer's alpha moves to a 32-bit visual when a
// compositing manager runs: X fixes a window's visual when it is made, so
// it is made again, shown again if it was.
void UseAlphaVisual(HWND hwnd) {
  Facts f;
  if (!Read(hwnd, &f)) return;
  NativeWindow& native = *f.native;
  Connection& connection = *native.connection;
  // Making the window again changes the connection's window map, so another thread leaves it as it
  // is. A window that already has the alpha visual needs nothing, which also ends the round trip
  // between NativeShow and this function.
  if (native.depth == 32 || connection.tid != CurrentThread().tid) return;
  Display* d = connection.display;
  XVisualInfo info;
  if (!CompositorRunning(d) || !XMatchVisualInfo(d, DefaultScreen(d), 32, TrueColor, &info)) return;
  bool wasMapped = native.mapped;
  if (wasMapped) Unmap(hwnd, d, native);
  ::Window old = native.xid;
  FreeXWindow(connection, native);
  MakeXWindow(connection, native, hwnd, f.rect, true);
  // The pointer may be resting over the window. Without the new id, NativeSetCursor would define
  // the cursor on a window that no longer exists.
  if (connection.pointerRoot == old) connection.pointerRoot = native.xid;
  Read(hwnd, &f);
  // The new X window starts with none of the old one's properties, so styles, title, input
  // context, region and icon are all set again. `mapped` is false at this point, so WriteStyles
  // also writes the state property.
  WriteStyles(d, f);
  WriteText(d, native.xid, f.text);
  MakeInputContext(connection, native);
  if (native.hasRegion) ApplyShapes(d, native);
  XFlush(d);
  if (f.icon) NativeSetIcon(hwnd, f.icon);
  if (wasMapped) NativeShow(hwnd);
}

}  // namespace

// Runs on the creating thread, whose connection will receive the window's events. Child and
// message-only windows get no X window. GlobalLock is taken in short stretches, with the X calls
// between them, so the window is looked up anew each time.
void NativeCreate(HWND hwnd) {
  if (!HasDisplay()) return;
  {
    std::lock_guard<std::mutex> guard(GlobalLock());
    auto window = FindWindowLocked(hwnd);
    if (!window || window->parent || window->messageOnly || (window->style & WS_CHILD)) return;
  }
  auto connection = ThreadConnection();
  if (!connection) return;
  Display* d = connection->display;
  auto native = std::make_shared<NativeWindow>();
  native->connection = connection;
  Facts f;
  {
    std::lock_guard<std::mutex> guard(GlobalLock());
    auto window = FindWindowLocked(hwnd);
    if (!window) return;
    // Read cannot be used yet, since it fails until the window has its native part; the few facts
    // needed to make the X window are copied by hand.
    f.style = window->style;
    f.exStyle = window->exStyle;
    f.rect = window->rect;
  }
  native->overrideRedirect = IsOverrideRedirect(f.style, f.exStyle);
  // Menus and drop-downs take the pointer while shown, so that a click elsewhere reaches them.
  // Tool tips carry WS_EX_NOACTIVATE and must leave the pointer alone.
  native->popupGrab = native->overrideRedirect && !(f.exStyle & WS_EX_NOACTIVATE);
  native->acceptsFiles = (f.exStyle & WS_EX_ACCEPTFILES) != 0;
  MakeXWindow(*connection, *native, hwnd, f.rect, false);
  {
    std::lock_guard<std::mutex> guard(GlobalLock());
    auto window = FindWindowLocked(hwnd);
    if (!window) return;
    // Published once `xid` is valid, so another thread that finds the native part also finds a
    // usable window id.
    window->native = native;
  }
  Read(hwnd, &f);
  WriteStyles(d, f);
  MakeInputContext(*connection, *native);
  XFlush(d);
  if (f.icon) NativeSetIcon(hwnd, f.icon);
}

void NativeDestroy(HWND hwnd) {
  std::shared_ptr<NativeWindow> native;
  {
    std::lock_guard<std::mutex> guard(GlobalLock());
    auto window = FindWindowLocked(hwnd);
    if (!window || !window->native) return;
    // Taken out of the window under the lock, so later calls for this HWND find no native part and
    // do nothing. The local pointer keeps it alive for the clean-up below.
    native = std::move(window->native);
  }
  Connection& connection = *native->connection;
  Display* d = connection.display;
  if (connection.grabbed == hwnd) {
    XUngrabPointer(d, CurrentTime);
    XUngrabKeyboard(d, CurrentTime);
    connection.grabbed = nullptr;
  }
  // Clears what the connection remembers about the window or a child of it, so that later pointer
  // events are not matched against a handle that is gone.
  if (connection.mouseWindow && (connection.mouseWindow == hwnd || IsChild(hwnd, connection.mouseWindow))) {
    connection.mouseWindow = nullptr;
  }
  if (connection.lastPressWindow == hwnd) connection.lastPressWindow = nullptr;
  FreeXWindow(connection, *native);
  XFlush(d);
}

// ---- showing and placing ---------------------------------------------------------------

void NativeShow(HWND hwnd) {
  Facts f;
  if (!Read(hwnd, &f)) return;
  // Visible by style is not enough: an empty window stays unmapped until NativePlace sees it gain
  // a size.
  bool show = (f.style & WS_VISIBLE) && f.rect.right > f.rect.left && f.rect.bottom > f.rect.top;
  // A layered window without a constant opacity will show a picture with
  // its own alpha: take the visual for it before it is first seen.
  if (show && !f.native->mapped && f.native->depth != 32 && (f.perPixelAlpha || f.awaitsLayeredPicture)) {
    UseAlphaVisual(hwnd);
    // The window has a new X id after the change of visual, and the program's state may have moved
    // on, so the facts are read again.
    if (!Read(hwnd, &f)) return;
  }
  NativeWindow& native = *f.native;
  Display* d = DisplayFor(native);
  if (show && !native.mapped) {
    // The hints, styles and place are written before mapping because the window manager reads them
    // when it is asked to map the window. `mapped` is still false, so WriteStyles includes the
    // initial states.
    if (!native.overrideRedirect) WriteSizeHints(d, hwnd, native.xid, f.rect);
    WriteStyles(d, f);
    XMoveResizeWindow(d, native.xid, f.rect.left, f.rect.top, unsigned(f.rect.right - f.rect.left),
                      unsigned(f.rect.bottom - f.rect.top));
    if (f.alpha != 255) NativeSetOpacity(hwnd, f.alpha);
    // Set before the grab below, which NativeGrab refuses for an unmapped window.
    native.mapped = true;
    if (native.overrideRedirect) XRaiseWindow(d, native.xid);
    XMapWindow(d, native.xid);
    if (f.style & WS_MINIMIZE) XIconifyWindow(d, native.xid, DefaultScreen(d));
    XFlush(d);
    if (native.popupGrab) NativeGrab(hwnd, true);
  } else if (!show && native.mapped) {
    Unmap(hwnd, d, native);
    XFlush(d);
  }
}

namespace {
// Counts the live ServerChangeScope objects of this thread, so scopes may nest. Being per thread,
// it does not hold back changes that other threads make at the same time.
thread_local int applyingServerChange = 0;
}


HWND RootOf(HWND hwnd) {
  std::lock_guard<std::mutex> guard(GlobalLock());
  return RootLocked(hwnd);
}

// Sends the window's current rectangle and, when asked, its stacking order to the server.
void NativePlace(HWND hwnd, bool restack, HWND insertAfter) {
  // The change came from the server, and sending it back could set the two chasing each other's
  // positions.
  if (applyingServerChange) return;
  Facts f;
  if (!Read(hwnd, &f)) return;
  NativeWindow& native = *f.native;
  Display* d = DisplayFor(native);
  // While the window is minimized its rectangle is not sent, but a restack further down still is.
  if (!(f.style & WS_MINIMIZE)) {
    int width = int(f.rect.right - f.rect.left), height = int(f.rect.bottom - f.rect.top);
    if (width > 0 && height > 0) {
      XMoveResizeWindow(d, native.xid, f.rect.left, f.rect.top, unsigned(width), unsigned(height));
    }
    // A window that became empty hides, one that stopped being empty shows.
    if ((f.style & WS_VISIBLE) && native.mapped != (width > 0 && height > 0)) NativeShow(hwnd);
  }
  if (restack) {
    const Atoms& a = TheAtoms();
    // The request reaches the window manager if the window is shown; WriteStyles covers the cases
    // where the property is ours to write.
    if (insertAfter == HWND_TOPMOST || insertAfter == HWND_NOTOPMOST) {
      ChangeState(d, native, insertAfter == HWND_TOPMOST, a.netWmStateAbove);
      WriteStyles(d, f);
      if (insertAfter == HWND_TOPMOST) XRaiseWindow(d, native.xid);
    } else if (insertAfter == HWND_TOP) {
      XRaiseWindow(d, native.xid);
    } else if (insertAfter == HWND_BOTTOM) {
      XLowerWindow(d, native.xid);
    } else if (auto sibling = NativeOf(insertAfter)) {
      if (!native.overrideRedirect && WindowManagerRunning(d)) {
        // A window manager usually puts each window in a frame of its own, so two top-level
        // windows are no longer siblings in X and a direct configure request naming one would
        // fail. The manager is asked to place this window just below the other.
        SendRootMessage(d, native.xid, a.netRestackWindow, 2, long(sibling->xid), Below);
      } else {
        XWindowChanges changes{};
        changes.sibling = sibling->xid;
        changes.stack_mode = Below;
        XConfigureWindow(d, native.xid, CWSibling | CWStackMode, &changes);
      }
    }
  }
  XFlush(d);
}

ServerChangeScope::ServerChangeScope() { ++applyingServerChange; }
ServerChangeScope::~ServerChangeScope() { --applyingServerChange; }

void ApplyServerGeometry(HWND hwnd, const RECT& rect) {
  // SetWindowPos updates the window and tells the program as usual, while NativePlace and
  // NativeSetState return at once on this thread for as long as the scope lives.
  ServerChangeScope change;
  SetWindowPos(hwnd, nullptr, rect.left, rect.top, rect.right - rect.left, rect.bottom - rect.top,
               SWP_NOZORDER | SWP_NOACTIVATE);
}

void NativeSetText(HWND hwnd) {
  Facts f;
  if (!Read(hwnd, &f)) return;
  Display* d = DisplayFor(*f.native);
  WriteText(d, f.native->xid, f.text);
  XFlush(d);
}

void NativeSyncStyles(HWND hwnd) {
  Facts f;
  if (!Read(hwnd, &f)) return;
  Display* d = DisplayFor(*f.native);
  const Atoms& a = TheAtoms();
  // For a managed window on screen, WriteStyles leaves the state property alone, and the two
  // requests after it carry the changes. In the other cases the property is written and
  // ChangeState may send nothing, so both calls are needed.
  WriteStyles(d, f);
  ChangeState(d, *f.native, (f.exStyle & WS_EX_TOPMOST) != 0, a.netWmStateAbove);
  ChangeState(d, *f.native, (f.exStyle & WS_EX_TOOLWINDOW) != 0, a.netWmStateSkipTaskbar, a.netWmStateSkipPager);
  // The drop property is touched just when the style differs from what was last announced. With it
  // deleted, drag sources see that the window takes no drops.
  if (f.native->acceptsFiles != ((f.exStyle & WS_EX_ACCEPTFILES) != 0)) {
    f.native->acceptsFiles = !f.native->acceptsFiles;
    if (f.native->acceptsFiles) {
      Atom version = 5;
      XChangeProperty(d, f.native->xid, a.xdndAware, XA_ATOM, 32, PropModeReplace,
                      reinterpret_cast<unsigned char*>(&version), 1);
    } else {
      XDeleteProperty(d, f.native->xid, a.xdndAware);
    }
  }
  XFlush(d);
}

void NativeSetState(HWND hwnd, ShowState state) {
  if (applyingServerChange) return;
  Facts f;
  if (!Read(hwnd, &f)) return;
  NativeWindow& native = *f.native;
  Display* d = DisplayFor(native);
  const Atoms& a = TheAtoms();
  bool managed = !native.overrideRedirect && WindowManagerRunning(d);
  if (managed && native.mapped) {
    // Recorded before the request goes out. For the next 1000 ticks, older states that the server
    // still reports are not taken as news, as when a minimize is followed at once by a restore.
    native.stateExpected = true;
    native.expectedState = state;
    native.expectedUntil = GetTickCount() + 1000;
  }
  switch (state) {
    case ShowState::Minimized:
      if (!native.mapped) break;
      if (managed) {
        XIconifyWindow(d, native.xid, DefaultScreen(d));
      } else {
        // `mapped` stays true here although the X window is unmapped. The Normal case below relies
        // on that to map it again.
        XUnmapWindow(d, native.xid);
      }
      break;
    case ShowState::Maximized:
      ChangeState(d, native, true, a.netWmStateMaximizedVert, a.netWmStateMaximizedHorz);
      break;
    case ShowState::Normal:
      ChangeState(d, native, false, a.netWmStateMaximizedVert, a.netWmStateMaximizedHorz);
      // Mapping an iconified window is how a client asks for it to be restored; for one already on
      // screen it changes nothing.
      if (native.mapped) XMapWindow(d, native.xid);
      break;
  }
  XFlush(d);
}

void NativeActivate(HWND hwnd) {
  if (applyingServerChange) return;
  Facts f;
  if (!Read(hwnd, &f) || !f.native->mapped || (f.exStyle & WS_EX_NOACTIVATE)) return;
  Display* d = DisplayFor(*f.native);
  if (!f.native->overrideRedirect && WindowManagerRunning(d)) {
    // Under a window manager the window asks to be activated and does not take the focus itself,
    // so stacking and focus stay consistent. Menus and sessions without a manager have nobody to
    // ask, hence the direct call below.
    SendRootMessage(d, f.native->xid, TheAtoms().netActiveWindow, 2, CurrentTime, 0);
  } else {
    XSetInputFocus(d, f.native->xid, RevertToParent, CurrentTime);
  }
  XFlush(d);
}

// ---- drawing to the screen -------------------------------------------------------------

namespace {

// The window's shape on the server: what the buffer's alpha leaves visible
// (only without a compositing manager; with one it blends) and clickable,
// each cut to the region SetWindowRgn gave.
void ApplyShapes(Display* d, NativeWindow& native) {
  int event, error;
  // Without the shape extension, windows simply stay rectangular.
  if (!XShapeQueryExtension(d, &event, &error)) return;
  for (int kind : {ShapeBounding, ShapeInput}) {
    const auto& mask = kind == ShapeBounding ? native.visibleMask : native.inputMask;
    if (!mask.empty()) {
      // The masks are laid out as this call expects: rows padded to whole bytes, lowest bit
      // leftmost. The server has its own copy once the shape is combined, so the pixmap can be
      // freed right after.
      Pixmap bits = XCreateBitmapFromData(d, native.xid, reinterpret_cast<const char*>(mask.data()),
                                          unsigned(native.maskWidth), unsigned(native.maskHeight));
      XShapeCombineMask(d, native.xid, kind, 0, 0, bits, ShapeSet);
      XFreePixmap(d, bits);
      if (native.hasRegion) {
        XShapeCombineRectangles(d, native.xid, kind, 0, 0, native.region.data(), int(native.region.size()),
                                ShapeIntersect, Unsorted);
      }
    } else if (native.hasRegion) {
      XShapeCombineRectangles(d, native.xid, kind, 0, 0, native.region.data(), int(native.region.size()), ShapeSet,
                              Unsorted);
    } else {
      XShapeCombineMask(d, native.xid, kind, 0, 0, None, ShapeSet);
    }
  }
}

// Masks from the buffer's alpha; the shape is set again only when they change
// (a new shape exposes the window, which flushes it again).
void UpdateAlphaShapes(Display* d, NativeWindow& native, cairo_surface_t* surface, bool perPixel) {
  // A window that stopped using its own alpha drops both masks and gets its plain shape back,
  // once; later flushes find the masks empty and return.
  if (!perPixel) {
    if (native.visibleMask.empty() && native.inputMask.empty()) return;
    native.visibleMask.clear();
    native.inputMask.clear();
    ApplyShapes(d, native);
    return;
  }
  const int width = cairo_image_surface_get_width(surface), height = cairo_image_surface_get_height(surface);
  const int stride = cairo_image_surface_get_stride(surface);
  const unsigned char* pixels = cairo_image_surface_get_data(surface);
  // Rounds up to whole bytes: a width of 10 needs (10 + 7) / 8 = 2 bytes a row.
  const size_t rowBytes = size_t(width + 7) / 8;
  const bool cut = native.depth != 32;  // no compositing manager to blend
  std::vector<unsigned char> visible(cut ? rowBytes * size_t(height) : 0), input(rowBytes * size_t(height));
  for (int y = 0; y < height; ++y) {
    const uint32_t* row = reinterpret_cast<const uint32_t*>(pixels + y * stride);
    for (int x = 0; x < width; ++x) {
      const uint32_t alpha = row[x] >> 24;
      const size_t byte = size_t(y) * rowBytes + size_t(x) / 8;
      const unsigned char bit = static_cast<unsigned char>(1u << (x & 7));
      // Each pixel with some alpha goes into the input mask, while the visible mask needs at least
      // half. Alpha 40 sets just the first bit and alpha 200 sets both. For x = 10 that is byte 1
      // of the row, bit 2.
      if (alpha) input[byte] |= bit;
      if (cut && alpha >= 128) visible[byte] |= bit;
    }
  }
  // The size is compared too, since masks of different widths can hold the same bytes: widths 9
  // and 16 both take 2 bytes a row.
  if (width == native.maskWidth && height == native.maskHeight && visible == native.visibleMask &&
      input == native.inputMask) {
    return;
  }
  native.maskWidth = width;
  native.maskHeight = height;
  native.visibleMask = std::move(visible);
  native.inputMask = std::move(input);
  ApplyShapes(d, native);
}

}  // namespace

// Copies part of the back buffer to the X window, clipped to the buffer. `rect` is used in the
// top-level window's buffer coordinates without any offset for a child.
void NativeFlush(HWND hwnd, const RECT& rect) {
  std::shared_ptr<NativeWindow> native;
  cairo_surface_t* surface = nullptr;
  bool perPixel = false;
  {
    std::lock_guard<std::mutex> guard(GlobalLock());
    auto window = FindWindowLocked(hwnd);
    if (!window) return;
    // Child windows draw into their top-level window's buffer.
    HWND root = RootLocked(hwnd);
    auto top = FindWindowLocked(root);
    if (!top || !top->native || !top->native->mapped || !top->backBuffer) return;
    native = top->native;
    // The extra reference keeps the pixels alive once GlobalLock is released, even if the window's
    // buffer is replaced or freed meanwhile. It is given back at the end.
    surface = cairo_surface_reference(top->backBuffer);
    perPixel = top->perPixelAlpha;
  }
  // Cairo may hold back drawing, so it must finish before the pixels are read directly.
  cairo_surface_flush(surface);
  int width = cairo_image_surface_get_width(surface), height = cairo_image_surface_get_height(surface);
  RECT r{std::max<LONG>(0, rect.left), std::max<LONG>(0, rect.top), std::min<LONG>(width, rect.right),
         std::min<LONG>(height, rect.bottom)};
  Display* d = DisplayFor(*native);
  // Done even if the clipped area turns out empty, because the masks come from the whole buffer
  // and not from `rect`.
  UpdateAlphaShapes(d, *native, surface, perPixel);
  if (r.right > r.left && r.bottom > r.top) {
    const bool alphaVisual = native->depth == 32;
    char* data = reinterpret_cast<char*>(cairo_image_surface_get_data(surface));
    int stride = cairo_image_surface_get_stride(surface);
    int imageWidth = width, imageHeight = height, fromX = int(r.left), fromY = int(r.top);
    // The server takes premultiplied pixels on a visual with alpha, and
    // ignores alpha on one without: a picture with its own alpha is shown
    // there in its unblended colours, and a plain window on an alpha visual
    // must be opaque. Both go through a copy of the area.
    std::vector<uint32_t> copy;
    // When both agree, the buffer is sent as it is, with `fromX` and `fromY` pointing into it.
    // When they differ, just the clipped area is converted, and the origin moves to the copy's
    // first pixel.
    if (perPixel != alphaVisual) {
      imageWidth = int(r.right - r.left);
      imageHeight = int(r.bottom - r.top);
      copy.resize(size_t(imageWidth) * size_t(imageHeight));
      for (int y = 0; y < imageHeight; ++y) {
        const uint32_t* row = reinterpret_cast<const uint32_t*>(data + (fromY + y) * stride) + fromX;
        uint32_t* out = copy.data() + size_t(y) * size_t(imageWidth);
        for (int x = 0; x < imageWidth; ++x) {
          const uint32_t p = row[x], alpha = p >> 24;
          // On an alpha visual this branch takes each pixel and forces it opaque. On an ordinary
          // visual it serves pixels that are opaque already and need no division.
          if (alphaVisual || alpha == 255) {
            out[x] = p | 0xFF000000u;
          } else if (alpha == 0) {
            out[x] = 0;
          } else {
            // Undoes the premultiplication: a channel of 64 at alpha 128 becomes 64 * 255 / 128 =
            // 127. The cap keeps a channel larger than its alpha from spilling into the next one.
            // Alpha 0 was handled before, so there is no division by zero.
            auto channel = [&](int shift) { return std::min<uint32_t>(255, ((p >> shift) & 0xFF) * 255 / alpha) << shift; };
            out[x] = 0xFF000000u | channel(16) | channel(8) | channel(0);
          }
        }
      }
      data = reinterpret_cast<char*>(copy.data());
      stride = imageWidth * 4;
      fromX = fromY = 0;
    }
    int screen = DefaultScreen(d);
    // The image header lives on the stack and borrows the pixels, so it must not be passed to
    // XDestroyImage, which would free them.
    XImage image{};
    image.width = imageWidth;
    image.height = imageHeight;
    image.format = ZPixmap;
    image.data = data;
    image.byte_order = LSBFirst;
    image.bitmap_unit = 32;
    image.bitmap_bit_order = LSBFirst;
    image.bitmap_pad = 32;
    image.depth = alphaVisual ? 32 : DefaultDepth(d, screen);
    image.bytes_per_line = stride;
    image.bits_per_pixel = 32;
    image.red_mask = 0xFF0000;
    image.green_mask = 0xFF00;
    image.blue_mask = 0xFF;
    if (XInitImage(&image)) {
      // The default GC is of the root's depth; a window of another depth needs its own.
      GC gc = alphaVisual ? XCreateGC(d, native->xid, 0, nullptr) : DefaultGC(d, screen);
      // The pixels are copied into the connection's output before this returns, which is why
      // `copy` and the surface may be released afterwards.
      XPutImage(d, native->xid, gc, &image, fromX, fromY, int(r.left), int(r.top), unsigned(r.right - r.left),
                unsigned(r.bottom - r.top));
      if (alphaVisual) XFreeGC(d, gc);
      XFlush(d);
    }
  }
  cairo_surface_destroy(surface);
}

void NativeLayered(HWND hwnd) {
  if (!NativeOf(hwnd)) return;
  // Changing the visual leaves a new X window with no contents, so the whole client area is
  // flushed afterwards.
  UseAlphaVisual(hwnd);
  RECT client;
  if (GetClientRect(hwnd, &client)) NativeFlush(hwnd, client);
}

// ---- pointer and keys --------------------------------------------------------------------

void NativeSetCursor(HCURSOR cursor) {
  // Copies the shared pointer under GlobalLock, so the connection stays alive while the X calls
  // run without it.
  auto connection = [] () -> std::shared_ptr<Connection> {
    std::lock_guard<std::mutex> guard(GlobalLock());
    Queue* queue = CurrentThread().queue.get();
    return queue ? queue->connection : nullptr;
  }();
  // The pointer is not over a window of this thread, so there is nothing to set the cursor on.
  if (!connection || !connection->pointerRoot) return;
  Display* shared = SharedDisplay();
  Cursor shape = FontCursor(shared, cursor);
  // The cursor is made on the shared connection but used on the thread's own. The request that
  // creates it has to be sent before the other connection names its id.
  XFlush(shared);
  XDefineCursor(connection->display, connection->pointerRoot, shape);
  XFlush(connection->display);
}

void NativeGrab(HWND hwnd, bool grab) {
  auto native = NativeOf(RootOf(hwnd));
  if (!native || !native->mapped) return;
  Connection& connection = *native->connection;
  // The grab state belongs to the connection's owner, and grabbed events must arrive on that
  // connection, so calls from another thread are ignored.
  if (connection.tid != CurrentThread().tid) return;
  Display* d = connection.display;
  if (grab) {
    // The window may not be viewable yet right after mapping: ask again.
    for (int attempt = 0; attempt < 50; ++attempt) {
      int result = XGrabPointer(d, native->xid, True,
                                ButtonPressMask | ButtonReleaseMask | PointerMotionMask | EnterWindowMask |
                                    LeaveWindowMask,
                                GrabModeAsync, GrabModeAsync, None, None, CurrentTime);
      if (result == GrabSuccess) {
        // A menu is unknown to the window manager and gets no focus from it, so the keyboard is
        // taken along with the pointer. A plain SetCapture grabs just the pointer.
        if (native->popupGrab) {
          XGrabKeyboard(d, native->xid, True, GrabModeAsync, GrabModeAsync, CurrentTime);
          XSetInputFocus(d, native->xid, RevertToParent, CurrentTime);
        }
        // Keeps the handle that asked, which may be a child, while the X grab itself is on the
        // top-level window.
        connection.grabbed = hwnd;
        break;
      }
      XSync(d, False);
      usleep(2000);
    }
  } else if (connection.grabbed) {
    XUngrabPointer(d, CurrentTime);
    XUngrabKeyboard(d, CurrentTime);
    connection.grabbed = nullptr;
  }
  XFlush(d);
}

bool NativeCursorPos(POINT* point) {
  Display* d = SharedDisplay();
  if (!d) return false;
  ::Window root, child;
  int x, y, wx, wy;
  unsigned mask;
  // Also false when the pointer is on another screen of the display, where the coordinates would
  // mean nothing.
  if (!XQueryPointer(d, DefaultRootWindow(d), &root, &child, &x, &y, &wx, &wy, &mask)) return false;
  *point = {x, y};
  return true;
}

bool NativeSetCursorPos(int x, int y) {
  Display* d = SharedDisplay();
  if (!d) return false;
  // With no source window and the root as destination, x and y are absolute screen coordinates.
  XWarpPointer(d, None, DefaultRootWindow(d), 0, 0, 0, 0, x, y);
  XFlush(d);
  return true;
}

bool NativeAsyncKeyState(int virtualKey, bool* down) {
  Display* d = SharedDisplay();
  if (!d) return false;
  if (virtualKey == VK_LBUTTON || virtualKey == VK_RBUTTON || virtualKey == VK_MBUTTON) {
    ::Window root, child;
    int x, y, wx, wy;
    unsigned mask = 0;
    XQueryPointer(d, DefaultRootWindow(d), &root, &child, &x, &y, &wx, &wy, &mask);
    // X numbers the middle button 2 and the right button 3.
    unsigned bit = virtualKey == VK_LBUTTON ? Button1Mask : virtualKey == VK_RBUTTON ? Button3Mask : Button2Mask;
    *down = (mask & bit) != 0;
    return true;
  }
  std::vector<unsigned long> keysyms;
  // The codes without a side list two symbols each, so holding either key counts as down.
  // KeySymFromVirtualKey would give just one of them.
  switch (virtualKey) {
    case VK_SHIFT: keysyms = {0xffe1, 0xffe2}; break;
    case VK_CONTROL: keysyms = {0xffe3, 0xffe4}; break;
    case VK_MENU: keysyms = {0xffe9, 0xffea}; break;
    default:
      if (unsigned long keysym = KeySymFromVirtualKey(UINT(virtualKey))) keysyms = {keysym};
  }
  // No X symbol is known for this key, so the caller learns that the server cannot answer, which
  // is not the same as the key being up.
  if (keysyms.empty()) return false;
  char keys[32];
  XQueryKeymap(d, keys);
  *down = false;
  for (unsigned long keysym : keysyms) {
    KeyCode code = XKeysymToKeycode(d, keysym);
    // The server returns one bit per key code: code 50 is bit 2 of byte 6. A code of 0 means that
    // no key carries the symbol.
    if (code && (keys[code / 8] & (1 << (code % 8)))) *down = true;
  }
  return true;
}

bool NativeScreen(RECT* screen, RECT* work) {
  Display* d = SharedDisplay();
  if (!d) return false;
  // Asked for often (layouts ask on every pass), it changes rarely: the work
  // area is read again at most every second.
  static std::mutex lock;
  static RECT cachedWork{};
  static DWORD readAt = 0;
  static bool read = false;
  int number = DefaultScreen(d);
  *screen = {0, 0, DisplayWidth(d, number), DisplayHeight(d, number)};
  std::lock_guard<std::mutex> guard(lock);
  DWORD now = GetTickCount();
  // The unsigned difference stays right when the tick count wraps around to 0.
  if (!read || now - readAt >= 1000) {
    // The whole screen stands in when the window manager publishes no work area.
    cachedWork = *screen;
    Atom type;
    int format;
    unsigned long count, after;
    unsigned char* data = nullptr;
    if (XGetWindowProperty(d, DefaultRootWindow(d), TheAtoms().netWorkarea, 0, 4, False, XA_CARDINAL, &type, &format,
                           &count, &after, &data) == Success &&
        data && count >= 4) {
      // Values of format 32 arrive as longs, here x, y, width and height of the first desktop. A
      // panel 30 high on top of a 1920 by 1080 screen gives 0, 30, 1920, 1050, which becomes the
      // rectangle 0, 30, 1920, 1080.
      long* values = reinterpret_cast<long*>(data);
      cachedWork = {LONG(values[0]), LONG(values[1]), LONG(values[0] + values[2]), LONG(values[1] + values[3])};
    }
    if (data) XFree(data);
    read = true;
    readAt = now;
  }
  *work = cachedWork;
  return true;
}

// ---- effects ---------------------------------------------------------------------------

void NativeFlash(HWND hwnd, bool on) {
  auto native = NativeOf(hwnd);
  if (!native) return;
  Display* d = DisplayFor(*native);
  const Atoms& a = TheAtoms();
  if (native->mapped) {
    ChangeState(d, *native, on, a.netWmStateDemandsAttention);
  }
  XWMHints* hints = XGetWMHints(d, native->xid);
  // The hints are replaced as a whole, so the present ones are read first; otherwise the input and
  // initial-state hints from WriteStyles would be lost.
  XWMHints updated = hints ? *hints : XWMHints{};
  if (hints) XFree(hints);
  updated.flags = on ? (updated.flags | XUrgencyHint) : (updated.flags & ~XUrgencyHint);
  XSetWMHints(d, native->xid, &updated);
  XFlush(d);
}

void NativeSetOpacity(HWND hwnd, BYTE alpha) {
  auto native = NativeOf(hwnd);
  if (!native) return;
  Display* d = DisplayFor(*native);
  // A missing property means fully opaque, so nothing is left for a compositing manager to apply.
  if (alpha == 255) {
    XDeleteProperty(d, native->xid, TheAtoms().netWmWindowOpacity);
  } else {
    // 0xFFFFFFFF is opaque; scale so 255 maps to it and 0 to 0.
    SetCardinal(d, native->xid, TheAtoms().netWmWindowOpacity, static_cast<unsigned long>(alpha) * 0x01010101ul);
  }
  XFlush(d);
}

void NativeSetRegion(HWND hwnd, const std::vector<RECT>* rects) {
  auto native = NativeOf(hwnd);
  if (!native) return;
  Display* d = DisplayFor(*native);
  // Remembered apart from the list, because a region without any area is not the same as no
  // region.
  native->hasRegion = rects != nullptr;
  native->region.clear();
  if (rects) {
    for (const RECT& r : *rects) {
      if (r.right <= r.left || r.bottom <= r.top) continue;
      native->region.push_back(
          {short(r.left), short(r.top), (unsigned short)(r.right - r.left), (unsigned short)(r.bottom - r.top)});
    }
  }
  // Combines the new region with the alpha masks of the last flush, so the two may be set in
  // either order.
  ApplyShapes(d, *native);
  XFlush(d);
}

void NativeSetIcon(HWND hwnd, HICON icon) {
  auto native = NativeOf(hwnd);
  if (!native) return;
  Display* d = DisplayFor(*native);
  cairo_surface_t* surface = icon ? IconSurface(icon) : nullptr;
  if (!surface) {
    // Just a null icon removes the property. If an icon has no surface, the one shown before
    // stays.
    if (!icon) XDeleteProperty(d, native->xid, TheAtoms().netWmIcon);
    XFlush(d);
    return;
  }
  cairo_surface_flush(surface);
  int width = cairo_image_surface_get_width(surface), height = cairo_image_surface_get_height(surface);
  int stride = cairo_image_surface_get_stride(surface);
  const unsigned char* pixels = cairo_image_surface_get_data(surface);
  // _NET_WM_ICON: width, height, then non-premultiplied ARGB, one per long.
  std::vector<unsigned long> data{static_cast<unsigned long>(width), static_cast<unsigned long>(height)};
  data.reserve(2 + size_t(width) * size_t(height));
  for (int y = 0; y < height; ++y) {
    const uint32_t* row = reinterpret_cast<const uint32_t*>(pixels + y * stride);
    for (int x = 0; x < width; ++x) {
      uint32_t p = row[x];
      uint32_t alpha = p >> 24;
      // Turns Cairo's premultiplied channel into a plain one: 50 at alpha 100 gives 50 * 255 / 100
      // = 127. A fully transparent pixel gives 0 and avoids dividing by zero.
      auto unpremultiply = [&](uint32_t c) { return alpha ? std::min<uint32_t>(255, c * 255 / alpha) : 0; };
      data.push_back((alpha << 24) | (unpremultiply((p >> 16) & 0xFF) << 16) | (unpremultiply((p >> 8) & 0xFF) << 8) |
                     unpremultiply(p & 0xFF));
    }
  }
  cairo_surface_destroy(surface);
  XChangeProperty(d, native->xid, TheAtoms().netWmIcon, XA_CARDINAL, 32, PropModeReplace,
                  reinterpret_cast<unsigned char*>(data.data()), int(data.size()));
  XFlush(d);
}

void NativeSetImeSpot(HWND hwnd, POINT spot) {
  auto native = NativeOf(RootOf(hwnd));
  if (!native) return;
  // Goes from the client area of `hwnd` through the screen to the top-level window's corner, since
  // the input context belongs to the top-level X window. A spot at screen 120, 90 in a window
  // placed at 100, 50 becomes 20, 40.
  POINT onTop = spot;
  ClientToScreen(hwnd, &onTop);
  RECT top;
  GetWindowRect(RootOf(hwnd), &top);
  native->imeSpot = {onTop.x - top.left, onTop.y - top.top};
  // Another thread's window takes it when it next gets the focus.
  if (native->connection->tid == CurrentThread().tid) ApplyImeSpot(*native);
}

void ApplyImeSpot(NativeWindow& native) {
  if (!native.inputContext) return;
  XPoint point{short(native.imeSpot.x), short(native.imeSpot.y)};
  XVaNestedList attributes = XVaCreateNestedList(0, XNSpotLocation, &point, nullptr);
  XSetICValues(native.inputContext, XNPreeditAttributes, attributes, nullptr);
  XFree(attributes);
}

}  // namespace platform::detail

namespace platform::detail {

// Hands the drag over to the window manager, which then follows the pointer itself. Without one,
// or for a menu or tool tip, nothing happens.
void NativeMoveResize(HWND hwnd, int hit, POINT screen) {
  HWND top = RootOf(hwnd);
  auto native = NativeOf(top);
  if (!native || native->overrideRedirect) return;
  Display* d = DisplayFor(*native);
  if (!WindowManagerRunning(d)) return;
  // The _NET_WM_MOVERESIZE directions, in the order of the hit-test codes
  // HTLEFT to HTBOTTOMRIGHT; 8 is a move.
  static const long kDirections[] = {7, 3, 1, 0, 2, 5, 6, 4};
  // HTRIGHT is one above HTLEFT and so picks entry 1, direction 3. Other hit codes give -1 and are
  // ignored.
  long direction = hit == HTCAPTION ? 8 : (hit >= HTLEFT && hit <= HTBOTTOMRIGHT) ? kDirections[hit - HTLEFT] : -1;
  if (direction < 0) return;
  // The press that started it holds the pointer: the window manager needs it.
  XUngrabPointer(d, CurrentTime);
  // A tap delivers the release with the press: a move begun now would follow
  // the pointer until the next click.
  ::Window root, child;
  int x, y, wx, wy;
  unsigned mask = 0;
  // When the left button is up already, or the pointer cannot be read, no move is started, but the
  // ungrab above is still sent.
  if (!XQueryPointer(d, DefaultRootWindow(d), &root, &child, &x, &y, &wx, &wy, &mask) || !(mask & Button1Mask)) {
    XFlush(d);
    return;
  }
  // The last two values name button 1 and an ordinary application as the source.
  SendRootMessage(d, native->xid, TheAtoms().netWmMoveResize, screen.x, screen.y, direction, 1, 1);
  // A release the window manager did not see in time comes to us instead.
  if (d == native->connection->display) native->connection->moveRequested = native->xid;
}

void CancelMoveResize(Connection& connection) {
  if (!connection.moveRequested) return;
  constexpr long kCancel = 11;
  SendRootMessage(connection.display, connection.moveRequested, TheAtoms().netWmMoveResize, 0, 0, kCancel, 1, 1);
  // Cleared so that a second release does not send another cancel.
  connection.moveRequested = 0;
}

}  // namespace platform::detail

namespace platform {

// Gives 0 for a child window, for an unknown handle and without a display.
unsigned long NativeWindowId(HWND hwnd) {
  auto native = detail::NativeOf(hwnd);
  return native ? native->xid : 0;
}

}  // namespace platform
