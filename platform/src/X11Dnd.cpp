// Files dropped from other programs (XDND) become WM_DROPFILES.
#include "X11Native.h"

namespace platform::detail {

void HandleDndMessage(Connection&, HWND, NativeWindow&, const XClientMessageEvent&) {}
void HandleDndSelection(Connection&, HWND, NativeWindow&, const XSelectionEvent&) {}

}  // namespace platform::detail
