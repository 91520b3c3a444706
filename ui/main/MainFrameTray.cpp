// The main window's dealings with the desktop around it: the tray icon, the
// global hot keys, sliding out of sight at a screen edge, the own presence
// status and the automatic away status after a time without input.
#include "ui/main/MainFrame.h"

#include <shellapi.h>

#include "app/LocalFileManage.h"
#include "app/RunLog.h"
#include "app/StringConvert.h"
#include "datacenter/DataCenter.h"
#include "net/NetLayerInterface.h"
#include "ui/main/ApplicationButtons.h"
#include "ui/main/IdleInput.h"
#include "ui/main/ScreenCapture.h"
#include "ui/main/UiMessages.h"

using namespace Trostel;

namespace {

constexpr UINT kTrayIconId = 100;

// The icons behind the program's icon resource numbers.
constexpr int kIconOnline = 107;
constexpr int kIconOffline = 132;
constexpr int kIconLogo = 135;
constexpr int kIconBusy = 136;
constexpr int kIconAway = 137;
constexpr int kIconFlashOff = 138;
constexpr int kIconTeamFlash = 139;

const struct {
  // Each picture file is loaded once by InitTrayIcon and kept in m_trayIcons under this id. A
  // status or flash icon without an entry here would have no picture to show.
  int id;
  const wchar_t* file;
} kTrayIconFiles[] = {
    {kIconOnline, L"tray_online.png"}, {kIconOffline, L"tray_offline.png"}, {kIconLogo, L"tray_logo.png"},
    {kIconAway, L"tray_away.png"},     {kIconBusy, L"tray_busy.png"},       {kIconTeamFlash, L"tray_team.png"},
    {kIconFlashOff, L"tray_blank.png"},
};

// Tray status 0 offline, 1 online, 2 away, 3 busy.
const struct {
  // The position in this array is the tray status, so the order of the rows must not change. This
  // numbering differs from the one used by SetStatusImage and ownStatus, where away is 4: an away
  // user has tray status 2 and own status 4.
  int icon;
  const wchar_t* text;
} kTrayStates[] = {
    {kIconOffline, L"当前状态：离线"},
    {kIconOnline, L"当前状态：在线"},
    {kIconAway, L"当前状态：离开"},
    {kIconBusy, L"当前状态：挂起"},
};

// All these timers hang on the one control "bg", so their ids must differ from each other. Timers
// 13 and 14 are only started here; HandleTrayNotify returns false for their ticks and so leaves
// them to its caller.
constexpr UINT kTimerOfflineRows = 13;
constexpr UINT kTimerReconnect = 14;
constexpr UINT kTimerDockLeave = 101;
constexpr UINT kTimerSlide = 102;
constexpr UINT kTimerIdle = 103;
constexpr UINT kTimerTrayFlash = 215;

// m_dockSide holds one of these values, or 0 when the window is at no edge. They are compared
// whole and not combined.
constexpr int kDockTop = 1;
constexpr int kDockLeft = 2;
constexpr int kDockRight = 4;

// Hot keys: ids in pairs, the key and the key + 32.
constexpr int kHotKeyMainFirst = 4001;
// Three hot keys with two ids each give 4001 to 4006. OnHotKey repeats these numbers as literals,
// so a change here has to be made there too.
constexpr int kHotKeyLast = 4006;

const wchar_t kImageOnline[] = L"file='status_online.png' dest='3,3,18,17'";
const wchar_t kImageOffline[] = L"file='status_offline.png' dest='3,3,17,17'";
const wchar_t kImageBusy[] = L"file='status_busy.png' dest='3,3,18,17'";
const wchar_t kImageAway[] = L"file='status_out.png' dest='3,3,18,17'";

const wchar_t kTrayTitle[] = L"\nKwellan在线客服";

// The shell knows the icon by the pair of window and uID, so adding, changing and deleting must
// all start from this record. The flags promise an icon and a tip: whoever adds or modifies has to
// fill hIcon and szTip first. Deletion needs neither.
NOTIFYICONDATAW TrayRecord(HWND hwnd) {
  NOTIFYICONDATAW data{};
  data.cbSize = 952;
  data.hWnd = hwnd;
  data.uID = kTrayIconId;
  data.uFlags = NIF_MESSAGE | NIF_ICON | NIF_TIP;
  data.uCallbackMessage = WM_TRAY_NOTIFY;
  return data;
}

// Cuts the tip to what szTip can hold, less one character for the terminator. wstring::copy writes
// no terminator, so it is set by hand.
void CopyTip(NOTIFYICONDATAW& data, const std::wstring& tip) {
  size_t n = std::min(tip.size(), sizeof data.szTip / sizeof data.szTip[0] - 1);
  tip.copy(data.szTip, n);
  data.szTip[n] = L'\0';
}

// Edges that merely touch do not count: a window whose left is 1920 does not overlap a screen
// whose right is 1920.
bool Overlaps(const RECT& a, const RECT& b) {
  return a.left < b.right && b.left < a.right && a.top < b.bottom && b.top < a.bottom;
}

bool Contains(const RECT& r, POINT pt) { return pt.x >= r.left && pt.x < r.right && pt.y >= r.top && pt.y < r.bottom; }

}  // namespace

