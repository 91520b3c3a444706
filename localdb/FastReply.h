// The waiter's quick-reply phrases in named groups and the automatic replies,
// in UserData.db. Both are replaced wholesale whenever the server sends the
// reply settings; the settings pages and the local manager read them.
#pragma once

#include <string>
#include <vector>

// Phrase kind written and read here; rows of other kinds are left alone.
constexpr int FAST_REPLY_PHRASE_TYPE = 3;

// One phrase or one automatic reply.
struct CReplyTextRecord {
  int index = 0;  // position in the list it was read into; set by GetAutoReply only
  int id = 0;
  std::wstring text;
};

// One phrase group with its phrases in display order.
struct CFastReplyGroupRecord {
  int id = 0;
  std::wstring name;
  std::vector<CReplyTextRecord> phrases;
};

namespace LocalDAL {

// Each method returns 0, the SQLite code of a failure or DAL_ERROR_EXCEPTION.
// Lists are appended to, never cleared; a failed replacement keeps the old rows.
class CFastReply {
 public:
  // Every group in display order, with an empty phrase list.
  static int GetFastReplyGroup(std::vector<CFastReplyGroupRecord>& groups);
  // The group's phrases in display order (index not set).
  static int GetFastReplyMessage(int groupId, std::vector<CReplyTextRecord>& phrases);
  // Replaces all groups and their phrases. Display order follows the list;
  // phrases are numbered across all groups.
  static int AddFastReplyGroup(const std::vector<CFastReplyGroupRecord>& groups);
  // Replaces all automatic replies (id and text).
  static int AddAutoReply(const std::vector<CReplyTextRecord>& replies);
  // Every automatic reply by ascending id; index counts on from the list's size.
  static int GetAutoReply(std::vector<CReplyTextRecord>& replies);
};

}  // namespace LocalDAL
