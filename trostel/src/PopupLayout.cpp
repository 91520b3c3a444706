/*
 * Shows controls in a pop-up while they go on belonging to another container, and works out where
 * a pop-up fits on the screen. Lend records where each control came from before attaching it here;
 * GiveBack replays those records and then empties both lists, so calling it twice, or from the
 * destructor after an explicit call, does no harm.
 */
#include "PopupLayout.h"

#include "trostel/List.h"
#include "trostel/PaintManager.h"

#include <algorithm>

namespace Trostel {

RECT PopupWorkArea(POINT pt) {
  MONITORINFO info{};
  info.cbSize = sizeof info;
  if (GetMonitorInfoW(MonitorFromPoint(pt, MONITOR_DEFAULTTONEAREST), &info)) return info.rcWork;
  RECT area{0, 0, GetSystemMetrics(SM_CXSCREEN), GetSystemMetrics(SM_CYSCREEN)};
  SystemParametersInfoW(SPI_GETWORKAREA, 0, &area, 0);
  return area;
}

int PlacePopupSpan(int preferred, int flipped, int size, int low, int high) {
  // With preferred 900, size 200, high 1080 and flipped 680, the end would be 1100, so 680 is
  // taken.
  int start = preferred + size > high ? flipped : preferred;
  start = std::min(start, high - size);
  // The low bound is applied last: a pop-up larger than the span starts at low and runs past high.
  return std::max(start, low);
}

void CPopupLayoutUI::Lend(CControlUI* control, CControlUI* listOwner) {
  if (!control) return;
  // Parent and manager are read here because SetManager is about to replace them.
  m_loans.push_back({control, control->GetParent(), control->GetManager(), listOwner});
  // Not Add: the control is initialised already and must not be again.
  control->SetManager(m_pManager, this, false);
  if (m_pManager) m_pManager->InitControls(control, this);
  m_items.push_back(control);
  NeedUpdate();
}

void CPopupLayoutUI::GiveBack() {
  for (const auto& loan : m_loans) {
    if (m_pManager) {
      // The pop-up's manager forgets focus, hover and names of the control.
      struct Walk {
        static CControlUI* Reap(CControlUI* c, LPVOID data) {
          static_cast<CPaintManagerUI*>(data)->ReapObjects(c);
          return nullptr;
        }
      };
      loan.control->FindControl(Walk::Reap, m_pManager, UIFIND_ALL);
    }
    loan.control->SetManager(loan.manager, loan.parent, false);
    if (auto* row = static_cast<IListItemUI*>(loan.control->GetInterface(L"ListItem"))) row->SetOwner(loan.listOwner);
  }
  m_loans.clear();
  m_items.clear();
}

int CPopupLayoutUI::ContentHeight(int width) {
  int height = m_rcInset.top + m_rcInset.bottom;
  int shown = 0;
  for (auto* item : m_items) {
    if (!item->IsVisible()) continue;
    SIZE size = item->EstimateSize({width, 9999});
    height += size.cy + item->GetPadding().top + item->GetPadding().bottom;
    ++shown;
  }
  // Gaps lie between shown items, so three items with padding 4 add 8.
  if (shown > 1) height += m_iChildPadding * (shown - 1);
  return height;
}

}  // namespace Trostel