// ---- tray icon ------------------------------------------------------------------------------

void MainFrame::InitTrayIcon() {
  // The pictures stay loaded when the icon is added again after the tray came back; DeleteTrayIcon
  // empties the map.
  if (m_trayIcons.empty()) {
    // At the pictures' own size: trays here are 22 to 48 pixels high and
    // scale down far better than up.
    for (const auto& entry : kTrayIconFiles) {
      std::string path = CPaintManagerUI::ResolveResourceFile(entry.file);
      HICON icon = path.empty() ? nullptr
                                : static_cast<HICON>(LoadImageW(nullptr, Utf8StringToWide(path).c_str(), IMAGE_ICON,
                                                                0, 0, LR_LOADFROMFILE));
      if (!icon) RUNLOG(LOG_WARNING, "tray icon missing: ", std::wstring(entry.file));
      // A missing picture is stored as null, so it is reported once and not looked for again while
      // the map is filled.
      m_trayIcons[entry.id] = icon;
    }
  }
  // This tip has no status line and the icon below is the online one. SetTrayStatus has to follow
  // to show another status.
  m_trayTip = L"用户:" + CDataCenter::Instance().OwnPin() + kTrayTitle;
  NOTIFYICONDATAW data = TrayRecord(m_hWnd);
  data.hIcon = m_trayIcons[kIconOnline];
  CopyTip(data, m_trayTip);
  // A second add (the tray came back) finds the icon gone; a repeated call
  // while it is there only refreshes it.
  m_trayAdded = Shell_NotifyIconW(NIM_ADD, &data) || Shell_NotifyIconW(NIM_MODIFY, &data);
  // The record last sent for a status is kept for the message prompt, which gets it through
  // PromptTrayRecord. The flash timer's records are not kept here.
  m_promptTray = data;
}

// The result points into this object and carries icon handles owned by m_trayIcons. It must not be
// used after DeleteTrayIcon has destroyed them.
PromptTray MainFrame::PromptTrayRecord() {
  return {&m_promptTray, m_trayIcons[kIconOnline], m_trayIcons[kIconOffline]};
}

void MainFrame::DeleteTrayIcon() {
  // Comes first because it sets the status icon once more, which needs m_trayAdded and the loaded
  // pictures. The handles are destroyed only after the shell has dropped the icon.
  StopTrayFlash();
  NOTIFYICONDATAW data = TrayRecord(m_hWnd);
  Shell_NotifyIconW(NIM_DELETE, &data);
  m_trayAdded = false;
  for (auto& entry : m_trayIcons) {
    if (entry.second) DestroyIcon(entry.second);
  }
  m_trayIcons.clear();
}

// Takes the tray numbering 0 to 3 and ignores other values. With status 2 it picks the third row
// of kTrayStates: the away icon and its text.
void MainFrame::SetTrayStatus(int status) {
  if (status < 0 || status > 3) return;
  const auto& state = kTrayStates[status];
  if (CControlUI* button = m_PaintManager.FindControl(L"status_set")) button->SetToolTip(state.text);
  m_trayTip = L"用户:" + CDataCenter::Instance().OwnPin() + kTrayTitle + L"\n" + state.text;
  // Remembered even while there is no icon, so that HandleTrayMessage can bring the status back
  // with a new icon and StopTrayFlash can return to it.
  m_trayStatus = status;
  if (!m_trayAdded) return;
  NOTIFYICONDATAW data = TrayRecord(m_hWnd);
  auto icon = m_trayIcons.find(state.icon);
  data.hIcon = icon != m_trayIcons.end() ? icon->second : nullptr;
  CopyTip(data, m_trayTip);
  Shell_NotifyIconW(NIM_MODIFY, &data);
  m_promptTray = data;
}

// A call during a running flash only swaps the picture, which the next tick picks up; the timer is
// not started twice. The phase starts as off and each tick flips it first, so the first tick shows
// the flash picture.
void MainFrame::StartTrayFlash(bool team) {
  m_trayFlashIcon = team ? kIconTeamFlash : kIconOnline;
  if (m_trayFlashing) return;
  m_trayFlashing = true;
  m_trayFlashOn = false;
  m_PaintManager.SetTimer(m_PaintManager.FindControl(L"bg"), kTimerTrayFlash, 300);
}

