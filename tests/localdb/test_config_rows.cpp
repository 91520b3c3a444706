// Per-user settings rows (welcome message, automatic-reply choice) on the real
// UserData.db, read back with the sqlcipher shell.
#include <gtest/gtest.h>

#include <climits>
#include <string>

#include "LocalDbTestSupport.h"
#include "localdb/Configuation.h"

using LocalDAL::CConfiguation;

namespace {

class ConfigRowsTest : public localdbtest::UserDbTest {
 protected:
  // Reading through the shell keeps the check independent of CConfiguation's own readers. Columns
  // are joined by a bar, and ordering by id shows rows in the order they were inserted.
  std::string Stored() const { return Rows(DB_BASE, "SELECT key, value, type FROM Configuation ORDER BY id;"); }
};

TEST_F(ConfigRowsTest, SettingAKeyTwiceKeepsOneRowWithTheLastValueAndType) {
  // The row starts as text of type 2, so the integer write that follows has to replace both value
  // and type: first|2 becomes -1|0.
  ASSERT_EQ(0, CConfiguation::SetConfiguation({0, "AutoReplyIndex", "first", 2}));
  ASSERT_EQ(0, CConfiguation::SetConfiguationInt(CONFIG_AUTO_REPLY_INDEX, -1));
  ASSERT_EQ(0, CConfiguation::SetConfiguationInt(CONFIG_AUTO_REPLY_FLAG, 1));
  EXPECT_EQ("AutoReplyIndex|-1|0\nAutoReplyFlag|1|0\n", Stored());
  EXPECT_EQ(-1, CConfiguation::GetConfiguationInt(CONFIG_AUTO_REPLY_INDEX));
  EXPECT_EQ(1, CConfiguation::GetConfiguationInt(CONFIG_AUTO_REPLY_FLAG));
}

TEST_F(ConfigRowsTest, WelcomeTextAndFlagAreStoredEvenWhenDisabled) {
  // Quotes, a semicolon and a comment mark would break or extend a statement built by pasting the
  // text in; the Chinese characters check that the encoding survives the round trip.
  const std::string text = "欢迎光临 'quoted' \"shop\"; DROP TABLE Configuation; --";
  ASSERT_EQ(0, CConfiguation::SetWelcomeConfig(text, true));
  ASSERT_EQ(0, CConfiguation::SetWelcomeConfig(text, false));
  EXPECT_EQ("WelcomeContent|" + text + "|2\nWelcomeFlag|0|0\n", Stored());
  EXPECT_EQ(text, CConfiguation::GetConfiguationStr(CONFIG_WELCOME_CONTENT));
  EXPECT_EQ(0, CConfiguation::GetConfiguationInt(CONFIG_WELCOME_FLAG));
}

TEST_F(ConfigRowsTest, AFailedFlagWriteKeepsTheTextAndStillReportsSuccess) {
  // The table must exist before a trigger can be attached to it.
  Create(DB_BASE);
  ASSERT_EQ("", Rows(DB_BASE, "CREATE TRIGGER refuse BEFORE INSERT ON Configuation WHEN NEW.key = 'WelcomeFlag' "
                              "BEGIN SELECT RAISE(ABORT, 'refused'); END;"));
  // 19 is SQLITE_CONSTRAINT, the code that RAISE(ABORT) produces. The trigger fires on inserts
  // only, so it works because no flag row exists yet.
  EXPECT_EQ(19, CConfiguation::SetConfiguationInt(CONFIG_WELCOME_FLAG, 1));
  // The result covers the text only: a caller is not told that the flag was refused.
  EXPECT_EQ(0, CConfiguation::SetWelcomeConfig("hello", true));
  EXPECT_EQ("WelcomeContent|hello|2\n", Stored());
}

TEST_F(ConfigRowsTest, IntegerValuesAreReadLikeAtoi) {
  Create(DB_BASE);
  struct Case {
    const char* value;  // nullptr: no row
    // Reading stops at the first character that cannot belong to a decimal number, so 0x1F gives
    // 0. A value too large for an int is clamped to INT_MAX, which atoi itself does not promise.
    int expected;
  } cases[] = {{nullptr, 0},  {"", 0},        {"abc", 0},     {"12ab", 12},
               {" -7", -7},   {"+3x", 3},     {"0x1F", 0},    {"99999999999", INT_MAX}};
  for (const Case& c : cases) {
    // Emptying the table keeps the previous case's row from answering for the case without one.
    ASSERT_EQ("", Rows(DB_BASE, "DELETE FROM Configuation;"));
    if (c.value) {
      ASSERT_EQ(0, CConfiguation::SetConfiguation({0, "AutoReplyIndex", c.value, 0}));
    }
    EXPECT_EQ(c.expected, CConfiguation::GetConfiguationInt(CONFIG_AUTO_REPLY_INDEX)) << (c.value ? c.value : "none");
  }
}

TEST_F(ConfigRowsTest, RecordReadFillsFromTheFirstRowOrLeavesTheRecordAlone) {
  Create(DB_BASE);
  // Rows as an older writer may have left them: a NULL type and a doubled key.
  ASSERT_EQ("", Rows(DB_BASE, "INSERT INTO Configuation (key, value, type) VALUES ('WelcomeContent', 'one', NULL), "
                              "('WelcomeContent', 'two', 2);"));
  // The starting values differ from what a read could fill in, so untouched fields can be told
  // from written ones.
  CConfiguationRecord record{5, "other", "kept", 9};
  // A missing key also returns 0, so callers have to tell by the record, not by the result.
  EXPECT_EQ(0, CConfiguation::GetConfiguation("Missing", record));
  EXPECT_EQ("other", record.key);
  EXPECT_EQ("kept", record.value);
  EXPECT_EQ(9, record.type);

  EXPECT_EQ(0, CConfiguation::GetConfiguation(CONFIG_WELCOME_CONTENT, record));
  // The id is not filled in even when a row is found, whereas the NULL type overwrites 9 with 0.
  EXPECT_EQ(5, record.id);
  EXPECT_EQ(CONFIG_WELCOME_CONTENT, record.key);
  EXPECT_EQ("one", record.value);
  EXPECT_EQ(0, record.type);

  // A write reaches every row of the key.
  ASSERT_EQ(0, CConfiguation::SetConfiguation({0, CONFIG_WELCOME_CONTENT, "three", 2}));
  EXPECT_EQ("WelcomeContent|three|2\nWelcomeContent|three|2\n", Stored());
}

TEST_F(ConfigRowsTest, TextDefaultStandsInOnlyForAMissingKey) {
  EXPECT_EQ("fallback", CConfiguation::GetConfiguationStr(CONFIG_WELCOME_CONTENT, "fallback"));
  EXPECT_EQ("", CConfiguation::GetConfiguationStr(CONFIG_WELCOME_CONTENT));
  ASSERT_EQ(0, CConfiguation::SetConfiguation({0, CONFIG_WELCOME_CONTENT, "", 2}));
  // A stored empty text counts as a value and wins over the default.
  EXPECT_EQ("", CConfiguation::GetConfiguationStr(CONFIG_WELCOME_CONTENT, "fallback"));
}

TEST_F(ConfigRowsTest, ReadersTreatAFailedReadAsAMissingKey) {
  ASSERT_EQ(0, CConfiguation::SetConfiguationInt(CONFIG_AUTO_REPLY_FLAG, 1));
  // With the table gone the statements themselves fail. The readers below hide that behind 0, the
  // default or an untouched record, while the write reports its error code.
  ASSERT_EQ("", Rows(DB_BASE, "DROP TABLE Configuation;"));
  CConfiguationRecord record{0, "k", "v", 1};
  EXPECT_EQ(0, CConfiguation::GetConfiguation(CONFIG_AUTO_REPLY_FLAG, record));
  EXPECT_EQ("v", record.value);
  EXPECT_EQ(0, CConfiguation::GetConfiguationInt(CONFIG_AUTO_REPLY_FLAG));
  EXPECT_EQ("fallback", CConfiguation::GetConfiguationStr(CONFIG_AUTO_REPLY_FLAG, "fallback"));
  EXPECT_EQ(1, CConfiguation::SetConfiguationInt(CONFIG_AUTO_REPLY_FLAG, 0));  // SQLITE_ERROR: no such table
}

}  // namespace
