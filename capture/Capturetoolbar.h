// The toolbar beside the selection: five tools, save, cancel and OK, and the
// colour dialog of the drawing tools. One object for the process; its
// windows are made for each capture.
#pragma once

#include <map>

#include "ButtonST.h"
#include "CaptureDialog.h"
#include "ColorPicker.h"

class CCapturetoolbar : public CCaptureDialog {
 public:
  static constexpr int kWidth = 365;
  static constexpr int kHeight = 31;

  static CCapturetoolbar& Instance();
  // The toolbar of a new capture: a hidden child of the capture window.
  HWND Create(HWND captureWindow);
  // Shows the toolbar beside a selection (client coordinates of the capture window).
  void Place(const RECT& selection);
  void Hide();
  void DestroyWindows();

 protected:
  bool OnMessage(UINT message, WPARAM wParam, LPARAM lParam, LRESULT* result) override;
  void OnCancel() override;

 private:
  CCapturetoolbar();
  void OnToolButton(int id, HWND button);
  void ShowColorDialog();
  void PlaceColorDialog();
  void SaveAs();
  void ShowToolStates();

  CButtonST buttons_[8];
  CColorPicker colorPicker_;
  bool colorDialogExists_ = false;
  std::map<int, int> clickCounts_;
  int lastToolId_ = 0;
  HWND lastToolWindow_ = nullptr;
  RECT virtualScreen_{};
  RECT selection_{};  // screen coordinates
  bool below_ = true;
  bool iconsLoaded_ = false;
  HWND captureWindow_ = nullptr;
};

// The toolbar's icons, drawn in code (resources 110 to 118).
HICON LoadCaptureIcon(int id);
