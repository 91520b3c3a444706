// The tool tip pop-up of a paint manager's window.
#pragma once

#include "trostel/Render.h"

namespace Trostel {
namespace tooltip {
// Shows `text` (lines split at "\n", wrapped at 400 pixels) just below the
// screen point, kept in the work area, without taking activation; creates the window when `window`
// is null. Returns the window.
HWND Show(HWND owner, HWND window, LPCTSTR text, POINT screenPt, const TFontInfo* font);
void Hide(HWND window);
}  // namespace tooltip
}  // namespace Trostel
