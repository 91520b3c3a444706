// A member row of the organisation lists as the tests describe it.
#pragma once

#include "ui/main/OrgsUI.h"

namespace contactstest {

struct OrgMember {
  const wchar_t* id;
  const wchar_t* name;
  int status;
  bool male;
  bool admin;
  const wchar_t* type;
  const wchar_t* department;

  OrgListItemInfo Item() const {
    OrgListItemInfo item;
    item.kind = 2;
    item.id = id;
    item.name = name;
    item.status = status;
    item.male = male;
    item.administrator = admin;
    item.memberType = type;
    item.department = department;
    return item;
  }
};

}  // namespace contactstest
