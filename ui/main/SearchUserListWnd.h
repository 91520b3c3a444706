// The list that drops down under a search box while the user types: one
// 22-pixel row per hit with a presence icon and the name. It never takes
// the activation from the search box; the owner forwards its arrow and
// Enter keys, and the chosen hit goes to the owner as WM_SEARCH_ITEM_CHOSEN.
#pragma once

#include <string>
#include <vector>

#include <trostel/UIlib.h>

#include "localdb/Organization.h"

// One hit of a plain search: the owner's tag comes back with the choice.
struct SearchHitRecord {
  UINT_PTR tag = 0;
  std::wstring id;
  std::wstring name;
  std::wstring secondText;
};

class CSearchUserListWnd : public Trostel::CWindowWnd, public Trostel::INotifyUI {
 public:
  CSearchUserListWnd() = default;

  LPCTSTR GetWindowClassName() const override { return L"CSearchUserListWnd"; }
  LRESULT HandleMessage(UINT uMsg, WPARAM wParam, LPARAM lParam) override;
  void OnFinalMessage(HWND hWnd) override;
  void Notify(Trostel::TNotifyUI& msg) override;

  // Creates the window under the anchor's window on the first call; every
  // call places it at x, y (screen) and shows it sized to its rows, without
  // activating it.
  bool ShowBelow(int width, Trostel::CControlUI* anchor, HWND owner, int x, int y);
  // People: offline (0) and do-not-disturb (3) ones left out when asked.
  void FillContacts(const std::vector<COrgUserRecord>& first, const std::vector<COrgUserRecord>& second,
                    bool skipInactive);
  void FillPlainRows(const std::vector<SearchHitRecord>& first, const std::vector<SearchHitRecord>& second);
  void ClearDropDownRows();
  void AdjustDropDownHeight();

  int RowCount() const { return m_rowCount; }
  int Selection() const { return m_selection; }
  Trostel::CPaintManagerUI& GetPaintManager() { return m_pm; }
  Trostel::CListUI* List();

  static constexpr LPCTSTR kNoResultText = L"未找到结果";

 private:
  // Window messages, one handler a row of HandleMessage's table.
  Trostel::Answer OnCreateMessage(WPARAM wParam, LPARAM lParam);
  Trostel::Answer OnSizeMessage(WPARAM kind, LPARAM lParam);
  Trostel::Answer OnKeyUpMessage(WPARAM key, LPARAM lParam);
  Trostel::Answer OnKeyDownMessage(WPARAM key, LPARAM lParam);
  Trostel::Answer OnSwallowedMessage(WPARAM wParam, LPARAM lParam);
  bool AddRow(LPCTSTR icon, const std::wstring& text, const std::wstring& id, UINT_PTR tag);
  void FinishFill();
  void Choose(Trostel::CControlUI* row);
  void MoveSelection(int step);

  Trostel::CPaintManagerUI m_pm;
  Trostel::CDialogBuilder m_rowBuilder;
  Trostel::CControlUI* m_anchor = nullptr;
  HWND m_owner = nullptr;
  int m_width = 0;
  int m_x = 0;
  int m_y = 0;
  int m_rowCount = 0;
  int m_selection = 0;
  bool m_firstShow = true;
};
