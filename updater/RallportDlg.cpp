/*
 * Runs the updater's window on one thread and the download on another, then records a finished
 * download in the common INI file. DoModal creates the window, OnInitDialog starts Worker, and
 * Worker posts its outcome as WM_UPDATE_RESULT, so OnResult changes the dialog's fields on the
 * window's own thread. Cancelling goes the other way, through the shared control_. Painting and
 * hit testing both take their geometry from ControlRect. EndDialog destroys the window, whose
 * WM_DESTROY stops the loop, and DoModal returns result_.
 */
#include "updater/RallportDlg.h"

#include "app/IniConfig.h"
#include "app/StringConvert.h"
#include "shellapi.h"
#include "updater/UpdaterSettings.h"
#include "win/gdi.h"

namespace {

constexpr wchar_t kClassName[] = L"RallportDlg";
constexpr wchar_t kCaption[] = L"在线客服平台自动更新";
constexpr wchar_t kDownloading[] = L"正在下载安装文件：";
constexpr wchar_t kFailureLink[] = L"自动更新失败,单击此处进入下载页面下载安装！";

// Dialog units of "MS Shell Dlg" 9 in pixels.
constexpr int kUnitX = 7, kUnitY = 15;
constexpr int kDialogWidth = 263, kDialogHeight = 122;

// Integer division rounds down: the "关闭" button at x 180, y 101 starts at pixel 180 * 7 / 4 = 315
// and 101 * 15 / 8 = 189.
int PixelsX(int units) { return units * kUnitX / 4; }
int PixelsY(int units) { return units * kUnitY / 8; }

struct ControlTemplate {
  int id;
  int x, y, width, height;
};
const ControlTemplate kControls[] = {
    {IDC_UPDATE_BANNER, 0, 0, 264, 43},   {IDC_UPDATE_STATUS, 10, 53, 214, 10},
    {IDC_UPDATE_PROGRESS, 11, 71, 218, 16}, {IDC_UPDATE_LINK, 10, 102, 155, 13},
    {IDC_UPDATE_CLOSE, 180, 101, 33, 13}, {IDC_UPDATE_CANCEL, 218, 101, 33, 13},
};

const COLORREF kFace = RGB(240, 240, 240);
const COLORREF kStatusColour = RGB(80, 80, 80);
const COLORREF kLinkColour = RGB(64, 56, 245);
const COLORREF kBarDone = RGB(6, 176, 37);
const COLORREF kBarFailed = RGB(218, 38, 38);

// Holds its own copies of the strings and a share of the control, so the worker never has to reach
// into a dialog that may already be gone.
struct WorkerStart {
  std::wstring url, version, folder, fileName;
  HWND window;
  std::shared_ptr<CDownloadControl> control;
};

void Fill(HDC dc, const RECT& rect, COLORREF colour) {
  HBRUSH brush = CreateSolidBrush(colour);
  FillRect(dc, &rect, brush);
  DeleteObject(brush);
}

void Frame(HDC dc, const RECT& rect, COLORREF colour) {
  HBRUSH brush = CreateSolidBrush(colour);
  FrameRect(dc, &rect, brush);
  DeleteObject(brush);
}

// The old font goes back into the DC because a font must not be deleted while selected.
// DT_NOPREFIX keeps "&" in a text from turning into an underline.
void Text(HDC dc, HFONT font, COLORREF colour, const std::wstring& text, RECT rect, UINT format) {
  HGDIOBJ old = SelectObject(dc, font);
  SetTextColor(dc, colour);
  DrawTextW(dc, text.c_str(), -1, &rect, format | DT_NOPREFIX);
  SelectObject(dc, old);
}

// A negative height asks for the character height without internal leading; a positive one would
// mean the whole cell and give smaller letters.
HFONT DialogFont(int height, int weight, bool underline) {
  return CreateFontW(height, 0, 0, 0, weight, FALSE, underline, FALSE, DEFAULT_CHARSET, 0, 0, CLEARTYPE_QUALITY, 0,
                     L"MS Shell Dlg");
}

}  // namespace

