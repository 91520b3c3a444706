// The recent-list reads and unread counts over stored discussion groups and
// their messages.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "LocalDbTestSupport.h"
#include "localdb/DiscussGroupInfoDAL.h"

using LocalDAL::CDiscussGroupInfoDAL;

namespace {

class RecentGroupTest : public localdbtest::UserDbTest {
 protected:
  // The helpers below insert rows by plain SQL instead of through the DAL, so the file and its
  // tables must exist first.
  void SetUp() override {
    UserDbTest::SetUp();
    Create(DB_DISCUSSGROUP);
  }
  // Writes the group row alone. Message() doesn't create one, which lets tests have messages
  // without a group and groups without messages.
  void Group(const std::string& gid) {
    ASSERT_EQ("", Rows(DB_DISCUSSGROUP, "INSERT INTO DiscussGroupInfo (gid, name) VALUES ('" + gid + "', '团 " + gid +
                                            "');"));
  }
  // One message of `gid` at `stamp` (an SQL expression) with parts given as
  // "kind:text" pairs.
  void Message(const std::string& gid, const std::string& stamp, const std::vector<std::string>& parts,
               int flag = 1, int isShare = 0) {
    // The stamp goes in unquoted, so literal dates bring their own quotes. The temp table `last`
    // holds the message id, because last_insert_rowid() changes with the first part inserted. It
    // is emptied each time, as an id from an earlier call would attach the parts to the wrong
    // message too.
    std::string sql = "INSERT INTO DiscussGroupMessage (gidID, [from], stamp, Flag, isShare) VALUES ('" + gid +
                      "', 'x', " + stamp + ", " + std::to_string(flag) + ", " + std::to_string(isShare) + ");" +
                      "CREATE TEMP TABLE IF NOT EXISTS last(id); DELETE FROM last; "
                      "INSERT INTO last VALUES (last_insert_rowid());";
    // "0:old" is taken apart by position into kind 0 and text "old", so a kind has to be a single
    // digit. The text is placed between SQL quotes and can't contain one itself.
    for (const std::string& part : parts) {
      sql += "INSERT INTO DiscussGroupMsgInfo (msgID, message, messageType) SELECT id, '" + part.substr(2) + "', " +
             part.substr(0, 1) + " FROM last;";
    }
    ASSERT_EQ("", Rows(DB_DISCUSSGROUP, sql));
  }
};

TEST_F(RecentGroupTest, ListShowsEachGroupsLatestMessageNewestFirst) {
  for (const char* gid : {"text", "pic", "file", "orphan"}) Group(gid);
  Message("text", "'2026-01-05 09:00:00'", {"0:old"});
  Message("text", "datetime('now', 'localtime', '-1 minute')", {"0:piece one", "0:piece two"}, 0);
  // Its stamp is older than that of the message before it, yet it counts as the latest one: the
  // list goes by the order of storing, not by the stamp.
  Message("text", "'2026-01-05 09:00:00'", {}, 0, 1);  // unread shared file, no parts
  Message("pic", "'2025-12-31 23:59:00'", {"1:x"});
  Message("file", "'2026-02-01 10:00:00'", {"2:x"}, 0, 1);
  // The newest message of all, but without a group row it doesn't appear in the list.
  Message("nogroup", "datetime('now', 'localtime')", {"0:dropped"});
  ASSERT_EQ("", Rows(DB_DISCUSSGROUP, "DELETE FROM DiscussGroupInfo WHERE gid = 'orphan';"));

  std::vector<CRecentGroupRecord> entries;
  CDiscussGroupInfoDAL::GetRecentGroupList(&entries);
  ASSERT_EQ(2u, entries.size());
  // "text"'s last stored message has no parts, so the group drops out of the list.
  EXPECT_EQ("file", entries[0].gid);
  // Files and pictures are shown as a fixed label instead of the stored text "x".
  EXPECT_EQ(L"[文件]", entries[0].message);
  EXPECT_EQ(L"02-01", entries[0].stamp);
  EXPECT_EQ(0, entries[0].Number);  // shared files are not unread
  EXPECT_EQ(-1, entries[0].msgid);
  EXPECT_EQ("pic", entries[1].gid);
  EXPECT_EQ(L"团 pic", entries[1].name);
  EXPECT_EQ(L"[图片]", entries[1].message);
  EXPECT_EQ(L"12-31", entries[1].stamp);
  EXPECT_TRUE(entries[1].LastMsgTimeValid);
  EXPECT_LT(entries[1].LastMsgTime, entries[0].LastMsgTime);
}

TEST_F(RecentGroupTest, TodaysMessageShowsTheTimeAndTheListTakesOnePiece) {
  Group("g");
  Message("g", "'2026-01-01 08:00:00'", {"0:older"}, 0);
  // One second past midnight is today whenever the test runs, and it makes the expected time a
  // fixed "00:00".
  Message("g", "datetime('now', 'localtime', 'start of day', '+1 second')", {"0:piece one", "0:piece two"}, 0);
  std::vector<CRecentGroupRecord> entries;
  CDiscussGroupInfoDAL::GetRecentGroupList(&entries);
  ASSERT_EQ(1u, entries.size());
  EXPECT_EQ(L"00:00", entries[0].stamp);
  EXPECT_EQ(L"piece one", entries[0].message);
  // Number counts unread messages, not pieces: two messages, although they have three pieces
  // between them.
  EXPECT_EQ(2, entries[0].Number);
}

TEST_F(RecentGroupTest, OneGroupReadJoinsEveryPartOfTheNewestMessage) {
  Group("g");
  // The newest message is stored first and the older one second. The single-group read still picks
  // this one, so it goes by the stamp, unlike the list.
  Message("g", "'2026-03-01 08:00:00'", {"0:newest ", "1:img", "0:tail", "7:ignored"}, 0);
  Message("g", "'2026-02-01 08:00:00'", {"0:older"}, 0);
  CRecentGroupRecord entry;
  CDiscussGroupInfoDAL::GetRecentGroupInfo(&entry, "g");
  EXPECT_EQ("g", entry.gid);
  // The parts are joined in stored order with the picture as its label; the part of kind 7 adds
  // nothing.
  EXPECT_EQ(L"newest [图片]tail", entry.message);
  EXPECT_EQ(2, entry.Number);
  EXPECT_EQ(-1, entry.msgid);
  EXPECT_EQ(L"03-01", entry.stamp);
}

TEST_F(RecentGroupTest, UnreadCountSkipsSharedFilesAndMarkingReadTakesThemToo) {
  // No group row is made in this test: counting and marking work from the message rows alone.
  Message("g", "'2026-03-01 08:00:00'", {"0:a"}, 0);
  Message("g", "'2026-03-01 08:01:00'", {"0:b"}, 0);
  Message("g", "'2026-03-01 08:02:00'", {"2:f"}, 0, 1);
  Message("other", "'2026-03-01 08:02:00'", {"0:c"}, 0);
  EXPECT_EQ(2, CDiscussGroupInfoDAL::GetGroupMsgNotReadCount("g"));
  // An unknown gid counts as 0 and isn't an error; a failed query gives -1, as shown at the end.
  EXPECT_EQ(0, CDiscussGroupInfoDAL::GetGroupMsgNotReadCount("none"));
  EXPECT_EQ(0, CDiscussGroupInfoDAL::SetGroupFlag("g"));
  // A smallest Flag of 1 over three rows means that the shared file was marked read as well. The
  // other group keeps its 0.
  EXPECT_EQ("g|1|3\nother|0|1\n",
            Rows(DB_DISCUSSGROUP, "SELECT gidID, MIN(Flag), COUNT(*) FROM DiscussGroupMessage GROUP BY gidID;"));
  ASSERT_EQ("", Rows(DB_DISCUSSGROUP, "DROP TABLE DiscussGroupMessage;"));
  EXPECT_EQ(-1, CDiscussGroupInfoDAL::GetGroupMsgNotReadCount("g"));
  EXPECT_EQ(-1, CDiscussGroupInfoDAL::SetGroupFlag("g"));
}

TEST_F(RecentGroupTest, OneGroupReadWithoutMessagesKeepsTheEntry) {
  Group("silent");
  Message("nogroup", "'2026-03-01 08:00:00'", {"0:x"});
  // The three cases are a group without messages, a message without a group, and neither. None of
  // them fills the entry, so the read needs both a group row and a message.
  for (const char* gid : {"silent", "nogroup", "unknown"}) {
    CRecentGroupRecord entry;
    CDiscussGroupInfoDAL::GetRecentGroupInfo(&entry, gid);
    EXPECT_EQ("", entry.gid) << gid;
    EXPECT_EQ(L"", entry.message) << gid;
    EXPECT_EQ(-1, entry.msgid) << gid;
  }
}

}  // namespace
