/*
 * Turns button clicks into messages to the capture window, which does the actual drawing, saving
 * and closing. The tool buttons work as switches through click counts: an odd count shows as
 * pressed, and choosing a tool releases the previous one by sending it a click. The object
 * outlives its windows, so the counts, the last tool and the loaded icons carry over from one
 * capture to the next. Place and Hide do nothing until Create has made the window. Place also
 * records the selection and the side it chose, from which the colour dialog's position is worked
 * out.
 */
#include "Capturetoolbar.h"

#include "CaptureState.h"

#include <commdlg.h>

#include <cwchar>

namespace {

constexpr int kText = 1001, kSave = 1002, kCancel = 1003, kRect = 1004, kEllipse = 1005, kPen = 1006, kOk = 1007,
              kArrow = 1008;

struct ButtonSpec {
  int id;
  const wchar_t* caption;
  int icon;
  // Buttons are 40 pixels wide and 45 apart; the last one ends at 360, inside the toolbar's width
  // of 365.
  int x;
};

const ButtonSpec kButtons[8] = {
    {kRect, L"RECT", IDI_CAPTURE_RECT, 5},       {kEllipse, L"ELLI", IDI_CAPTURE_ELLIPSE, 50},
    {kArrow, L"", IDI_CAPTURE_ARROW, 95},         {kPen, L"PEN", IDI_CAPTURE_PEN, 140},
    {kText, L"TEXT", IDI_CAPTURE_TEXT, 185},      {kSave, L"SAVE", IDI_CAPTURE_SAVE, 230},
    {kCancel, L"CANCL", IDI_CAPTURE_CANCEL, 275}, {kOk, L"OK", IDI_CAPTURE_OK, 320},
};

int ToolOf(int id) {
  switch (id) {
    case kRect: return kToolRectangle;
    case kEllipse: return kToolEllipse;
    case kArrow: return kToolArrow;
    case kPen: return kToolFreeHand;
    case kText: return kToolText;
  }
  // -1 tells OnMessage that the button is an action and not a tool.
  return -1;
}

}  // namespace

CCapturetoolbar& CCapturetoolbar::Instance() {
  static CCapturetoolbar toolbar;
  return toolbar;
}

CCapturetoolbar::CCapturetoolbar() {
  for (int id : {kText, kRect, kEllipse, kPen, kArrow}) clickCounts_[id] = 0;
  // Left and top are negative when a monitor lies to the left of or above the primary one: a left
  // of -1920 and a width of 3840 give a right edge of 1920.
  const int left = GetSystemMetrics(SM_XVIRTUALSCREEN), top = GetSystemMetrics(SM_YVIRTUALSCREEN);
  virtualScreen_ = {left, top, left + GetSystemMetrics(SM_CXVIRTUALSCREEN), top + GetSystemMetrics(SM_CYVIRTUALSCREEN)};
}

HWND CCapturetoolbar::Create(HWND captureWindow) {
  // Set before the window is made, as handling WM_INITDIALOG may already send messages to the
  // capture window.
  captureWindow_ = captureWindow;
  colorDialogExists_ = false;
  return CCaptureDialog::Create(captureWindow, WS_CHILD, 0, kOffScreen, kOffScreen, kWidth, kHeight);
}