void MainFrame::StopTrayFlash() {
  if (!m_trayFlashing) return;
  m_PaintManager.KillTimer(m_PaintManager.FindControl(L"bg"), kTimerTrayFlash);
  m_trayFlashing = false;
  // The last tick may have left the blank or the flash picture in the tray; this puts the status
  // icon back.
  SetTrayStatus(m_trayStatus);
}

// One click does one thing, in this order: open the chat window behind a running flash, open the
// message assistant when the prompt is in mode 0, or else bring up the main window.
void MainFrame::OnTrayClick() {
  if (m_trayFlashing) {
    StopTrayFlash();
    CDataCenter::Instance().ShowRegisteredWindow();
    return;
  }
  IMessagePrompt* prompt = Prompt();
  if (prompt && prompt->Mode() == 0) {
    // The prompt flashes the tray for unread items: the click opens them.
    prompt->StopFlash();
    prompt->SetMode(3);
    ClientWindows().ShowMessageAssist(m_hWnd);
    return;
  }
  RestoreFromTray(true);
}

void MainFrame::RestoreFromTray(bool fromTray) {
  ::ShowWindow(m_hWnd, SW_RESTORE);
  ::SetForegroundWindow(m_hWnd);
  RECT window{};
  ::GetWindowRect(m_hWnd, &window);
  const RECT screen{0, 0, GetSystemMetrics(SM_CXSCREEN), GetSystemMetrics(SM_CYSCREEN)};
  // On a single monitor the window can lie wholly outside, for instance after a second monitor was
  // unplugged. It is then put at the middle of the width, 20 pixels down: x 960 on a screen 1920
  // wide.
  if (fromTray && GetSystemMetrics(SM_CMONITORS) <= 1 && !Overlaps(window, screen)) {
    ::SetWindowPos(m_hWnd, HWND_TOPMOST, screen.right / 2, 20, 0, 0, SWP_NOSIZE);
  } else if (m_slidOut) {
    SlideIn();
  }
  // While this is false, OnNcHitTest neither slides the window in nor starts the watch for the
  // mouse leaving, so a window just called up is not pulled back to the edge. CheckDock sets it to
  // true on the next move outside a slide; a second call here flips it as well.
  m_showToggle = !m_showToggle;
}

void MainFrame::InitApplicationButtons() { FillApplicationButtons(&m_PaintManager); }

void MainFrame::ShowTrayMenu() {
  POINT pt{};
  GetCursorPos(&pt);
  // Opens the menu 130 pixels above the cursor, as the tray usually lies at the bottom of the
  // screen.
  pt.y -= 130;
  auto* menu = new CMenuWnd(m_hWnd);
  menu->Init(nullptr, L"tray_menu.xml", nullptr, pt, m_PaintManager.FindControl(L"AppGrid"));
  if (CDataCenter::Instance().accountType == 3) menu->EnableMenuItem(L"leave", false);
}

void MainFrame::ShowStatusMenu() {
  CControlUI* button = m_PaintManager.FindControl(L"status_set");
  if (!button) return;
  // GetPos gives client coordinates, while the menu is placed in screen coordinates. The menu's
  // corner goes to the button's lower left.
  RECT pos = button->GetPos();
  POINT pt{pos.left, pos.bottom};
  ClientToScreen(m_hWnd, &pt);
  auto* menu = new CMenuWnd(m_hWnd);
  menu->Init(nullptr, L"status_menu.xml", nullptr, pt, button);
  if (CDataCenter::Instance().accountType == 3) {
    if (CMenuElementUI* leave = menu->FindItem(L"leave")) leave->SetVisible(false);
  }
}

// ---- hot keys ---------------------------------------------------------------------------------

void MainFrame::RegisterHotKeys() {
  // Each setting owns a fixed pair of ids: main window 4001 and 4002, screen shot 4003 and 4004,
  // chat window 4005 and 4006. The order of the array must match the cases in OnHotKey.
  SysSettings settings{};
  LoadSysSettings(settings);
  const HotKeySetting* keys[] = {&settings.openMainDlg, &settings.screenShot, &settings.openChatDlg};
  int id = kHotKeyMainFirst;
  for (const HotKeySetting* key : keys) {
    if (key->enabled == 1) {
      // A stored modifier value of 0 means Ctrl+Shift, so the bare key is not taken away from
      // other programs.
      UINT modifiers = key->modifiers ? key->modifiers : (MOD_CONTROL | MOD_SHIFT);
      // A key taken by another program stays unregistered; nothing to tell.
      RegisterHotKey(m_hWnd, id, modifiers, key->virtualKey);
      RegisterHotKey(m_hWnd, id + 1, modifiers, key->virtualKey + 32);
    }
    // Counts on for a disabled key too; otherwise the following keys would get the wrong ids and
    // trigger the wrong action.
    id += 2;
  }
}

