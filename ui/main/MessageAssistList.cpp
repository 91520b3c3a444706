/*
 * Fills and maintains the rows of a message sender list. AddNode copies the lasting fields into
 * the node and lends the whole item to FillRow through m_adding while the row is built. Afterwards
 * only the node's data remains, so SetTitle works from that alone and can redraw a title at any
 * time. SelectItem uses this to drop the unread badge, setting flag2 first and then rebuilding the
 * title.
 */
#include "ui/main/MessageAssistList.h"

#include "ui/main/AvatarCache.h"
#include "ui/main/ListRowParts.h"

using namespace Trostel;
using listrow::FindSubControlIn;
using listrow::HtmlFormat;

CMessageAssistList::CMessageAssistList(CPaintManagerUI* manager) : CNodeListUI(manager) {}

// Twelve narrow characters are kept whole and still get the dots. Eleven narrow ones followed by a
// wide one jump from 11 to 13, so the wide one is dropped and eleven remain.
std::wstring CMessageAssistList::ShortenName(const std::wstring& account) {
  int width = 0;
  for (size_t i = 0; i < account.size(); ++i) {
    width += account[i] > 127 ? 2 : 1;
    if (width == 12) return account.substr(0, i + 1) + L"...";
    if (width > 12) return account.substr(0, i) + L"...";
  }
  return account;
}

CListNode* CMessageAssistList::AddNode(const MessageAssistItemInfo& item, CListNode* parent) {
  ListNodeData data;
  data.num3 = item.kind;
  data.text2 = item.value;
  data.text1 = item.account;
  data.num6 = item.unreadCount;
  data.num2 = item.senderKind;
  data.num7 = item.number;
  data.flag2 = item.read ? 1 : 0;
  m_adding = &item;
  CListNode* node = AddNodeRow(data, parent, L"msg_list_item.xml", kRowHeight);
  m_adding = nullptr;
  return node;
}

void CMessageAssistList::SetTitle(CListNode* node, bool selected) {
  const ListNodeData& data = node->data();
  CDuiString title = HtmlFormat(L"<b>%s</b>", ShortenName(data.text1));
  title += L"<x 10>";
  if (!data.flag2) {
    CDuiString badge;
    badge.Format(selected ? L"<i msg_number_sel.png><x -35><b><c #FFFFFF>%d条</c></b>"
                          : L"<i msg_number.png><x -35><b><c #FFFFFF>%d条</c></b>",
                 data.num6);
    title += badge;
  }
  CControlUI* name = FindSubControlIn(m_manager, node->row(), L"nickname");
  listrow::SetHtml(name, title);
  if (name) name->SetToolTip(data.text1.c_str());
}

void CMessageAssistList::FillRow(CListNode* node) {
  // The logo, last text and time are not stored in the node, so a row can be filled only while
  // AddNode holds the item.
  if (!m_adding) return;
  const MessageAssistItemInfo& item = *m_adding;
  CControlUI* row = node->row();
  CControlUI* logo = FindSubControlIn(m_manager, row, L"btnLogo");
  bool showHead = item.senderKind != 101 && item.senderKind != 102;
  if (showHead) {
    std::wstring head;
    // The cached head wins over the item's own logo; with neither, the whole logo container is
    // hidden.
    if (GetHeadImagePath(item.account, head, false)) {
      // The cached picture.
    } else if (!item.logo.empty()) {
      head = item.logo;
    } else {
      showHead = false;
    }
    if (showHead && logo) logo->SetAttribute(L"normalimage", head.c_str());
  }
  if (!showHead) listrow::ShowPart(FindSubControlIn(m_manager, row, L"logo_container"), false);
  if (logo) logo->SetTag(reinterpret_cast<UINT_PTR>(row));
  SetTitle(node, false);
  listrow::SetHtml(FindSubControlIn(m_manager, row, L"description"),
                   HtmlFormat(L"<c #808080>%s</c>", listrow::CutText(item.lastText, 25)));
  // Without a colon the whole text goes to the date label and the time label is emptied.
  if (!item.timeText.empty()) {
    size_t colon = item.timeText.rfind(L':');
    std::wstring date = colon == std::wstring::npos ? item.timeText : item.timeText.substr(0, colon);
    std::wstring time = colon == std::wstring::npos ? std::wstring() : item.timeText.substr(colon);
    listrow::SetHtml(FindSubControlIn(m_manager, row, L"lblDate"), HtmlFormat(L"<c #808080>%s</c>", date));
    listrow::SetHtml(FindSubControlIn(m_manager, row, L"lblTime"), HtmlFormat(L"<c #808080>%s</c>", time));
  }
}

CListNode* CMessageAssistList::GetSelectedNode() {
  if (m_iCurSel < 0 || m_iCurSel >= m_root->num_children()) return nullptr;
  return CListNode::ChildAt(m_root, m_iCurSel);
}

bool CMessageAssistList::SelectItem(int index, bool takeFocus, bool triggerEvent) {
  // Selecting the current row again succeeds without reaching the base class.
  if (index == m_iCurSel) return true;
  if (m_iCurSel >= 0) {
    CControlUI* old = GetItemAt(m_iCurSel);
    if (auto* item = old ? static_cast<IListItemUI*>(old->GetInterface(L"ListItem")) : nullptr) {
      if (auto* node = reinterpret_cast<CListNode*>(old->GetTag())) {
        // The row being left is marked read too, before its title is rebuilt, so no badge returns.
        node->data().flag2 = 1;
        SetTitle(node, false);
      }
      item->Select(false);
    }
    m_iCurSel = -1;
  }
  // A negative index just clears the selection: the old row is already deselected, and the result
  // is false.
  if (index < 0 || !CListUI::SelectItem(index, takeFocus, triggerEvent)) return false;
  if (auto* node = reinterpret_cast<CListNode*>(GetItemAt(m_iCurSel)->GetTag())) {
    node->data().flag2 = 1;
    SetTitle(node, true);
  }
  return true;
}
