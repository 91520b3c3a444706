/*
 * Turns contact data into rows of a node tree: AddNode copies the caller's item into a node's
 * slots, and AddNodeRow of the base class builds the row and calls back FillRow to dress it. What
 * the slots do not hold, such as the description, online state and unread count, reaches FillRow
 * through m_pending, which is set just for that call. Later changes go through UpdateNodeTitle,
 * SetNodeOnline and SetUnreadCount, which alter one row in place. Names, remarks and descriptions
 * are escaped before they enter a label's markup.
 */
#include "ui/main/FriendsUI.h"

#include "ui/main/AvatarCache.h"

namespace {

constexpr wchar_t kTemplate[] = L"friend_list_item.xml";
constexpr int kDeepRowHeight = 46;

Trostel::CControlUI* Sub(Trostel::CPaintManagerUI* manager, Trostel::CControlUI* row, LPCTSTR name) {
  return row ? manager->FindSubControlByName(row, name) : nullptr;
}

// The name label of an item row: the bold display name, the remark in
// brackets when there is one; the tooltip names the account.
void ItemTitle(const ListNodeData& data, std::wstring& title, std::wstring& tip) {
  // Nickname Ann, account a1 and remark VIP give a bold Ann followed by (VIP), with the tooltip
  // a1(VIP).
  const std::wstring& name = data.text6.empty() ? data.text1 : data.text6;
  title = L"<b>" + EscapeShowHtml(name) + L"</b>";
  tip = data.text1;
  if (!data.text3.empty()) {
    title += L"(" + EscapeShowHtml(data.text3) + L")";
    tip += L"(" + data.text3 + L")";
  }
}

}  // namespace

// A count of 9 still gets the 16-pixel image, 10 moves to the 30-pixel one and 100 shows as 99+.
// Zero or a negative count returns the default badge, which is hidden.
UnreadBadge UnreadBadgeFor(int count) {
  UnreadBadge badge;
  if (count <= 0) return badge;
  badge.visible = true;
  if (count <= 9) {
    badge.image = L"UnReadCountBk1.png";
    badge.width = 16;
    badge.text = std::to_wstring(count);
  } else {
    badge.image = L"UnReadCountBk2.png";
    badge.width = 30;
    badge.text = count <= 99 ? std::to_wstring(count) : L"99+";
  }
  return badge;
}

std::wstring EscapeShowHtml(const std::wstring& text) {
  // A bracket that opens no tag prints as itself: the zero offset right after
  // it is a tag of its own, so the bracket can never start one.
  std::wstring out;
  out.reserve(text.size());
  for (wchar_t c : text) {
    out += c;
    if (c == L'<') out += L"<x 0>";
    if (c == L'{') out += L"{x 0}";
  }
  return out;
}