CRallportDlg::CRallportDlg(const std::wstring& commandLine) : control_(std::make_shared<CDownloadControl>()) {
  const CUpdateArgs args = ParseUpdateArgs(commandLine);
  url_ = args.url;
  version_ = args.version;
  forced_ = args.isForce;
}

CRallportDlg::~CRallportDlg() {
  // Closing the handle does not stop the thread; a worker still in the network runs on.
  if (worker_) CloseHandle(worker_);
  for (HFONT font : {font_, linkFont_, bannerFont_})
    if (font) DeleteObject(font);
}

RECT CRallportDlg::ControlRect(int id) const {
  for (const ControlTemplate& control : kControls)
    if (control.id == id) {
      const int left = PixelsX(control.x), top = PixelsY(control.y);
      return RECT{left, top, left + PixelsX(control.width), top + PixelsY(control.height)};
    }
  // An unknown id gets an empty rectangle, which ControlVisible reports as hidden and Hit can
  // never match.
  return RECT{0, 0, 0, 0};
}

bool CRallportDlg::ControlVisible(int id) const {
  if (id == IDC_UPDATE_LINK || id == IDC_UPDATE_CLOSE) return failed_;
  return ControlRect(id).right > 0;
}

int CRallportDlg::DoModal() {
  WNDCLASSEXW windowClass = {};
  windowClass.cbSize = sizeof windowClass;
  windowClass.lpfnWndProc = WindowProc;
  windowClass.lpszClassName = kClassName;
  windowClass.hbrBackground = reinterpret_cast<HBRUSH>(COLOR_BTNFACE + 1);
  RegisterClassExW(&windowClass);  // a second dialog of a test finds it registered
  // A captioned window without a system menu and without a task-bar button.
  window_ = CreateWindowExW(WS_EX_TOOLWINDOW, kClassName, kCaption, WS_POPUP | WS_CAPTION, 0, 0,
                            PixelsX(kDialogWidth), PixelsY(kDialogHeight), nullptr, nullptr, nullptr, this);
  if (!window_) return 0;
  // Must follow the assignment of window_, since the worker is given that handle to post to.
  OnInitDialog();
  MSG message;
  // GetMessageW gives 0 for WM_QUIT and -1 for an error; "> 0" leaves the loop on both.
  while (GetMessageW(&message, nullptr, 0, 0) > 0) {
    TranslateMessage(&message);
    DispatchMessageW(&message);
  }
  return result_;
}

void CRallportDlg::OnInitDialog() {
  font_ = DialogFont(-12, FW_NORMAL, false);
  linkFont_ = DialogFont(-12, FW_NORMAL, true);
  bannerFont_ = DialogFont(-20, FW_BOLD, false);
  SetWindowPos(window_, nullptr, -1000, -1000, 0, 0, SWP_NOSIZE | SWP_NOZORDER | SWP_HIDEWINDOW);

  fileName_ = MakeInstallerName(url_);
  // Never the shared temporary folder: another user could plant a file of
  // the same name there.
  tempFolder_ = platform::DownloadedProgramFolder();
  status_ = kDownloading;
  progress_ = 0;

  // The new thread owns this block once it starts; it is deleted here only if there is no thread.
  auto* start = new WorkerStart{url_, version_, tempFolder_, fileName_, window_, control_};
  worker_ = CreateThread(nullptr, 0, Worker, start, 0, nullptr);
  if (!worker_) delete start;
}

