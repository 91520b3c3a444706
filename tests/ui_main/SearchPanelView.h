// What the main window's search shows: a directory far longer than the
// result panel, the order the data centre owes, and the rows in view. The
// search benchmark fills its directory here too.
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

// `count` people: accounts and names from the formats with the number 1 on,
// presence cycling through 0 to states - 1.
inline void FillDirectory(int count, const wchar_t* pinFormat, const wchar_t* nameFormat, int states) {
  std::map<std::string, COrgUserEntry> users;
  for (int i = 1; i <= count; ++i) {
    wchar_t pin[32], nickname[32];
    swprintf(pin, 32, pinFormat, i);
    swprintf(nickname, 32, nameFormat, i);
    COrgUserEntry user;
    user.pin = pin;
    user.nickname = nickname;
    user.state = i % states;
    users[std::string(pin, pin + wcslen(pin))] = user;
  }
  CDataCenter::Instance().SetUserMap(users);
}

// "p001" to "p300", named "员工001" and on.
inline void FillLongDirectory() { FillDirectory(kLongDirectory, L"p%03d", L"员工%03d", 4); }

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
