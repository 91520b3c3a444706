// Window classes, creating and destroying windows, their longs, tree and
// text, and the default window procedure.
#include "X11Internal.h"

#include <algorithm>
#include <cwctype>

using namespace platform::detail;

namespace platform::detail {

// The desktop record is shared by all threads, so hold GlobalLock() while touching its members.
// Functions ending in Locked expect the caller to hold it already. It is a plain std::mutex, so
// taking it twice on one thread deadlocks.
Desktop& TheDesktop() {
  static Desktop* desktop = new Desktop;  // leaked: windows outlive static destructors
  return *desktop;
}

// Hands out a shared_ptr, so a caller's record stays alive even after the handle is erased from
// the map. A miss returns nullptr and leaves the last error alone; FindOrFail is the variant that
// sets it.
std::shared_ptr<Window> FindWindowLocked(HWND hwnd) {
  Desktop& desktop = TheDesktop();
  auto it = desktop.windows.find(reinterpret_cast<uintptr_t>(hwnd));
  return it == desktop.windows.end() ? nullptr : it->second;
}

// Climbs parent links while the window has WS_CHILD, so a button in a panel in a frame gives the
// frame. Owners are not followed. If a parent handle no longer resolves, the last window found
// counts as the root.
HWND RootLocked(HWND hwnd) {
  auto window = FindWindowLocked(hwnd);
  while (window && (window->style & WS_CHILD) && window->parent) {
    auto parent = FindWindowLocked(window->parent);
    if (!parent) break;
    window = parent;
  }
  return window ? window->hwnd : nullptr;
}

// Follows parent links whatever the style bits say, unlike RootLocked and IsChild. The loop ends
// when a parent lookup misses, so it depends on the tree having no cycles, which SetParent
// enforces.
bool IsSelfOrDescendantLocked(HWND hwnd, HWND ancestor) {
  for (auto window = FindWindowLocked(hwnd); window; window = FindWindowLocked(window->parent)) {
    if (window->hwnd == ancestor) return true;
  }
  return false;
}

// A window is visible when it and all its ancestors carry WS_VISIBLE. A parent that cannot be
// found is treated as none.
bool IsVisibleLocked(const Window& window) {
  if (!(window.style & WS_VISIBLE)) return false;
  auto parent = FindWindowLocked(window.parent);
  return !parent || IsVisibleLocked(*parent);
}

// Messages for a dead window or one of another thread are silently dropped. The lock is released
// before sending because the window procedure may call functions here that take it again.
void SendIfLocal(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
  {
    std::lock_guard<std::mutex> guard(GlobalLock());
    auto window = FindWindowLocked(hwnd);
    if (!window || window->tid != CurrentThread().tid) return;
  }
  SendMessageW(hwnd, message, wParam, lParam);
}

// Removes a thread's windows without sending them any messages. Children belonging to other
// threads keep their old parent handle, which from then on resolves to nothing. The queue's list
// is cleared after the loop because the loop walks it.
void DropThreadWindowsLocked(Queue& queue) {
  Desktop& desktop = TheDesktop();
  for (HWND hwnd : queue.windows) {
    auto window = FindWindowLocked(hwnd);
    if (!window) continue;
    if (auto parent = FindWindowLocked(window->parent)) {
      auto& siblings = parent->children;
      siblings.erase(std::remove(siblings.begin(), siblings.end(), hwnd), siblings.end());
    }
    // The desktop must not keep a handle that is about to leave the map.
    for (HWND* state : {&desktop.focus, &desktop.active, &desktop.foreground, &desktop.capture}) {
      if (*state == hwnd) *state = nullptr;
    }
    DropHotKeysLocked(hwnd);
    ReleasePaintLocked(*window);
    desktop.windows.erase(reinterpret_cast<uintptr_t>(hwnd));
  }
  queue.windows.clear();
}

}  // namespace platform::detail

