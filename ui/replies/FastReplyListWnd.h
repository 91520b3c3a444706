// The quick-reply pop-up beside the caret while the waiter types "/" and a
// keyword: numbered phrases, chosen by click, arrows and Enter (forwarded by
// the owner, since the pop-up never takes the keyboard focus) or by number.
// It shares the search drop-down's window class, skin and sizing.
#pragma once

#include <string>
#include <vector>

#include <trostel/UIlib.h>

class CFastReplyListWnd : public Trostel::CWindowWnd, public Trostel::INotifyUI {
 public:
  CFastReplyListWnd() = default;

  LPCTSTR GetWindowClassName() const override { return L"CSearchUserListWnd"; }
  LRESULT HandleMessage(UINT uMsg, WPARAM wParam, LPARAM lParam) override;
  void OnFinalMessage(HWND hWnd) override;
  void Notify(Trostel::TNotifyUI& msg) override;

  // Creates and shows the pop-up at x, y (screen); nothing without anchor.
  void Init(Trostel::CControlUI* anchor, HWND owner, int x, int y);
  void FillItems(const std::vector<std::wstring>& first, const std::vector<std::wstring>& more);
  void SelectItem(int index);
  void OnNavigationKey(WPARAM key);
  // Places the window at x, y with the height its rows need.
  void MoveTo(int x, int y);
  void AdjustDropDownHeight();
  void ClearDropDownRows();

  int RowCount() const { return m_rowCount; }
  int Selection() const { return m_selection; }
  Trostel::CPaintManagerUI& GetPaintManager() { return m_pm; }
  Trostel::CListUI* List();
  // The phrase of a row, as shown.
  std::wstring RowText(int index);

  static constexpr int kWidth = 500;

 private:
  Trostel::Answer OnCreateMessage(WPARAM wParam, LPARAM lParam);
  Trostel::Answer OnSizeMessage(WPARAM kind, LPARAM lParam);
  Trostel::Answer OnKeyDownMessage(WPARAM key, LPARAM lParam);
  Trostel::Answer OnKeyUpMessage(WPARAM key, LPARAM lParam);
  Trostel::Answer OnSwallowedMessage(WPARAM wParam, LPARAM lParam);
  bool AddRow(int number, const std::wstring& phrase);
  void Choose(Trostel::CControlUI* row);

  HWND m_owner = nullptr;
  int m_rowCount = 0;
  int m_selection = 0;
  bool m_firstShow = true;
  int m_width = kWidth;
  Trostel::CPaintManagerUI m_pm;
  Trostel::CControlUI* m_anchor = nullptr;
  int m_x = 0;
  int m_y = 0;
  Trostel::CDialogBuilder m_rowBuilder;
};
