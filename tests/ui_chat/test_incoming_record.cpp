// A received customer message as it lands in the real per-user chat store:
// its header, unread, its time zero-padded (or the time of arrival when it
// is no date), nothing stored without session or sender, and the store
// step left out when the message was stored on arrival.
#include <gtest/gtest.h>

#include <cstdio>
#include <mutex>

#include "../localdb/LocalDbTestSupport.h"
#include "BrixaSDK.h"
#include "SkinWindow.h"
#include "UiHarness.h"
#include "app/StringConvert.h"
#include "model/ChatMessages.h"
#include "datacenter/IncomingRecord.h"

namespace {

// A complete message whose fields all have a counterpart in the row `Stored` reads back: D becomes
// the message text, S the size and F the font. Tests start from this one and spoil a single field,
// so a refusal or a changed stamp can be put down to that field alone.
CChat_Msg Message(const std::string& datetime = "2026-12-18 09:00:00") {
  CChat_Msg message;
  message.envSid = "sid-9";
  message.envFrom = "cust09";
  message.envDatetime = datetime;
  message.pid = 4711;
  message.panelInfo.level = "金牌会员";
  message.panelInfo.address = "北京";
  message.json.D = "你好 hello";
  message.json.S = "12";
  message.json.F = "楷体";
  return message;
}

class IncomingRecordTest : public localdbtest::UserDbTest {
 protected:
  // The inner joins drop a message that lacks its SidInfo or MsgInfo row, so a half-written record
  // shows up as a missing line. Ordering by id gives the rows in the order they were stored.
  std::string Stored() {
    return Rows(DB_MESSAGE,
                "SELECT s.sid, s.pin, s.p_id, s.userLevel, s.userAddr, m.MsgHaveFlag, m.messageType, m.Flag, m.stamp, "
                "m.font, m.dwSize, p.message FROM Message m JOIN SidInfo s ON s.id = m.sidID "
                "JOIN MsgInfo p ON p.msgID = m.id ORDER BY m.id;");
  }
};

}  // namespace

TEST_F(IncomingRecordTest, AMessageIsStoredUnreadWithItsHeaderKindAndLeaveMark) {
  // With no window to report to, the result is -1 even though the message is stored. The return
  // value therefore says nothing about storage; only the rows below do.
  EXPECT_EQ(StoreIncomingMessage(Message(), kIncomingCustomer, 0, nullptr), -1);
  EXPECT_EQ(StoreIncomingMessage(Message(), kIncomingSystem, 1, nullptr), -1);
  // Both calls share one header. The second differs in kind and third argument, and its row
  // differs in MsgHaveFlag (3 instead of 0) and messageType (1 instead of 0), while Flag stays 0,
  // which is unread.
  EXPECT_EQ(Stored(),
            "sid-9|cust09|4711|金牌会员|北京|0|0|0|2026-12-18 09:00:00|楷体|12|你好 hello\n"
            "sid-9|cust09|4711|金牌会员|北京|3|1|0|2026-12-18 09:00:00|楷体|12|你好 hello\n");
}

TEST_F(IncomingRecordTest, TimesAreStoredZeroPaddedAndANonDateAsTheTimeOfArrival) {
  struct Case {
    std::string datetime, stored;
  } cases[] = {
      {"2026-1-5 9:3:2", "2026-01-05 09:03:02"},
      {"2026-12-18 23:59:59", "2026-12-18 23:59:59"},
  };
  // These cases only build the record and never store it, so the stamp is checked before the
  // database sees it.
  for (const Case& c : cases) {
    std::unique_ptr<CChatMsgRecord> record = BuildIncomingRecord(Message(c.datetime), kIncomingCustomer, 0, nullptr);
    ASSERT_NE(record, nullptr);
    EXPECT_EQ(record->stamp, c.stored) << c.datetime;
    EXPECT_TRUE(record->ownsElements);
    EXPECT_EQ(record->flag, 0);
  }
  // Month 13 has the right shape but is out of range, and the last case is a valid time with text
  // after it. Both must fall back to the time of arrival, so reading a valid prefix is not enough.
  for (const char* bad : {"", "yesterday", "2026-13-01 10:00:00", "2026-12-18 10:00:00junk"}) {
    std::unique_ptr<CChatMsgRecord> record = BuildIncomingRecord(Message(bad), kIncomingCustomer, 0, nullptr);
    ASSERT_NE(record, nullptr);
    int h = -1, m = -1, sec = -1;
    // A padded stamp has 19 characters, with the date in 0 to 9 and the time from 11. The length
    // check is what proves the padding, since %2d would also accept a single digit.
    EXPECT_EQ(record->stamp.size(), 19u) << bad << " -> " << record->stamp;
    EXPECT_EQ(std::sscanf(record->stamp.c_str() + 11, "%2d:%2d:%2d", &h, &m, &sec), 3) << record->stamp;
    EXPECT_EQ(record->stamp.substr(0, 10), GetTodayString()) << bad;
  }
}

