// The font-colour palette of the chat window and the workbench: 40 swatches
// in five rows; a click hands the colour to the opener and closes it, and
// so does losing the focus, without a colour.
#pragma once

#include <trostel/UIlib.h>

#include "ui/main/SetOption.h"

class CColorPicker : public Trostel::WindowImplBase {
 public:
  static constexpr int kRows = 5;
  static constexpr int kColumns = 8;
  // ARGB, row by row.
  static const DWORD kPalette[kRows * kColumns];

  // Creates and shows the palette centred above (x, y) on the screen; the
  // object deletes itself when the window ends. `target` is not owned.
  // Without a window (GetHWND() null) the caller deletes it: Open does.
  CColorPicker(ISetOption* target, int x, int y, HWND owner);
  // The palette, or null when no window could be made.
  static CColorPicker* Open(ISetOption* target, int x, int y, HWND owner);

  LPCTSTR GetWindowClassName() const override { return L"ColorWindow"; }
  // Below the program's folder, as the window base reads it.
  Trostel::CDuiString GetSkinFolder() override { return L"skin\\"; }
  Trostel::CDuiString GetSkinFile() override { return L"color.xml"; }
  void Notify(Trostel::TNotifyUI& msg) override;
  LRESULT OnKillFocus(UINT uMsg, WPARAM wParam, LPARAM lParam, BOOL& bHandled) override;

 private:
  void Fill();
  void Pick(DWORD color);

  ISetOption* m_target;
  bool m_done = false;
};
