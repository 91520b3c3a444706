// The quiet minute before quick-reply changes are sent, what a refused hand-
// over keeps, and the pop-up's search.
#include <gtest/gtest.h>

#include <windows.h>

#include "ReplyFixtures.h"
#include "ui/replies/ReplyCommit.h"

namespace {

// The offset is absolute, not added to the last one: PassSeconds(50) and then PassSeconds(109)
// leaves the clock 109 s ahead, not 159.
void PassSeconds(long long seconds) { platform::SetTickOffset(seconds * 1000); }

class ReplyCommitTest : public ::testing::Test {
 protected:
  // The offset outlives the fixture, so it goes back to 0 or the next test would start with a
  // shifted clock.
  ~ReplyCommitTest() override { platform::SetTickOffset(0); }
  CReplyModel model;
  std::vector<CReplySettings> sent;
  bool take = true;
  // Records an attempt before answering it, so refused ones count in `sent` too; `take` is read at
  // call time, which lets a test switch the answer between ticks.
  CReplyCommit commit{[this](const CReplySettings& s) {
    sent.push_back(s);
    return take;
  }};
};

TEST_F(ReplyCommitTest, SendsOnceAMinuteAfterTheLastChange) {
  model.Load({MarkedGroup("问候", {{"你好", 0}})});
  model.AddGroup(0, "物流");
  commit.Changed();
  EXPECT_EQ(commit.Tick(model), CReplyCommit::kWait);
  PassSeconds(50);
  commit.Changed();  // a second change 50 s later moves the minute
  // 109 s in total is 59 s after the change at 50 s; the 111 s further down is 61 s after it.
  PassSeconds(50 + 59);
  EXPECT_EQ(commit.Tick(model), CReplyCommit::kWait) << "the minute runs from the second change";
  PassSeconds(50 + 61);
  EXPECT_EQ(commit.Tick(model), CReplyCommit::kSent);
  ASSERT_EQ(sent.size(), 1u);
  EXPECT_EQ(sent[0].fastReplyChanged, 1);
  ASSERT_EQ(sent[0].fastReply.groupList.size(), 2u);
  EXPECT_EQ(sent[0].fastReply.groupList[0].ChangeType, RCT_ADDED);
  EXPECT_EQ(commit.Tick(model), CReplyCommit::kNothing) << "a settled model sends nothing again";
  EXPECT_EQ(sent.size(), 1u);
}

TEST_F(ReplyCommitTest, RefusedHandOverKeepsEverything) {
  model.Load({MarkedGroup("问候", {{"你好", 0}})});
  model.Rename(false, model.Groups()[0].key, "招呼");
  take = false;
  // Changed() is not called here, yet a Tick 61 s on hands the model over. The offset then stays
  // put, so the retry below shows that a refusal does not start a new minute.
  PassSeconds(61);
  EXPECT_EQ(commit.Tick(model), CReplyCommit::kRefused);
  EXPECT_TRUE(model.Pending());
  EXPECT_EQ(model.Groups()[0].ChangeType, RCT_UPDATED);
  take = true;
  EXPECT_EQ(commit.Tick(model), CReplyCommit::kSent);
  ASSERT_EQ(sent.size(), 2u);
  EXPECT_EQ(sent[1].fastReply.groupList[0].ChangeType, RCT_UPDATED);
}

TEST_F(ReplyCommitTest, NothingPendingOnlyStops) {
  model.Load({MarkedGroup("问候", {{"你好", 0}})});
  PassSeconds(61);
  EXPECT_EQ(commit.Tick(model), CReplyCommit::kNothing);
  EXPECT_TRUE(sent.empty());
}

TEST(MatchQuickReply, FindsPhrasesOfLiveGroups) {
  // Kind 2 means deleted, so "hello gone" and the whole second group must not be found, while
  // kinds 1 and 3 are live.
  const std::vector<CFastReplyGroup> model = {
      MarkedGroup("a", {{"Hello, how can I help?", 0}, {"say HELLO", 3}, {"hello gone", 2}, {"您好ÄB", 1}}),
      MarkedGroup("gone", {{"hello from a deleted group", 0}}, 2), MarkedGroup("b", {{"早上好", 0}, {"中文Hello", 0}})};
  struct Case {
    std::wstring typed;
    std::wstring lowered;
    std::vector<std::wstring> found;
  };
  const Case cases[] = {
      {L"hello", L"hello", {L"Hello, how can I help?", L"say HELLO", L"中文Hello"}},
      {L"HeLLo", L"hello", {L"Hello, how can I help?", L"say HELLO", L"中文Hello"}},
      {L"好", L"好", {L"您好ÄB", L"早上好"}},
      {L"äb", L"äb", {}},  // only ASCII letters fold
      {L"ÄB", L"Äb", {L"您好ÄB"}},
      {L"", L"", {L"Hello, how can I help?", L"say HELLO", L"您好ÄB", L"早上好", L"中文Hello"}},
      {L"nothing", L"nothing", {}},
  };
  for (const Case& c : cases) {
    // The search lowers its argument in place, so it gets a copy and the table stays intact.
    std::wstring typed = c.typed;
    EXPECT_EQ(MatchQuickReply(model, typed), c.found);
    EXPECT_EQ(typed, c.lowered);
  }
  // Candidates overlap, in either case, up to the text's last byte.
  const std::vector<CFastReplyGroup> tricky = {MarkedGroup("t", {{"xaAaAb", 0}, {"ab", 0}, {"a", 0}})};
  // Folded, this is aab in xaaaab: tries at 1 and 2 fail on their third character, and the match
  // at 3 ends on the last one. A search that skipped what it had already matched would miss it.
  std::wstring typed = L"AaB";
  EXPECT_EQ(MatchQuickReply(tricky, typed), std::vector<std::wstring>({L"xaAaAb"}));
  typed = L"b";
  EXPECT_EQ(MatchQuickReply(tricky, typed), std::vector<std::wstring>({L"xaAaAb", L"ab"}));
}

}  // namespace
