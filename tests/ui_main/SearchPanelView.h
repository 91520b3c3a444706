// What the main window's search shows: a directory far longer than the
// result panel, the order the data centre owes, and the rows in view.
#pragma once

#include <cwchar>
#include <map>
#include <string>
#include <vector>

#include <trostel/UIlib.h>

#include "datacenter/DataCenter.h"
#include "ui/main/ListNode.h"
#include "ui/main/OrgsUI.h"

namespace searchview {

constexpr int kLongDirectory = 300;

// "p001" to "p300", named "员工001" and on, presence cycling through 0-3.
inline void FillLongDirectory() {
  std::map<std::string, COrgUserEntry> users;
  for (int i = 1; i <= kLongDirectory; ++i) {
    wchar_t pin[16], nickname[16];
    swprintf(pin, 16, L"p%03d", i);
    swprintf(nickname, 16, L"员工%03d", i);
    COrgUserEntry user;
    user.pin = pin;
    user.nickname = nickname;
    user.state = i % 4;
    users[std::string(pin, pin + wcslen(pin))] = user;
  }
  CDataCenter::Instance().SetUserMap(users);
}

// What the data centre finds, prefix matches first: the order the panel owes.
inline std::vector<std::wstring> Expected(const std::string& text) {
  std::vector<COrgUserRecord> first, second;
  CDataCenter::Instance().SearchLocalUsers(text, first, second);
  std::vector<std::wstring> ids;
  for (const auto* records : {&first, &second})
    for (const COrgUserRecord& user : *records) ids.push_back(user.pin);
  return ids;
}

// The ids of the panel's rows whose middle lies in the view (UI thread).
inline std::vector<std::wstring> InView(Trostel::CKWSearchPanelUI* panel) {
  std::vector<std::wstring> ids;
  const RECT view = panel->GetList()->GetPos();
  for (int i = 0; i < panel->GetCount(); ++i) {
    Trostel::CControlUI* row = panel->GetItemAt(i);
    auto* node = row->GetInterface(L"ListItem") ? reinterpret_cast<CListNode*>(row->GetTag()) : nullptr;
    const RECT rc = row->GetPos();
    const LONG middle = (rc.top + rc.bottom) / 2;
    if (node && row->IsVisible() && middle > view.top && middle < view.bottom) ids.push_back(node->data().text1);
  }
  return ids;
}

}  // namespace searchview