void MainFrame::UnregisterHotKeys() {
  // Goes through all six ids whether or not they are registered; for a free id the call simply
  // fails. Windows keeps an old hot key next to a new one with the same id, so this has to run
  // before changed keys are registered.
  for (int id = kHotKeyMainFirst; id <= kHotKeyLast; ++id) UnregisterHotKey(m_hWnd, id);
}

void MainFrame::OnHotKey(int id) {
  switch (id) {
    case 4001:
    case 4002:
      RestoreFromTray(false);
      break;
    case 4003:
    case 4004:
      StartCapture();
      break;
    case 4005:
    case 4006:
      ShowWorkbenchFromHotKey();
      break;
    default:
      break;
  }
}

void MainFrame::StartCapture() {
  // Keeps a hot key that is dispatched while RunScreenCapture is still running from starting a
  // second capture.
  if (m_captureRunning) return;
  m_captureRunning = true;
  // The stored conversation window may have been closed since, so the handle is checked before it
  // becomes the owner; the main window stands in for it.
  HWND owner = m_currentConversation && IsWindow(m_currentConversation) ? m_currentConversation : m_hWnd;
  const std::wstring folder = GetTempFolder();
  RunScreenCapture(owner, folder.c_str());
  m_captureRunning = false;
}

void MainFrame::ShowWorkbenchFromHotKey() {
  EnsureWorkbench();
  IWorkbench* workbench = Workbench();
  if (!workbench) return;
  HWND hwnd = workbench->GetHWND();
  if (!IsWindow(hwnd)) return;
  RECT rc{}, work{};
  ::GetWindowRect(hwnd, &rc);
  // This is the primary monitor's area without the taskbar. A window of 1200 by 800 in an area of
  // 1920 by 1040 goes to 360, 120.
  SystemParametersInfoW(SPI_GETWORKAREA, 0, &work, 0);
  const int w = rc.right - rc.left, h = rc.bottom - rc.top;
  ::SetWindowPos(hwnd, nullptr, work.left + (work.right - work.left - w) / 2, work.top + (work.bottom - work.top - h) / 2,
                 0, 0, SWP_NOSIZE | SWP_NOZORDER);
  ::ShowWindow(hwnd, IsIconic(hwnd) ? SW_RESTORE : SW_SHOW);
  ::SetForegroundWindow(hwnd);
}

// ---- docking ----------------------------------------------------------------------------------

void MainFrame::ReadVirtualScreen() {
  m_screenLeft = GetSystemMetrics(SM_XVIRTUALSCREEN);
  m_screenWidth = GetSystemMetrics(SM_CXVIRTUALSCREEN);
  RECT window{};
  ::GetWindowRect(m_hWnd, &window);
  const RECT primary{0, 0, GetSystemMetrics(SM_CXSCREEN), GetSystemMetrics(SM_CYSCREEN)};
  // Monitors may start at different heights. With a second one reaching up to -200, a window
  // touching the primary monitor still docks at 0, and one wholly outside it at -200.
  m_screenTop = Overlaps(window, primary) ? 0 : GetSystemMetrics(SM_YVIRTUALSCREEN);
}

// Runs on every WM_MOVE, including those the slide itself causes. m_sliding keeps the slide from
// undoing the m_showToggle set by RestoreFromTray.
void MainFrame::CheckDock() {
  if (!m_sliding) m_showToggle = true;
  ReadVirtualScreen();
  RECT r{};
  ::GetWindowRect(m_hWnd, &r);
  // Right is tested before left and left before top, so a window in an upper corner docks at the
  // side. On a desktop from 0 to 1920 a right edge of 1915 or more counts as docked.
  if (r.right >= m_screenLeft + m_screenWidth - 5)
    m_dockSide = kDockRight;
  else if (r.left <= m_screenLeft + 5)
    m_dockSide = kDockLeft;
  else if (r.top <= m_screenTop + 5)
    m_dockSide = kDockTop;
  else
    m_dockSide = 0;
}

bool MainFrame::IsDocked() const { return m_dockSide != 0; }

void MainFrame::SlideIn() {
  // Does nothing unless the window is fully out, at rest and docked, so repeated hit tests during
  // a slide do not restart it.
  if (!m_slidOut || m_sliding || !m_dockSide) return;
  StartSlide(false);
}