namespace {

// Ignores case and requires both strings to end together. Comparing "Edit" with "EDITOR" stops at
// index 4 with characters left in b, so it is no match.
bool SameClassName(const std::wstring& a, LPCWSTR b) {
  size_t i = 0;
  for (; i < a.size() && b[i]; ++i) {
    if (std::towlower(a[i]) != std::towlower(b[i])) return false;
  }
  return i == a.size() && !b[i];
}

// A class can be named by string or by an atom packed into the pointer, so IS_INTRESOURCE has to
// be tested before the name is read. Null would pass as atom 0, hence the early return.
std::shared_ptr<WindowClass> FindClassLocked(LPCWSTR name) {
  if (!name) return nullptr;
  for (const auto& windowClass : TheDesktop().classes) {
    if (IS_INTRESOURCE(name) ? windowClass->atom == ATOM(reinterpret_cast<ULONG_PTR>(name))
                             : SameClassName(windowClass->name, name)) {
      return windowClass;
    }
  }
  return nullptr;
}

std::shared_ptr<Window> FindOrFail(HWND hwnd) {
  auto window = FindWindowLocked(hwnd);
  if (!window) SetLastError(ERROR_INVALID_WINDOW_HANDLE);
  return window;
}

// The last steps of destruction: WM_NCDESTROY, then the handle is gone.
void FinishDestroy(HWND hwnd) {
  // Sent while the record is still in the map, so the procedure can read its user data and extra
  // bytes one last time.
  SendMessageW(hwnd, WM_NCDESTROY, 0, 0);
  NativeDestroy(hwnd);
  std::lock_guard<std::mutex> guard(GlobalLock());
  // Looked up afresh, because the WM_NCDESTROY handler ran without the lock and may have changed
  // anything.
  auto window = FindWindowLocked(hwnd);
  if (!window) return;
  // Unlinking from the parent edits its children list, which is why DestroyTree walks a copy of
  // that list.
  if (auto parent = FindWindowLocked(window->parent)) {
    auto& siblings = parent->children;
    siblings.erase(std::remove(siblings.begin(), siblings.end(), hwnd), siblings.end());
  }
  auto& mine = window->queue->windows;
  mine.erase(std::remove(mine.begin(), mine.end(), hwnd), mine.end());
  ForgetWindowLocked(*window->queue, hwnd);
  DropHotKeysLocked(hwnd);
  ReleasePaintLocked(*window);
  TheDesktop().windows.erase(reinterpret_cast<uintptr_t>(hwnd));
}

// Owned windows go first, then WM_DESTROY reaches the window before its
// children, and WM_NCDESTROY reaches the children before the window.
void DestroyTree(HWND hwnd) {
  std::vector<HWND> owned;
  {
    std::lock_guard<std::mutex> guard(GlobalLock());
    auto window = FindWindowLocked(hwnd);
    // The flag is tested and set under one lock, so a DestroyWindow call made from a WM_DESTROY
    // handler does not start a second teardown of the same window.
    if (!window || window->destroying) return;
    window->destroying = true;
    window->style &= ~WS_VISIBLE;
    Desktop& desktop = TheDesktop();
    // Handles are collected here and destroyed later: DestroyTree takes the lock itself and erases
    // from this map, which would break the iteration.
    for (auto& [handle, other] : desktop.windows) {
      if (other->owner != hwnd) continue;
      if (other->tid == window->tid) {
        owned.push_back(other->hwnd);
      } else {
        // Destruction belongs to the thread that created a window, so another thread's owned
        // window is cut loose and lives on.
        other->owner = nullptr;
      }
    }
    for (HWND* state : {&desktop.focus, &desktop.active, &desktop.foreground, &desktop.capture}) {
      // Descendants count too: if the focus is in an edit box inside the window being destroyed,
      // it is cleared before any WM_DESTROY goes out.
      if (*state && IsSelfOrDescendantLocked(*state, hwnd)) *state = nullptr;
    }
  }
  for (HWND other : owned) DestroyTree(other);
  SendMessageW(hwnd, WM_DESTROY, 0, 0);
  std::vector<HWND> children;
  {
    std::lock_guard<std::mutex> guard(GlobalLock());
    // Copied after WM_DESTROY has been handled, so children which the handler added or destroyed
    // are accounted for.
    if (auto window = FindWindowLocked(hwnd)) children = window->children;
  }
  for (HWND child : children) DestroyTree(child);
  FinishDestroy(hwnd);
}

// Used by CreateWindowExW for windows without WS_CHILD that pass CW_USEDEFAULT; child windows get
// zeros instead.
constexpr int kDefaultX = 100, kDefaultY = 100, kDefaultWidth = 800, kDefaultHeight = 600;

}  // namespace

// ---- classes -----------------------------------------------------------------

ATOM WINAPI RegisterClassExW(const WNDCLASSEXW* info) {
  // The order matters: the name pointer is checked for null and for being an atom before its first
  // character is read. A negative cbWndExtra is refused because CreateWindowExW converts it to
  // size_t, where it would become enormous.
  if (!info || info->cbSize != sizeof(WNDCLASSEXW) || !info->lpfnWndProc || !info->lpszClassName ||
      IS_INTRESOURCE(info->lpszClassName) || !*info->lpszClassName || info->cbWndExtra < 0) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return 0;
  }
  std::lock_guard<std::mutex> guard(GlobalLock());
  // Uniqueness ignores case, so "Panel" and "PANEL" cannot both be registered.
  if (FindClassLocked(info->lpszClassName)) {
    SetLastError(ERROR_CLASS_ALREADY_EXISTS);
    return 0;
  }
  Desktop& desktop = TheDesktop();
  auto windowClass = std::make_shared<WindowClass>();
  windowClass->name = info->lpszClassName;
  windowClass->info = *info;
  // The caller's strings may be gone after this call, so their pointers are not kept. The name
  // lives on in windowClass->name.
  windowClass->info.lpszClassName = nullptr;
  windowClass->info.lpszMenuName = nullptr;
  windowClass->atom = desktop.nextAtom++;
  desktop.classes.push_back(windowClass);
  return windowClass->atom;
}

ATOM WINAPI RegisterClassW(const WNDCLASSW* info) {
  if (!info) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return 0;
  }
  // The values are positional and must follow the member order of WNDCLASSEXW. The last one is the
  // small icon, which the older structure lacks. Validation of the fields is left to
  // RegisterClassExW.
  WNDCLASSEXW extended{sizeof(WNDCLASSEXW), info->style, info->lpfnWndProc, info->cbClsExtra, info->cbWndExtra,
                       info->hInstance, info->hIcon, info->hCursor, info->hbrBackground, info->lpszMenuName,
                       info->lpszClassName, nullptr};
  return RegisterClassExW(&extended);
}

