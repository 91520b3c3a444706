// The emoticon picker: a pop-up of three emoticon sets on tabs above the
// emoticon button that opened it. The chosen picture goes to the opener as
// WM_INSERT_IMAGE (wParam 1) and the picker closes; so does it when it
// loses the focus. The window manager's close (Alt+F4) leaves it open.
#pragma once

#include <trostel/UIlib.h>

class CEmotionButton;

class CDlgFace : public Trostel::WindowImplBase {
 public:
  static constexpr int kWidth = 360;
  static constexpr int kHeight = 208;

  // Opens at (x - 50, y - 208) on the screen, (x, y) being the top-left
  // corner of the emoticon button; `flag` is 1 from the chat windows and 0
  // from the quick-reply editors. The object deletes itself with its window.
  CDlgFace(HWND owner, int flag, int x, int y);

  LPCTSTR GetWindowClassName() const override { return L"emotion"; }
  Trostel::CDuiString GetSkinFolder() override { return L"skin\\"; }
  Trostel::CDuiString GetSkinFile() override { return L"emotiondlg.xml"; }
  LPCTSTR GetResourceID() const override { return L""; }
  LRESULT HandleMessage(UINT uMsg, WPARAM wParam, LPARAM lParam) override;
  void Notify(Trostel::TNotifyUI& msg) override;
  LRESULT OnSysCommand(UINT uMsg, WPARAM wParam, LPARAM lParam, BOOL& bHandled) override;
  LRESULT OnKillFocus(UINT uMsg, WPARAM wParam, LPARAM lParam, BOOL& bHandled) override;
  Trostel::CControlUI* CreateControl(LPCTSTR className) override;

  CEmotionButton* Grid() const { return m_grid; }
  int Flag() const { return m_flag; }

 private:
  void CloseOnce();

  HWND m_owner;
  int m_flag;
  CEmotionButton* m_grid = nullptr;
  bool m_closing = false;
};
