// The updater's dialog: hidden off-screen while the worker downloads, shown
// only when a forced update failed. It draws its controls itself on the
// layer's windows and GDI.
#pragma once

#include <atomic>
#include <memory>
#include <string>

#include "updater/Download.h"
#include "windows.h"

// Control ids of the dialog.
enum {
  IDC_UPDATE_CLOSE = 3,       // "关闭", hidden until a failure
  IDC_UPDATE_PROGRESS = 1000,
  IDC_UPDATE_CANCEL = 1001,   // "取消"
  IDC_UPDATE_STATUS = 1002,
  IDC_UPDATE_BANNER = 1004,
  IDC_UPDATE_LINK = 1005,     // the download page, shown on failure
};

class CRallportDlg {
 public:
  explicit CRallportDlg(const std::wstring& commandLine);
  ~CRallportDlg();
  CRallportDlg(const CRallportDlg&) = delete;
  CRallportDlg& operator=(const CRallportDlg&) = delete;

  // Creates the window, starts the download and runs the dialog's loop on
  // the calling thread until it ends: the download's result code, or 0 when
  // the user cancelled or closed it.
  int DoModal();

  HWND window() const { return window_; }
  // A control's rectangle in client coordinates, and whether it shows.
  RECT ControlRect(int id) const;
  bool ControlVisible(int id) const;
  int ProgressPosition() const { return progress_; }
  // The button under the pointer and the one held down (0: none).
  int HotButton() const { return hot_; }
  int PressedButton() const { return pressed_; }
  const std::wstring& StatusText() const { return status_; }
  // The installer's path in the user's private download folder.
  std::wstring InstallerPath() const { return tempFolder_ + fileName_; }

 private:
  static LRESULT CALLBACK WindowProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam);
  static DWORD WINAPI Worker(LPVOID parameter);
  void OnInitDialog();
  void OnResult(CUpdateResult* result);
  void OnClick(POINT point);
  bool Hit(int id, POINT point) const;
  int ButtonAt(POINT point) const;
  // Pointer moves and presses light the buttons as a person expects.
  void OnPointer(UINT message, POINT point);
  void PaintButton(HDC dc, int id);
  // "取消", "关闭" and the window's close: the process ends, never waiting
  // long for the worker.
  void Quit();
  void OnPaint();
  void EndDialog(int result);
  void WriteHandBack(const platform::FileStamp& stamp);

  // Read by tests from other threads.
  std::atomic<HWND> window_{nullptr};
  std::wstring url_;
  int progress_ = 0;
  std::wstring fileName_;
  std::wstring tempFolder_;
  std::wstring version_;
  std::wstring forced_;
  std::wstring status_;
  bool failed_ = false;  // the link and "关闭" show
  int hot_ = 0, pressed_ = 0;
  bool tracking_ = false;  // asked to hear WM_MOUSELEAVE
  int result_ = 0;
  HANDLE worker_ = nullptr;
  // Shared with the worker, which may outlive the dialog.
  std::shared_ptr<CDownloadControl> control_;
  HFONT font_ = nullptr;
  HFONT linkFont_ = nullptr;
  HFONT bannerFont_ = nullptr;
};
