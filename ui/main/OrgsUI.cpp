/*
 * Implements a department and member tree shared by two lists that differ only in how they form a
 * member's display name. AddNode copies every field a title needs into the node, including the
 * finished display name. Title can therefore rebuild the markup later from the node alone, which
 * the update methods rely on when a presence or suffix changes.
 */
#include "ui/main/OrgsUI.h"

#include "ui/main/FriendsUI.h"  // EscapeShowHtml

namespace {
constexpr wchar_t kTemplate[] = L"group_list_item.xml";
constexpr int kRowHeight = 26;
}  // namespace

// The kind is tested before the status, so presence matters only for kind 2. Statuses 1 to 3 map
// to pictures 0 to 2: a male member with status 2 gets "male_1.png", while status 0 or 4 gives
// "Leave.png".
std::wstring PresenceIcon(bool male, int status, int kind) {
  if (kind == 0) return L"toporgz.png";
  if (kind == 1) return L"secondorgz.png";
  if (kind != 2) return std::wstring();
  if (status < 1 || status > 3) return L"Leave.png";
  return (male ? L"male_" : L"female_") + std::to_wstring(status - 1) + L".png";
}

namespace Trostel {

COrgTreeUI::COrgTreeUI(CPaintManagerUI* manager) : CNodeListUI(manager) {
  m_expandLabel = L"<i list_icon_b.png>";
  m_collapseLabel = L"<i list_icon_a.png>";
  m_textPadding = {10, 0, 0, 0};
  m_levelIndent = 10;
  // Hover and selection, unless the skin gives its own.
  m_ListInfo.dwHotBkColor = 0xFFE8F1FB;
  m_ListInfo.dwSelectedBkColor = 0xFFCCE4F7;
  // The base made the root before this class existed.
  m_root->data().num7 = -1;
}

CListNode* COrgTreeUI::AddNode(const OrgListItemInfo& item, CListNode* parent) {
  ListNodeData data;
  data.folder = item.folder;
  // A folder marked empty gets no expand label, since Title asks for hasChild.
  data.hasChild = item.folder && !item.empty;
  data.num2 = item.kind;
  data.num3 = item.number3;
  data.num1 = item.status;
  data.flag1 = item.male ? 1 : 0;
  data.num7 = item.number7;
  data.text1 = item.id;
  data.text3 = item.description;
  data.text4 = item.department;
  data.flag2 = item.administrator ? 1 : 0;
  data.num8 = item.number8;
  data.text5 = item.memberType;
  // The virtual DisplayName runs once here; later titles reuse the stored text6.
  data.text6 = DisplayName(item);
  m_pending = &item;
  CListNode* node = AddNodeRow(data, parent, kTemplate, kRowHeight);
  m_pending = nullptr;
  return node;
}

std::wstring COrgTreeUI::Title(const CListNode* node, bool withExpandLabel) const {
  const ListNodeData& data = node->data();
  std::wstring title;
  if (withExpandLabel && data.hasChild) title = data.childVisible ? m_expandLabel.GetData() : m_collapseLabel.GetData();
  const std::wstring icon = PresenceIcon(data.flag1 != 0, data.num1, data.num2);
  title += L"<x 5><i " + icon + L"><x 5>";
  // Folders show their caption from text1 and skip the member parts below.
  if (data.folder) return title + EscapeShowHtml(data.text1);
  // Names are escaped before they join the markup, so that their characters are not read as tags.
  title += EscapeShowHtml(data.text6);
  if (data.flag2) title += L"[管理员]";
  if (data.text5 != L"staff") title += EscapeShowHtml(data.text4);
  return title;
}

CDuiString COrgTreeUI::FolderTitle(CListNode* node) { return CDuiString(Title(node, true).c_str()); }

void COrgTreeUI::SetTitle(CListNode* node, const std::wstring& title) {
  if (!node || !node->row()) return;
  auto* label = static_cast<CLabelUI*>(m_manager->FindSubControlByName(node->row(), L"nickname"));
  if (!label) return;
  label->SetShowHtml(true);
  label->SetText(title.c_str());
}

void COrgTreeUI::FillRow(CListNode* node) {
  const ListNodeData& data = node->data();
  RECT padding = m_textPadding;
  // With the constructor's values, a node at level 2 gets 10 + 10 * 2 = 30 on the left.
  if (data.level > 0) padding.left += m_levelIndent * data.level;
  // The indentation moves the row's content, not the row: its highlight
  // spans the list from the left edge.
  const RECT indent{padding.left, 0, 0, 0};
  padding.left = 0;
  node->row()->SetPadding(padding);
  if (auto* row = static_cast<CContainerUI*>(node->row()->GetInterface(L"Container"))) row->SetInset(indent);
  SetTitle(node, Title(node, true));
  if (data.folder) {
    if (CControlUI* label = m_manager->FindSubControlByName(node->row(), L"nickname")) label->SetFixedWidth(0);
  } else if (!data.text3.empty()) {
    if (auto* line = static_cast<CLabelUI*>(m_manager->FindSubControlByName(node->row(), L"description"))) {
      line->SetShowHtml(true);
      line->SetText((L"<c #808080>" + EscapeShowHtml(data.text3) + L"</c>").c_str());
    }
  }
}

// The suffix goes in as given, without escaping, and is not stored in the node, so the next title
// update removes it.
void COrgTreeUI::UpdateNodeTitle(CListNode* node, LPCTSTR suffix) {
  if (!node) return;
  std::wstring title = Title(node, true);
  if (suffix) title += suffix;
  SetTitle(node, title);
}

void COrgTreeUI::UpdateMemberNodeTitle(CListNode* node) {
  if (node) SetTitle(node, Title(node, false));
}

COrgsUI::COrgsUI(CPaintManagerUI* manager) : COrgTreeUI(manager) {}

std::wstring COrgsUI::DisplayName(const OrgListItemInfo& item) const {
  return item.name.empty() ? item.id : item.name;
}

CKWSearchPanelUI::CKWSearchPanelUI(CPaintManagerUI* manager) : COrgTreeUI(manager) {}

// Name "Li" with id "li01" gives "Li(li01)"; without a name the id stands alone.
std::wstring CKWSearchPanelUI::DisplayName(const OrgListItemInfo& item) const {
  return item.name.empty() ? item.id : item.name + L"(" + item.id + L")";
}

}  // namespace Trostel