// Where the next step of the running slide puts the window (its rectangle
// now is r); true when that is the end position. The last step stops on the
// end position itself, so a slid-out window keeps its strip at the edge for
// the mouse to find.
bool MainFrame::NextSlidePosition(const RECT& r, POINT* to) const {
  const int w = r.right - r.left, h = r.bottom - r.top;
  int& x = to->x;
  int& y = to->y;
  if (m_slidingOut) {
    if (m_dockSide == kDockTop) {
      // Leaves 5 pixels visible. With a height of 600 and the top at 0 the end is -595: eleven
      // steps reach -550, and the twelfth is cut from -600 to -595 and reports the end.
      const int end = m_screenTop + 5 - h;
      y = std::max(y - 50, end);
      return y <= end;
    }
    if (m_dockSide == kDockLeft) {
      // Leaves a strip 2 pixels wide. A window 300 wide at left edge 0 ends at -298.
      const int end = m_screenLeft + 2 - w;
      x = std::max(x - 20, end);
      return x <= end;
    }
    if (m_dockSide == kDockRight) {
      // Here the left edge of the window stops 2 pixels before the right edge of the desktop, so
      // the width does not matter.
      const int end = m_screenLeft + m_screenWidth - 2;
      x = std::min(x + 20, end);
      return x >= end;
    }
    // CheckDock can clear the dock side during a slide. Reporting the end then stops the timer
    // instead of letting it run on without a target.
    return true;
  }
  if (m_dockSide == kDockTop) {
    y = std::min(y + 50, m_screenTop);
    return y >= m_screenTop;
  }
  if (m_dockSide == kDockLeft) {
    x = std::min(x + 20, m_screenLeft);
    return x >= m_screenLeft;
  }
  if (m_dockSide == kDockRight) {
    const int end = m_screenLeft + m_screenWidth - w;
    x = std::max(x - 20, end);
    return x <= end;
  }
  return true;
}

void MainFrame::StartSlide(bool out) {
  m_slidingOut = out;
  m_sliding = true;
  // Marks m_slideFrom as stale, so the first step does not mistake the position left by an earlier
  // slide for a window that is being held.
  m_slideStepped = false;
  m_PaintManager.SetTimer(m_PaintManager.FindControl(L"bg"), kTimerSlide, 10);
}

// One step of timer 102.
void MainFrame::SlideStep() {
  RECT r{};
  ::GetWindowRect(m_hWnd, &r);
  POINT to{r.left, r.top};
  // A window manager that keeps part of every window on screen holds it
  // short of the end: the slide ends where the window stopped.
  const bool held = m_slideStepped && to.x == m_slideFrom.x && to.y == m_slideFrom.y;
  m_slideFrom = to;
  m_slideStepped = true;
  const bool done = held || NextSlidePosition(r, &to);
  // Topmost on the way out keeps the strip above other windows, where the mouse can reach it; on
  // the way in that is taken back. SWP_NOACTIVATE leaves the keyboard focus where it is.
  if (!held) {
    ::SetWindowPos(m_hWnd, m_slidingOut ? HWND_TOPMOST : HWND_NOTOPMOST, to.x, to.y, 0, 0,
                   SWP_NOSIZE | SWP_NOACTIVATE);
  }
  if (done) {
    m_PaintManager.KillTimer(m_PaintManager.FindControl(L"bg"), kTimerSlide);
    // Cleared only after SetWindowPos, because that call delivers WM_MOVE, and so CheckDock,
    // before it returns.
    m_sliding = false;
    m_slidOut = m_slidingOut;
  }
}

LRESULT MainFrame::OnNcHitTest(UINT uMsg, WPARAM wParam, LPARAM lParam, BOOL& bHandled) {
  // A slid-out window skips the resize borders: its strip at a side is just 2 pixels wide, so the
  // border test would catch every hit and return before SlideIn is reached.
  if (!m_slidOut) {
    POINT pt{GET_X_LPARAM(lParam), GET_Y_LPARAM(lParam)};
    RECT r{};
    ::GetWindowRect(m_hWnd, &r);
    const bool left = pt.x < r.left + 2, right = pt.x >= r.right - 2;
    const bool top = pt.y < r.top + 2, bottom = pt.y >= r.bottom - 2;
    LRESULT code = 0;
    // The sides win over the top, so the upper corners resize the width only; there is no diagonal
    // there as at the bottom.
    if (right) code = bottom ? HTBOTTOMRIGHT : HTRIGHT;
    else if (left) code = bottom ? HTBOTTOMLEFT : HTLEFT;
    else if (top) code = HTTOP;
    else if (bottom) code = HTBOTTOM;
    if (code) {
      bHandled = TRUE;
      return code;
    }
  }
  // The mouse over the strip calls the window in. Over a shown window it starts a watch that waits
  // for the mouse to leave; m_dockChecking keeps the many hit tests from starting it anew.
  if (m_showToggle) {
    if (m_slidOut) {
      SlideIn();
    } else if (!m_dockChecking) {
      m_dockChecking = true;
      m_PaintManager.SetTimer(m_PaintManager.FindControl(L"bg"), kTimerDockLeave, 10);
    }
  }
  return WindowImplBase::OnNcHitTest(uMsg, wParam, lParam, bHandled);
}

