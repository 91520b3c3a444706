// Skill-group rows in a contact list (the transfer dialog's skill groups).
#pragma once

#include <string>

#include "ui/main/FriendsUI.h"

struct SkillGroupItemInfo {
  bool folder = false;
  bool empty = false;
  int number = 0;  // num3
  std::wstring value;  // text2
  std::wstring logo;
  std::wstring name;   // text1
  int number1 = 0;     // num1
};

// A skill-group row under `parent` (the root when null), built from
// "skilled_group_item.xml" with the list's own template builder; null when
// no row could be built.
CListNode* AddSkillGroupNode(const SkillGroupItemInfo& item, Trostel::CFriendsUI* list, CListNode* parent = nullptr);
