/*
 * Builds one skill-group row with its node and hangs both into an existing contact list. The
 * template builder and the layout settings are the list's protected members, reached through
 * ListInternals. The row is filled, indented and titled first, and AttachNode then puts it into
 * the list below its parent's last descendant.
 */
#include "ui/main/SkillGroupNode.h"

#include "ui/main/ListRowParts.h"

using namespace Trostel;
using listrow::FindSubControlIn;

namespace {

// The contact list's own configuration, reached from outside the class the
// way a derived class may: through pointers to its protected members.
struct ListInternals : CFriendsUI {
  // Naming the member through ListInternals satisfies the protected-access check, while the
  // resulting pointer has the type of the class that declares the member, so it can be applied to
  // a plain CFriendsUI.
  static CDialogBuilder& Builder(CFriendsUI* list) { return list->*(&ListInternals::m_templateBuilder); }
  static CPaintManagerUI* Manager(CFriendsUI* list) { return list->*(&ListInternals::m_manager); }
  static CListNode* Root(CFriendsUI* list) { return list->*(&ListInternals::m_root); }
  static RECT Padding(CFriendsUI* list) { return list->*(&ListInternals::m_textPadding); }
  static int Indent(CFriendsUI* list) { return list->*(&ListInternals::m_levelIndent); }
  static const CDuiString& Label(CFriendsUI* list, bool expanded) {
    return expanded ? list->*(&ListInternals::m_expandLabel) : list->*(&ListInternals::m_collapseLabel);
  }
};

constexpr int kSkillGroupRowHeight = 52;

}  // namespace

CListNode* AddSkillGroupNode(const SkillGroupItemInfo& item, CFriendsUI* list, CListNode* parent) {
  if (!list) return nullptr;
  CPaintManagerUI* manager = ListInternals::Manager(list);
  CListNode* root = ListInternals::Root(list);
  if (!parent) parent = root;
  CListContainerElementUI* row = listrow::BuildRow(ListInternals::Builder(list), L"skilled_group_item.xml", manager);
  if (!row) return nullptr;

  ListNodeData data;
  data.level = parent->data().level + 1;
  data.folder = item.folder;
  data.hasChild = item.folder && !item.empty;
  data.num3 = item.number;
  data.text2 = item.value;
  data.text1 = item.name;
  data.num1 = item.number1;
  auto* node = new CListNode(data);
  node->set_row(row);
  // The row starts hidden under a collapsed parent or one that is hidden itself; the root is ruled
  // out first so that its row is not asked.
  if (!parent->data().childVisible || (parent != root && !parent->row()->IsVisible())) row->SetVisible(false);
  RECT padding = ListInternals::Padding(list);
  padding.left += ListInternals::Indent(list) * data.level;
  row->SetPadding(padding);

  listrow::FillLogo(manager, row, item.folder, item.logo);
  CDuiString title;
  if (data.hasChild) {
    title = ListInternals::Label(list, data.childVisible);
    CDuiString indent;
    indent.Format(L"<x %d>", ListInternals::Indent(list));
    title += indent;
  }
  title += listrow::HtmlText(item.name).c_str();
  CControlUI* name = FindSubControlIn(manager, row, L"nickname");
  listrow::SetHtml(name, title);
  if (item.folder && name) name->SetFixedWidth(0);
  row->SetFixedHeight(kSkillGroupRowHeight);
  row->SetTag(reinterpret_cast<UINT_PTR>(node));

  // The row goes below the parent's whole subtree: a childless parent at row 4 gives 5, one whose
  // last descendant is at row 7 gives 8, and an empty root gives 0.
  int index = parent->num_children() == 0
                  ? (parent == root ? 0 : list->GetItemIndex(parent->row()) + 1)
                  : list->GetItemIndex(CListNode::LastDescendant(parent)->row()) + 1;
  return listrow::AttachNode(list, node, parent, index) ? node : nullptr;
}
