// The local-store wrappers of the data centre on real per-user files: wide
// texts in, booleans out, read statistics handed to the usage statistics,
// the plug-in selection and the nickname cache.
#include <gtest/gtest.h>

#include "LocalDbTestSupport.h"
#include "app/UsageStatistics.h"
#include "datacenter/DataCenter.h"
#include "localdb/ChatRecord.h"
#include "localdb/Organization.h"
#include "localdb/ServerGroup.h"
#include "localdb/SysMessage.h"
#include "localdb/UserReferInfo.h"

namespace {

// Calls on the data centre are checked against the LocalDAL classes and direct SQL, which work on
// the same per-user files. Tests change rows behind the data centre's back to tell a cached answer
// from a stored one, and drop tables to make a store fail.
class LocalTest : public localdbtest::UserDbTest {
 protected:
  void SetUp() override {
    UserDbTest::SetUp();
    // The cache is cleared through a static call and does not belong to center_; names left by an
    // earlier test would otherwise answer before this test's table.
    CLocalManager::ClearNickNameCache();
  }
  // A flag of 1 stores the message as read, 0 as unread. The stamp in 2099 is later than the day
  // of the run, and the read of today's messages below still expects both rows.
  static void AddChat(const std::string& sid, const std::string& pin, const std::string& text, int flag) {
    ChatMsgHeader header{sid, "2099-01-01 00:00:00", pin, 0, flag, 0, 0, "", ""};
    CChatMsgRecord message = CChatMsgRecord::InitFromHeader(header);
    message.elements.push_back(new TextEle());
    message.elements.back()->content = text;
    // A failed ASSERT leaves only this helper, not the test that called it.
    ASSERT_EQ(0, LocalDAL::CChatRecord::AddMessage(message));
  }
  // Collects the texts and releases the elements in the same pass, so the records must not be used
  // for their content afterwards.
  static std::vector<std::string> Texts(std::vector<CChatMsgRecord>& messages) {
    std::vector<std::string> texts;
    for (CChatMsgRecord& message : messages) {
      texts.push_back(message.elements.empty() ? "" : message.elements[0]->content);
      DeleteElements(message);
    }
    return texts;
  }