LRESULT MainFrame::OnMouseMove(UINT uMsg, WPARAM wParam, LPARAM lParam, BOOL& bHandled) {
  POINT pt{GET_X_LPARAM(lParam), GET_Y_LPARAM(lParam)};
  POINT screen = pt;
  ClientToScreen(m_hWnd, &screen);
  // In the top 102 pixels of the screen the base class gets 2 as the client y, whatever the real
  // one is; x stays as it was.
  if (screen.y <= 102) lParam = MAKELPARAM(pt.x, 2);
  return WindowImplBase::OnMouseMove(uMsg, wParam, lParam, bHandled);
}

// ---- own status -------------------------------------------------------------------------------

void MainFrame::SetStatusImage(int status) {
  const wchar_t* image = status == 0 ? kImageOffline : status == 3 ? kImageBusy : status == 4 ? kImageAway : kImageOnline;
  // More than a note about the picture: SetOnline, SetAway and SetContactStatus read it as the
  // current state. Values other than 0, 3 and 4 are stored as 1, so status 2 reads as online.
  m_statusImage = status == 0 || status == 3 || status == 4 ? status : 1;
  if (CControlUI* button = m_PaintManager.FindControl(L"status_set")) button->SetBkImage(image);
}

void MainFrame::LoginWithStatus(int status) {
  CDataCenter& dc = CDataCenter::Instance();
  std::wstring version, pin, password;
  {
    // The three strings are copied together under the lock, which is released before Login is
    // called with the copies.
    std::lock_guard<std::mutex> guard(dc.dataLock);
    version = dc.clientVersion;
    pin = dc.accountPin;
    password = dc.accountPassword;
  }
  // Set before Login so that another status command in the meantime does not start a second login.
  // SetContactStatus clears it when a status arrives.
  m_connectionLost = true;
  dc.Login(version, m_hWnd, pin, password, false, status);
}

void MainFrame::SetOnline() {
  CDataCenter& dc = CDataCenter::Instance();
  if (!dc.loggedIn && !m_connectionLost) {
    LoginWithStatus(1);
    return;
  }
  m_awayRequested = false;
  // Away is kept on this side only, so coming back from it needs no request. In the other case the
  // request goes out and neither button nor tray changes here.
  if (m_statusImage == 4) {
    dc.ownStatus = 1;
    SetStatusImage(1);
    SetTrayStatus(1);
  } else {
    CNetLayerInterface::Instance().SendRequest(36);
  }
}

void MainFrame::SetBusy() {
  if (!CDataCenter::Instance().loggedIn && !m_connectionLost) {
    LoginWithStatus(3);
    return;
  }
  m_awayRequested = false;
  CNetLayerInterface::Instance().SendRequest(35);
}

// Returns true only if the user is away at once. When a login has to come first it returns false,
// and m_awayRequested makes SetContactStatus turn the online status that follows into away.
bool MainFrame::SetAway() {
  CDataCenter& dc = CDataCenter::Instance();
  if (!dc.loggedIn && !m_connectionLost) {
    m_awayRequested = true;
    LoginWithStatus(1);
    return false;
  }
  // A busy user is first taken out of busy with the same request as in SetOnline. The test must
  // come before SetStatusImage(4), which overwrites the value. A status 1 arriving later finds
  // image 4 and keeps the user away.
  if (m_statusImage == 3) CNetLayerInterface::Instance().SendRequest(36);
  SetStatusImage(4);
  dc.ownStatus = 4;
  SetTrayStatus(2);
  // Away counts as chosen by hand unless CheckIdle sets this flag after the call. Input does not
  // end an away chosen by hand.
  m_autoAway = false;
  return true;
}

void MainFrame::SetOffline() {
  m_awayRequested = false;
  CNetLayerInterface::Instance().LoginOut();
  CDataCenter::Instance().loggedIn = false;
  // Passing true marks the logout as wanted: the timer for the offline rows starts and no
  // reconnect is scheduled.
  SetContactStatus(0, true);
}

// Serves the menu clicks from both HandleTrayMessage and HandleTrayNotify. The names must match
// those of the menu items; false means the item is not a status and is left to the caller.
bool MainFrame::OnStatusCommand(const std::wstring& item) {
  if (item == L"Online") SetOnline();
  else if (item == L"hungoff") SetBusy();
  else if (item == L"leave") SetAway();
  else if (item == L"offline") SetOffline();
  else return false;
  return true;
}

void MainFrame::SetContactStatus(int status) { SetContactStatus(status, false); }

