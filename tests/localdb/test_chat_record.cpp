// The local chat store: storing messages with their part rows, reading them
// back for the chat windows, marking and deleting.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "ChatStoreTestSupport.h"
#include "localdb/ChatRecord.h"
#include "localdb/ChatStoreRows.h"

using LocalDAL::CChatRecord;
using LocalDAL::PartCut;
using chattest::Msg;
using chattest::Records;
using chattest::Repeat;

namespace {

const std::string kHan = "\xE4\xB8\xAD";        // a three-byte character
const std::string kSmile = "\xF0\x9F\x98\x80";  // a four-byte character

// One text with the piece sizes, in bytes, that the cut must give for it. `name` labels a failed
// expectation.
struct CutCase {
  const char* name;
  std::string text;
  PartCut cut;
  std::vector<size_t> lengths;
};

// Pieces hold 300 bytes unless the cut meets a character. "ab" plus 150 three-byte characters puts
// the lead byte of the hundredth at byte 300. `Utf8Lead` then takes the two bytes after it, giving
// 302 and 150, while `TwoByteHigh` stops at 300 and splits the character. A four-byte character
// starting at byte 300 is also given just two more bytes, so its last byte becomes a piece of its
// own. Empty text still yields one empty piece.
TEST(PartCutting, PiecesFollowTheByteRules) {
  const std::vector<CutCase> cases = {
      {"empty", "", PartCut::Utf8Lead, {0}},
      {"exactly 300", std::string(300, 'a'), PartCut::Utf8Lead, {300}},
      {"301 ascii", std::string(301, 'a'), PartCut::Utf8Lead, {300, 1}},
      {"600 ascii", std::string(600, 'a'), PartCut::Utf8Lead, {300, 300}},
      {"han after two letters", "ab" + Repeat(kHan, 150), PartCut::Utf8Lead, {302, 150}},
      {"han only", Repeat(kHan, 250), PartCut::Utf8Lead, {300, 300, 150}},
      {"two-byte rule cuts inside", "ab" + Repeat(kHan, 150), PartCut::TwoByteHigh, {300, 152}},
      {"lead beyond the end", std::string(300, 'a') + "\xE4", PartCut::Utf8Lead, {300, 1}},
      {"four-byte taken as three", std::string(299, 'a') + kSmile, PartCut::Utf8Lead, {302, 1}},
  };
  for (const CutCase& c : cases) {
    std::vector<std::string> pieces = LocalDAL::CutPartText(c.text, c.cut);
    std::vector<size_t> lengths;
    std::string joined;
    for (const std::string& p : pieces) {
      lengths.push_back(p.size());
      joined += p;
    }
    // The sizes show where the cuts fall, and the joined text shows that no byte is lost, repeated
    // or moved, even where a cut splits a character.
    EXPECT_EQ(c.lengths, lengths) << c.name;
    EXPECT_EQ(c.text, joined) << c.name;
  }
}

// Fixture for the message store. Its one-argument `Rows` hides the base's and reads the message
// file through the sqlcipher shell, so stored rows are checked without the client's own read code.
class ChatRecordTest : public localdbtest::UserDbTest {
 protected:
  std::string Rows(const std::string& sql) const { return UserDbTest::Rows(DB_MESSAGE, sql); }
  void SetUp() override {
    // The base must set the user folder first, because `Create` makes the file for the current
    // user. Having the tables this early lets a test run shell statements before its first
    // `AddMessage`.
    UserDbTest::SetUp();
    Create(DB_MESSAGE);
  }
};

// Two messages of one sid, the first with each descriptive field set, the second mostly left at
// the record's defaults, so the rows show both given and default values.
TEST_F(ChatRecordTest, StoresSessionMessageAndPartsAsTheShellReadsThem) {
  CChatMsgRecord first = Msg("s1", "2026-03-01 10:00:00", {"0:你好", "1:pic.png", "2:C:\\f.doc|报告.doc", "7:x"}, 2);
  first.fromUserType = 1;
  first.pId = 9;
  first.userLevel = "gold";
  first.userAddr = "北京";
  first.msgHaveFlag = 3;
  first.fontName = "微软雅黑";
  first.fontSize = 12;
  first.fontColor = 255;
  ASSERT_EQ(0, CChatRecord::AddMessage(first));
  // Same sid but another pin and user level: the session row expected below still holds the first
  // message's values, so a later message neither adds a second row nor rewrites the first.
  CChatMsgRecord second = Msg("s1", "2026-03-01 10:01:00", {"0:again"}, 0, 1, "other");
  second.userLevel = "none";
  ASSERT_EQ(0, CChatRecord::AddMessage(second));

  EXPECT_EQ("1|s1|1|0|9|pin|gold|北京\n",
            Rows("SELECT id, sid, FromUserType, RecentStatus, p_id, pin, userLevel, userAddr FROM SidInfo;"));
  EXPECT_EQ("1|1|3|2|2026-03-01 10:00:00|0|微软雅黑|12|255\n2|1|0|0|2026-03-01 10:01:00|1|宋体|14|0\n",
            Rows("SELECT id, sidID, MsgHaveFlag, messageType, stamp, Flag, font, dwSize, dwColor FROM Message;"));
  // The first message has four parts but three rows: the element of unknown kind 7 is skipped
  // without failing the message. MsgEx carries the file's display name and stays empty for texts
  // and pictures.
  EXPECT_EQ("1|你好|0||0\n1|pic.png|1||0\n1|C:\\f.doc|2|报告.doc|1\n2|again|0||0\n",
            Rows("SELECT msgID, message, messageType, MsgEx, isAbsolutePath FROM MsgInfo ORDER BY id;"));
  // 23 characters is the length of "YYYY-MM-DD HH:MM:SS.mmm", so both creation times carry
  // milliseconds.
  EXPECT_EQ("2\n", Rows("SELECT count(*) FROM Message WHERE length(createTime) = 23 AND createTime LIKE '%.%';"));
}

TEST_F(ChatRecordTest, AllMessagesComeBackWithTheirElementsAndAreMarkedRead) {
  // 301 bytes are one more than a piece holds, so this text is stored as two rows and comes back
  // as two text elements, "0:" with 300 letters and "0:x", ahead of the picture.
  CChatMsgRecord m1 = Msg("s1", "2026-03-01 10:00:00", {"0:" + std::string(301, 'x'), "1:pic.png"}, 0, 0);
  m1.fontName = "黑体";
  ASSERT_EQ(0, CChatRecord::AddMessage(m1));
  ASSERT_EQ(0, CChatRecord::AddMessage(Msg("s1", "not a date", {}, 1)));  // no parts: never read back
  ASSERT_EQ(0, CChatRecord::AddMessage(Msg("s1", "2026-03-01 10:02:00.250", {"2:/tmp/a.txt|a.txt"}, 3, 1)));
  ASSERT_EQ(0, CChatRecord::AddMessage(Msg("s2", "2026-03-01 10:03:00", {"0:other session"})));

  Records read;
  ASSERT_EQ(0, CChatRecord::GetAllMessage("s1", &read.v));
  ASSERT_EQ(2u, read.size());
  EXPECT_EQ((std::vector<std::string>{"0:" + std::string(300, 'x'), "0:x", "1:pic.png"}), read.Parts(0));
  EXPECT_EQ("2026-03-01 10:00:00", read[0].stamp);
  EXPECT_EQ("黑体", read[0].fontName);
  EXPECT_EQ(0, read[0].flag);
  EXPECT_EQ("", read[0].sid);  // sessions are not read back
  // The read does not hand ownership to the record, so the elements must be freed by the caller;
  // here `Records` does it.
  EXPECT_FALSE(read[0].ownsElements);
  EXPECT_EQ((std::vector<std::string>{"2:/tmp/a.txt|a.txt@"}), read.Parts(1));
  // The fraction .250 given when storing is gone from the stamp read back.
  EXPECT_EQ("2026-03-01 10:02:00", read[1].stamp);
  EXPECT_EQ(3, read[1].messageType);
  // Marking goes by session, not by what was returned: message 2 has no parts and is not in the
  // result, yet it is marked too. Message 4 belongs to s2 and stays unread.
  EXPECT_EQ("1|1\n2|1\n3|1\n4|0\n", Rows("SELECT id, Flag FROM Message;"));
}

TEST_F(ChatRecordTest, TodaysReadsTakeTheLast24HoursAndMarkOnlyThose) {
  ASSERT_EQ(0, CChatRecord::AddMessage(Msg("s1", "2026-03-01 10:00:00", {"0:old"})));
  ASSERT_EQ(0, CChatRecord::AddMessage(Msg("s1", "2026-03-02 10:00:00", {"0:new read"}, 0, 1)));
  ASSERT_EQ(0, CChatRecord::AddMessage(Msg("s1", "2026-03-02 10:00:00", {"0:new unread"})));
  // The 24 hours are measured on createTime, set when the row is stored, not on the message's
  // stamp. Moving message 1 back 25 hours puts it outside. An empty result means the shell ran the
  // update, since a failure would give "<failed>".
  ASSERT_EQ("", Rows("UPDATE Message SET createTime = strftime('%Y-%m-%d %H:%M:%f', 'now', 'localtime', "
                     "'-25 hours') WHERE id = 1;"));

  Records unread;
  ASSERT_EQ(0, CChatRecord::GetTodayMessageNoRead("s1", &unread.v));
  ASSERT_EQ(1u, unread.size());
  EXPECT_EQ("new unread", unread.Text(0));
  // Message 3 was returned and marked; message 1 is just as unread but too old, so it keeps flag
  // 0.
  EXPECT_EQ("1|0\n2|1\n3|1\n", Rows("SELECT id, Flag FROM Message;"));

  Records today;
  // Unlike the unread read, this one also returns messages already marked, so both new ones come
  // back.
  ASSERT_EQ(0, CChatRecord::GetTodayMessage("s1", &today.v));
  ASSERT_EQ(2u, today.size());
  EXPECT_EQ("new read", today.Text(0));
  EXPECT_EQ("1|0\n", Rows("SELECT id, Flag FROM Message WHERE Flag = 0;"));
}

TEST_F(ChatRecordTest, UnreadOfAPinSpansItsSessionsAndCarriesThePin) {
  ASSERT_EQ(0, CChatRecord::AddMessage(Msg("a", "2026-03-01 10:00:00", {"0:one"}, 0, 0, "cust")));
  ASSERT_EQ(0, CChatRecord::AddMessage(Msg("b", "2026-03-01 11:00:00", {"0:two"}, 1, 0, "cust")));
  ASSERT_EQ(0, CChatRecord::AddMessage(Msg("b", "2026-03-01 12:00:00", {"0:seen"}, 0, 1, "cust")));
  ASSERT_EQ(0, CChatRecord::AddMessage(Msg("c", "2026-03-01 12:00:00", {"0:else"}, 0, 0, "someone")));
  Records read;
  read.v.push_back(Msg("keep", "", {}));  // appended to, never cleared
  ASSERT_EQ(0, CChatRecord::GetNoReadMessage("cust", &read.v));
  // The record put in beforehand plus the two unread messages of "cust", taken from sessions a and
  // b. The one already seen is left out.
  ASSERT_EQ(3u, read.size());
  EXPECT_EQ("one", read.Text(1));
  EXPECT_EQ("two", read.Text(2));
  EXPECT_EQ("cust", read[2].pin);
  // Message 4, of another pin, is the one left unread.
  EXPECT_EQ("4\n", Rows("SELECT id FROM Message WHERE Flag = 0;"));
}

TEST_F(ChatRecordTest, MarkingAndDeletingBySidAndPin) {
  ASSERT_EQ(0, CChatRecord::AddMessage(Msg("a", "2026-03-01 10:00:00", {"0:one", "0:two"}, 0, 0, "p1")));
  ASSERT_EQ(0, CChatRecord::AddMessage(Msg("b", "2026-03-01 10:00:00", {"0:three"}, 0, 0, "p1")));
  ASSERT_EQ(0, CChatRecord::AddMessage(Msg("c", "2026-03-01 10:00:00", {"0:four"}, 0, 0, "p2")));

  EXPECT_EQ(0, CChatRecord::SetWaiterChatMsg("a"));
  // A sid that matches nothing is a success, not an error; the deletes below behave the same way.
  EXPECT_EQ(0, CChatRecord::SetWaiterChatMsg("nobody"));
  EXPECT_EQ("1|1\n2|0\n3|0\n", Rows("SELECT id, Flag FROM Message;"));

  EXPECT_EQ(0, CChatRecord::DeleteSidRecord(L"a"));
  EXPECT_EQ(0, CChatRecord::DeleteSidRecord(L"nobody"));
  // Message 1 had two part rows and both went with it: messages 2 and 3 remain, with one part
  // each.
  EXPECT_EQ("b|c\n2,3|2,3\n", Rows("SELECT group_concat(sid, '|') FROM SidInfo; "
                                   "SELECT group_concat(id, ','), (SELECT group_concat(msgID, ',') FROM MsgInfo) "
                                   "FROM Message;"));
  EXPECT_EQ(0, CChatRecord::DeletePinRecord(L"p1"));
  EXPECT_EQ(0, CChatRecord::DeletePinRecord(L"nobody"));
  // The join has no condition, so a single output row proves that each of the three tables holds
  // exactly one row. Part 4 is "four", after the two parts of message 1 and the one of message 2.
  EXPECT_EQ("c|3|4\n", Rows("SELECT s.sid, m.id, p.id FROM SidInfo s, Message m, MsgInfo p;"));
}

TEST_F(ChatRecordTest, AFailedMessageLeavesNoRowsButKeepsItsNewSession) {
  // The trigger lets the first part in and refuses the second, so the failure comes when the
  // message row and one part are already written.
  ASSERT_EQ("", Rows("CREATE TRIGGER refuse BEFORE INSERT ON MsgInfo WHEN NEW.message = 'boom' "
                     "BEGIN SELECT RAISE(ABORT, 'refused'); END;"));
  // 19 is SQLite's constraint error, passed on as the result. The message and its first part are
  // undone together, while the session row stays.
  EXPECT_EQ(19, CChatRecord::AddMessage(Msg("s1", "2026-03-01 10:00:00", {"0:fine", "0:boom"})));
  EXPECT_EQ("1|0|0\n", Rows("SELECT (SELECT count(*) FROM SidInfo), (SELECT count(*) FROM Message), "
                            "(SELECT count(*) FROM MsgInfo);"));
}

TEST_F(ChatRecordTest, FailuresBecomeResultCodes) {
  ASSERT_EQ(0, CChatRecord::AddMessage(Msg("s1", "2026-03-01 10:00:00", {"0:x"})));
  ASSERT_EQ("", Rows("DROP TABLE Message;"));
  // Marking reports the missing table as -1, whereas the other calls here return SQLite's general
  // error code 1.
  EXPECT_EQ(-1, CChatRecord::SetWaiterChatMsg("s1"));
  EXPECT_EQ(1, CChatRecord::AddMessage(Msg("s1", "2026-03-01 10:00:00", {"0:x"})));
  Records read;
  EXPECT_EQ(1, CChatRecord::GetAllMessage("s1", &read.v));
  EXPECT_EQ(1, CChatRecord::DeletePinRecord(L"pin"));
  LocalDAL::HistoryQuery query;
  EXPECT_EQ(1, CChatRecord::GetHistoryMsg("pin", query, &read.v));
  // Neither failed read added a record to the vector they share.
  EXPECT_EQ(0u, read.size());
}

TEST_F(ChatRecordTest, HistorySearchLooksOnlyInTextPiecesAndBindsTheKeyword) {
  ASSERT_EQ(0, CChatRecord::AddMessage(Msg("a", "2026-03-01 10:00:00", {"0:Order ABC shipped"}, 0, 0, "p")));
  ASSERT_EQ(0, CChatRecord::AddMessage(Msg("b", "2026-03-02 10:00:00", {"2:/x/abc.doc|abc.doc"}, 0, 0, "p")));
  // 298 dots and "abcd" make 302 bytes, cut after "ab". The search looks at one piece at a time,
  // so "abc" misses this message, while a search without a keyword returns it whole.
  ASSERT_EQ(0, CChatRecord::AddMessage(
                   Msg("b", "2026-03-03 10:00:00", {"0:" + std::string(298, '.') + "abcd"}, 0, 0, "p")));
  ASSERT_EQ(0, CChatRecord::AddMessage(Msg("c", "2026-03-04 10:00:00", {"0:it's abc"}, 0, 0, "p")));
  ASSERT_EQ(0, CChatRecord::AddMessage(Msg("d", "2026-03-04 10:00:00", {"0:abc elsewhere"}, 0, 0, "q")));

  struct Case {
    std::wstring keyword, start, end;
    std::vector<std::string> texts;
  };
  const std::vector<Case> cases = {
      {L"abc", L"", L"", {"Order ABC shipped", "it's abc"}},  // ASCII case ignored; the cut "ab|cd" is not found
      {L"abc", L"2026-03-02 00:00:00", L"", {"it's abc"}},
      {L"", L"2026-03-02 00:00:00", L"2026-03-03 23:59:59", {"/x/abc.doc", std::string(298, '.') + "abcd"}},
      {L"'s abc", L"", L"", {"it's abc"}},
      {L"x' OR '1'='1", L"", L"", {}},
  };
  for (const Case& c : cases) {
    LocalDAL::HistoryQuery query;
    query.keyword = c.keyword;
    query.startTime = c.start;
    query.endTime = c.end;
    Records read;
    ASSERT_EQ(0, CChatRecord::GetHistoryMsg("p", query, &read.v));
    std::vector<std::string> texts;
    for (size_t i = 0; i < read.size(); ++i) texts.push_back(read.Text(i));
    EXPECT_EQ(c.texts, texts);
    // With no page size set, everything found is page 1 of 1; when nothing is found, both numbers
    // are 0.
    EXPECT_EQ(c.texts.empty() ? 0 : 1, query.page);
    EXPECT_EQ(c.texts.empty() ? 0 : 1, query.pageCount);
  }
}

}  // namespace
