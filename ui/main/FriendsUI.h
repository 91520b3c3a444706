// The contact tree with head images and unread badges: the main window's
// friend, recent-conversation and team lists, the transfer dialog's lists.
#pragma once

#include "ui/main/ListNode.h"

namespace Trostel {

class CFriendsUI : public CNodeListUI {
 public:
  // `rowHeight`: height of the top-level rows; `owner` and `flag` are kept
  // for the list's owner.
  CFriendsUI(CPaintManagerUI* manager, int rowHeight, HWND owner, int flag);

  HWND Owner() const { return m_owner; }
  int Flag() const { return m_flag; }

 private:
  int m_rowHeight;
  HWND m_owner;
  int m_flag;
};

}  // namespace Trostel
