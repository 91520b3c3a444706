/*
 * Builds a tree of folders and conversations whose rows come from one template. AddNode stores
 * what must outlast the call in the node and lends the item to FillRow through m_adding. Folder
 * titles are built from node data alone, so FolderTitle needs no item.
 */
#include "ui/main/MsgUsersUI.h"

namespace Trostel {

using listrow::FindSubControlIn;
using listrow::HtmlFormat;
using listrow::HtmlText;

CMsgUsersUI::CMsgUsersUI(CPaintManagerUI* manager) : CTreeListUI(manager, {1, 0, 0, 0}) {}

CListNode* CMsgUsersUI::AddNode(const MsgUserListItemInfo& item, CListNode* parent) {
  ListNodeData data;
  data.folder = item.folder;
  data.hasChild = !item.empty;
  data.num2 = item.number;
  data.text2 = item.value;
  data.text1 = item.name;
  // A missing parent counts as the root: such rows are 23 high, deeper ones 30.
  bool top = !parent || parent == m_root;
  m_adding = &item;
  CListNode* node = AddNodeRow(data, parent, L"users_list_item.xml", top ? kTopRowHeight : kRowHeight);
  m_adding = nullptr;
  return node;
}

CDuiString CMsgUsersUI::FolderTitle(CListNode* node) {
  CDuiString title(L"<x 5>");
  title += node->data().childVisible ? m_expandLabel : m_collapseLabel;
  title += HtmlText(node->data().text1).c_str();
  return title;
}

void CMsgUsersUI::FillRow(CListNode* node) {
  // The logo and description exist only in the lent item, so nothing can be filled outside
  // AddNode.
  if (!m_adding) return;
  const MsgUserListItemInfo& item = *m_adding;
  CControlUI* row = node->row();
  // Top folders start open.
  node->data().childVisible = node->parent() == m_root;
  listrow::FillLogo(m_manager, row, item.folder, item.logo);
  CControlUI* title = FindSubControlIn(m_manager, row, L"nickname");
  if (item.folder) {
    // childVisible must be set by now, because FolderTitle picks the open or closed label from it.
    listrow::SetHtml(title, FolderTitle(node));
    if (title) title->SetFixedWidth(0);
  } else {
    listrow::SetHtml(title, HtmlFormat(L" %s", item.name));
    listrow::ShowPart(FindSubControlIn(m_manager, row, L"span"), true);
  }
  if (!item.folder && !item.description.empty())
    listrow::SetHtml(FindSubControlIn(m_manager, row, L"description"), HtmlFormat(L"<c #808080>%s</c>", item.description));
}

bool CMsgUsersUI::SelectItem(int index, bool takeFocus, bool triggerEvent) {
  return SelectWithOperation(index, takeFocus, triggerEvent, kRowHeight);
}

}  // namespace Trostel
