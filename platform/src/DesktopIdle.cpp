// The time of the user's last input: the X server's screen-saver extension
// knows how long the user has been idle; without a display the layer keeps
// a tick count that tests set.
#include "DesktopInternal.h"
#include "WindowsInternal.h"

#include <xcb/screensaver.h>

#include <atomic>
#include <cmath>

using namespace platform::detail;

namespace {

std::atomic<DWORD>& HeadlessInputTick() {
  static std::atomic<DWORD> tick{GetTickCount()};
  return tick;
}

}  // namespace

namespace platform {

void SetLastInputTick(DWORD tick) { HeadlessInputTick() = tick; }

}  // namespace platform

BOOL WINAPI GetLastInputInfo(PLASTINPUTINFO info) {
  if (!info || info->cbSize != sizeof(LASTINPUTINFO)) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  if (!desktop::Available()) {
    info->dwTime = HeadlessInputTick();
    return TRUE;
  }
  bool known = false;
  uint32_t idleMs = 0;
  desktop::Call([&] {
    xcb_connection_t* c = desktop::Connection();
    xcb_screensaver_query_info_reply_t* reply =
        xcb_screensaver_query_info_reply(c, xcb_screensaver_query_info(c, desktop::Screen()->root), nullptr);
    if (!reply) return;
    known = true;
    idleMs = reply->ms_since_user_input;
    free(reply);
  });
  if (!known) {
    SetLastError(ERROR_NOT_SUPPORTED);
    return FALSE;
  }
  // The server counts real milliseconds; tick counts run at the test time scale.
  info->dwTime = GetTickCount() - DWORD(std::llround(double(idleMs) * platform::TimeScale()));
  return TRUE;
}
