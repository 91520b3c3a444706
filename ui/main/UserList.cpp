/*
 * Builds rows for people and files from the caller's template and updates single parts of them
 * later. AddNode creates row and node, fills the row's parts by name, ties the two together
 * through the row's tag and attaches them last. The other methods take the returned node, then
 * find a part in its row and change it, or move the row.
 */
#include "ui/main/UserList.h"

namespace Trostel {

using listrow::FindSubControlIn;

CUIUserList::CUIUserList(CPaintManagerUI* manager, int rowHeight)
    : CTreeListUI(manager, {0, 0, 0, 0}), m_rowHeight(rowHeight) {}

CListNode* CUIUserList::AddNode(const UserListItemInfo& item, LPCTSTR rowTemplate, CListNode* parent) {
  if (!parent) parent = m_root;
  CListContainerElementUI* row = listrow::BuildRow(m_templateBuilder, rowTemplate, m_manager);
  if (!row) return nullptr;
  ListNodeData data;
  data.level = parent->data().level + 1;
  data.folder = item.folder;
  data.text2 = item.value;
  data.text1 = item.id;
  data.text3 = item.description;
  data.num1 = item.number;
  data.num7 = item.number7;
  data.text6 = item.name;
  auto* node = new CListNode(data);
  node->set_row(row);

  CControlUI* logo = FindSubControlIn(m_manager, row, L"logo");
  if (logo && !item.logo.empty()) logo->SetAttribute(L"normalimage", item.logo.c_str());
  listrow::ForwardClicks(logo, row);
  if (CControlUI* icon = FindSubControlIn(m_manager, row, L"lbKefuTypeIcon")) {
    if (!item.typeIcon.empty()) icon->SetBkImage(item.typeIcon.c_str());
    icon->SetVisible(!item.typeIcon.empty());
  }
  // The id stands in for a missing name.
  listrow::SetHtml(FindSubControlIn(m_manager, row, L"nickname"),
                   listrow::HtmlText(item.name.empty() ? item.id : item.name).c_str());
  if (CControlUI* description = FindSubControlIn(m_manager, row, L"descpri")) description->SetText(item.description.c_str());
  for (LPCTSTR part : {L"flag", L"receivebtn", L"saveAsbtn", L"cancelbtn", L"openbtn", L"opendirbtn"})
    listrow::ForwardClicks(m_manager->FindSubControlByName(row, part), row);
  row->SetTag(reinterpret_cast<UINT_PTR>(node));

  // The index is the number of children already there, so the third child of the root goes in at
  // 2, below its siblings.
  return listrow::AttachNode(this, node, parent, parent->num_children()) ? node : nullptr;
}

void CUIUserList::ShowNodeFlag(CListNode* node, bool show) {
  if (node) listrow::ShowPart(FindSubControlIn(m_manager, node->row(), L"flag"), show);
}

void CUIUserList::SetNodeProgress(CListNode* node, int value) {
  if (!node) return;
  CControlUI* bar = FindSubControlIn(m_manager, node->row(), L"progress");
  // GetInterface confirms that the control is a progress bar before SetValue is called; the
  // percent text is set either way, so 40 shows as 40%.
  if (auto* progress = bar ? static_cast<CProgressUI*>(bar->GetInterface(L"Progress")) : nullptr) progress->SetValue(value);
  if (CControlUI* percent = FindSubControlIn(m_manager, node->row(), L"percent")) {
    CDuiString text;
    text.Format(L"%d%%", value);
    percent->SetText(text);
  }
  node->row()->NeedUpdate();
}

void CUIUserList::ShowNodePart(LPCTSTR partName, CListNode* node, bool show) {
  if (node && partName) listrow::ShowPart(m_manager->FindSubControlByName(node->row(), partName), show);
}

void CUIUserList::SetNodeLogo(CListNode* node, const std::wstring& path) {
  // An empty path keeps the picture the row has.
  if (!node || path.empty()) return;
  if (CControlUI* logo = FindSubControlIn(m_manager, node->row(), L"logo")) logo->SetAttribute(L"normalimage", path.c_str());
}

void CUIUserList::MoveNodeToBottom(CListNode* node) {
  // The last index is one less than the count: with 5 rows the node goes to 4. A single row is
  // already at the bottom.
  if (node && GetCount() > 1) SetItemIndex(node->row(), GetCount() - 1);
}

void CUIUserList::MoveNodeToTop(CListNode* node) {
  if (node) SetItemIndex(node->row(), 0);
}

}  // namespace Trostel
