// The flat member and file-transfer lists of the chat window and the
// create-team dialog; rows come from a template the caller holds as text.
#pragma once

#include <string>

#include "ui/main/ListRowParts.h"

namespace Trostel {

struct UserListItemInfo {
  bool folder = false;
  std::wstring value;        // text2
  std::wstring logo;
  std::wstring id;           // text1
  std::wstring description;  // text3
  int number = 0;            // num1
  int number7 = 0;           // num7
  std::wstring typeIcon;
  std::wstring name;         // text6
};

class CUIUserList : public CTreeListUI {
 public:
  // `rowHeight` is kept for the owner; rows take the template's height.
  CUIUserList(CPaintManagerUI* manager, int rowHeight);
  LPCTSTR GetClass() const override { return L"UIUserList"; }

  // The template is parsed on the first call; later calls reuse it.
  CListNode* AddNode(const UserListItemInfo& item, LPCTSTR rowTemplate, CListNode* parent = nullptr);
  void ShowNodeFlag(CListNode* node, bool show);
  void SetNodeProgress(CListNode* node, int value);
  void ShowNodePart(LPCTSTR partName, CListNode* node, bool show);
  void SetNodeLogo(CListNode* node, const std::wstring& path);
  // These change the row's place in the list, not the node order.
  void MoveNodeToBottom(CListNode* node);
  void MoveNodeToTop(CListNode* node);

  int RowHeight() const { return m_rowHeight; }

 private:
  int m_rowHeight;
};

}  // namespace Trostel
