// Discussion-group messages: storing with their part rows, the unread and
// shared-file reads and the paged history.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "ChatStoreTestSupport.h"
#include "localdb/DALCommon.h"
#include "localdb/DiscussGroupInfoDAL.h"

using LocalDAL::CDiscussGroupInfoDAL;
using chattest::Records;
using chattest::Repeat;

namespace {

class DiscussMsgTest : public localdbtest::UserDbTest {
 protected:
  // The file is created up front because some tests run their own SQL, such as a trigger, before
  // the first store call.
  void SetUp() override {
    UserDbTest::SetUp();
    Create(DB_DISCUSSGROUP);
  }
  // This overload hides the two-argument Rows of the base class, so the call inside has to name
  // UserDbTest.
  std::string Rows(const std::string& sql) const { return UserDbTest::Rows(DB_DISCUSSGROUP, sql); }
  // A group message of `gid`; `parts` as chattest::Msg takes them.
  static CChatMsgRecord GroupMsg(const std::string& gid, const std::string& stamp,
                                 const std::vector<std::string>& parts, int flag = 0, int isShare = 0) {
    // The gid serves as the record's session id as well as its receiver. Flag 0 means unread and 1
    // read.
    CChatMsgRecord r = chattest::Msg(gid, stamp, parts, 0, flag);
    r.from = "sender";
    r.to = gid;
    r.isShare = isShare;
    return r;
  }
  // The ASSERT ends just this helper on failure; the test that called it goes on.
  void Add(const CChatMsgRecord& r) { ASSERT_EQ(0, CDiscussGroupInfoDAL::AddGroupMessage(r)); }
};

TEST_F(DiscussMsgTest, StoringCreatesABareGroupAndThePartRows) {
  // Four parts go in, but kind 7 isn't stored, so this message ends up with three part rows.
  CChatMsgRecord m = GroupMsg("g1", "2026-03-01 10:00:00", {"0:大家好", "1:pic.png", "2:/d/a.zip|a.zip", "7:skip"});
  m.isHistory = 1;
  m.fontName = "黑体";
  Add(m);
  Add(GroupMsg("g1", "2026-03-01 10:01:00", {"0:" + Repeat("\xE4\xB8\xAD", 250)}));
  // Two messages to the same unknown gid create one group row between them, with no name.
  EXPECT_EQ("1|g1|\n", Rows("SELECT id, gid, name FROM DiscussGroupInfo;"));
  EXPECT_EQ("1|g1|sender|g1|2026-03-01 10:00:00|0|1|0|黑体|14|0\n",
            Rows("SELECT id, gidID, [from], [to], stamp, Flag, isHistory, isShare, font, dwSize, dwColor "
                 "FROM DiscussGroupMessage WHERE id = 1;"));
  // A file part is split at the "|": the path goes to message, the name to MsgEx, and
  // isAbsolutePath is 1. The CASE blanks the long text of message 2 to keep the expected value
  // short.
  EXPECT_EQ("1|大家好|0||0\n1|pic.png|1||0\n1|/d/a.zip|2|a.zip|1\n2||0||0\n2||0||0\n2||0||0\n",
            Rows("SELECT msgID, CASE WHEN msgID = 1 THEN message ELSE '' END, messageType, MsgEx, isAbsolutePath "
                 "FROM DiscussGroupMsgInfo ORDER BY id;"));
  // The character takes 3 bytes, so 250 of them are 750 bytes, stored as 300, 300 and 150. Each
  // cut falls between characters, as 300 is a multiple of 3. The cast to BLOB makes length() count
  // bytes instead of characters.
  EXPECT_EQ("300\n300\n150\n",
            Rows("SELECT length(CAST(message AS BLOB)) FROM DiscussGroupMsgInfo WHERE msgID = 2 ORDER BY id;"));

  Records unread;
  CDiscussGroupInfoDAL::GetNotReadDiscussMsg("g1", &unread.v);
  ASSERT_EQ(2u, unread.size());
  EXPECT_EQ((std::vector<std::string>{"0:大家好", "1:pic.png", "2:/d/a.zip|a.zip@"}), unread.Parts(0));
  EXPECT_EQ(4, unread[0].msgHaveFlag);
  EXPECT_EQ("sender", unread[0].from);
  EXPECT_EQ("黑体", unread[0].fontName);
  // Reading keeps the three stored pieces as separate elements; joined, they give the original
  // text again.
  EXPECT_EQ(3u, unread[1].elements.size());
  EXPECT_EQ(Repeat("\xE4\xB8\xAD", 250), unread.Text(1));
}

TEST_F(DiscussMsgTest, TheGroupRowStaysWhenTheMessageFails) {
  // The trigger refuses one particular text, so the message row and the part "ok" are already
  // written when the failure comes.
  ASSERT_EQ("", Rows("CREATE TRIGGER refuse BEFORE INSERT ON DiscussGroupMsgInfo WHEN NEW.message = 'boom' "
                     "BEGIN SELECT RAISE(ABORT, 'refused'); END;"));
  EXPECT_EQ(19, CDiscussGroupInfoDAL::AddGroupMessage(GroupMsg("g9", "2026-03-01 10:00:00", {"0:ok", "0:boom"})));
  // Message and first part are rolled back together, but the group row stays: it isn't part of the
  // transaction that fails.
  EXPECT_EQ("1|0|0\n", Rows("SELECT (SELECT count(*) FROM DiscussGroupInfo), (SELECT count(*) FROM "
                            "DiscussGroupMessage), (SELECT count(*) FROM DiscussGroupMsgInfo);"));
}

TEST_F(DiscussMsgTest, UnreadAndSharedFileReadsSplitByTheShareMark) {
  Add(GroupMsg("g", "2026-03-01 10:00:00", {"0:chat read"}, 1));
  Add(GroupMsg("g", "2026-03-01 10:01:00", {"0:chat unread"}));
  Add(GroupMsg("g", "2026-02-01 09:00:00", {"2:/f/old.txt|old.txt"}, 0, 1));
  // The text form of a row ends in a newline; the first 19 characters are exactly "YYYY-MM-DD
  // HH:MM:SS".
  const std::string today = Rows("SELECT datetime('now', 'localtime', '-1 minute');").substr(0, 19);
  Add(GroupMsg("g", today, {"2:/f/new.txt|new.txt"}, 0, 1));
  Add(GroupMsg("other", "2026-03-01 10:00:00", {"0:elsewhere"}));

  Records unread;
  CDiscussGroupInfoDAL::GetNotReadDiscussMsg("g", &unread.v);
  // Both shared files have Flag 0 as well, yet the unread read leaves them out because of their
  // share mark.
  ASSERT_EQ(1u, unread.size());
  EXPECT_EQ("chat unread", unread.Text(0));
  EXPECT_EQ(0, unread[0].isShare);

  Records shared;
  CDiscussGroupInfoDAL::GetAllShareFile("g", &shared.v);
  ASSERT_EQ(2u, shared.size());
  // Newest first: the file stored second comes ahead of the one from February.
  EXPECT_EQ("/f/new.txt", shared.Text(0));
  // Characters 11 to 15 are the hours and minutes: "2026-03-01 10:01:00" would give "10:01".
  EXPECT_EQ(today.substr(11, 5), shared[0].stamp);
  EXPECT_EQ(1, shared[0].isShare);
  EXPECT_EQ("02-01", shared[1].stamp);

  // Three messages of "g" have Flag 0, but the two shared files don't count. SetGroupFlag makes no
  // such difference and marks all three as read.
  EXPECT_EQ(1, CDiscussGroupInfoDAL::GetGroupMsgNotReadCount("g"));
  EXPECT_EQ(0, CDiscussGroupInfoDAL::SetGroupFlag("g"));
  EXPECT_EQ("0\n", Rows("SELECT count(*) FROM DiscussGroupMessage WHERE gidID = 'g' AND Flag = 0;"));
}

TEST_F(DiscussMsgTest, PagedReadSearchesTextPiecesOnly) {
  Add(GroupMsg("g", "2026-03-01 10:00:00", {"0:the Plan"}));
  Add(GroupMsg("g", "2026-03-02 10:00:00", {"2:/x/plan.doc|plan.doc"}, 0, 1));
  // 298 dashes and "plan" make 302 bytes, cut at 300 into a piece ending in "pl" and one holding
  // "an". The search looks at single pieces, so a word lying across a cut isn't found.
  Add(GroupMsg("g", "2026-03-03 10:00:00", {"0:" + std::string(298, '-') + "plan"}));
  Add(GroupMsg("h", "2026-03-03 10:00:00", {"0:plan elsewhere"}));
  LocalDAL::HistoryQuery query;
  query.keyword = L"plan";
  Records read;
  ASSERT_EQ(0, CDiscussGroupInfoDAL::GetDiscussMsgByPage(&read.v, query, "g"));
  // "the Plan" matches regardless of case. The file's path contains the word too, but file parts
  // aren't searched.
  ASSERT_EQ(1u, read.size());
  EXPECT_EQ("the Plan", read.Text(0));

  // A fresh query drops the keyword together with any paging values left from the first read.
  query = LocalDAL::HistoryQuery();
  query.endTime = L"2026-03-02 23:59:59";
  read.Clear();
  ASSERT_EQ(0, CDiscussGroupInfoDAL::GetDiscussMsgByPage(&read.v, query, "g"));
  // The end time lets in the first two messages. The paged history includes shared files and runs
  // oldest first, which puts the share at index 1.
  ASSERT_EQ(2u, read.size());
  EXPECT_EQ(1, read[1].isShare);
}

TEST_F(DiscussMsgTest, AFailedReadAppendsNothing) {
  Add(GroupMsg("g", "2026-03-01 10:00:00", {"0:x"}));
  ASSERT_EQ("", Rows("DROP TABLE DiscussGroupMsgInfo;"));
  Records read;
  // An entry already in the list shows whether a failing read clears the list or adds half a
  // result.
  read.v.push_back(GroupMsg("kept", "", {"0:mine"}));
  LocalDAL::HistoryQuery query;
  // With the part table gone, SQLite's general error code 1 comes back. The results of the next
  // two reads aren't looked at here, so the list is what is checked.
  EXPECT_EQ(1, CDiscussGroupInfoDAL::GetDiscussMsgByPage(&read.v, query, "g"));
  CDiscussGroupInfoDAL::GetNotReadDiscussMsg("g", &read.v);
  CDiscussGroupInfoDAL::GetAllShareFile("g", &read.v);
  ASSERT_EQ(1u, read.size());
  EXPECT_EQ("kept", read[0].sid);
  EXPECT_EQ(1, CDiscussGroupInfoDAL::AddGroupMessage(GroupMsg("g", "2026-03-01 10:00:00", {"0:x"})));
}

}  // namespace