// Posts at most one result. A zero code or a cancel posts nothing, because Quit then ends the
// dialog by itself.
DWORD WINAPI CRallportDlg::Worker(LPVOID parameter) {
  std::unique_ptr<WorkerStart> start(static_cast<WorkerStart*>(parameter));
  platform::FileStamp stamp;
  const int code = DownloadInstaller(start->url, start->version, start->folder, start->fileName, start->window,
                                     start->control.get(), &stamp);
  if (code == 0 || start->control->Cancelled()) return 0;
  if (code == UPDATE_OK) {
    Sleep(1000);
    // Cancelled meanwhile: nothing is handed back, so nothing stays.
    if (start->control->Cancelled()) {
      DeleteFileW((start->folder + start->fileName).c_str());
      return 0;
    }
  }
  // Ownership travels with the message: OnResult frees the result, or this thread does when
  // posting fails, for example because the window is gone.
  auto* result = new CUpdateResult{code, UpdateResultText(code), stamp};
  if (!PostMessageW(start->window, WM_UPDATE_RESULT, 0, reinterpret_cast<LPARAM>(result))) delete result;
  return 0;
}

// Success writes the hand-back and ends the dialog. A failure ends it too, unless the update is
// forced: then the window appears and the loop goes on until the user quits.
void CRallportDlg::OnResult(CUpdateResult* result) {
  std::unique_ptr<CUpdateResult> owned(result);
  if (result->code == UPDATE_OK) {
    Sleep(100);
    status_ = result->text;
    // Has to come before EndDialog, because the process exits soon after the loop stops.
    WriteHandBack(result->stamp);
    EndDialog(result->code);
    return;
  }
  status_ = result->text;
  failed_ = true;
  InvalidateRect(window_, nullptr, TRUE);
  // Only the exact text "1" counts as forced; an empty or other value closes the dialog without
  // showing it.
  if (forced_ != L"1") {
    EndDialog(result->code);
    return;
  }
  // Kept for Quit, which returns this code when the user later closes the failed dialog.
  result_ = result->code;
  Sleep(1000);
  RECT box;
  GetWindowRect(window_, &box);
  const int width = box.right - box.left, height = box.bottom - box.top;
  // Centres the window: one 460 pixels wide on a 1920 pixel screen gets its left edge at (1920 -
  // 460) / 2 = 730.
  SetWindowPos(window_, nullptr, (GetSystemMetrics(SM_CXSCREEN) - width) / 2,
               (GetSystemMetrics(SM_CYSCREEN) - height) / 2, 0, 0, SWP_NOSIZE | SWP_NOZORDER | SWP_SHOWWINDOW);
}

// Size and time come from the stamp taken during the download. Reading the file again here would
// also record a change made since then.
void CRallportDlg::WriteHandBack(const platform::FileStamp& stamp) {
  const std::wstring ini = GetCommonConfigIniPath();
  WritePrivateProfileStringW(L"UpdateInfo", L"UpdateFile", InstallerPath().c_str(), ini.c_str());
  WritePrivateProfileStringW(L"UpdateInfo", L"IsForce ", forced_.c_str(), ini.c_str());
  WritePrivateProfileStringW(L"UpdateInfo", L"Version", version_.c_str(), ini.c_str());
  // The client runs the installer only as it was when checked.
  WritePrivateProfileStringW(L"UpdateInfo", L"FileSize", std::to_wstring(stamp.size).c_str(), ini.c_str());
  WritePrivateProfileStringW(L"UpdateInfo", L"FileTime", std::to_wstring(stamp.modified).c_str(), ini.c_str());
}

void CRallportDlg::EndDialog(int result) {
  // Set before DestroyWindow, which handles WM_DESTROY before it returns and so clears window_.
  // Callers must not use the window afterwards.
  result_ = result;
  DestroyWindow(window_);
}

// The right and bottom edges are outside, as in GDI: "取消" covers x 381 to 437, and 438 misses. A
// hidden control is never hit.
bool CRallportDlg::Hit(int id, POINT point) const {
  const RECT rect = ControlRect(id);
  return ControlVisible(id) && point.x >= rect.left && point.x < rect.right && point.y >= rect.top &&
         point.y < rect.bottom;
}

int CRallportDlg::ButtonAt(POINT point) const {
  for (int id : {IDC_UPDATE_CLOSE, IDC_UPDATE_CANCEL})
    if (Hit(id, point)) return id;
  return 0;
}

