/*
 * Converts a window's rectangle to JSON text in the user's configuration and back. Restoring comes
 * first, since it supplies the handle that saving uses; without one, saving does nothing.
 */
#include "app/WindowPositionStore.h"

#include <json/json.h>

#include <memory>

#include "app/IniConfig.h"
#include "app/StringConvert.h"

namespace {
const wchar_t kSection[] = L"DLG_POSITION";
}

bool CWindowPositionStore::RestoreWindowPosition(HWND window) {
  // Set before any check, so a window with no usable stored position can still be saved later.
  window_ = window;
  std::wstring stored;
  GetUserConfigString(stored, key_, kSection, L"");
  if (stored.empty()) return false;
  const std::string text = WideStringToUtf8(stored);
  Json::Value value;
  std::unique_ptr<Json::CharReader> reader(Json::CharReaderBuilder().newCharReader());
  if (!reader->parse(text.data(), text.data() + text.size(), &value, nullptr) || !value.isObject()) return false;
  RECT rect;
  try {
    // A missing member reads as 0; a value that cannot convert to int, such as text, throws.
    rect = {value["left"].asInt(), value["top"].asInt(), value["right"].asInt(), value["bottom"].asInt()};
  } catch (const Json::Exception&) {
    return false;
  }
  // The width and height metrics are compared as they are, not as edges.
  if (!(rect.right > GetSystemMetrics(SM_XVIRTUALSCREEN) && rect.left < GetSystemMetrics(SM_CXVIRTUALSCREEN) &&
        rect.top >= GetSystemMetrics(SM_YVIRTUALSCREEN) && rect.top < GetSystemMetrics(SM_CYVIRTUALSCREEN)))
    return false;
  rect_ = rect;
  // Takes a size, not edges: left 100 and right 900 give width 800. The null second argument
  // equals HWND_TOP, so the window also rises.
  SetWindowPos(window_, nullptr, rect.left, rect.top, rect.right - rect.left, rect.bottom - rect.top,
               SWP_SHOWWINDOW);
  return true;
}

void CWindowPositionStore::SaveWindowPosition() {
  // GetWindowRect runs last, so rect_ keeps its earlier value while the window is minimised or
  // maximised.
  if (!window_ || IsIconic(window_) || IsZoomed(window_) || !GetWindowRect(window_, &rect_)) return;
  Json::Value value;
  value["bottom"] = rect_.bottom;
  value["left"] = rect_.left;
  value["right"] = rect_.right;
  value["top"] = rect_.top;
  std::string text;
  JsonToString(value, text);
  text.pop_back();  // stored without the writer's line end
  SetUserConfigString(kSection, key_, Utf8ToWide(text));
}
