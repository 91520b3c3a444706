// The capture's colour dialog: fourteen colour buttons and a preview.
#pragma once

#include "ButtonST.h"
#include "CaptureDialog.h"

class CColorPicker : public CCaptureDialog {
 public:
  static constexpr int kWidth = 192;
  static constexpr int kHeight = 44;
  // Made off screen, owned by `owner`, hidden.
  HWND CreatePicker(HWND owner);

 protected:
  bool OnMessage(UINT message, WPARAM wParam, LPARAM lParam, LRESULT* result) override;

 private:
  CButtonST colors_[14];
  CButtonST preview_;
};