  CDataCenter center_;
};

TEST_F(LocalTest, ServerGroupCallsAnswerWhetherTheStoreSucceeded) {
  EXPECT_TRUE(center_.AddServerGroupUser(SERVER_GROUP_DEFAULT, L"cust01"));
  EXPECT_FALSE(center_.AddServerGroupUser(SERVER_GROUP_DEFAULT, L"cust01"));  // already in the group
  std::vector<RecentReferInfo> list;
  EXPECT_TRUE(center_.GetServerGroupUserList(SERVER_GROUP_DEFAULT, list));
  ASSERT_EQ(1u, list.size());
  EXPECT_EQ(L"cust01", list[0].pin);
  EXPECT_TRUE(center_.DeleteServerGroupUser(L"cust01"));
  // The statement prints nothing when it succeeds, hence the empty text. With the table gone, the
  // two calls below must answer false.
  ASSERT_EQ("", Rows(DB_BASE, "DROP TABLE ServerGroupUser;"));
  EXPECT_FALSE(center_.DeleteServerGroupUser(L"cust01"));
  EXPECT_FALSE(center_.AddServerGroupUser(SERVER_GROUP_DEFAULT, L"cust02"));
}

TEST_F(LocalTest, ChatReadsChooseTheirStoreByFlags) {
  AddChat("sid-1", "cust01", "read", 1);
  AddChat("sid-1", "cust01", "unread", 0);
  struct Case {
    bool today, all;
    std::vector<std::string> texts;
  } cases[] = {{false, false, {"unread"}}, {false, false, {}}, {true, false, {"read", "unread"}},
               {false, true, {"read", "unread"}}};
  // The order of the cases matters: the first read returns "unread" and uses it up, so the same
  // flags find nothing the second time. Either flag brings back both messages whatever their read
  // state.
  for (const Case& c : cases) {
    std::vector<CChatMsgRecord> messages;
    EXPECT_TRUE(center_.GetTodayMessage(messages, L"sid-1", c.today, c.all));
    EXPECT_EQ(c.texts, Texts(messages));
  }

  LocalDAL::HistoryQuery query;
  std::vector<CChatMsgRecord> page;
  EXPECT_TRUE(center_.GetHistoryPage(query, page, L"cust01", true));
  EXPECT_EQ((std::vector<std::string>{"read", "unread"}), Texts(page));

  // Deleting a session takes its refer rows too.
  ASSERT_EQ(0, LocalDAL::CUserReferInfo::AddReferInfo("sid-1", "[]", 2));
  // The refer row added above is stored under the session id, so the later GetReferInfo call must
  // find nothing and answer 0.
  EXPECT_TRUE(center_.DeleteSession(L"sid-1", L"cust01"));
  EXPECT_EQ("0\n", Rows(DB_MESSAGE, "SELECT count(*) FROM SidInfo WHERE sid='sid-1';"));
  std::string content;
  EXPECT_EQ(0, center_.GetReferInfo(content, L"sid-1", 2));

  // A broken chat store: the local page fails, the fetched one always answers true.
  ASSERT_EQ("", Rows(DB_MESSAGE, "DROP TABLE SidInfo; DROP TABLE HistorySidInfo;"));
  EXPECT_FALSE(center_.GetHistoryPage(query, page, L"cust01", true));
  EXPECT_TRUE(center_.GetHistoryPage(query, page, L"cust01", false));
  EXPECT_FALSE(center_.DeleteChatRecord(L"cust01"));
}

TEST_F(LocalTest, ReferInfoAnswersNullForNoPin) {
  ASSERT_EQ(0, LocalDAL::CUserReferInfo::AddReferInfo("sid-9", "{\"sku\":1}", 3));
  struct Case {
    const wchar_t* pin;
    int kind;
    int result;
    const char* content;
  } cases[] = {{L"", 3, 1, "null"}, {L"sid-9", 3, 1, "{\"sku\":1}"}, {L"sid-9", 2, 0, ""}, {L"other", 3, 0, ""}};
  // An empty pin answers 1 with the text "null" although no such row exists. Otherwise pin and
  // kind must both match: sid-9 with kind 3 is found, sid-9 with kind 2 is not.
  for (const Case& c : cases) {
    std::string content;
    EXPECT_EQ(c.result, center_.GetReferInfo(content, c.pin, c.kind));
    EXPECT_EQ(c.content, content);
  }
  // The plug-in bridge answers from the same rows, without asking the server.
  std::wstring out;
  // The row is found by the first text, sid-9; nothing is stored under cust09.
  EXPECT_EQ(1, center_.GetPluginUserInfo(out, L"sid-9", L"cust09", 3));
  EXPECT_EQ(L"{\"sku\":1}", out);
}

TEST_F(LocalTest, PluginSelectionRoundTripsAndAnEmptyOneKeepsIt) {
  std::vector<std::wstring> ids;
  EXPECT_FALSE(center_.GetPluginSetting(ids));  // nothing stored yet
  EXPECT_TRUE(center_.SavePluginSetting({L"crm", L"快捷入口"}));
  // Saving an empty selection is refused and leaves the stored row alone, which the next read and
  // the row itself confirm.
  EXPECT_FALSE(center_.SavePluginSetting({}));
  EXPECT_TRUE(center_.GetPluginSetting(ids));
  EXPECT_EQ((std::vector<std::wstring>{L"crm", L"快捷入口"}), ids);
  // The first newline belongs to the stored JSON text, the second ends the printed row.
  EXPECT_EQ("SELECTPLUGINS|{\"PLUGINS\":[\"crm\",\"快捷入口\"]}\n\n",
            Rows(DB_PLUGIN, "SELECT SettingType, Infomation FROM PluginSetting;"));
  std::string dir;
  center_.GetPluginDir(dir);
  EXPECT_EQ('\\', dir.back());
}

TEST_F(LocalTest, ReadsAndMarksCountTheirStatistics) {
  CUsageStatistics* statistics = CUsageStatistics::GetInstance();
  // The statistics are a singleton with a store of their own; emptying it makes positions 0 and 1
  // below belong to this test.
  ASSERT_TRUE(statistics->WriteStore({}));
  for (const wchar_t* title : {L"一", L"二"}) {
    CSysMessageRecord notice;
    notice.title = title;
    ASSERT_EQ(0, LocalDAL::CSysMessage::AddMessage(notice));
  }
  COrderMessageRecord order;
  order.orderId = L"1";
  ASSERT_EQ(0, LocalDAL::CSysMessage::AddOrderMessage(order));

  std::vector<CSysMessageRecord> notices;
  EXPECT_TRUE(center_.GetNoReadSysMsg(notices));
  EXPECT_EQ(2u, notices.size());
  // With -1 the one stored order is marked as read without naming its id, so the following read
  // finds none.
  EXPECT_TRUE(center_.SetOrderMsgRead(-1));
  std::vector<COrderMessageRecord> orders;
  EXPECT_TRUE(center_.GetNotReadOrderMsg(orders));  // nothing left: nothing counted
  EXPECT_TRUE(orders.empty());

  const std::vector<StatisticsRecord> stored = statistics->ReadStore();
  // Two records from three calls, in call order: reading two notices gives num 2, marking one
  // order gives num 1, and the empty order read adds nothing.
  ASSERT_EQ(2u, stored.size());
  for (const StatisticsRecord& record : stored) EXPECT_EQ("2", record.type);
  EXPECT_NE(std::string::npos, stored[0].data.find("\"num\":\"2\",\"so\":\"-1\"")) << stored[0].data;
  EXPECT_NE(std::string::npos, stored[0].data.find("\"type\":\"op\"")) << stored[0].data;
  EXPECT_NE(std::string::npos, stored[1].data.find("\"num\":\"1\",\"so\":\"1\"")) << stored[1].data;
  EXPECT_NE(std::string::npos, stored[1].data.find("\"type\":\"ig\"")) << stored[1].data;
}

TEST_F(LocalTest, NicknamesComeFromCacheThenTableAndANicknameEqualToItsPinIsNotCached) {
  ASSERT_EQ(0, LocalDAL::COrganization::UpdateUserNickName("Colleague02", "小王", 1));
  ASSERT_EQ(0, LocalDAL::COrganization::UpdateUserNickName("same01", "same01", 1));
  std::wstring name;
  center_.GetNickName(name, L"Colleague02");
  EXPECT_EQ(L"小王", name);
  // This changes the table only. The next lookup still gives the older name, which shows that the
  // first lookup filled the cache.
  ASSERT_EQ(0, LocalDAL::COrganization::UpdateUserNickName("Colleague02", "老王", 1));
  center_.GetNickName(name, L"COLLEAGUE02");
  EXPECT_EQ(L"小王", name);  // cached under the lower-cased pin

  center_.GetNickName(name, L"same01");
  EXPECT_EQ(L"same01", name);  // no card either: the pin itself
  // Had the name same01 been cached for the pin same01, this later nickname would stay hidden; the
  // next lookup reads the table again and finds it.
  ASSERT_EQ(0, LocalDAL::COrganization::UpdateUserNickName("same01", "阿三", 1));
  center_.GetNickName(name, L"same01");
  EXPECT_EQ(L"阿三", name);

  center_.StoreUserNickName("cust07", "顾客七", 0);
  // A call with an empty pin in between must not disturb the name just stored for cust07.
  center_.StoreUserNickName("", "nobody", 0);
  center_.GetNickName(name, L"Cust07");
  EXPECT_EQ(L"顾客七", name);
  std::wstring stored;
  // Read from the table directly, since GetNickName could have answered from the cache alone.
  EXPECT_EQ(0, LocalDAL::COrganization::GetNickNameByPin("cust07", stored));
  EXPECT_EQ(L"顾客七", stored);

  CLocalManager::ClearNickNameCache();
  center_.LoadNickNameCache();
  // The cache was loaded while the table held 老王, so this newer row must not show through in the
  // lookup that follows.
  ASSERT_EQ(0, LocalDAL::COrganization::UpdateUserNickName("Colleague02", "小李", 1));
  center_.GetNickName(name, L"colleague02");
  EXPECT_EQ(L"老王", name);  // from the preloaded cache
  // SetNickName replaces a name already cached, and its pin is matched without regard to case as
  // well.
  center_.SetNickName(L"王经理", L"COLLEAGUE02");
  center_.GetNickName(name, L"colleague02");
  EXPECT_EQ(L"王经理", name);
}

}  // namespace
