// Show-html layout shared by the render engine and the text controls.
#pragma once

#include <vector>

#include "trostel/ShowHtml.h"

namespace Trostel {

struct THtmlLinkRect {
  int index;  // in THtmlText::links
  RECT rc;    // one drawn run of the link
};

struct THtmlDrawArgs {
  int font = -1;  // the window's font index of the base font
  UINT style = 0;
  DWORD color = 0xFF000000;
  int hotLink = -1;
  const CControlUI* owner = nullptr;
};

// A new font handle for a description; the caller deletes it.
HFONT CreateFontFor(const TFontInfo& font);

// Lays the mark-up out in rc and draws it (or, with DT_CALCRECT, sets rc
// to the size it needs); the drawn link runs go to `links` when given.
void DrawShowHtml(HDC hDC, CPaintManagerUI* manager, RECT& rc, const THtmlText& html, const THtmlDrawArgs& args,
                  std::vector<THtmlLinkRect>* links);

}  // namespace Trostel
