/*
 * Runs the emoticon picker as a self-deleting pop-up: the grid made in CreateControl sends its
 * choice to this window, which passes it to the owner and then closes. Tab changes load another
 * set into the same grid. A choice and a loss of focus both end in CloseOnce, so the window is
 * closed a single time.
 */
#include "ui/chat/DlgFace.h"

#include "model/EmoticonTable.h"
#include "ui/chat/EmotionButton.h"
#include "ui/chat/HotEmotion.h"
#include "ui/chat/WorkbenchNeighbours.h"

using namespace Trostel;

CDlgFace::CDlgFace(HWND owner, int flag, int x, int y) : m_owner(owner), m_flag(flag) {
  // Without a window the constructor ends early; ShowPicker sees the null handle and deletes the
  // object.
  if (!Create(owner, L"表情", WS_POPUP, WS_EX_TOOLWINDOW)) return;
  ::SetWindowPos(m_hWnd, nullptr, x - 50, y - kHeight, kWidth, kHeight, SWP_NOZORDER);
  ShowWindow(true, true);
}

CControlUI* CDlgFace::CreateControl(LPCTSTR className) {
  if (std::wstring(className) != L"EmotionButton") return nullptr;
  // The grid gets the picker's own window, so its WM_INSERT_IMAGE arrives in HandleMessage below.
  m_grid = new CEmotionButton(m_hWnd);
  return m_grid;
}

LRESULT CDlgFace::HandleMessage(UINT uMsg, WPARAM wParam, LPARAM lParam) {
  if (uMsg == WM_INSERT_IMAGE) {
    // The grid's choice goes on to the opener, valid during this call.
    ::SendMessageW(m_owner, WM_INSERT_IMAGE, wParam, lParam);
    // Comes after the send, since closing first could end the picture path's life while the opener
    // still reads it.
    CloseOnce();
    return 0;
  }
  return WindowImplBase::HandleMessage(uMsg, wParam, lParam);
}

void CDlgFace::Notify(TNotifyUI& msg) {
  if (msg.sType == DUI_MSGTYPE_SELECTCHANGED && m_grid) {
    const CDuiString name = msg.pSender->GetName();
    if (name == L"classic") m_grid->LoadSet(0);
    else if (name == L"zindle") m_grid->LoadSet(1);
    else if (name == L"vexo") m_grid->LoadSet(2);
    return;
  }
  WindowImplBase::Notify(msg);
}

LRESULT CDlgFace::OnSysCommand(UINT uMsg, WPARAM wParam, LPARAM lParam, BOOL& bHandled) {
  bHandled = TRUE;
  // The low four bits of a system command are used by Windows itself and are masked off before
  // comparing.
  if ((wParam & 0xFFF0) == SC_CLOSE) return 0;
  const bool wasZoomed = ::IsZoomed(m_hWnd);
  const LRESULT result = WindowImplBase::OnSysCommand(uMsg, wParam, lParam, bHandled);
  if (wasZoomed != static_cast<bool>(::IsZoomed(m_hWnd))) {
    CControlUI* maximise = m_PaintManager.FindControl(L"maxbtn");
    CControlUI* restore = m_PaintManager.FindControl(L"restorebtn");
    if (maximise) maximise->SetVisible(!::IsZoomed(m_hWnd));
    if (restore) restore->SetVisible(::IsZoomed(m_hWnd) != FALSE);
  }
  return result;
}

LRESULT CDlgFace::OnKillFocus(UINT, WPARAM, LPARAM, BOOL& bHandled) {
  bHandled = TRUE;
  CloseOnce();
  return 0;
}

void CDlgFace::CloseOnce() {
  // Closing can take the focus away and so lead back here through OnKillFocus; the flag stops the
  // second round.
  if (m_closing) return;
  m_closing = true;
  Close(0);
}

// ---- the panels the chat windows open ---------------------------------------------------

namespace {

class EmoticonPanels : public IEmoticons {
 public:
  void ShowPicker(HWND owner, int mode, POINT screen) override {
    auto* picker = new CDlgFace(owner, mode, screen.x, screen.y);
    // Without a window no final message deletes it.
    if (!picker->GetHWND()) delete picker;
  }
  CControlUI* CreateHotStrip(CPaintManagerUI* manager, HWND owner) override { return new CHotEmotion(owner, manager); }
};

}  // namespace

IEmoticons& StandardEmoticons() {
  static EmoticonPanels panels;
  return panels;
}
