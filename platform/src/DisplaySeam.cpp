// Default ends of the display seam until drawing and windows fill them in.
#include "DisplayInternal.h"

#include <cstdlib>
#include <cstring>

namespace platform::detail {

bool HasDisplay() {
  static const bool has = [] {
    const char* display = std::getenv("DISPLAY");
    const char* headless = std::getenv("VANTREL_HEADLESS");
    return display && *display && !(headless && std::strcmp(headless, "1") == 0);
  }();
  return has;
}

}  // namespace platform::detail
