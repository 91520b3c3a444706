// The per-session cache of customer panel texts, on the real UserData.db.
#include <gtest/gtest.h>

#include <string>

#include "LocalDbTestSupport.h"
#include "localdb/UserReferInfo.h"

using LocalDAL::CUserReferInfo;

namespace {

// Tests call the static methods of CUserReferInfo and then inspect the table with SQL through
// Rows, so a write is judged by what is stored and not by the class's own reads. StoreSessions
// fills the table for the clean-up tests and Count measures what they leave.
class ReferTest : public localdbtest::UserDbTest {
 protected:
  // `count` sessions s1..sN with rows of types 0 and 2, s1 the oldest.
  void StoreSessions(int count) {
    // The INSERT below bypasses CUserReferInfo, so the table has to be created first.
    Create(DB_BASE);
    // The recursive n yields 1 to count and the cross join doubles it, so 250 sessions make 500
    // rows. Session i is stamped i minutes after midnight, and its two rows share that time.
    ASSERT_EQ("", Rows(DB_BASE, "WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < " +
                                    std::to_string(count) +
                                    ") INSERT INTO UserReferInfoEx (sid, content, type, createtime) "
                                    "SELECT 's' || i, 'c', t, datetime('2026-01-01', '+' || i || ' minutes') "
                                    "FROM n, (SELECT 0 AS t UNION ALL SELECT 2);"));
  }
  // The argument is pasted inside COUNT(), so "*" counts rows and "DISTINCT sid" counts sessions.
  // The result ends in a newline.
  std::string Count(const char* what) const {
    return Rows(DB_BASE, std::string("SELECT COUNT(") + what + ") FROM UserReferInfoEx;");
  }
};

TEST_F(ReferTest, SecondAddReplacesContentAndStampsTheTime) {
  ASSERT_EQ(0, CUserReferInfo::AddReferInfo("sid-1", "{\"order\":1}", 0));
  // A fresh row carries the column default, with milliseconds.
  EXPECT_EQ("23\n", Rows(DB_BASE, "SELECT length(createtime) FROM UserReferInfoEx;"));
  // The same sid and type again overwrites the row. The new stamp has 19 characters, without the
  // milliseconds of the column default.
  ASSERT_EQ(0, CUserReferInfo::AddReferInfo("sid-1", "{\"order\":2}", 0));
  // The final 1 is the LIKE result: the stamp begins with today's local date.
  EXPECT_EQ("{\"order\":2}|0|19|1\n",
            Rows(DB_BASE, "SELECT content, type, length(createtime), createtime LIKE date('now', 'localtime') || '%' "
                          "FROM UserReferInfoEx;"));

  bool found = false;
  std::string content;
  ASSERT_EQ(0, CUserReferInfo::GetReferInfo(found, "sid-1", 0, content));
  EXPECT_TRUE(found);
  EXPECT_EQ("{\"order\":2}", content);
}

TEST_F(ReferTest, OnlyBrowsedAndConsultedPanelsOutliveTheirDay) {
  Create(DB_BASE);
  // One row for each type from 0 to 4, all exactly one day old.
  ASSERT_EQ("", Rows(DB_BASE, "INSERT INTO UserReferInfoEx (sid, content, type, createtime) "
                              "SELECT 'old', 'type ' || t, t, datetime('now', 'localtime', '-1 day') FROM "
                              "(SELECT 0 AS t UNION ALL SELECT 1 UNION ALL SELECT 2 UNION ALL SELECT 3 "
                              "UNION ALL SELECT 4);"));
  // After a day only types 2 and 3 are still found. An unknown sid and the unstored type 5 are
  // plain misses.
  struct Case {
    const char* sid;
    int type;
    bool hit;
  } cases[] = {{"old", 0, false}, {"old", 1, false}, {"old", 2, true}, {"old", 3, true},
               {"old", 4, false}, {"missing", 2, false}, {"old", 5, false}};
  for (const Case& c : cases) {
    bool found = false;
    // The preset shows that a miss leaves the output string alone. It also returns 0, so only
    // `found` tells a miss from a hit.
    std::string content = "unchanged";
    ASSERT_EQ(0, CUserReferInfo::GetReferInfo(found, c.sid, c.type, content)) << c.sid << c.type;
    EXPECT_EQ(c.hit, found) << c.sid << c.type;
    EXPECT_EQ(c.hit ? "type " + std::to_string(c.type) : "unchanged", content) << c.sid << c.type;
  }
}

TEST_F(ReferTest, DeletingASessionRemovesEveryType) {
  for (int type : {0, 1, 2, 3, 4}) ASSERT_EQ(0, CUserReferInfo::AddReferInfo("gone", "x", type));
  ASSERT_EQ(0, CUserReferInfo::AddReferInfo("kept", "y", 0));
  ASSERT_EQ(0, CUserReferInfo::DeleteReferInfo("gone"));
  EXPECT_EQ("kept|0\n", Rows(DB_BASE, "SELECT sid, type FROM UserReferInfoEx;"));
}

TEST_F(ReferTest, CleanUpKeepsTheMostRecentSessions) {
  // Of 250 sessions the oldest 50 go, s1 to s50. That leaves 200 sessions with two rows each, 400
  // rows, and s51 as the oldest.
  StoreSessions(250);
  ASSERT_EQ(0, CUserReferInfo::DeleteRefer());
  EXPECT_EQ("200\n", Count("DISTINCT sid"));
  EXPECT_EQ("400\n", Count("*"));
  EXPECT_EQ("s51\n", Rows(DB_BASE, "SELECT sid FROM UserReferInfoEx ORDER BY createtime LIMIT 1;"));
}

TEST_F(ReferTest, CleanUpBelowTheLimitDeletesNothing) {
  // 150 sessions are under the limit of 200, so all 300 rows stay.
  StoreSessions(150);
  ASSERT_EQ(0, CUserReferInfo::DeleteRefer());
  EXPECT_EQ("300\n", Count("*"));
}

TEST_F(ReferTest, ConcurrentInsertOfTheSameKeyIsReportedAsAnError) {
  Create(DB_BASE);
  // Another writer's row between count and insert shows as a constraint failure;
  // a trigger stands in for that writer.
  ASSERT_EQ("", Rows(DB_BASE, "CREATE TRIGGER race BEFORE INSERT ON UserReferInfoEx WHEN NEW.content = 'mine' BEGIN "
                              "INSERT INTO UserReferInfoEx (sid, content, type) VALUES (NEW.sid, 'theirs', NEW.type); "
                              "END;"));
  // The trigger fires only for content 'mine', so its own insert of 'theirs' does not fire it
  // again. The outer insert then meets a row with the same sid and type and fails with 19,
  // SQLITE_CONSTRAINT.
  EXPECT_EQ(19, CUserReferInfo::AddReferInfo("raced", "mine", 1));
  EXPECT_EQ("0\n", Count("*"));  // the failed statement took the other row with it
}

}  // namespace