void CRallportDlg::OnClick(POINT point) {
  if (Hit(IDC_UPDATE_LINK, point)) {
    ShellExecuteW(nullptr, L"open", Utf8ToWide(UpdaterSettings::DownloadPageUrl()).c_str(), nullptr, nullptr,
                  SW_SHOWNORMAL);
  } else if (ButtonAt(point)) {
    Quit();
  }
}

void CRallportDlg::OnPointer(UINT message, POINT point) {
  // WM_MOUSELEAVE carries no position, so the point passed with it is ignored.
  const int hot = message == WM_MOUSELEAVE ? 0 : ButtonAt(point);
  if (message == WM_MOUSELEAVE) tracking_ = false;
  if (message == WM_MOUSEMOVE && !tracking_) {
    // A leave notice is delivered once per request, so tracking_ is cleared on leaving and the
    // next move asks again.
    TRACKMOUSEEVENT track{sizeof(TRACKMOUSEEVENT), TME_LEAVE, window_, HOVER_DEFAULT};
    tracking_ = TrackMouseEvent(&track) != FALSE;
  }
  int pressed = pressed_;
  if (message == WM_LBUTTONDOWN) {
    pressed = hot;
    // With the capture, the release arrives even when the pointer has left the window; otherwise
    // the button would stay drawn as held.
    if (pressed) SetCapture(window_);
  } else if (message == WM_LBUTTONUP) {
    pressed = 0;
    ReleaseCapture();
  }
  if (hot == hot_ && pressed == pressed_) return;
  hot_ = hot;
  pressed_ = pressed;
  InvalidateRect(window_, nullptr, FALSE);
}

void CRallportDlg::Quit() {
  // A download still running ends with the process; its partial file goes
  // if the worker wakes in time, and nothing is handed back.
  control_->Cancel();
  // The cancel flag is set first, so this half second gives the worker a chance to see it and
  // clean up.
  if (worker_) WaitForSingleObject(worker_, 500);
  EndDialog(failed_ ? result_ : 0);
}

void CRallportDlg::OnPaint() {
  PAINTSTRUCT paint;
  HDC dc = BeginPaint(window_, &paint);
  RECT client;
  GetClientRect(window_, &client);
  Fill(dc, client, kFace);
  SetBkMode(dc, TRANSPARENT);

  // The banner: the product's blue band with the dialog's title.
  RECT banner = ControlRect(IDC_UPDATE_BANNER);
  Fill(dc, banner, RGB(22, 94, 170));
  RECT stripe = {banner.left, banner.bottom - 4, banner.right, banner.bottom};
  Fill(dc, stripe, RGB(255, 153, 0));
  RECT title = {banner.left + PixelsX(10), banner.top, banner.right, banner.bottom - 4};
  Text(dc, bannerFont_, RGB(255, 255, 255), kCaption, title, DT_LEFT | DT_VCENTER | DT_SINGLELINE);

  Text(dc, font_, kStatusColour, status_, ControlRect(IDC_UPDATE_STATUS), DT_LEFT | DT_VCENTER | DT_SINGLELINE);

  RECT bar = ControlRect(IDC_UPDATE_PROGRESS);
  Fill(dc, bar, RGB(230, 230, 230));
  Frame(dc, bar, RGB(188, 188, 188));
  const int position = progress_ < 0 ? 0 : progress_ > 100 ? 100 : progress_;
  // The bar is 381 pixels wide, 379 inside its frame, so 50 percent fills 379 * 50 / 100 = 189. At
  // 0 the rectangle is empty and is not drawn.
  RECT done = {bar.left + 1, bar.top + 1, bar.left + 1 + (bar.right - bar.left - 2) * position / 100, bar.bottom - 1};
  // A failed update's bar shows in the error colour, never as done.
  if (done.right > done.left) Fill(dc, done, failed_ ? kBarFailed : kBarDone);

  if (failed_)
    Text(dc, linkFont_, kLinkColour, kFailureLink, ControlRect(IDC_UPDATE_LINK),
         DT_LEFT | DT_VCENTER | DT_SINGLELINE);
  for (int id : {IDC_UPDATE_CLOSE, IDC_UPDATE_CANCEL})
    if (ControlVisible(id)) PaintButton(dc, id);
  EndPaint(window_, &paint);
}