BOOL WINAPI UnregisterClassW(LPCWSTR className, HINSTANCE) {
  std::lock_guard<std::mutex> guard(GlobalLock());
  auto windowClass = FindClassLocked(className);
  if (!windowClass) {
    SetLastError(ERROR_CLASS_DOES_NOT_EXIST);
    return FALSE;
  }
  // A class stays registered as long as one window uses it. The instance argument plays no part in
  // the lookup.
  for (auto& [handle, window] : TheDesktop().windows) {
    if (window->windowClass == windowClass) {
      SetLastError(1412L);  // ERROR_CLASS_HAS_WINDOWS
      return FALSE;
    }
  }
  auto& classes = TheDesktop().classes;
  // The search cannot miss: windowClass came from this same vector and the lock has been held
  // since.
  classes.erase(std::find(classes.begin(), classes.end(), windowClass));
  return TRUE;
}

BOOL WINAPI GetClassInfoExW(HINSTANCE, LPCWSTR className, LPWNDCLASSEXW info) {
  std::lock_guard<std::mutex> guard(GlobalLock());
  auto windowClass = FindClassLocked(className);
  if (!windowClass || !info) {
    SetLastError(ERROR_CLASS_DOES_NOT_EXIST);
    return FALSE;
  }
  *info = windowClass->info;
  // The stored pointer is null, so the caller gets back what it passed in, whether string or atom.
  info->lpszClassName = className;
  return TRUE;
}

int WINAPI GetClassNameW(HWND hwnd, LPWSTR className, int maxCount) {
  std::lock_guard<std::mutex> guard(GlobalLock());
  auto window = FindOrFail(hwnd);
  if (!window || !className || maxCount <= 0) return 0;
  const std::wstring& name = window->windowClass->name;
  // maxCount includes the terminator. For "Button" and a maxCount of 5, four characters are
  // copied, className receives "Butt" and the result is 4.
  size_t count = std::min(name.size(), size_t(maxCount - 1));
  std::copy_n(name.begin(), count, className);
  className[count] = L'\0';
  return int(count);
}

// ---- creating and destroying --------------------------------------------------

HWND WINAPI CreateWindowExW(DWORD exStyle, LPCWSTR className, LPCWSTR windowName, DWORD style, int x, int y,
                            int width, int height, HWND parent, HMENU menu, HINSTANCE instance, LPVOID param) {
  // Creation has two phases. Under the lock the record is built and linked into the map, the
  // parent and the queue; after that, without the lock, the native window is made and the creation
  // messages are sent.
  ThreadState& me = CurrentThread();
  HWND hwnd;
  {
    std::lock_guard<std::mutex> guard(GlobalLock());
    auto windowClass = FindClassLocked(className);
    if (!windowClass) {
      SetLastError(ERROR_CANNOT_FIND_WND_CLASS);
      return nullptr;
    }
    auto window = std::make_shared<Window>();
    window->messageOnly = parent == HWND_MESSAGE;
    bool child = (style & WS_CHILD) != 0;
    // The parent argument has two meanings. With WS_CHILD it becomes the parent; otherwise its
    // root becomes the owner, so passing a button makes the frame around it the owner. Failures in
    // this block return before anything is linked, so there is nothing to undo.
    if (parent && !window->messageOnly && reinterpret_cast<uintptr_t>(parent) != kDesktopHandle) {
      if (!FindOrFail(parent)) return nullptr;
      if (child) {
        window->parent = parent;
      } else {
        window->owner = RootLocked(parent);
      }
    } else if (child && !window->messageOnly) {
      SetLastError(ERROR_TLW_WITH_WSCHILD);
      return nullptr;
    }
    // CW_USEDEFAULT in x decides y as well, and in width it decides height; whatever the caller
    // passed for the second value is then ignored.
    if (x == CW_USEDEFAULT) {
      x = child ? 0 : kDefaultX;
      y = child ? 0 : kDefaultY;
    }
    if (width == CW_USEDEFAULT) {
      width = child ? 0 : kDefaultWidth;
      height = child ? 0 : kDefaultHeight;
    }
    Desktop& desktop = TheDesktop();
    hwnd = reinterpret_cast<HWND>(desktop.nextHandle++);
    window->hwnd = hwnd;
    window->windowClass = windowClass;
    // Copied per window, so replacing it through GWLP_WNDPROC affects this window and not others
    // of its class.
    window->proc = windowClass->info.lpfnWndProc;
    window->instance = instance;
    // For a child the menu argument carries the control id.
    window->id = child ? reinterpret_cast<LONG_PTR>(menu) : 0;
    window->style = style & ~WS_VISIBLE;  // shown after WM_CREATE
    window->exStyle = exStyle;
    window->rect = {x, y, x + width, y + height};
    window->restoreRect = window->rect;
    window->extra.assign(size_t(windowClass->info.cbWndExtra), 0);
    // Has to stay ahead of reading me.queue, since window->queue is dereferenced a few lines
    // below.
    QueueOf(me);
    window->queue = me.queue;
    window->tid = me.tid;
    // The handle must resolve before WM_NCCREATE is sent, because the default handler stores the
    // title by looking the window up.
    desktop.windows.emplace(reinterpret_cast<uintptr_t>(hwnd), window);
    if (auto parentWindow = FindWindowLocked(window->parent)) parentWindow->children.push_back(hwnd);
    window->queue->windows.push_back(hwnd);
  }
  NativeCreate(hwnd);
  // The structure lists height before width and y before x. It carries the resolved default
  // position and size, and the style still with WS_VISIBLE as the caller gave it.
  CREATESTRUCTW create{param, instance, menu, parent, height, width, y, x, LONG(style), windowName, className, exStyle};
  if (!SendMessageW(hwnd, WM_NCCREATE, 0, reinterpret_cast<LPARAM>(&create))) {
    // A window refused at WM_NCCREATE gets WM_NCDESTROY but no WM_DESTROY, since its procedure has
    // not seen WM_CREATE.
    FinishDestroy(hwnd);
    return nullptr;
  }
  // Unlike WM_NCCREATE, 0 means success here and -1 means failure. A failure runs the full
  // destruction, WM_DESTROY included.
  if (SendMessageW(hwnd, WM_CREATE, 0, reinterpret_cast<LPARAM>(&create)) == -1) {
    DestroyWindow(hwnd);
    return nullptr;
  }
  if (!IsWindow(hwnd)) return nullptr;  // it destroyed itself while being created
  SendMessageW(hwnd, WM_SIZE, SIZE_RESTORED, MAKELPARAM(width, height));
  SendMessageW(hwnd, WM_MOVE, 0, MAKELPARAM(x, y));
  // Tests the caller's style, since the stored one had WS_VISIBLE removed. Children are shown
  // without being activated.
  if (style & WS_VISIBLE) ShowWindow(hwnd, (style & WS_CHILD) ? SW_SHOWNA : SW_SHOW);
  return hwnd;
}

