// The organisation tree of departments and members with presence icons, and
// the main window's search-result list built the same way.
#pragma once

#include <string>

#include "ui/main/ListNode.h"

// What callers hand to COrgsUI::AddNode and CKWSearchPanelUI::AddNode.
struct OrgListItemInfo {
  bool folder = false;
  bool empty = false;
  int kind = 0;              // num2: 0 top department, 1 sub-department, 2 member
  int number3 = 0;           // num3: the row kind of the main window
  int status = 0;            // num1: a member's presence
  bool male = false;         // flag1
  int number7 = 0;           // num7: the department id
  std::wstring id;           // text1: department caption or member account
  std::wstring description;  // text3, grey second line
  std::wstring department;   // text4
  bool administrator = false;  // flag2: adds "[管理员]"
  int number8 = 0;           // num8
  std::wstring memberType;   // text5; "staff" hides the department
  std::wstring name;         // source of text6
};

// The presence icon of a row; empty for a kind that has none.
std::wstring PresenceIcon(bool male, int status, int kind);

namespace Trostel {

// The tree both lists share: rows from "group_list_item.xml", 26 high.
class COrgTreeUI : public CNodeListUI {
 public:
  CListNode* AddNode(const OrgListItemInfo& item, CListNode* parent);
  // The title rebuilt from the node, followed by `suffix` when given.
  void UpdateNodeTitle(CListNode* node, LPCTSTR suffix);
  // The same title without expand label and suffix (presence changes).
  void UpdateMemberNodeTitle(CListNode* node);
  static void UpdateMemberNodeTitle(COrgTreeUI* list, CListNode* node) {
    if (list) list->UpdateMemberNodeTitle(node);
  }
  // The title text as the node gives it.
  std::wstring Title(const CListNode* node, bool withExpandLabel) const;

 protected:
  explicit COrgTreeUI(CPaintManagerUI* manager);
  virtual std::wstring DisplayName(const OrgListItemInfo& item) const = 0;
  void FillRow(CListNode* node) override;
  CDuiString FolderTitle(CListNode* node) override;
  void InitRoot(CListNode* root) override { root->data().num7 = -1; }

 private:
  void SetTitle(CListNode* node, const std::wstring& title);
  const OrgListItemInfo* m_pending = nullptr;
};

class COrgsUI : public COrgTreeUI {
 public:
  explicit COrgsUI(CPaintManagerUI* manager);

 protected:
  std::wstring DisplayName(const OrgListItemInfo& item) const override;
};

class CKWSearchPanelUI : public COrgTreeUI {
 public:
  explicit CKWSearchPanelUI(CPaintManagerUI* manager);
  // The member's title while its details load.
  void UpdateLoadingTitle(CListNode* node) { UpdateNodeTitle(node, L"加载中..."); }

 protected:
  std::wstring DisplayName(const OrgListItemInfo& item) const override;
};

}  // namespace Trostel
