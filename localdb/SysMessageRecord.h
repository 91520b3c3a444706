// Records of the notices, order messages and unified system messages as the
// message manager, the message box and the toast read them from UserData.db,
// with the read statistics that reading and marking report.
#pragma once

#include <string>

// One notice. `type` is the server's notice type; only type 0 is listed and
// counted for the message box.
struct CSysMessageRecord {
  int id = 0;
  std::wstring createtime;
  int noticeid = 0;
  int noticeLogId = 0;
  int outNoticeId = 0;
  std::wstring receiver;
  std::wstring summary;
  std::wstring title;
  int type = 0;
  std::wstring url;
  int flag = 0;  // 0 unread, 1 read
};

// One order event of the shop (type 1 new, 2 locked, 3 deleted order).
struct COrderMessageRecord {
  int id = 0;
  std::wstring msgId;
  std::wstring venderid;
  std::wstring createtime;
  int type = 0;
  std::wstring content;
  std::wstring orderId;
  std::wstring handlePin;
  std::wstring url;
  int flag = 0;  // 0 unread, 1 read
};

// One unified system message: a category (type id) and a subtype id.
// `typeid` is a keyword of the language, hence `typeId`.
struct CUnifiedSysMsgRecord {
  int id = 0;
  int typeId = 0;
  std::wstring typedesc;
  int subtypeid = 0;
  std::wstring subtypedesc;
  std::wstring subject;
  std::wstring content;
  std::wstring url;
  std::wstring createtime;  // "%Y-%m-%d %H:%M:%S", fractions cut off
  int flag = 0;             // 0 unread, 1 read
  std::wstring messageid;
  std::wstring expand1;
  int expand2 = 0;
};

// One category of the message manager: type id 0 the notices, 1 the order
// messages, any other a category of unified system messages.
struct SysMsgTypeInfo {
  int id = 0;  // row id in SystemMessageType
  int typeId = 0;
  std::wstring typedesc;
};

// One category with unread unified system messages, as the message box shows it.
struct SysMsgGroupInfo {
  int typeId = 0;
  std::wstring typedesc;
  int count = 0;                 // unread messages of the category
  CUnifiedSysMsgRecord message;  // the newest of them
};

// One group of messages turned from unread to read, for the usage statistics.
struct MsgReadStat {
  int source = 0;  // -1 notices, 1 order messages, else the unified type id
  int type = 0;    // notice or order type, or the unified subtype id
  int count = 0;
  int opened = 0;  // 1 listed to the user, 0 marked read unseen
};