BOOL WINAPI DestroyWindow(HWND hwnd) {
  {
    std::lock_guard<std::mutex> guard(GlobalLock());
    auto window = FindOrFail(hwnd);
    if (!window) return FALSE;
    // Windows can be destroyed only by the thread that created them.
    if (window->tid != CurrentThread().tid) {
      SetLastError(ERROR_ACCESS_DENIED);
      return FALSE;
    }
    // A nested call during destruction reports success and leaves the work to the call already
    // under way.
    if (window->destroying) return TRUE;
  }
  DestroyTree(hwnd);
  return TRUE;
}

BOOL WINAPI IsWindow(HWND hwnd) {
  // The desktop handle is recognised by value, without a lookup in the map.
  if (reinterpret_cast<uintptr_t>(hwnd) == kDesktopHandle) return TRUE;
  std::lock_guard<std::mutex> guard(GlobalLock());
  return FindWindowLocked(hwnd) ? TRUE : FALSE;
}

HWND WINAPI GetDesktopWindow() { return reinterpret_cast<HWND>(kDesktopHandle); }

// ---- the default procedure ---------------------------------------------------------

namespace {

// The window's text: its creation name, WM_SETTEXT and the two queries.
LRESULT DefTextMessage(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
  switch (message) {
    case WM_NCCREATE: {
      auto* create = reinterpret_cast<const CREATESTRUCTW*>(lParam);
      // The name may be a resource number packed into the pointer, which must not be read as a
      // string.
      if (create && create->lpszName && !IS_INTRESOURCE(create->lpszName)) {
        {
          std::lock_guard<std::mutex> guard(GlobalLock());
          if (auto window = FindWindowLocked(hwnd)) window->text = create->lpszName;
        }
        // The title a window is created with is its title in the task bar.
        NativeSetText(hwnd);
      }
      // Returned even without a title, because a zero would make CreateWindowExW abandon the
      // window.
      return TRUE;
    }
    case WM_SETTEXT: {
      {
        std::lock_guard<std::mutex> guard(GlobalLock());
        auto window = FindWindowLocked(hwnd);
        if (!window) return FALSE;
        // A null pointer clears the text.
        window->text = lParam ? reinterpret_cast<LPCWSTR>(lParam) : L"";
      }
      NativeSetText(hwnd);
      return TRUE;
    }
    case WM_GETTEXT: {
      auto* buffer = reinterpret_cast<LPWSTR>(lParam);
      // A size of 0 leaves no room for a terminator, and wParam - 1 below would wrap around to a
      // huge count.
      if (!buffer || wParam == 0) return 0;
      std::lock_guard<std::mutex> guard(GlobalLock());
      auto window = FindWindowLocked(hwnd);
      // For the text "Hello" and a wParam of 4, three characters are copied, the buffer holds
      // "Hel" and the result is 3. An unknown window gives an empty string.
      size_t count = window ? std::min(window->text.size(), size_t(wParam - 1)) : 0;
      if (window) std::copy_n(window->text.begin(), count, buffer);
      buffer[count] = L'\0';
      return LRESULT(count);
    }
    default: {  // WM_GETTEXTLENGTH
      std::lock_guard<std::mutex> guard(GlobalLock());
      auto window = FindWindowLocked(hwnd);
      return window ? LRESULT(window->text.size()) : 0;
    }
  }
}

// Icons, the frame's buttons and drags, and the cursor over each part.
LRESULT DefFrameMessage(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
  switch (message) {
    case WM_SETICON: {
      HICON previous;
      {
        std::lock_guard<std::mutex> guard(GlobalLock());
        auto window = FindWindowLocked(hwnd);
        if (!window) return 0;
        // Any value other than ICON_BIG selects the small slot, and WM_GETICON reads by the same
        // rule.
        HICON& slot = wParam == ICON_BIG ? window->bigIcon : window->smallIcon;
        previous = slot;
        slot = reinterpret_cast<HICON>(lParam);
      }
      NativeSetIcon(hwnd, reinterpret_cast<HICON>(lParam));
      return reinterpret_cast<LRESULT>(previous);
    }
    case WM_GETICON: {
      std::lock_guard<std::mutex> guard(GlobalLock());
      auto window = FindWindowLocked(hwnd);
      if (!window) return 0;
      return reinterpret_cast<LRESULT>(wParam == ICON_BIG ? window->bigIcon : window->smallIcon);
    }
    case WM_NCLBUTTONDOWN:
      // The eight border and corner codes are consecutive, from HTLEFT to HTBOTTOMRIGHT. A press
      // there or on the caption starts a native move or resize, while the frame's buttons wait for
      // the release.
      if (wParam == HTCAPTION || (wParam >= HTLEFT && wParam <= HTBOTTOMRIGHT)) {
        NativeMoveResize(hwnd, int(wParam), {GET_X_LPARAM(lParam), GET_Y_LPARAM(lParam)});
      }
      return 0;
    case WM_NCLBUTTONUP:
      // Buttons go through WM_SYSCOMMAND instead of acting directly, so a window can intercept
      // them.
      if (wParam == HTCLOSE) SendMessageW(hwnd, WM_SYSCOMMAND, SC_CLOSE, lParam);
      if (wParam == HTMINBUTTON) SendMessageW(hwnd, WM_SYSCOMMAND, SC_MINIMIZE, lParam);
      if (wParam == HTMAXBUTTON) SendMessageW(hwnd, WM_SYSCOMMAND, IsZoomed(hwnd) ? SC_RESTORE : SC_MAXIMIZE, lParam);
      return 0;
    case WM_NCLBUTTONDBLCLK:
      if (wParam == HTCAPTION && (GetWindowLongW(hwnd, GWL_STYLE) & WS_MAXIMIZEBOX)) {
        SendMessageW(hwnd, WM_SYSCOMMAND, IsZoomed(hwnd) ? SC_RESTORE : SC_MAXIMIZE, lParam);
      }
      return 0;
    case WM_SETCURSOR: {
      HWND parent = (GetWindowLongW(hwnd, GWL_STYLE) & WS_CHILD) ? GetParent(hwnd) : nullptr;
      // The parent is asked first, and its own default handling asks its parent in turn. A TRUE
      // from above means the cursor is already decided.
      if (parent && SendMessageW(parent, WM_SETCURSOR, wParam, lParam)) return TRUE;
      LPCWSTR shape = IDC_ARROW;
      // Hit codes are signed 16-bit values: HTERROR is -2 and arrives as 0xFFFE, so the cast
      // restores the sign. Codes without a case keep the arrow.
      switch (short(LOWORD(lParam))) {
        case HTCLIENT: {
          HCURSOR classCursor = nullptr;
          {
            std::lock_guard<std::mutex> guard(GlobalLock());
            if (auto window = FindWindowLocked(hwnd)) classCursor = window->windowClass->info.hCursor;
          }
          // Without a class cursor the current shape is left alone, and FALSE lets a child that
          // asked its parent carry on with its own choice.
          if (!classCursor) return FALSE;
          SetCursor(classCursor);
          return TRUE;
        }
        case HTLEFT: case HTRIGHT: shape = IDC_SIZEWE; break;
        case HTTOP: case HTBOTTOM: shape = IDC_SIZENS; break;
        case HTTOPLEFT: case HTBOTTOMRIGHT: shape = IDC_SIZENWSE; break;
        case HTTOPRIGHT: case HTBOTTOMLEFT: shape = IDC_SIZENESW; break;
      }
      SetCursor(LoadCursorW(nullptr, shape));
      return TRUE;
    }
    default:
      return 0;
  }
}

// A move or resize becomes WM_MOVE and WM_SIZE.
void DefWindowPosChanged(HWND hwnd, const WINDOWPOS* position) {
  RECT rect;
  // WM_SIZE reports the client area, whose left and top are 0, so right and bottom serve as width
  // and height.
  GetClientRect(hwnd, &rect);
  // The flags are negative: SWP_NOMOVE and SWP_NOSIZE mean that part did not change, and its
  // message is skipped.
  if (!(position->flags & SWP_NOMOVE)) {
    POINT origin{0, 0};
    // WM_MOVE reports a child relative to its parent, which position already is. For other windows
    // the client area's corner is converted to screen coordinates.
    if (GetParent(hwnd) && (GetWindowLongW(hwnd, GWL_STYLE) & WS_CHILD)) {
      origin = {position->x, position->y};
    } else {
      ClientToScreen(hwnd, &origin);
    }
    SendMessageW(hwnd, WM_MOVE, 0, MAKELPARAM(origin.x, origin.y));
  }
  if (!(position->flags & SWP_NOSIZE)) {
    // Minimized is tested first, so it wins over a maximized state the window may also report.
    WPARAM kind = IsIconic(hwnd) ? SIZE_MINIMIZED : IsZoomed(hwnd) ? SIZE_MAXIMIZED : SIZE_RESTORED;
    SendMessageW(hwnd, WM_SIZE, kind, MAKELPARAM(rect.right, rect.bottom));
  }
}

void DefSysCommand(HWND hwnd, WPARAM command) {
  // The low four bits of the command are not part of its code: 0xF063 masks to 0xF060, which is
  // SC_CLOSE. Unlisted commands do nothing.
  switch (command & 0xFFF0) {
    case SC_CLOSE:
      // Sends WM_CLOSE instead of destroying, so the window can ask the user or refuse.
      SendMessageW(hwnd, WM_CLOSE, 0, 0);
      break;
    case SC_MINIMIZE:
      ShowWindow(hwnd, SW_MINIMIZE);
      break;
    case SC_MAXIMIZE:
      ShowWindow(hwnd, SW_MAXIMIZE);
      break;
    case SC_RESTORE:
      ShowWindow(hwnd, SW_RESTORE);
      break;
  }
}

}  // namespace

