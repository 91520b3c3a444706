#include "ui/main/FriendsUI.h"

namespace Trostel {

CFriendsUI::CFriendsUI(CPaintManagerUI* manager, int rowHeight, HWND owner, int flag)
    : CNodeListUI(manager), m_rowHeight(rowHeight), m_owner(owner), m_flag(flag) {}

}  // namespace Trostel
