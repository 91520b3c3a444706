// The message manager's conversation tree: folders of conversations (top
// folders open), each conversation with its head, name and grey line.
#pragma once

#include <string>

#include "ui/main/ListRowParts.h"

namespace Trostel {

struct MsgUserListItemInfo {
  bool folder = false;
  bool empty = false;
  int number = 0;  // num2
  std::wstring value;
  std::wstring logo;
  std::wstring name;
  std::wstring description;
};

class CMsgUsersUI : public CTreeListUI {
 public:
  explicit CMsgUsersUI(CPaintManagerUI* manager);
  LPCTSTR GetClass() const override { return L"MsgUsersUI"; }

  CListNode* AddNode(const MsgUserListItemInfo& item, CListNode* parent = nullptr);
  bool SelectItem(int index, bool takeFocus = false, bool triggerEvent = true) override;

  static constexpr int kTopRowHeight = 23;
  static constexpr int kRowHeight = 30;

 protected:
  void FillRow(CListNode* node) override;
  CDuiString FolderTitle(CListNode* node) override;

 private:
  const MsgUserListItemInfo* m_adding = nullptr;
};

}  // namespace Trostel