// Sorts messages to the helpers above. A message added to the text group also needs its own case
// in DefTextMessage, whose default branch answers with the text length.
LRESULT WINAPI DefWindowProcW(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
  switch (message) {
    case WM_NCCREATE:
    case WM_SETTEXT:
    case WM_GETTEXT:
    case WM_GETTEXTLENGTH:
      return DefTextMessage(hwnd, message, wParam, lParam);
    case WM_SETICON:
    case WM_GETICON:
    case WM_NCLBUTTONDOWN:
    case WM_NCLBUTTONUP:
    case WM_NCLBUTTONDBLCLK:
    case WM_SETCURSOR:
      return DefFrameMessage(hwnd, message, wParam, lParam);
    case WM_CLOSE:
      DestroyWindow(hwnd);
      return 0;
    case WM_WINDOWPOSCHANGED:
      // WM_MOVE and WM_SIZE are derived here, so a procedure that handles WM_WINDOWPOSCHANGED
      // without passing it on does not get them from this path.
      DefWindowPosChanged(hwnd, reinterpret_cast<const WINDOWPOS*>(lParam));
      return 0;
    case WM_ACTIVATE:
      if (LOWORD(wParam) != WA_INACTIVE && !IsIconic(hwnd)) {
        HWND focus = GetFocus();
        // Focus already inside the window is left where it is, so activating a dialog does not
        // take it from one of its fields.
        if (!focus || !(focus == hwnd || IsChild(hwnd, focus))) SetFocus(hwnd);
      }
      return 0;
    case WM_SYSCOMMAND:
      DefSysCommand(hwnd, wParam);
      return 0;
    case WM_PAINT:
      // Marks the whole client area as painted; an area left invalid would bring WM_PAINT back
      // again and again.
      ValidateRect(hwnd, nullptr);
      return 0;
    case WM_NCACTIVATE:
    case WM_QUERYENDSESSION:
      // TRUE means consent to both. Falling through to 0 would block the title bar change or the
      // end of the session.
      return TRUE;
    case WM_NCHITTEST:
      // By default every point is client area, so a window that wants a draggable caption or
      // border of its own must return other codes itself.
      return HTCLIENT;
    case WM_MOUSEACTIVATE:
      return MA_ACTIVATE;
    default:
      return 0;
  }
}

