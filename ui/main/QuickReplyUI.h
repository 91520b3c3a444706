// The tree of quick-reply groups and their phrases (workbench and the
// quick-reply settings page).
#pragma once

#include <string>

#include "ui/main/ListRowParts.h"

namespace Trostel {

struct QuickReplyItemInfo {
  bool folder = false;
  bool empty = false;
  int number = 0;  // num3
  int level = 0;   // the node's level
  std::wstring logo;
  std::wstring text;  // text1
  std::wstring description;
};

class CQuickReplyUI : public CTreeListUI {
 public:
  explicit CQuickReplyUI(CPaintManagerUI* manager);
  LPCTSTR GetClass() const override { return L"QuickReplyUI"; }

  CListNode* AddNode(const QuickReplyItemInfo& item, CListNode* parent = nullptr);
  void SetNodeText(CListNode* node, const std::wstring& text);
  bool SelectItem(int index, bool takeFocus = false, bool triggerEvent = true) override;

  static constexpr int kRowHeight = 24;
  // Longer titles get the whole text as tool tip.
  static constexpr size_t kTitleChars = 18;

 protected:
  void FillRow(CListNode* node) override;
  CDuiString FolderTitle(CListNode* node) override;

 private:
  void SetTitle(CListNode* node);
  const QuickReplyItemInfo* m_adding = nullptr;
};

}  // namespace Trostel
