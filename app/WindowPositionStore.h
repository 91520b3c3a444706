// A window's last rectangle, kept in the per-user Config.ini under
// DLG_POSITION/<key> as compact JSON {"bottom","left","right","top"}.
#pragma once

#include <string>

#include "windows.h"

class CWindowPositionStore {
 public:
  explicit CWindowPositionStore(const std::wstring& key) : key_(key) {}

  // Remembers the window; moves and shows it at the stored rectangle when one
  // is stored, parses and lies on the virtual screen.
  bool RestoreWindowPosition(HWND window);
  // Stores the window's rectangle; nothing while it is minimised or maximised.
  void SaveWindowPosition();

  const std::wstring& GetKey() const { return key_; }
  const RECT& GetRect() const { return rect_; }

 private:
  std::wstring key_;
  RECT rect_ = {0, 0, 0, 0};
  HWND window_ = nullptr;
};
