// The floating list of the accounts remembered on this machine, below the
// login window's account box: picked with the mouse or the keys, deleted
// with the small button of the highlighted row.
#pragma once

#include <vector>

#include <trostel/UIlib.h>

#include "localdb/UserLoginInfo.h"

class CLoginUserListWnd : public Trostel::CWindowWnd, public Trostel::INotifyUI {
 public:
  static constexpr int kWidth = 188;
  static constexpr int kRowHeight = 22;
  static constexpr int kExtraHeight = 35;
  static constexpr int kMaxShownRows = 10;

  CLoginUserListWnd(Trostel::CControlUI* accountBox, HWND owner);

  // Creates the window at (x, y), one pixel square until it is filled, and
  // shows it without activating it.
  bool Init(int x, int y);
  void Fill(const std::vector<LocalDAL::CUserLoginInfo>& accounts);
  // Sizes the window for its rows at the position.
  void Place();
  void SetPosition(int x, int y) {
    m_x = x;
    m_y = y;
  }
  // The window height for a number of rows (first placement: 1 x 1 when
  // there are none).
  static int HeightFor(int rows, bool firstPlacement);

  int RowCount() const { return m_rowCount; }
  int CurrentRow() const { return m_currentRow; }
  Trostel::CPaintManagerUI& GetManager() { return m_pm; }
  // The rows ("UserList").
  Trostel::CListUI* GetList() const { return m_list; }

  LPCTSTR GetWindowClassName() const override { return L"CLoginUserListWnd"; }
  LRESULT HandleMessage(UINT uMsg, WPARAM wParam, LPARAM lParam) override;
  void OnFinalMessage(HWND hWnd) override;
  void Notify(Trostel::TNotifyUI& msg) override;

 private:
  // Window messages, one handler a row of HandleMessage's table.
  Trostel::Answer OnCreateMessage(WPARAM wParam, LPARAM lParam);
  Trostel::Answer OnKeyDownMessage(WPARAM key, LPARAM lParam);
  Trostel::Answer OnKillFocusMessage(WPARAM wParam, LPARAM lParam);
  Trostel::Answer OnKeyUpMessage(WPARAM key, LPARAM lParam);
  Trostel::Answer OnMouseMoveMessage(WPARAM wParam, LPARAM lParam);
  void BuildContent();
  Trostel::CListUI* List();
  void Highlight(int row);
  void Unhighlight(int row);
  void MoveCurrent(int step);
  void Choose(Trostel::CControlUI* row);
  void DeleteRow(Trostel::CControlUI* button);

  HWND m_owner;
  Trostel::CControlUI* m_accountBox;
  Trostel::CPaintManagerUI m_pm;
  Trostel::CListUI* m_list = nullptr;
  int m_rowCount = 0;
  int m_currentRow = 0;
  bool m_firstPlacement = true;
  int m_x = 0;
  int m_y = 0;
};