LRESULT WINAPI CallWindowProcW(WNDPROC proc, HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
  return proc ? CallProc(proc, hwnd, message, wParam, lParam) : 0;
}

// ---- longs -----------------------------------------------------------------------

LONG_PTR WINAPI GetWindowLongPtrW(HWND hwnd, int index) {
  // The named indexes are negative and select fields of the record; an index from 0 up is a byte
  // offset into the extra bytes.
  std::lock_guard<std::mutex> guard(GlobalLock());
  auto window = FindOrFail(hwnd);
  if (!window) return 0;
  switch (index) {
    case GWLP_WNDPROC:
      return reinterpret_cast<LONG_PTR>(window->proc);
    case GWLP_HINSTANCE:
      return reinterpret_cast<LONG_PTR>(window->instance);
    case GWLP_HWNDPARENT:
      return reinterpret_cast<LONG_PTR>((window->style & WS_CHILD) ? window->parent : window->owner);
    case GWLP_ID:
      return window->id;
    case GWL_STYLE:
      return LONG_PTR(LONG(window->style));
    case GWL_EXSTYLE:
      return LONG_PTR(LONG(window->exStyle));
    case GWLP_USERDATA:
      return window->userData;
  }
  // The whole value must fit. With 16 extra bytes and an 8-byte LONG_PTR, offset 8 is the last
  // valid one, and 9 would end at 17. Negative values are tested first because the cast would wrap
  // them.
  if (index < 0 || size_t(index) + sizeof(LONG_PTR) > window->extra.size()) {
    SetLastError(ERROR_INVALID_INDEX);
    return 0;
  }
  LONG_PTR value;
  // Copied bytewise because the offset need not be aligned for a LONG_PTR.
  std::memcpy(&value, window->extra.data() + index, sizeof value);
  return value;
}

namespace {
LONG_PTR SetWindowLongLocked(HWND hwnd, int index, LONG_PTR value);
}

