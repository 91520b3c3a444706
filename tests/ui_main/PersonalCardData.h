// The logged-in waiter the card tests show: the data centre's account type,
// own card and the directory entries its department path is made of.
#pragma once

#include <mutex>

#include "datacenter/DataCenter.h"

inline void SignInForCard(int accountType) {
  CDataCenter& center = CDataCenter::Instance();
  CUserCardRecord own;
  own.pin = L"waiter01";
  own.nickname = L"小王";
  own.name = L"王小二";
  own.email = L"wang@shop.cn";
  own.landline = L"010-12345678";
  own.phone = L"13812345678";
  own.staffTitle = L"客服主管";
  own.department = L"售后部";
  own.avatar = L"http://img.example/head.png";
  {
    std::lock_guard<std::mutex> guard(center.dataLock);
    center.accountPin = L"waiter01";
    center.ownCard = own;
    center.orgMap.clear();
    COrgGroupEntry parent, group;
    parent.id = 1;
    parent.GroupName = L"华北区";
    parent.FatherGroup = -1;
    group.id = 2;
    group.GroupName = L"客服一组";
    group.FatherGroup = 1;
    center.orgMap[1] = parent;
    center.orgMap[2] = group;
  }
  center.accountType = accountType;
  COrgUserEntry user;
  user.pin = L"waiter01";
  user.GroupID = 2;
  center.SetUserMap({{"waiter01", user}});
}

