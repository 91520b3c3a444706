// The content of a pop-up (a combo's drop list, a sub-menu): controls that
// stay another container's children and are shown here while it is open.
#pragma once

#include "trostel/Container.h"

namespace Trostel {

// The work area (the screen less panels and task bars) of the monitor that
// holds `pt`.
RECT PopupWorkArea(POINT pt);
// Where a pop-up of `size` starts along one axis: at `preferred` unless it
// would end past `high`, then at `flipped` (the other side of what it opens
// from); kept between `low` and `high` wherever it fits.
int PlacePopupSpan(int preferred, int flipped, int size, int low, int high);

class CPopupLayoutUI : public CVerticalLayoutUI {
 public:
  ~CPopupLayoutUI() override { GiveBack(); }
  LPCTSTR GetClass() const override { return L"PopupLayoutUI"; }

  // Shows `control` here (this layout must be attached to the pop-up's
  // manager); `listOwner`, when given, stays the row's list owner.
  void Lend(CControlUI* control, CControlUI* listOwner);
  // Hands every control back to its own parent and manager.
  void GiveBack();
  // Sum of the shown controls' heights at that width, with the inset.
  int ContentHeight(int width);

 private:
  struct Loan {
    CControlUI* control;
    CControlUI* parent;
    CPaintManagerUI* manager;
    CControlUI* listOwner;
  };
  std::vector<Loan> m_loans;
};

}  // namespace Trostel