LONG_PTR WINAPI SetWindowLongPtrW(HWND hwnd, int index, LONG_PTR value) {
  // Carries the result out of the locked block, so that NativeSyncStyles runs after the lock is
  // released.
  LONG_PTR previous;
  {
    std::lock_guard<std::mutex> guard(GlobalLock());
    previous = SetWindowLongLocked(hwnd, index, value);
  }
  // The window manager hears of changed styles and owners.
  if (index == GWL_STYLE || index == GWL_EXSTYLE || index == GWLP_HWNDPARENT) NativeSyncStyles(hwnd);
  return previous;
}

namespace {
LONG_PTR SetWindowLongLocked(HWND hwnd, int index, LONG_PTR value) {
  auto window = FindOrFail(hwnd);
  if (!window) return 0;
  SetLastError(ERROR_SUCCESS);  // a previous value of 0 is not a failure
  LONG_PTR previous;
  switch (index) {
    case GWLP_WNDPROC:
      // The returned procedure is what a subclassing caller keeps and later hands to
      // CallWindowProcW.
      previous = reinterpret_cast<LONG_PTR>(window->proc);
      window->proc = reinterpret_cast<WNDPROC>(value);
      return previous;
    case GWLP_HINSTANCE:
      previous = reinterpret_cast<LONG_PTR>(window->instance);
      window->instance = reinterpret_cast<HINSTANCE>(value);
      return previous;
    case GWLP_HWNDPARENT:
      previous = reinterpret_cast<LONG_PTR>(window->owner);
      window->owner = reinterpret_cast<HWND>(value);
      return previous;
    case GWLP_ID:
      previous = window->id;
      window->id = value;
      return previous;
    case GWL_STYLE:
      previous = LONG(window->style);
      // The whole word is replaced, so to change one bit a caller reads the style, alters it and
      // writes it back.
      window->style = DWORD(value);
      return previous;
    case GWL_EXSTYLE:
      previous = LONG(window->exStyle);
      window->exStyle = DWORD(value);
      return previous;
    case GWLP_USERDATA:
      previous = window->userData;
      window->userData = value;
      return previous;
  }
  if (index < 0 || size_t(index) + sizeof(LONG_PTR) > window->extra.size()) {
    SetLastError(ERROR_INVALID_INDEX);
    return 0;
  }
  // The old bytes must be read before the new value overwrites them.
  std::memcpy(&previous, window->extra.data() + index, sizeof previous);
  std::memcpy(window->extra.data() + index, &value, sizeof value);
  return previous;
}
}  // namespace

// Cuts the result to a LONG, so pointers and handles need GetWindowLongPtrW.
LONG WINAPI GetWindowLongW(HWND hwnd, int index) { return LONG(GetWindowLongPtrW(hwnd, index)); }

LONG WINAPI SetWindowLongW(HWND hwnd, int index, LONG value) {
  return LONG(SetWindowLongPtrW(hwnd, index, value));
}

// ---- tree ------------------------------------------------------------------------

HWND WINAPI GetParent(HWND hwnd) {
  std::lock_guard<std::mutex> guard(GlobalLock());
  auto window = FindOrFail(hwnd);
  if (!window) return nullptr;
  if (window->style & WS_CHILD) return window->parent;
  // An owner is reported for popups alone; an overlapped window gives nullptr even when it has
  // one.
  return (window->style & WS_POPUP) ? window->owner : nullptr;
}

HWND WINAPI SetParent(HWND hwnd, HWND newParent) {
  std::lock_guard<std::mutex> guard(GlobalLock());
  auto window = FindOrFail(hwnd);
  if (!window) return nullptr;
  bool messageOnly = newParent == HWND_MESSAGE;
  // Message-only and desktop parents are both stored as a null parent; the messageOnly flag tells
  // them apart.
  if (messageOnly || reinterpret_cast<uintptr_t>(newParent) == kDesktopHandle) newParent = nullptr;
  // Putting a window under itself or a descendant would close a loop, and the walks up the parent
  // links would never end.
  if (newParent && (!FindOrFail(newParent) || IsSelfOrDescendantLocked(newParent, hwnd))) {
    // A missing parent has already set its own error in FindOrFail, so this one is set just for
    // the loop case.
    if (FindWindowLocked(newParent)) SetLastError(ERROR_INVALID_PARAMETER);
    return nullptr;
  }
  // A window without a parent reports the desktop, which keeps nullptr free to mean failure.
  HWND previous = window->parent ? window->parent : GetDesktopWindow();
  if (auto parent = FindWindowLocked(window->parent)) {
    auto& siblings = parent->children;
    siblings.erase(std::remove(siblings.begin(), siblings.end(), hwnd), siblings.end());
  }
  window->parent = newParent;
  window->messageOnly = messageOnly;
  // Appended at the end, so a moved window becomes its new parent's last child. Its style bits are
  // untouched; changing WS_CHILD is up to the caller.
  if (auto parent = FindWindowLocked(newParent)) parent->children.push_back(hwnd);
  return previous;
}