bool CCapturetoolbar::OnMessage(UINT message, WPARAM wParam, LPARAM lParam, LRESULT* result) {
  if (message == WM_INITDIALOG) {
    for (int i = 0; i < 8; ++i) {
      buttons_[i].Create(m_hWnd, kButtons[i].id, kButtons[i].caption, kButtons[i].x, 4, 40, 24);
      buttons_[i].SetBkColor(CaptureDialogBackground(), RGB(153, 217, 234));
    }
    if (!iconsLoaded_) {
      for (int i = 0; i < 8; ++i) buttons_[i].SetIcon(LoadCaptureIcon(kButtons[i].icon));
      iconsLoaded_ = true;
    }
    ShowToolStates();
    // The tool chosen last is chosen again.
    if (lastToolId_ && clickCounts_[lastToolId_] % 2 == 1) {
      // The kept handle belongs to a window of an earlier capture, so the new button is found by
      // its id.
      for (auto& button : buttons_)
        if (GetWindowLongW(button.m_hWnd, GWLP_ID) == lastToolId_) lastToolWindow_ = button.m_hWnd;
      SendMessageW(m_hWnd, WM_COMMAND, MAKEWPARAM(lastToolId_, BN_CLICKED), reinterpret_cast<LPARAM>(lastToolWindow_));
    }
    *result = TRUE;
    return true;
  }
  if (message != WM_COMMAND || HIWORD(wParam) != BN_CLICKED) return false;
  const int id = LOWORD(wParam);
  *result = 0;
  if (ToolOf(id) >= 0) {
    OnToolButton(id, reinterpret_cast<HWND>(lParam));
  } else if (id == kSave) {
    SaveAs();
  } else if (id == kCancel) {
    SendMessageW(captureWindow_, WM_CLOSE, 0, 0);
  } else if (id == kOk) {
    // A double-click is what finishes a capture, so OK sends the same message and takes the same
    // path.
    SendMessageW(captureWindow_, WM_LBUTTONDBLCLK, 0, 0);
  }
  return true;
}

void CCapturetoolbar::OnCancel() { SendMessageW(captureWindow_, WM_CLOSE, 0, 4); }

void CCapturetoolbar::OnToolButton(int id, HWND button) {
  ++clickCounts_[id];
  // The tool chosen before is released by a click of its own.
  if (lastToolId_ && (lastToolId_ != id || lastToolWindow_ != button) && clickCounts_[lastToolId_] % 2 == 1) {
    SendMessageW(m_hWnd, WM_COMMAND, MAKEWPARAM(lastToolId_, BN_CLICKED), reinterpret_cast<LPARAM>(lastToolWindow_));
  }
  lastToolId_ = id;
  lastToolWindow_ = button;
  ShowToolStates();
  SendMessageW(captureWindow_, WM_CAPTURE_SET_TOOL, 0, ToolOf(id));
  // Text is drawn in a fixed colour, so the colour dialog has no use there.
  if (ToolOf(id) == kToolText) {
    if (colorDialogExists_ && IsWindowVisible(colorPicker_.m_hWnd)) ShowWindow(colorPicker_.m_hWnd, SW_HIDE);
  } else {
    ShowColorDialog();
  }
}

void CCapturetoolbar::ShowToolStates() {
  for (int i = 0; i < 8; ++i) {
    auto count = clickCounts_.find(kButtons[i].id);
    // Save, cancel and OK have no count and so are shown as released.
    buttons_[i].SetCheck(count != clickCounts_.end() && count->second % 2 == 1);
  }
}

void CCapturetoolbar::ShowColorDialog() {
  if (colorDialogExists_ && colorPicker_.m_hWnd) {
    if (!IsWindowVisible(colorPicker_.m_hWnd)) ShowWindow(colorPicker_.m_hWnd, SW_SHOWNOACTIVATE);
    return;
  }
  if (!m_hWnd || !IsWindowVisible(m_hWnd)) return;
  if (!colorPicker_.CreatePicker(m_hWnd)) return;
  colorDialogExists_ = true;
  PlaceColorDialog();
}

// Works in screen coordinates. The dialog goes beyond the toolbar, away from the selection, or to
// the selection's opposite side when the screen has no room there.
void CCapturetoolbar::PlaceColorDialog() {
  RECT bar;
  GetWindowRect(m_hWnd, &bar);
  const int width = CColorPicker::kWidth, height = CColorPicker::kHeight;
  const int x = bar.right - width;
  int y;
  if (below_) {
    y = bar.bottom;
    if (y + height >= virtualScreen_.bottom) y = selection_.top - height - 1;
  } else {
    y = bar.top - height;
    if (y < virtualScreen_.top) y = selection_.bottom;
  }
  SetWindowPos(colorPicker_.m_hWnd, nullptr, x, y, 0, 0, SWP_NOSIZE | SWP_NOZORDER | SWP_SHOWWINDOW);
  SetActiveWindow(captureWindow_);
}

