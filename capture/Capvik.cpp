// The capture session: the frozen screen, the "CaptureScreen" window and its
// message loop on the caller's thread, and how a capture ends.
#include "CaptureState.h"

#include "Capturetoolbar.h"

#include <algorithm>
#include <cwchar>

namespace {

const wchar_t kCaptureClass[] = L"CaptureScreen";
// Pictures of one second in one folder that get names of their own.
constexpr int kMaxSameSecondNames = 1000;

HBITMAP ScreenSizedBitmap(HDC reference) { return CreateCompatibleBitmap(reference, VirtualWidth(), VirtualHeight()); }

// The screen is read once; the compose buffer and the darkened copy are
// made from that one picture.
void TakeSnapshot() {
  CaptureState& s = State();
  const int width = VirtualWidth(), height = VirtualHeight();
  HDC screen = GetDC(nullptr);
  HDC target = CreateCompatibleDC(screen);
  HDC source = CreateCompatibleDC(screen);
  s.snapshot = ScreenSizedBitmap(screen);
  s.compose = ScreenSizedBitmap(screen);
  s.darkened = ScreenSizedBitmap(screen);
  HGDIOBJ oldTarget = SelectObject(target, s.snapshot);
  BitBlt(target, 0, 0, width, height, screen, s.left, s.top, SRCCOPY | CAPTUREBLT);
  // A bitmap can be in one DC at a time.
  SelectObject(target, s.compose);
  HGDIOBJ oldSource = SelectObject(source, s.snapshot);
  BitBlt(target, 0, 0, width, height, source, 0, 0, SRCCOPY);
  SelectObject(target, s.darkened);
  PatBlt(target, 0, 0, width, height, BLACKNESS);
  BLENDFUNCTION half{AC_SRC_OVER, 0, 0x80, 0};
  AlphaBlend(target, 0, 0, width, height, source, 0, 0, width, height, half);
  SelectObject(source, oldSource);
  SelectObject(target, oldTarget);
  DeleteDC(source);
  DeleteDC(target);
  ReleaseDC(nullptr, screen);
  s.snapshotReady = s.snapshot && s.compose && s.darkened;
}

void Paint(HWND hwnd) {
  CaptureState& s = State();
  PAINTSTRUCT paint;
  HDC dc = BeginPaint(hwnd, &paint);
  if (!dc) return;
  const int width = VirtualWidth(), height = VirtualHeight();
  if (!s.snapshotReady) {
    RECT all{0, 0, width, height};
    HBRUSH fill = CreateSolidBrush(RGB(128, 200, 196));
    FillRect(dc, &all, fill);
    DeleteObject(fill);
    EndPaint(hwnd, &paint);
    return;
  }
  HDC compose = CreateCompatibleDC(dc);
  HDC source = CreateCompatibleDC(dc);
  HGDIOBJ oldCompose = SelectObject(compose, s.compose);
  HGDIOBJ oldSource = SelectObject(source, s.darkened);
  // Only the area to paint is composed: a child shown or hidden repaints a
  // small part of a screen-sized frame.
  RECT area = paint.rcPaint;
  if (area.right <= area.left || area.bottom <= area.top) area = {0, 0, width, height};
  BitBlt(compose, area.left, area.top, area.right - area.left, area.bottom - area.top, source, area.left, area.top,
         SRCCOPY);
  if (s.selecting || s.selectionMade) {
    const RECT sel = NormalisedSelection();
    const RECT lit{std::max(sel.left, area.left), std::max(sel.top, area.top), std::min(sel.right, area.right),
                   std::min(sel.bottom, area.bottom)};
    SelectObject(source, s.snapshot);
    if (lit.right > lit.left && lit.bottom > lit.top)
      BitBlt(compose, lit.left, lit.top, lit.right - lit.left, lit.bottom - lit.top, source, lit.left, lit.top, SRCCOPY);
    DrawDecoration(compose);
  }
  // The toolbar and the text box keep what they drew.
  for (HWND child : {s.toolbar, s.textBox}) {
    RECT r;
    if (child && IsWindowVisible(child) && GetWindowRect(child, &r)) {
      POINT corner{r.left, r.top};
      ScreenToClient(hwnd, &corner);
      ExcludeClipRect(dc, corner.x, corner.y, corner.x + (r.right - r.left), corner.y + (r.bottom - r.top));
    }
  }
  BitBlt(dc, area.left, area.top, area.right - area.left, area.bottom - area.top, compose, area.left, area.top, SRCCOPY);
  SelectObject(source, oldSource);
  SelectObject(compose, oldCompose);
  DeleteDC(source);
  DeleteDC(compose);
  EndPaint(hwnd, &paint);
}

void ReleaseState() {
  CaptureState& s = State();
  CCapturetoolbar::Instance().DestroyWindows();
  s.color = RGB(255, 0, 0);
  s.snapshotReady = false;
  s.selecting = false;
  s.selectionMade = false;
  for (HBITMAP* bitmap : {&s.snapshot, &s.darkened, &s.compose}) {
    if (*bitmap) DeleteObject(*bitmap);
    *bitmap = nullptr;
  }
  for (HFONT* font : {&s.textFont, &s.labelFont}) {
    if (*font) DeleteObject(*font);
    *font = nullptr;
  }
  if (s.textBox) DestroyWindow(s.textBox);
  s.textBox = nullptr;
  s.toolbar = nullptr;
  s.window = nullptr;
}

void Finish(HWND hwnd) {
  CaptureState& s = State();
  HBITMAP picture = CropSelection(hwnd);
  if (!OpenClipboard(hwnd)) {
    if (picture) DeleteObject(picture);
    DestroyWindow(hwnd);
    return;
  }
  EmptyClipboard();
  // The bitmap is the clipboard's from here; it stays while the clipboard is
  // open, and is saved from there.
  if (picture) SetClipboardData(CF_BITMAP, picture);
  // Only a picture whose file was written is handed over.
  std::wstring path;
  if (SavePicture(picture, s.folder, path) && s.owner)
    SendMessageW(s.owner, WM_INSERT_IMAGE, 0, reinterpret_cast<LPARAM>(path.c_str()));
  CloseClipboard();
  DestroyWindow(hwnd);
}

void SaveAs(HWND hwnd, LPCWSTR path) {
  HBITMAP picture = CropSelection(hwnd);
  if (picture && path) SaveBitmap(picture, path);
  if (picture) DeleteObject(picture);
  DestroyWindow(hwnd);
}

void PlaceOnScreen(HWND hwnd) {
  CaptureState& s = State();
  KillTimer(hwnd, kPlacementTimer);
  if (!s.firstPlacementPending) return;
  SetWindowPos(hwnd, HWND_TOPMOST, s.left, s.top, VirtualWidth(), VirtualHeight(), SWP_SHOWWINDOW);
  SetForegroundWindow(hwnd);
  s.firstPlacementPending = false;
}

POINT PointOf(LPARAM lParam) { return POINT{GET_X_LPARAM(lParam), GET_Y_LPARAM(lParam)}; }

// The capture window's messages, one row each; a row answers the
// message's result.
struct CaptureRoute {
  UINT message;
  LRESULT (*handler)(HWND hwnd, WPARAM wParam, LPARAM lParam);
};

constexpr CaptureRoute kCaptureRoutes[] = {
    {WM_CREATE, [](HWND hwnd, WPARAM, LPARAM) -> LRESULT { return CreateTextBox(hwnd), 0; }},
    {WM_DESTROY,
     [](HWND hwnd, WPARAM, LPARAM) -> LRESULT {
       ReleaseState();
       KillTimer(hwnd, kPlacementTimer);
       PostQuitMessage(0);
       return 0;
     }},
    {WM_KEYDOWN,
     [](HWND hwnd, WPARAM key, LPARAM) -> LRESULT {
       if (key == VK_ESCAPE) DestroyWindow(hwnd);
       return 0;
     }},
    {WM_PAINT, [](HWND hwnd, WPARAM, LPARAM) -> LRESULT { return Paint(hwnd), 0; }},
    {WM_SETCURSOR, [](HWND hwnd, WPARAM, LPARAM) -> LRESULT { return OnSetCursor(hwnd), TRUE; }},
    {WM_COMMAND,
     [](HWND hwnd, WPARAM wParam, LPARAM lParam) -> LRESULT {
       HWND box = State().textBox;
       if (reinterpret_cast<HWND>(lParam) == box && box) OnTextBoxCommand(hwnd, HIWORD(wParam));
       return 0;
     }},
    {WM_RBUTTONDOWN, [](HWND, WPARAM, LPARAM) -> LRESULT { return 0; }},
    {WM_RBUTTONUP, [](HWND hwnd, WPARAM, LPARAM) -> LRESULT { return SendMessageW(hwnd, WM_CLOSE, 0, 0), 0; }},
    {WM_TIMER,
     [](HWND hwnd, WPARAM id, LPARAM) -> LRESULT {
       if (id == kPlacementTimer) PlaceOnScreen(hwnd);
       return 0;
     }},
    {WM_CTLCOLOREDIT,
     [](HWND, WPARAM dc, LPARAM) -> LRESULT {
       return reinterpret_cast<LRESULT>(OnTextBoxColors(reinterpret_cast<HDC>(dc)));
     }},
    {WM_MOUSEMOVE, [](HWND hwnd, WPARAM, LPARAM at) -> LRESULT { return OnMouseMove(hwnd, PointOf(at)), 0; }},
    {WM_LBUTTONDOWN, [](HWND hwnd, WPARAM, LPARAM at) -> LRESULT { return OnLeftButtonDown(hwnd, PointOf(at)), 0; }},
    {WM_LBUTTONUP, [](HWND hwnd, WPARAM, LPARAM at) -> LRESULT { return OnLeftButtonUp(hwnd, PointOf(at)), 0; }},
    {WM_LBUTTONDBLCLK,
     [](HWND hwnd, WPARAM, LPARAM) -> LRESULT {
       CommitText(hwnd);
       Finish(hwnd);
       return 0;
     }},
    {WM_CAPTURE_SET_TOOL, [](HWND hwnd, WPARAM, LPARAM tool) -> LRESULT { return OnSetTool(hwnd, int(tool)), 0; }},
    {WM_CAPTURE_GET_SELECTION,
     [](HWND, WPARAM out, LPARAM) -> LRESULT {
       if (auto* rect = reinterpret_cast<RECT*>(out)) *rect = NormalisedSelection();
       return 0;
     }},
    {WM_CAPTURE_SET_COLOR, [](HWND, WPARAM color, LPARAM) -> LRESULT { return State().color = COLORREF(color), 0; }},
    {WM_CAPTURE_SAVE_AS,
     [](HWND hwnd, WPARAM path, LPARAM) -> LRESULT { return SaveAs(hwnd, reinterpret_cast<LPCWSTR>(path)), 0; }},
};

LRESULT CALLBACK CaptureProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
  for (const CaptureRoute& route : kCaptureRoutes) {
    if (route.message == message) return route.handler(hwnd, wParam, lParam);
  }
  return DefWindowProcW(hwnd, message, wParam, lParam);
}