void MainFrame::SetContactStatus(int status, bool resetStates) {
  CDataCenter& dc = CDataCenter::Instance();
  dc.ownStatus = status;
  if (IMessagePrompt* prompt = Prompt()) prompt->SetOwnStatus(status);
  // A status ends the wait for a login. Only an offline status that was not wanted, with the
  // client not closing, sets this again below.
  m_connectionLost = false;
  CControlUI* bg = m_PaintManager.FindControl(L"bg");
  switch (status) {
    case 0:
      SetTrayStatus(0);
      SetStatusImage(0);
      dc.loggedIn = false;
      if (resetStates) {
        m_PaintManager.SetTimer(bg, kTimerOfflineRows, 20);
      } else if (!dc.IsClosing()) {
        // No reconnect once the client is closing.
        m_connectionLost = true;
        m_PaintManager.SetTimer(bg, kTimerReconnect, 10);
      }
      break;
    case 1:
      // An online status must not override away. Someone who picks away while logged out is logged
      // in with status 1; when that arrives, m_awayRequested leads to image 4, tray status 2 and
      // own status 4.
      if (m_statusImage == 4) {
        SetTrayStatus(2);
        dc.ownStatus = 4;
      } else if (m_awayRequested) {
        SetTrayStatus(2);
        SetStatusImage(4);
        dc.ownStatus = 4;
      } else {
        SetTrayStatus(1);
        SetStatusImage(1);
      }
      break;
    case 2:
      // Status 2 leaves the tray as it is. The button shows online, unless the user is away, which
      // is kept.
      if (m_statusImage == 4)
        dc.ownStatus = 4;
      else
        SetStatusImage(1);
      break;
    case 3:
      SetTrayStatus(3);
      SetStatusImage(3);
      break;
    default:
      break;
  }
}

// ---- lock screen and idle ---------------------------------------------------------------------

void MainFrame::LoadLockSettings() {
  m_lockScreenFlag = GetUserConfigInt(L"MessageSetting", L"LockScreenFlag", 0) == 1;
  m_idleMinutes = GetUserConfigInt(L"MessageSetting", L"IdleMinute", 5);
  // Lets the "windowinit" branch of HandleTrayNotify skip reading the settings a second time.
  m_lockSettingsRead = true;
}

void MainFrame::ReloadLockSettings() {
  // Compared with the new value so that hook and timer are started or stopped only on a real
  // change. A new number of minutes needs neither, since CheckIdle reads it on each tick.
  const bool wasOn = m_lockScreenFlag;
  LoadLockSettings();
  CControlUI* bg = m_PaintManager.FindControl(L"bg");
  if (m_lockScreenFlag && !wasOn) {
    InitLockScreenHook();
    m_PaintManager.SetTimer(bg, kTimerIdle, 1000);
  } else if (!m_lockScreenFlag && wasOn) {
    m_PaintManager.KillTimer(bg, kTimerIdle);
    UninitLockScreenHook();
  }
}

// Leaves m_lockScreenFlag as it is, so ReloadLockSettings does not start the check again while the
// setting merely stays on.
void MainFrame::RemoveLockScreenHook() {
  m_PaintManager.KillTimer(m_PaintManager.FindControl(L"bg"), kTimerIdle);
  UninitLockScreenHook();
}

// Called once a second by timer 103. With a limit of 5 minutes, 299 seconds still count as active
// and 300 reach the limit.
void MainFrame::CheckIdle() {
  // Unsigned: right across the wrap of the tick count.
  const DWORD idleSeconds = (GetTickCount() - GetLastInputTick()) / 1000;
  RUNLOG(LOG_ERROR, "IDLE ", static_cast<int>(idleSeconds), " of ", m_idleMinutes * 60);
  CDataCenter& dc = CDataCenter::Instance();
  // Idleness only moves a logged-in user between online and away: it never
  // logs in, and never touches busy.
  if (idleSeconds < static_cast<DWORD>(m_idleMinutes) * 60) {
    // Only an away set by idleness is ended by input. The flag is dropped even if the user has
    // become busy or logged out in the meantime.
    if (m_autoAway) {
      if (dc.ownStatus != 3 && dc.loggedIn) SetOnline();
      m_autoAway = false;
    }
    m_idleReached = false;
  } else if (!m_idleReached) {
    // SetAway stands last so that it runs only when the other conditions hold. The flag is set
    // after it because SetAway itself clears m_autoAway.
    if (dc.ownStatus != 3 && dc.ownStatus != 4 && dc.loggedIn && SetAway()) m_autoAway = true;
    // Set even if the status was left alone, so the change is tried once per idle stretch and not
    // every second.
    m_idleReached = true;
  }
}

// ---- timers, messages, notifications ----------------------------------------------------------

