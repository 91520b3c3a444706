// Looking colleagues up through the chat server (the chat-server role on
// 127.0.35.1; 127.0.35.2 is the server list's dead entry): the search finds
// them by name or account, and a colleague's card comes back as a personal
// card, each reaching the data centre's side as its notice.
#include "test_session_fixture.h"

#include "model/NoticeMessages.h"

using namespace sessiontest;

namespace {

// Runs the shared session fixture on addresses of its own. This static set-up hides the base one,
// so it has to call it itself, and it sets both addresses first so that the base set-up finds
// them.
class Directory : public SessionTest {
 protected:
  static void SetUpTestSuite() {
    sessionAddress = "127.0.35.1";
    spareHost = "127.0.35.2";
    SessionTest::SetUpTestSuite();
  }
};

TEST_F(Directory, TheSearchFindsColleaguesByNameOrAccount) {
  if (!InCopy()) return;
  LogIn();
  Control(address(), R"({"cmd":"directory",)"
                     R"("waiters":[{"name":"周杰","nickName":"小周","group":"售前组","userName":"zhou_jie","level":1,"seq":3},)"
                     R"({"name":"陈丽","nickName":"丽丽","group":"售前组","userName":"chen_li","level":1,"seq":4}],)"
                     R"("staffs":[{"name":"周芸","group":"运营部","erp":"zhou_yun","title":"运营","picture":""}]})");
  // Guards the answers, which the notice callback appends to while the test polls them.
  std::mutex lock;
  std::vector<std::pair<std::vector<std::string>, std::vector<std::string>>> answers;
  notices.SetDuring([&](const CNetNotice& notice) {
    auto* result = dynamic_cast<CSearchResult*>(notice.payload);
    if (notice.kind != DT_SEARCH_MSG || !result) return;
    std::vector<std::string> waiters, staffs;
    for (const CSearchWaiter& w : result->waiters) waiters.push_back(w.userName);
    for (const CSearchStaff& s : result->staffs) staffs.push_back(s.erp);
    std::lock_guard<std::mutex> guard(lock);
    answers.emplace_back(waiters, staffs);
  });
  // Waits until answer n has arrived and returns a copy taken under the lock. On a time-out it
  // records a failure and returns an empty pair, so the caller's comparisons fail instead of
  // reading past the end.
  auto nth = [&](size_t n) {
    EXPECT_TRUE(WaitUntil([&] {
      std::lock_guard<std::mutex> guard(lock);
      return answers.size() > n;
    }));
    std::lock_guard<std::mutex> guard(lock);
    return answers.size() > n ? answers[n] : decltype(answers)::value_type{};
  };
  // By account, letter case aside: a waiter and a staff member.
  ASSERT_TRUE(layer().SearchUser("ZHOU"));
  auto first = nth(0);
  EXPECT_EQ(first.first, std::vector<std::string>{"zhou_jie"});
  EXPECT_EQ(first.second, std::vector<std::string>{"zhou_yun"});
  // By name.
  ASSERT_TRUE(layer().SearchUser("陈丽"));
  auto second = nth(1);
  EXPECT_EQ(second.first, std::vector<std::string>{"chen_li"});
  EXPECT_TRUE(second.second.empty());
  // The callback holds references to this test's locals, so it is removed before they go out of
  // scope.
  notices.SetDuring(nullptr);
  ExpectNoChecks();
}

// The two cards come in different shapes: the waiter's has pin and nickname, the staff member's
// has erp and name. Both must arrive as a CKwUserMsg, with erp read into pin and name into
// nickname for the second.
TEST_F(Directory, AColleaguesCardComesBackAsAPersonalCard) {
  if (!InCopy()) return;
  LogIn();
  Control(address(), R"({"cmd":"cards","cards":{)"
                     R"("chen_li":{"pin":"chen_li","nickname":"丽丽","name":"陈丽","email":"chen@shop.cn","typeName":"商家客服"},)"
                     R"("qian_yun":{"erp":"qian_yun","name":"钱芸","department":"运营部","staffTitle":"运营","tel":"010-1"}}})");
  std::mutex lock;
  std::vector<std::pair<std::string, std::string>> cards;  // pin, nickname
  notices.SetDuring([&](const CNetNotice& notice) {
    auto* card = dynamic_cast<CKwUserMsg*>(notice.payload);
    if (notice.kind != DT_KW_USER_MSG || !card) return;
    std::lock_guard<std::mutex> guard(lock);
    cards.emplace_back(card->pin, card->nickname);
  });
  auto count = [&] {
    std::lock_guard<std::mutex> guard(lock);
    return cards.size();
  };
  ASSERT_TRUE(layer().RequestUserInfo("chen_li", "chen_li", 4, "waiter"));
  // Waiting for the first card before asking for the second fixes their order, which the checks by
  // index below rely on.
  ASSERT_TRUE(WaitUntil([&] { return count() == 1; }));
  ASSERT_TRUE(layer().RequestUserInfo("qian_yun", "qian_yun", 4, "staff"));
  ASSERT_TRUE(WaitUntil([&] { return count() == 2; }));
  {
    std::lock_guard<std::mutex> guard(lock);
    EXPECT_EQ(cards[0], std::make_pair(std::string("chen_li"), std::string("丽丽")));
    EXPECT_EQ(cards[1], std::make_pair(std::string("qian_yun"), std::string("钱芸")));
  }
  notices.SetDuring(nullptr);
  ExpectNoChecks();
}

}  // namespace