void RunCapture() {
  CaptureState& s = State();
  if (!RegisterCaptureClass(kCaptureClass, CaptureProc, IDC_ARROW, CS_DBLCLKS | CS_HREDRAW | CS_VREDRAW)) return;
  HWND hwnd = CreateWindowExW(0, kCaptureClass, kCaptureClass, WS_POPUP, CW_USEDEFAULT, CW_USEDEFAULT, CW_USEDEFAULT,
                              CW_USEDEFAULT, nullptr, nullptr, s.instance, nullptr);
  if (!hwnd) return;
  s.window = hwnd;
  SetWindowLongW(hwnd, GWL_EXSTYLE, GetWindowLongW(hwnd, GWL_EXSTYLE) | WS_EX_TOOLWINDOW);
  s.toolbar = CCapturetoolbar::Instance().Create(hwnd);
  HCURSOR cursor = LoadCursorW(s.instance, MAKEINTRESOURCEW(IDC_CAPTURE_CURSOR));
  SetCursor(cursor ? cursor : LoadCursorW(nullptr, IDC_ARROW));

  s.selecting = s.selectionMade = s.dragging = false;
  s.snapshotReady = false;
  s.hitType = -1;
  s.toolMode = s.drawing = false;
  s.textBoxMayGrow = true;
  s.left = GetSystemMetrics(SM_XVIRTUALSCREEN);
  s.top = GetSystemMetrics(SM_YVIRTUALSCREEN);
  s.right = s.left + GetSystemMetrics(SM_CXVIRTUALSCREEN);
  s.bottom = s.top + GetSystemMetrics(SM_CYVIRTUALSCREEN);

  TakeSnapshot();
  SetWindowPos(hwnd, HWND_TOPMOST, kOffScreen, kOffScreen, VirtualWidth(), VirtualHeight(), SWP_SHOWWINDOW);
  s.timerId = SetTimer(hwnd, kPlacementTimer, 450, nullptr);

  MSG msg;
  while (GetMessageW(&msg, nullptr, 0, 0) > 0) {
    TranslateMessage(&msg);
    DispatchMessageW(&msg);
  }
  // A quit posted by the caller ended the loop first: the screen must not
  // stay covered. The window's own quit message passes the quit on.
  if (s.window && IsWindow(s.window)) DestroyWindow(s.window);
}

