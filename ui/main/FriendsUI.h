// The contact tree with head images and unread badges: the main window's
// friend, recent-conversation and team lists, the transfer dialog's lists.
#pragma once

#include <string>

#include "ui/main/ListNode.h"

// What callers hand to CFriendsUI::AddNode.
struct FriendListItemInfo {
  bool folder = false;
  bool empty = false;
  int number = 0;            // num3: the row kind of the main window
  std::wstring value;        // text2: a team id, "0" elsewhere
  std::wstring logo;         // head image; empty: the cached or default head
  std::wstring pin;          // text1: folder caption or account
  std::wstring remark;       // text3, shown in brackets after the name
  std::wstring description;  // grey second line
  int number2 = 0;           // num2
  int number8 = 0;           // num8: 0 colleague, 1 customer, 2 team
  bool online = false;       // chooses the head image
  int unread = 0;            // unread badge
  std::wstring typeIcon;     // background of "lbKefuTypeIcon" when not empty
  std::wstring nickname;     // text6; empty: the pin
};

// How an unread count is drawn on the badge.
struct UnreadBadge {
  bool visible = false;
  std::wstring image;
  int width = 0;
  std::wstring text;
};
UnreadBadge UnreadBadgeFor(int count);

// Markup of the show-html labels: text that comes from outside (names,
// remarks, last messages) shows as typed, never as tags.
std::wstring EscapeShowHtml(const std::wstring& text);

namespace Trostel {

class CFriendsUI : public CNodeListUI {
 public:
  // `rowHeight`: height of the top-level rows; `owner` and `flag` are kept
  // for the list's owner.
  CFriendsUI(CPaintManagerUI* manager, int rowHeight, HWND owner, int flag);

  HWND Owner() const { return m_owner; }
  int Flag() const { return m_flag; }

  // Null when no row could be built.
  CListNode* AddNode(const FriendListItemInfo& item, CListNode* parent);
  // Rebuilds the name label and its tooltip from the node.
  void UpdateNodeTitle(CControlUI* row);
  void UpdateNodeTitle(CListNode* node) { if (node) UpdateNodeTitle(node->row()); }
  void SetNodeOnline(CListNode* node, bool online);
  void SetUnreadCount(CListNode* node, int count);
  // The head image of a row: `logo`, else the cached or default head.
  static std::wstring HeadImage(const std::wstring& logo, const std::wstring& pin, bool online);

 protected:
  void FillRow(CListNode* node) override;
  CDuiString FolderTitle(CListNode* node) override;

 private:
  void ApplyHead(CListNode* node, const std::wstring& image);
  void ApplyBadge(CListNode* node, int count);

  int m_rowHeight;
  HWND m_owner;
  int m_flag;
  // What the row being built shows beyond the node's slots.
  const FriendListItemInfo* m_pending = nullptr;
};

}  // namespace Trostel