void CCapturetoolbar::Place(const RECT& selection) {
  if (!m_hWnd) return;
  POINT topLeft{selection.left, selection.top}, bottomRight{selection.right, selection.bottom};
  ClientToScreen(captureWindow_, &topLeft);
  ClientToScreen(captureWindow_, &bottomRight);
  selection_ = {topLeft.x, topLeft.y, bottomRight.x, bottomRight.y};
  RECT own;
  GetWindowRect(m_hWnd, &own);
  const int width = own.right - own.left, height = own.bottom - own.top;
  int y;
  // For a toolbar 31 high on a screen ending at 1080, a selection ending at 1000 leaves room and
  // the toolbar goes to 1002. One ending at 1060 does not, so the toolbar goes above the
  // selection.
  below_ = virtualScreen_.bottom > selection_.bottom + height + 2;
  y = below_ ? selection_.bottom + 2 : selection_.top - height - 4;
  int x = selection_.right - width;
  if (selection_.right >= virtualScreen_.right || x <= virtualScreen_.left)
    x = x > virtualScreen_.left ? virtualScreen_.right - width : virtualScreen_.left;
  // The toolbar is a child: its place is in the capture window's coordinates.
  POINT at{x, y};
  ScreenToClient(captureWindow_, &at);
  SetWindowPos(m_hWnd, nullptr, at.x, at.y, 0, 0, SWP_NOSIZE | SWP_NOZORDER | SWP_SHOWWINDOW);
  SetActiveWindow(captureWindow_);
}

void CCapturetoolbar::Hide() {
  if (!m_hWnd) return;
  SetWindowPos(m_hWnd, nullptr, kOffScreen, kOffScreen, 0, 0, SWP_NOSIZE | SWP_NOZORDER);
  ShowWindow(m_hWnd, SW_HIDE);
}

void CCapturetoolbar::SaveAs() {
  wchar_t path[260] = L"";
  OPENFILENAMEW dialog{};
  dialog.lStructSize = sizeof dialog;
  dialog.hwndOwner = m_hWnd;
  dialog.lpstrFilter = L"png Files (*.png)\0*.png\0jpg files(*.jpg)\0*.jpg\0bmp files(*.bmp)\0*.bmp\0\0";
  dialog.lpstrFile = path;
  dialog.nMaxFile = 260;
  dialog.lpstrDefExt = L"png";
  dialog.Flags = OFN_EXPLORER | OFN_ENABLESIZING;
  // The desktop's file chooser is another program: it cannot show above a
  // topmost window covering the screen.
  SetWindowPos(captureWindow_, HWND_NOTOPMOST, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE | SWP_NOACTIVATE);
  if (GetSaveFileNameW(&dialog)) {
    // The path is a local buffer, so the message must be sent and not posted. Its handler destroys
    // the capture window, which leaves nothing to restore afterwards.
    SendMessageW(captureWindow_, WM_CAPTURE_SAVE_AS, reinterpret_cast<WPARAM>(path), 0);
    return;
  }
  // The file chooser runs its own message loop, so the capture may have ended while it was open.
  if (IsWindow(captureWindow_)) {
    SetWindowPos(captureWindow_, HWND_TOPMOST, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE);
    SetForegroundWindow(captureWindow_);
  }
}

void CCapturetoolbar::DestroyWindows() {
  colorDialogExists_ = false;
  if (colorPicker_.m_hWnd) DestroyWindow(colorPicker_.m_hWnd);
  if (m_hWnd) DestroyWindow(m_hWnd);
  captureWindow_ = nullptr;
}
