#include "ui/main/ColorPicker.h"

using namespace Trostel;

const DWORD CColorPicker::kPalette[kRows * kColumns] = {
    0xFF000000, 0xFFA52A00, 0xFF004040, 0xFF005500, 0xFF00005E, 0xFF00008B, 0xFF4B0082, 0xFF282828,
    0xFF8B0000, 0xFFFF6820, 0xFF8B8B00, 0xFF009300, 0xFF388E8E, 0xFF0000FF, 0xFF7B7BC0, 0xFF666666,
    0xFFFF0000, 0xFFFFAD5B, 0xFF32CD32, 0xFF3CB371, 0xFF7FFFD4, 0xFF7D9EC0, 0xFF800080, 0xFF7F7F7F,
    0xFFFFC0CB, 0xFFFFD700, 0xFFFFFF00, 0xFF00FF00, 0xFF40E0D0, 0xFFC0FFFF, 0xFF480048, 0xFFC0C0C0,
    0xFFFFE4E1, 0xFFD2B48C, 0xFFFFFFE0, 0xFF98FB98, 0xFFAFEEEE, 0xFF68838B, 0xFFE6E6FA, 0xFFA020F0,
};

CColorPicker::CColorPicker(ISetOption* target, int x, int y, HWND owner) : m_target(target) {
  if (!Create(owner, L"color", WS_POPUP, WS_EX_TOOLWINDOW)) return;
  Fill();
  const SIZE size = m_PaintManager.GetInitSize();
  // Always above the point, even where that runs off the top of the screen.
  ::SetWindowPos(m_hWnd, nullptr, x - size.cx / 2, y - size.cy, size.cx, size.cy, SWP_NOZORDER | SWP_NOACTIVATE);
  ShowWindow(true, true);
}

CColorPicker* CColorPicker::Open(ISetOption* target, int x, int y, HWND owner) {
  auto* picker = new CColorPicker(target, x, y, owner);
  if (picker->GetHWND()) return picker;
  // No window, so no final message will delete it.
  delete picker;
  return nullptr;
}

void CColorPicker::Fill() {
  auto* palette = static_cast<CContainerUI*>(m_PaintManager.FindControl(L"color"));
  if (!palette) return;
  for (int row = 0; row < kRows; ++row) {
    auto* line = new CHorizontalLayoutUI;
    line->SetFixedHeight(12);
    palette->Add(line);
    for (int column = 0; column < kColumns; ++column) {
      auto* swatch = new CButtonUI;
      swatch->ApplyAttributeList(L"width=\"10\" height=\"10\"");
      swatch->SetBkColor(kPalette[row * kColumns + column]);
      swatch->SetHotForeImage(L"color_hot.png");
      line->Add(swatch);
      auto* gap = new CControlUI;
      gap->SetFixedWidth(2);
      line->Add(gap);
    }
  }
}

void CColorPicker::Pick(DWORD color) {
  m_done = true;
  if (CControlUI* palette = m_PaintManager.FindControl(L"color")) palette->SetBkColor(color);
  // The chosen colour fills the palette for a moment before it closes.
  ::UpdateWindow(m_hWnd);
  ::Sleep(100);
  if (m_target) m_target->SetOption(color);
  Close(1);
}

void CColorPicker::Notify(TNotifyUI& msg) {
  if (msg.sType == DUI_MSGTYPE_CLICK && msg.pSender && !m_done &&
      CDuiString(msg.pSender->GetClass()) == L"ButtonUI") {
    Pick(msg.pSender->GetBkColor());
    return;
  }
  WindowImplBase::Notify(msg);
}

LRESULT CColorPicker::OnKillFocus(UINT, WPARAM, LPARAM, BOOL& bHandled) {
  bHandled = TRUE;
  if (!m_done) {
    m_done = true;
    Close(0);
  }
  return 0;
}