namespace Trostel {

CFriendsUI::CFriendsUI(CPaintManagerUI* manager, int rowHeight, HWND owner, int flag)
    : CNodeListUI(manager), m_rowHeight(rowHeight), m_owner(owner), m_flag(flag) {
  m_expandLabel = L"<i list_friend_d.png>";
  m_collapseLabel = L"<i list_friend_u.png>";
  m_textPadding = {0, 0, 0, 0};
  m_levelIndent = 10;
  // Hover and selection, unless the skin gives its own.
  m_ListInfo.dwHotBkColor = 0xFFE8F1FB;
  m_ListInfo.dwSelectedBkColor = 0xFFCCE4F7;
}

std::wstring CFriendsUI::HeadImage(const std::wstring& logo, const std::wstring& pin, bool online) {
  if (!logo.empty()) return logo;
  std::wstring path;
  GetHeadImagePath(pin, path, !online);
  if (path.empty()) path = online ? L"head_male.png" : L"offlinehead.png";
  return path;
}

CListNode* CFriendsUI::AddNode(const FriendListItemInfo& item, CListNode* parent) {
  ListNodeData data;
  data.folder = item.folder;
  // A folder flagged empty counts as one without children, so FillRow gives its title no arrow.
  data.hasChild = item.folder && !item.empty;
  data.num3 = item.number;
  data.text2 = item.value;
  data.text1 = item.pin;
  data.text3 = item.remark;
  data.num2 = item.number2;
  data.num8 = item.number8;
  data.text6 = item.nickname.empty() ? item.pin : item.nickname;
  // FillRow runs inside AddNodeRow, so the caller's item is alive while it is read. Clearing the
  // pointer afterwards keeps a later fill from reading an item that may be gone.
  m_pending = &item;
  // Null and the root both mean the top level, so both get the list's own row height.
  const int height = (!parent || parent == m_root) ? m_rowHeight : kDeepRowHeight;
  CListNode* node = AddNodeRow(data, parent, kTemplate, height);
  m_pending = nullptr;
  return node;
}

CDuiString CFriendsUI::FolderTitle(CListNode* node) {
  // childVisible is still false while AddNodeRow fills a new folder, so its first title carries
  // m_collapseLabel.
  std::wstring title = node->data().childVisible ? m_expandLabel.GetData() : m_collapseLabel.GetData();
  title += L"<x " + std::to_wstring(m_levelIndent) + L">";
  title += EscapeShowHtml(node->data().text1);
  return CDuiString(title.c_str());
}

void CFriendsUI::FillRow(CListNode* node) {
  const ListNodeData& data = node->data();
  CListContainerElementUI* row = node->row();
  static const FriendListItemInfo kNone;
  // Outside AddNode there is no pending item; the default one then stands in, with no logo, no
  // description and zero unread.
  const FriendListItemInfo& item = m_pending ? *m_pending : kNone;

  if (data.folder) {
    if (CControlUI* box = Sub(m_manager, row, L"logo_container")) box->SetVisible(false);
  } else {
    ApplyHead(node, HeadImage(item.logo, data.text1, item.online));
  }
  if (!item.typeIcon.empty())
    if (CControlUI* icon = Sub(m_manager, row, L"lbKefuTypeIcon")) icon->SetBkImage(item.typeIcon.c_str());
  ApplyBadge(node, item.unread);

  if (auto* name = static_cast<CLabelUI*>(Sub(m_manager, row, L"nickname"))) {
    name->SetShowHtml(true);
    if (data.folder) {
      std::wstring title = data.hasChild ? std::wstring(FolderTitle(node).GetData()) : EscapeShowHtml(data.text1);
      name->SetText(title.c_str());
      name->SetFixedWidth(0);
    } else {
      std::wstring title, tip;
      ItemTitle(data, title, tip);
      name->SetText(title.c_str());
      name->SetToolTip(tip.c_str());
    }
  }
  if (!item.description.empty())
    if (auto* line = static_cast<CLabelUI*>(Sub(m_manager, row, L"description"))) {
      line->SetShowHtml(true);
      line->SetText((L"<c #808080>" + EscapeShowHtml(item.description) + L"</c>").c_str());
    }
}

void CFriendsUI::UpdateNodeTitle(CControlUI* row) {
  if (!row) return;
  // AddNodeRow stores the node in the row's tag; a row without one is left as it is.
  auto* node = reinterpret_cast<CListNode*>(row->GetTag());
  auto* name = static_cast<CLabelUI*>(Sub(m_manager, row, L"nickname"));
  if (!node || !name) return;
  std::wstring title, tip;
  ItemTitle(node->data(), title, tip);
  name->SetShowHtml(true);
  name->SetText(title.c_str());
  name->SetToolTip(tip.c_str());
}

void CFriendsUI::SetNodeOnline(CListNode* node, bool online) {
  // Folders are skipped because FillRow hides their logo box.
  if (!node || !node->row() || node->data().folder) return;
  ApplyHead(node, HeadImage(std::wstring(), node->data().text1, online));
}

void CFriendsUI::SetUnreadCount(CListNode* node, int count) {
  if (node && node->row()) ApplyBadge(node, count);
}

void CFriendsUI::ApplyHead(CListNode* node, const std::wstring& image) {
  CControlUI* logo = Sub(m_manager, node->row(), L"logo");
  if (!logo) return;
  logo->SetBkImage(image.c_str());
  // The tag leads from the head image back to its row, whose own tag leads on to the node.
  logo->SetTag(reinterpret_cast<UINT_PTR>(node->row()));
}

void CFriendsUI::ApplyBadge(CListNode* node, int count) {
  CControlUI* label = Sub(m_manager, node->row(), L"lbUnReadMsgCount");
  if (!label) return;
  const UnreadBadge badge = UnreadBadgeFor(count);
  label->SetVisible(badge.visible);
  // A hidden badge keeps its old picture and text; the next positive count sets image, width and
  // text afresh.
  if (!badge.visible) return;
  label->SetBkImage(badge.image.c_str());
  label->SetFixedWidth(badge.width);
  label->SetText(badge.text.c_str());
}

}  // namespace Trostel