// The library's load entry: its instance handle, and the toolbar, which
// reads the virtual screen once.
struct LoadEntry {
  LoadEntry() {
    State().instance = GetModuleHandleW(L"Capvik.dll");
    CCapturetoolbar::Instance();
  }
} loadEntry;

}  // namespace

CaptureState& State() {
  static CaptureState state;
  return state;
}

bool RegisterCaptureClass(LPCWSTR name, WNDPROC proc, LPCWSTR cursor, UINT style) {
  WNDCLASSEXW info{};
  info.cbSize = sizeof info;
  info.style = style;
  info.lpfnWndProc = proc;
  info.hInstance = State().instance;
  info.hCursor = LoadCursorW(nullptr, cursor);
  info.lpszClassName = name;
  // A class left from an earlier capture is as good as a new one.
  return RegisterClassExW(&info) != 0 || GetLastError() == ERROR_CLASS_ALREADY_EXISTS;
}

int VirtualWidth() { return State().right - State().left; }
int VirtualHeight() { return State().bottom - State().top; }

RECT NormalisedSelection() {
  const CaptureState& s = State();
  return {std::min(s.x1, s.x2), std::min(s.y1, s.y2), std::max(s.x1, s.x2), std::max(s.y1, s.y2)};
}

RECT SelectionInterior() {
  RECT r = NormalisedSelection();
  return {r.left + 2, r.top + 2, r.right - 2, r.bottom - 2};
}