BOOL WINAPI IsChild(HWND parent, HWND hwnd) {
  std::lock_guard<std::mutex> guard(GlobalLock());
  auto window = FindWindowLocked(hwnd);
  // A window is not its own child, and the climb stops at the first window without WS_CHILD, so
  // ownership does not count.
  while (window && (window->style & WS_CHILD) && window->parent) {
    if (window->parent == parent) return TRUE;
    window = FindWindowLocked(window->parent);
  }
  return FALSE;
}

HWND WINAPI GetWindow(HWND hwnd, UINT command) {
  std::lock_guard<std::mutex> guard(GlobalLock());
  auto window = FindOrFail(hwnd);
  if (!window) return nullptr;
  if (command == GW_OWNER) return window->owner;
  if (command == GW_CHILD) return window->children.empty() ? nullptr : window->children.front();
  // Siblings, in creation order.
  std::vector<HWND> siblings;
  if (auto parent = FindWindowLocked(window->parent)) {
    siblings = parent->children;
  } else {
    // Windows without a parent are siblings of one another, with message-only windows kept as a
    // separate group.
    for (auto& [handle, other] : TheDesktop().windows) {
      if (!other->parent && other->messageOnly == window->messageOnly) siblings.push_back(other->hwnd);
    }
  }
  auto it = std::find(siblings.begin(), siblings.end(), hwnd);
  switch (command) {
    case GW_HWNDFIRST:
      return siblings.front();
    case GW_HWNDLAST:
      return siblings.back();
    case GW_HWNDNEXT:
      // The last sibling has no next one, just as the first has no previous one below.
      return (it == siblings.end() || it + 1 == siblings.end()) ? nullptr : *(it + 1);
    case GW_HWNDPREV:
      return (it == siblings.begin() || it == siblings.end()) ? nullptr : *(it - 1);
  }
  return nullptr;
}

HWND WINAPI GetAncestor(HWND hwnd, UINT flags) {
  std::lock_guard<std::mutex> guard(GlobalLock());
  auto window = FindOrFail(hwnd);
  if (!window) return nullptr;
  switch (flags) {
    case GA_PARENT:
      // Unlike GetParent, this does not report an owner; a window without a parent gives the
      // desktop.
      return window->parent ? window->parent : GetDesktopWindow();
    case GA_ROOT:
      return RootLocked(hwnd);
    case GA_ROOTOWNER: {
      HWND root = RootLocked(hwnd);
      // Hops from a root to its owner until there is none. For a button in a dialog owned by a
      // frame, root starts as the dialog, moves to the frame and stays there.
      for (auto owner = FindWindowLocked(FindWindowLocked(root)->owner); owner;
           owner = FindWindowLocked(owner->owner)) {
        root = RootLocked(owner->hwnd);
      }
      return root;
    }
  }
  SetLastError(ERROR_INVALID_PARAMETER);
  return nullptr;
}

// ---- text and owner thread ---------------------------------------------------------

BOOL WINAPI SetWindowTextW(HWND hwnd, LPCWSTR text) {
  // IsWindow does not set the last error, so it is set here.
  if (!IsWindow(hwnd)) {
    SetLastError(ERROR_INVALID_WINDOW_HANDLE);
    return FALSE;
  }
  // Sent as a message so that a procedure which keeps its own text can handle it.
  return SendMessageW(hwnd, WM_SETTEXT, 0, reinterpret_cast<LPARAM>(text)) ? TRUE : FALSE;
}

int WINAPI GetWindowTextW(HWND hwnd, LPWSTR text, int maxCount) {
  if (!text || maxCount <= 0) return 0;
  {
    // Another thread's window is read directly: the platform never sends
    // WM_GETTEXT across threads from here.
    std::lock_guard<std::mutex> guard(GlobalLock());
    auto window = FindOrFail(hwnd);
    if (!window) {
      // The buffer is a valid empty string even when the handle is bad.
      text[0] = L'\0';
      return 0;
    }
    // The direct read gives the stored text and bypasses the window's procedure. For the thread's
    // own windows, WM_GETTEXT lets the procedure supply the text.
    if (window->tid != CurrentThread().tid) {
      size_t count = std::min(window->text.size(), size_t(maxCount - 1));
      std::copy_n(window->text.begin(), count, text);
      text[count] = L'\0';
      return int(count);
    }
  }
  // Sent after the lock is released, because the default WM_GETTEXT handling takes it.
  return int(SendMessageW(hwnd, WM_GETTEXT, WPARAM(maxCount), reinterpret_cast<LPARAM>(text)));
}

int WINAPI GetWindowTextLengthW(HWND hwnd) {
  {
    std::lock_guard<std::mutex> guard(GlobalLock());
    auto window = FindOrFail(hwnd);
    if (!window) return 0;
    // Splits by thread just as GetWindowTextW does, so length and text come from the same source.
    // The terminator is not counted, so a buffer needs one more character.
    if (window->tid != CurrentThread().tid) return int(window->text.size());
  }
  return int(SendMessageW(hwnd, WM_GETTEXTLENGTH, 0, 0));
}

DWORD WINAPI GetWindowThreadProcessId(HWND hwnd, LPDWORD processId) {
  std::lock_guard<std::mutex> guard(GlobalLock());
  auto window = FindOrFail(hwnd);
  if (!window) return 0;
  // The windows in the map belong to this process, so its own id is the answer. With a bad handle
  // processId is left unwritten.
  if (processId) *processId = GetCurrentProcessId();
  return window->tid;
}