void CRallportDlg::PaintButton(HDC dc, int id) {
  // Face and border: normal, under the pointer, held down.
  static const COLORREF kFaces[][2] = {{RGB(225, 225, 225), RGB(173, 173, 173)},
                                       {RGB(229, 241, 251), RGB(0, 120, 215)},
                                       {RGB(204, 228, 247), RGB(0, 84, 153)}};
  // A button looks pressed only while held with the pointer on it. Dragged off it looks normal,
  // and while one is held the other does not light up.
  const int state = pressed_ == id && hot_ == id ? 2 : hot_ == id && !pressed_ ? 1 : 0;
  const RECT button = ControlRect(id);
  Fill(dc, button, kFaces[state][0]);
  Frame(dc, button, kFaces[state][1]);
  Text(dc, font_, RGB(0, 0, 0), id == IDC_UPDATE_CLOSE ? L"关闭" : L"取消", button,
       DT_CENTER | DT_VCENTER | DT_SINGLELINE);
}

LRESULT CALLBACK CRallportDlg::WindowProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  if (message == WM_NCCREATE) {
    auto* create = reinterpret_cast<CREATESTRUCTW*>(lParam);
    // The pointer given to CreateWindowExW is stored here. Messages that come earlier find none
    // and get default handling, and WM_NCCREATE itself still falls through to it so that creation
    // continues.
    SetWindowLongPtrW(window, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(create->lpCreateParams));
  }
  auto* dialog = reinterpret_cast<CRallportDlg*>(GetWindowLongPtrW(window, GWLP_USERDATA));
  if (!dialog) return DefWindowProcW(window, message, wParam, lParam);
  switch (message) {
    case WM_UPDATE_PROGRESS:
      if (dialog->progress_ != int(wParam)) {
        dialog->progress_ = int(wParam);
        InvalidateRect(window, nullptr, FALSE);
      }
      return 0;
    case WM_UPDATE_RESULT:
      dialog->OnResult(reinterpret_cast<CUpdateResult*>(lParam));
      return 0;
    case WM_MOUSEMOVE:
    case WM_MOUSELEAVE:
    case WM_LBUTTONDOWN:
      // The casts to short keep the sign: during capture a point 5 pixels left of the window
      // arrives as 65531 and must become -5.
      dialog->OnPointer(message, POINT{short(LOWORD(lParam)), short(HIWORD(lParam))});
      return 0;
    case WM_LBUTTONUP:
      // Runs before OnClick, which may end the dialog and clear window_, while OnPointer still
      // needs it to repaint.
      dialog->OnPointer(message, POINT{short(LOWORD(lParam)), short(HIWORD(lParam))});
      dialog->OnClick(POINT{short(LOWORD(lParam)), short(HIWORD(lParam))});
      return 0;
    case WM_CLOSE:
      // The default handling would destroy the window without telling the worker to cancel.
      dialog->Quit();
      return 0;
    case WM_PAINT:
      dialog->OnPaint();
      return 0;
    case WM_ERASEBKGND:
      // OnPaint fills the whole client area, so erasing first would only cause flicker.
      return 1;
    case WM_DESTROY:
      // Messages that follow, such as WM_NCDESTROY, then get default handling and no longer reach
      // the dialog. The quit code is unused, as DoModal returns result_.
      SetWindowLongPtrW(window, GWLP_USERDATA, 0);
      dialog->window_ = nullptr;
      PostQuitMessage(0);
      return 0;
  }
  return DefWindowProcW(window, message, wParam, lParam);
}
