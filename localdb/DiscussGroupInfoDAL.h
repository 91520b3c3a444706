// The waiter's discussion groups (teams) and their members in
// DiscussMessage.db. Writers get UTF-8 records as the group protocol carries
// them; readers get display records whose shown texts are wide.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

class CChatMsgRecord;

namespace SQLite {
class CSQLiteDB;
class CSQLiteQuery;
class CSQLiteStatement;
}  // namespace SQLite

struct CDiscussGroupRecord {
  std::string gid;
  std::string name;
  std::string intro;
  std::string kind;
  std::string owner;
  int maxnumber = 0;
  std::string approvalRule;
  std::string notice;
  std::string sercreatetime;  // the server's creation time of the group
};

struct CDiscussGroupUIRecord {
  std::string gid;
  std::wstring name;
  std::wstring intro;
  std::string kind;
  std::wstring owner;
  int maxnumber = 0;
  std::string approvalRule;
  std::wstring notice;
  std::wstring createTime;  // "%H:%M" when created today, else "%m-%d"
};

struct CGroupMemberRecord {
  std::string gid;
  std::string pin;
  std::string nickname;
  std::string avatar;
  int sex = 2;   // 0 male, 1 female, 2 not given
  int kind = 0;  // 1 waiter, 2 customer, 0 other
  int role = 0;
  std::string namecard;
};

struct CGroupMemberUIRecord {
  std::string gid;
  std::wstring pin;
  std::wstring nickname;
  std::string avatar;
  int sex = 2;
  int kind = 0;
  int role = 0;
  std::wstring namecard;
};

// A group as an entry of the recent list, from its latest message.
struct CRecentGroupRecord {
  std::string gid;
  std::wstring name;
  int msgid = 0;  // -1 after a read
  std::wstring message;  // one line: text parts, "[图片]" and "[文件]" for pictures and files
  std::wstring stamp;    // "%H:%M" today, else "%m-%d"
  int Number = 0;        // unread messages, shared files not counted
  // The stored time of the message in seconds of local time; not valid when
  // the stored text is no date.
  int64_t LastMsgTime = 0;
  bool LastMsgTimeValid = true;
};

namespace LocalDAL {

struct HistoryQuery;

// Methods returning int give 0 (AddAGroup: 1 when the group was already
// stored), the SQLite code of a failure or DAL_ERROR_EXCEPTION. Lists are
// appended to; out-records are written only when a row was found.
class CDiscussGroupInfoDAL {
 public:
  // Keeps the stored owner when the group exists.
  static int AddAGroup(const CDiscussGroupRecord& group);
  // Replaces every group row; messages and members stay. An empty
  // sercreatetime becomes the current local time.
  static int AddGroups(const std::vector<CDiscussGroupRecord>* groups);
  // A group row holding only the gid, on the caller's connection.
  static int AddGidInfo(const std::string& gid, SQLite::CSQLiteDB* db);
  // Newest server creation time first.
  static int GetGroups(std::vector<CDiscussGroupUIRecord>* groups);
  static int GetGroupMsg(const std::string& gid, CDiscussGroupUIRecord* group);
  static int GetGroupNameByGid(const std::string& gid, std::wstring& name);
  // Removes the group's message parts, messages, row and members together.
  static int DeleteAGroup(const std::string& gid);

  static int AddAMember(const CGroupMemberRecord& member);
  // Replaces the gid's member set; failures are only logged.
  static void AddMembers(const std::string& gid, const std::vector<CGroupMemberRecord>* members);
  static void DeleteAMember(const std::string& gid, const std::string& pin);
  static int GetGroupMembersByGid(const std::string& gid, std::vector<CGroupMemberUIRecord>* members);

  // One entry per group with a stored message, newest first; failures are
  // only logged.
  static void GetRecentGroupList(std::vector<CRecentGroupRecord>* entries);
  // The entry of one group with every part of its newest message; without a
  // message the entry keeps its contents apart from msgid.
  static void GetRecentGroupInfo(CRecentGroupRecord* entry, const std::string& gid);

  // Marks the group's unread messages read, shared files included; -1/-2 on failure.
  static int SetGroupFlag(const std::string& gid);
  // Unread chat messages of the group, shared files not counted; -1/-2 on failure.
  static int GetGroupMsgNotReadCount(const std::string& gid);

  // Group messages: the record's sid is the gid. Read records carry
  // MsgHaveFlag 4 and do not own their elements: the caller deletes them. A
  // failed read appends nothing.

  // Stores the message and its parts in one transaction; a gid without a
  // group row first gets a bare one, which stays.
  static int AddGroupMessage(const CChatMsgRecord& message);
  // The group's unread chat messages; marks nothing (see SetGroupFlag).
  static void GetNotReadDiscussMsg(const std::string& gid, std::vector<CChatMsgRecord>* messages);
  // The group's shared files, newest first, with "%H:%M" (today) or "%m-%d"
  // as their time.
  static void GetAllShareFile(const std::string& gid, std::vector<CChatMsgRecord>* messages);
  // One page of the group's messages, oldest first; a keyword is looked for
  // in text parts only.
  static int GetDiscussMsgByPage(std::vector<CChatMsgRecord>* messages, HistoryQuery& query, const std::string& gid);
  // The part rows of every element of the message, through `insert`.
  static void addGroupMsgInfo(SQLite::CSQLiteStatement& insert, int msgID, const CChatMsgRecord& message);
  // Rows of a group read (message id, from, to, time, Flag, isShare, font,
  // dwSize, dwColor, then the part columns) to records.
  static void FillGroupMessage(SQLite::CSQLiteQuery* row, std::vector<CChatMsgRecord>* messages);

  // The DiscussGroupInfo row id of a gid, 0 when there is none; throws on failure.
  static int getGidID(const std::string& gid, SQLite::CSQLiteDB& db);
};

}  // namespace LocalDAL