HBITMAP CropSelection(HWND hwnd) {
  CaptureState& s = State();
  if (!s.snapshot) return nullptr;
  RECT sel = NormalisedSelection();
  POINT topLeft{sel.left, sel.top}, bottomRight{sel.right, sel.bottom};
  ClientToScreen(hwnd, &topLeft);
  ClientToScreen(hwnd, &bottomRight);
  topLeft = {std::clamp<LONG>(topLeft.x, s.left, s.right), std::clamp<LONG>(topLeft.y, s.top, s.bottom)};
  bottomRight = {std::clamp<LONG>(bottomRight.x, s.left, s.right), std::clamp<LONG>(bottomRight.y, s.top, s.bottom)};
  ScreenToClient(hwnd, &topLeft);
  ScreenToClient(hwnd, &bottomRight);
  const int width = bottomRight.x - topLeft.x, height = bottomRight.y - topLeft.y;
  if (width <= 0 || height <= 0) return nullptr;
  // A large selection shares the snapshot's pixels rather than copying them
  // (nothing draws on the snapshot once the capture ends); a small one is
  // copied, so that the clipboard does not keep a whole screen alive for it.
  if (int64_t(width) * height * 2 >= int64_t(VirtualWidth()) * VirtualHeight()) {
    if (HBITMAP view = platform::CreateBitmapView(s.snapshot, {topLeft.x, topLeft.y, bottomRight.x, bottomRight.y}))
      return view;
  }
  HDC screen = GetDC(nullptr);
  HDC target = CreateCompatibleDC(screen);
  HDC source = CreateCompatibleDC(screen);
  HBITMAP picture = CreateCompatibleBitmap(screen, width, height);
  HGDIOBJ oldTarget = SelectObject(target, picture);
  HGDIOBJ oldSource = SelectObject(source, s.snapshot);
  BitBlt(target, 0, 0, width, height, source, topLeft.x, topLeft.y, SRCCOPY);
  SelectObject(source, oldSource);
  SelectObject(target, oldTarget);
  DeleteDC(source);
  DeleteDC(target);
  ReleaseDC(nullptr, screen);
  return picture;
}

bool SaveBitmap(HBITMAP bitmap, const std::wstring& path) { return platform::SaveBitmapFile(path, bitmap); }

std::wstring CapturePngPath(LPCWSTR folder) {
  SYSTEMTIME now;
  GetLocalTime(&now);
  wchar_t name[64];
  swprintf(name, 64, L"\\Vantrel%04d%02d%02d%02d%02d%02d", now.wYear, now.wMonth, now.wDay, now.wHour, now.wMinute,
           now.wSecond);
  const std::wstring stem = std::wstring(folder ? folder : L"") + name;
  // Creating the file claims its name: a second picture of the same second,
  // from this process or another, gets the next free "_N" and never
  // replaces the first.
  for (int n = 0; n < kMaxSameSecondNames; ++n) {
    const std::wstring path = stem + (n ? L"_" + std::to_wstring(n) : std::wstring()) + L".png";
    HANDLE file = CreateFileW(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file != INVALID_HANDLE_VALUE) {
      CloseHandle(file);
      return path;
    }
    if (GetLastError() != ERROR_FILE_EXISTS) break;
  }
  return std::wstring();
}

bool SavePicture(HBITMAP picture, LPCWSTR folder, std::wstring& path) {
  path = picture ? CapturePngPath(folder) : std::wstring();
  if (path.empty()) return false;
  if (SaveBitmap(picture, path)) return true;
  DeleteFileW(path.c_str());
  return false;
}

void Capvik(HWND owner, LPCWSTR folder) {
  CaptureState& s = State();
  if (s.busy) return;
  s.busy = true;
  s.owner = owner;
  s.folder = folder;
  s.firstPlacementPending = true;
  RunCapture();
  s.busy = false;
}
