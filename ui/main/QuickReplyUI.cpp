/*
 * Turns quick-reply items into tree rows and keeps their titles current. AddNode copies an item's
 * fields into the node's data and lends the item to FillRow through m_adding while the base class
 * builds the row. SetTitle writes the title both then and when SetNodeText later changes the text.
 */
#include "ui/main/QuickReplyUI.h"

namespace Trostel {

using listrow::FindSubControlIn;
using listrow::HtmlFormat;
using listrow::HtmlText;

CQuickReplyUI::CQuickReplyUI(CPaintManagerUI* manager) : CTreeListUI(manager, {1, 0, 0, 0}) {}

CListNode* CQuickReplyUI::AddNode(const QuickReplyItemInfo& item, CListNode* parent) {
  ListNodeData data;
  data.folder = item.folder;
  data.hasChild = !item.empty;
  data.num3 = item.number;
  data.text1 = item.text;
  data.num1 = 2;
  // FillRow has no item parameter, so it reads this pointer; it is cleared right after the row is
  // built because the item belongs to the caller.
  m_adding = &item;
  CListNode* node = AddNodeRow(data, parent, L"reply_list_item.xml", kRowHeight);
  m_adding = nullptr;
  return node;
}

CDuiString CQuickReplyUI::FolderTitle(CListNode* node) {
  CDuiString title(L"<x 8>");
  title += node->data().childVisible ? m_expandLabel : m_collapseLabel;
  title += L"<x 4>";
  title += HtmlText(node->data().text1).c_str();
  return title;
}

void CQuickReplyUI::SetTitle(CListNode* node) {
  CControlUI* title = FindSubControlIn(m_manager, node->row(), L"nickname");
  if (!title) return;
  const std::wstring& text = node->data().text1;
  // hasChild decides the look, not folder: an empty group gets the bullet of a phrase instead of
  // an expand label.
  listrow::SetHtml(title, node->data().hasChild ? FolderTitle(node) : HtmlFormat(L"<x 13><b>.</b>%s", text));
  // 19 characters bring the tool tip, 18 clear it.
  title->SetToolTip(text.size() > kTitleChars ? text.c_str() : L"");
}

void CQuickReplyUI::FillRow(CListNode* node) {
  if (!m_adding) return;
  const QuickReplyItemInfo& item = *m_adding;
  CControlUI* row = node->row();
  node->data().level = item.level;
  listrow::FillLogo(m_manager, row, item.folder, item.logo);
  SetTitle(node);
  if (item.folder) {
    if (CControlUI* title = FindSubControlIn(m_manager, row, L"nickname")) title->SetFixedWidth(0);
  } else if (!item.description.empty()) {
    listrow::SetHtml(FindSubControlIn(m_manager, row, L"description"), HtmlFormat(L"<c #808080>%s</c>", item.description));
  }
}

void CQuickReplyUI::SetNodeText(CListNode* node, const std::wstring& text) {
  if (!node || !node->row()) return;
  node->data().text1 = text;
  SetTitle(node);
}

bool CQuickReplyUI::SelectItem(int index, bool takeFocus, bool triggerEvent) {
  return SelectWithOperation(index, takeFocus, triggerEvent, kRowHeight);
}

}  // namespace Trostel