TEST_F(IncomingRecordTest, NothingIsStoredWithoutSessionOrSenderOrWhenAlreadyStored) {
  CChat_Msg noSession = Message();
  noSession.envSid.clear();
  CChat_Msg noSender = Message();
  noSender.envFrom.clear();
  EXPECT_EQ(StoreIncomingMessage(noSession, kIncomingCustomer, 0, nullptr), -1);
  EXPECT_EQ(StoreIncomingMessage(noSender, kIncomingCustomer, 0, nullptr), -1);
  EXPECT_EQ(BuildIncomingRecord(noSession, kIncomingCustomer, 0, nullptr), nullptr);
  // The final false leaves out the store step for a message that is otherwise complete.
  EXPECT_EQ(StoreIncomingMessage(Message(), kIncomingCustomer, 0, nullptr, false), -1);
  // No call above has written anything, so the message database is created here before the query
  // reads it.
  Create(DB_MESSAGE);
  EXPECT_EQ(Stored(), "");
}

// The storage host is on a loopback address nobody listens on, so every
// download fails at once, and says so to whoever was to hear of it.
TEST_F(IncomingRecordTest, PictureDownloadsReportToTheWindowExceptForSystemLines) {
  std::string endpoint = "http://127.0.0.171", key = "k", secret = "s", files = "files", images = "images";
  InitBrixaEx(&endpoint, &key, &secret, &files, &images, 1);  // one worker: downloads run in order
  trostel_test::UiHarness ui;
  // Declared after the harness and so destroyed before it: the windows close while the harness
  // still exists.
  trostel_test::WindowsClosedAtScopeEnd closer(ui);
  std::mutex lock;
  std::vector<std::pair<WPARAM, LPARAM>> reports;
  auto* window = ui.Get<trostel_test::SkinWindow*>(
      [] { return trostel_test::SkinWindow::Open(L"<Window size=\"100,100\"><VerticalLayout /></Window>"); });
  // The handler and the test body both use `reports`, hence the mutex. Returning false leaves
  // every other message to the window.
  window->onMessage = [&](UINT message, WPARAM wParam, LPARAM lParam) {
    if (message != WM_BRIXA_DOWNLOAD_PROGRESS) return false;
    std::lock_guard<std::mutex> guard(lock);
    reports.emplace_back(wParam, lParam);
    return true;
  };
  CChat_Msg picture = Message();
  picture.json.D = "<a rel=\"gallery\" title=\"\" href=\"http://127.0.0.171/images/cat.png\">"
                   "<img class=\"message-img\" src=\"http://127.0.0.171/images/cat.png\"  width='150px' height='50px'/></a>";
  std::vector<int> tasks;
  // The system line goes first and the service message last. With one worker, a report for the
  // last task means the earlier downloads are over, so a missing report for the system line is a
  // real result and not just a late one.
  for (int kind : {kIncomingSystem, kIncomingCustomer, kIncomingService}) {
    tasks.push_back(ui.Get<int>([&] { return StoreIncomingMessage(picture, kind, 0, window->GetHWND()); }));
    EXPECT_GT(tasks.back(), 0) << kind;
  }
  ASSERT_TRUE(ui.WaitFor([&] {
    std::lock_guard<std::mutex> guard(lock);
    for (const auto& report : reports)
      if (report.first == static_cast<WPARAM>(tasks[2]) && report.second < 0) return true;
    return false;
  }, 20000));
  std::lock_guard<std::mutex> guard(lock);
  for (const auto& report : reports) {
    EXPECT_NE(report.first, static_cast<WPARAM>(tasks[0])) << "a system line's download reported";
    EXPECT_TRUE(report.second < 100) << "no download can succeed here";
  }
  EXPECT_EQ(reports.back().first, static_cast<WPARAM>(tasks[2]));
  // Stored before any picture is on disk, with the picture's place in ChatFile.
  const std::string stored = Rows(DB_MESSAGE, "SELECT p.message FROM MsgInfo p WHERE p.messageType = 1 LIMIT 1;");
  // Searching backwards from position 0 can only match at the start, so this is a prefix test.
  EXPECT_EQ(stored.rfind("ChatFile\\", 0), 0u) << stored;
}
