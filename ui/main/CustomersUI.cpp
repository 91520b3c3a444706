/*
 * Builds the rows of the customer lists from one XML template and later changes single parts of a
 * row in place. Both ways of adding a row end in FillCommon: AddNode reaches it through the base
 * class and FillRow, while AddNodeAtTop builds the row itself and calls it directly. The later
 * setters find their control by name in the node's row and take the customer's name from the
 * node's data. MoveNodeUp keeps the order of the rows and the order of the sibling nodes in step.
 */
#include "ui/main/CustomersUI.h"

#include "ui/main/AvatarCache.h"
#include "ui/main/ListRowParts.h"

namespace Trostel {

using listrow::HtmlFormat;
using listrow::SetHtml;
using listrow::ShowPart;

CCustomersUI::CCustomersUI(CPaintManagerUI* manager) : CTreeListUI(manager, {0, 0, 0, 0}) {}

CControlUI* CCustomersUI::FindSubControlOfRow(CListNode* node, LPCTSTR name) {
  return node ? listrow::FindSubControlIn(m_manager, node->row(), name) : nullptr;
}

// Counts from 99 up become "99+", so 98 is the largest shown in full. One-digit counts get two
// leading spaces.
std::wstring CCustomersUI::UnreadText(int count) {
  CDuiString text;
  if (count > 98) text = L"99+";
  else if (count > 9) text.Format(L"%d", count);
  else text.Format(L"  %d", count);
  return text.str();
}

// Size, rounding and frame image belong together: the rounding equals the size in both looks, so a
// change to one value needs the others changed too.
void CCustomersUI::SetLogoLook(CControlUI* logo, bool detailed) {
  if (!logo) return;
  if (detailed) {
    logo->SetAttribute(L"width", L"45");
    logo->SetAttribute(L"height", L"45");
    logo->SetAttribute(L"borderround", L"45,45");
    logo->SetAttribute(L"foreimage", L"file='fheadback.png'");
  } else {
    logo->SetAttribute(L"width", L"24");
    logo->SetAttribute(L"height", L"24");
    logo->SetAttribute(L"borderround", L"24,24");
    logo->SetAttribute(L"foreimage", L"corner24.png");
  }
  // The small head leaves no gap before the name.
  if (CControlUI* container = logo->GetParent()) container->SetFixedWidth(detailed ? 55 : 34);
}

CListNode* CCustomersUI::AddNode(const CustomerListItemInfo& item, CListNode* parent) {
  ListNodeData data;
  data.folder = item.folder;
  data.hasChild = !item.empty;
  data.num3 = item.number;
  data.text2 = item.value;
  data.text1 = item.name;
  data.num1 = 1;
  // The base hands FillRow a node but not the item, so the item travels in m_adding for the length
  // of this call. It points at the caller's object and is cleared straight after, so nothing may
  // rely on it later.
  m_adding = &item;
  CListNode* node = AddNodeRow(data, parent, L"custom_list_item.xml", m_rowHeight);
  m_adding = nullptr;
  return node;
}

void CCustomersUI::FillRow(CListNode* node) {
  if (m_adding) FillCommon(node, *m_adding, false);
}

void CCustomersUI::FillCommon(CListNode* node, const CustomerListItemInfo& item, bool atTop) {
  CControlUI* row = node->row();
  if (!atTop) {
    RECT padding = m_textPadding;
    // Each level adds one indent: at level 2 the left padding grows by twice m_levelIndent.
    // AddNodeAtTop sets the unindented padding itself.
    padding.left += m_levelIndent * node->data().level;
    row->SetPadding(padding);
  }
  CControlUI* logo = FindSubControlOfRow(node, L"logo");
  SetLogoLook(logo, m_detailed);
  bool hasLogo = !item.folder && !item.logo.empty();
  if (atTop) {
    if (hasLogo && logo) logo->SetAttribute(L"normalimage", item.logo.c_str());
  } else {
    if (!hasLogo) {
      ShowPart(FindSubControlOfRow(node, L"logo_container"), false);
    } else if (logo) {
      logo->SetAttribute(L"normalimage", item.logo.c_str());
    }
    listrow::ForwardClicks(logo, row);
  }
  CControlUI* name = FindSubControlOfRow(node, L"nickname");
  if (item.folder) {
    SetHtml(name, listrow::HtmlText(node->data().text1));
    if (name) name->SetFixedWidth(0);
  } else {
    SetHtml(name, HtmlFormat(L"%s", item.name));
  }
  CControlUI* description = FindSubControlOfRow(node, L"description");
  if (!item.folder && !item.description.empty()) {
    SetHtml(description, HtmlFormat(L"<c #808080>%s</c>", item.description));
  }
  // Uses the detail mode at the time of filling. SetDetailMode does not touch rows that already
  // exist; those need SetNodeDetailMode.
  ShowPart(description, m_detailed && !item.folder && !item.description.empty());
  CControlUI* flag = FindSubControlOfRow(node, L"flag");
  listrow::ForwardClicks(flag, row);
  if (CControlUI* adapter = FindSubControlOfRow(node, L"adapter")) adapter->SetTag(reinterpret_cast<UINT_PTR>(row));
}

CListNode* CCustomersUI::AddNodeAtTop(const CustomerListItemInfo& item) {
  CListContainerElementUI* row = listrow::BuildRow(m_templateBuilder, L"custom_list_item.xml", m_manager);
  if (!row) return nullptr;
  ListNodeData data;
  data.level = 0;
  data.folder = item.folder;
  data.hasChild = item.folder && !item.empty;
  data.num3 = item.number;
  data.text2 = item.value;
  data.text1 = item.name;
  data.num2 = item.number2;
  data.num1 = item.kind;
  auto* node = new CListNode(data);
  node->set_row(row);
  node->set_parent(m_root);  // the fill looks at it
  row->SetPadding(m_textPadding);
  FillCommon(node, item, true);
  row->SetFixedHeight(m_rowHeight);
  // The node knows its row and the row's tag leads back to the node; both links are in place
  // before the node joins the list.
  row->SetTag(reinterpret_cast<UINT_PTR>(node));
  return listrow::AttachNode(this, node, m_root, 0) ? node : nullptr;
}

// Replaces the text alone; whether the line is visible stays as FillCommon or SetNodeDetailMode
// left it.
void CCustomersUI::SetNodeDescription(CListNode* node, const std::wstring& text) {
  SetHtml(FindSubControlOfRow(node, L"description"), HtmlFormat(L"<c #808080>%s</c>", text));
}

void CCustomersUI::SetNodeOnline(CListNode* node, bool online) {
  if (!node) return;
  // Customers show the default heads, never cached avatars.
  std::wstring head;
  GetDefaultHeadImage(node->data().text1, !online, head);
  if (CControlUI* logo = FindSubControlOfRow(node, L"logo")) logo->SetAttribute(L"normalimage", head.c_str());
  if (auto* name = static_cast<CLabelUI*>(FindSubControlOfRow(node, L"nickname"))) {
    name->SetTextColor(online ? 0 : 0xCBCBCB);
  }
}

void CCustomersUI::SetNodeDetailMode(CListNode* node, bool detailed) {
  if (!node) return;
  ShowPart(FindSubControlOfRow(node, L"description"), detailed);
  SetLogoLook(FindSubControlOfRow(node, L"logo"), detailed);
}

void CCustomersUI::ShowReplyFlag(CListNode* node, bool show) { ShowPart(FindSubControlOfRow(node, L"replyflag"), show); }

void CCustomersUI::SetUnreadCount(CListNode* node, int count, bool show) {
  CControlUI* badge = FindSubControlOfRow(node, L"msgnum");
  // A null node also ends here, because the lookup then returns null, so node can be used below.
  if (!badge) return;
  badge->SetBkImage(node->data().num1 != 0 ? L"repeat.png" : L"leave_msgnum.png");
  if (count != 0 && show) {
    badge->SetText(UnreadText(count).c_str());
    badge->SetVisible(true);
  } else {
    // The hidden badge still receives the plain number, without the spaces or the upper limit: 120
    // is written as "120".
    CDuiString text;
    text.Format(L"%d", count);
    badge->SetText(text);
    badge->SetVisible(false);
  }
}

void CCustomersUI::SetNodeBold(CListNode* node, bool bold) {
  if (!node) return;
  SetHtml(FindSubControlOfRow(node, L"nickname"), HtmlFormat(bold ? L"<b>%s</b>" : L"%s", node->data().text1));
  if (node->row() && node->row()->GetParent()) node->row()->GetParent()->NeedUpdate();
}

// The unread badge is hidden either way. With keep the name stays bold, num6 survives and the
// shake and transfer marks go; without it num6 is reset and the name returns to normal weight.
void CCustomersUI::ClearNodeAlert(CListNode* node, bool keep) {
  if (!node) return;
  ShowPart(FindSubControlOfRow(node, L"msgnum"), false);
  if (!keep) node->data().num6 = 0;
  SetHtml(FindSubControlOfRow(node, L"nickname"), HtmlFormat(keep ? L"<b>%s</b>" : L"%s", node->data().text1));
  if (keep) {
    ShowPart(FindSubControlOfRow(node, L"shakeflag"), false);
    ShowPart(FindSubControlOfRow(node, L"adaptflag"), false);
  }
}

// The kind is compared as a whole value, not as a set of bits, so two kinds combined match no
// case. The time is written for unknown kinds too. The m_show settings hold back new marks and do
// not remove one already shown; a repeat count below 1 hides its mark whatever the setting.
void CCustomersUI::ShowNodeEvent(CListNode* node, int eventKind, const std::wstring& timeText, int count, bool flag) {
  if (!node) return;
  switch (eventKind) {
    case kCustomerShake:
      if (!flag && m_showShake) ShowPart(FindSubControlOfRow(node, L"shakeflag"), true);
      break;
    case kCustomerTransferred:
      if (m_showTransfer) ShowPart(FindSubControlOfRow(node, L"adaptflag"), true);
      break;
    case kCustomerLeftMessage:
      if (m_showLeftMessage) ShowPart(FindSubControlOfRow(node, L"leaveflag"), true);
      break;
    case kCustomerRepeat:
      if (count < 1) ShowPart(FindSubControlOfRow(node, L"repeatflag"), false);
      else if (m_showRepeat) ShowPart(FindSubControlOfRow(node, L"repeatflag"), true);
      break;
    default:
      break;
  }
  if (CControlUI* time = FindSubControlOfRow(node, L"time")) time->SetText(timeText.c_str());
}

// The pictures do not lie in index order: index 0 is cut from x = 32 and index 1 from x = 0. An
// index outside 0 to 2 leaves the picture alone but is still stored in num7.
void CCustomersUI::SetNodeFlag(CListNode* node, int colourIndex) {
  if (!node) return;
  CControlUI* flag = FindSubControlOfRow(node, L"flag");
  if (flag) {
    switch (colourIndex) {
      case 0: flag->SetBkImage(L"file='redflag.png' source='32,0,48,16'"); break;
      case 1: flag->SetBkImage(L"file='redflag.png' source='0,0,16,16'"); break;
      case 2: flag->SetBkImage(L"file='redflag.png' source='48,0,65,16'"); break;
      default: break;
    }
  }
  node->data().num7 = colourIndex;
}

bool CCustomersUI::SelectItem(int index, bool takeFocus, bool triggerEvent) {
  return SelectWithOperation(index, takeFocus, triggerEvent, m_rowHeight);
}

// Moves the node up past siblings whose num1 is not 0 and stops at the first one with 0, or at the
// top. With num1 values 0, 1, 1 before it, the node goes from position 3 to position 1.
void CCustomersUI::MoveNodeUp(CListNode* node) {
  if (!node || !node->parent()) return;
  std::vector<CListNode*>& siblings = node->parent()->children();
  for (size_t at = 0; at < siblings.size(); ++at) {
    if (siblings[at] != node) continue;
    while (at > 0 && siblings[at - 1]->data().num1 != 0) {
      CListNode* before = siblings[at - 1];
      // Both indexes are read before either row moves, since moving one row can shift the other.
      int mine = GetItemIndex(node->row());
      int theirs = GetItemIndex(before->row());
      SetItemIndex(node->row(), theirs);
      SetItemIndex(before->row(), mine);
      CListNode::SwapNodeEntries(siblings, node, before);
      --at;
    }
    return;
  }
}

}  // namespace Trostel