void MainFrame::OnTrayTimer(TNotifyUI& msg) {
  CControlUI* bg = m_PaintManager.FindControl(L"bg");
  switch (msg.wParam) {
    case kTimerDockLeave: {
      POINT pt{};
      GetCursorPos(&pt);
      RECT r{};
      ::GetWindowRect(m_hWnd, &r);
      // The mouse is still over the window: the timer runs on and asks again in 10 ms.
      if (Contains(r, pt)) break;
      m_PaintManager.KillTimer(bg, kTimerDockLeave);
      m_dockChecking = false;
      // The watch also runs for an undocked window and then simply ends. The next hit test on the
      // window starts it again.
      if (m_dockSide && !m_sliding) StartSlide(true);
      break;
    }
    case kTimerSlide:
      SlideStep();
      break;
    case kTimerIdle:
      CheckIdle();
      break;
    case kTimerTrayFlash:
      // The flash ends by itself once no hidden chat window is left, for example when it was
      // opened in another way than by the tray icon.
      if (!CDataCenter::Instance().HasHiddenChatWindow()) {
        StopTrayFlash();
        break;
      }
      m_trayFlashOn = !m_trayFlashOn;
      if (m_trayAdded) {
        NOTIFYICONDATAW data = TrayRecord(m_hWnd);
        data.hIcon = m_trayIcons[m_trayFlashOn ? m_trayFlashIcon : kIconFlashOff];
        CopyTip(data, m_trayTip);
        Shell_NotifyIconW(NIM_MODIFY, &data);
      }
      break;
    default:
      break;
  }
}

bool MainFrame::HandleTrayMessage(UINT uMsg, WPARAM wParam, LPARAM lParam, LRESULT& result) {
  result = 0;
  // Explorer sends this message to top-level windows when it creates the taskbar. Its number is
  // given out at run time, so it cannot be a case in the switch below.
  if (m_taskbarCreated == 0) m_taskbarCreated = RegisterWindowMessageW(L"TaskbarCreated");
  if (uMsg == m_taskbarCreated) {
    // The desktop's tray came back: the icon again, with the status it had.
    m_trayAdded = false;
    InitTrayIcon();
    // Needed after InitTrayIcon, which always shows the online icon and a tip without status.
    SetTrayStatus(m_trayStatus);
    return true;
  }
  switch (uMsg) {
    case WM_TRAY_NOTIFY:
      if (lParam == WM_LBUTTONUP) OnTrayClick();
      else if (lParam == WM_RBUTTONUP) ShowTrayMenu();
      return true;
    case WM_HOTKEY:
      OnHotKey(static_cast<int>(wParam));
      return true;
    case WM_MOVE:
      // A docked window keeps the position it had before it docked.
      if (!IsDocked()) m_position.SaveWindowPosition();
      CheckDock();
      // True tells the caller the message is done, so the base class has to get it here.
      result = WindowImplBase::HandleMessage(uMsg, wParam, lParam);
      return true;
    case WM_MENU_ITEM_CLICK: {
      auto* item = reinterpret_cast<CControlUI*>(lParam);
      // No status change while the question about exiting is open.
      if (!item || m_exitQuestionShown) return false;
      return OnStatusCommand(item->GetName().str());
    }
    default:
      return false;
  }
}

bool MainFrame::HandleTrayNotify(TNotifyUI& msg) {
  const std::wstring type = msg.sType.str();
  if (type == L"windowinit") {
    // The window core goes on with its own share of the first paint.
    if (!m_lockSettingsRead) LoadLockSettings();
    // ReloadLockSettings acts only on changes, so a setting that is already on at the start has to
    // be put into effect here.
    if (m_lockScreenFlag) {
      InitLockScreenHook();
      m_PaintManager.SetTimer(m_PaintManager.FindControl(L"bg"), kTimerIdle, 1000);
    }
    return false;
  }
  if (type == L"timer") {
    switch (msg.wParam) {
      case kTimerDockLeave:
      case kTimerSlide:
      case kTimerIdle:
      case kTimerTrayFlash:
        OnTrayTimer(msg);
        return true;
      default:
        return false;
    }
  }
  if (type == L"MenuClick") {
    if (!msg.pSender || m_exitQuestionShown) return false;
    return OnStatusCommand(msg.pSender->GetName().str());
  }
  if (type == L"click" && msg.pSender) {
    const std::wstring name = msg.pSender->GetName().str();
    if (name == L"status_set") {
      ShowStatusMenu();
      return true;
    }
    if (name == L"contactus") {
      StartContactUs();
      return true;
    }
    // These buttons are known by their container and not by their own names, so a new one in
    // "application" needs no change here.
    CControlUI* parent = msg.pSender->GetParent();
    if (parent && parent->GetName() == L"application") {
      HandleApplicationButtonClick(msg.pSender);
      return true;
    }
  }
  return false;
}
