// The quick-reply model's change marks, and what a commit sends, settles and
// gets back when the server refuses it.
#include <gtest/gtest.h>

#include "ui/replies/ReplyModel.h"

namespace {

// Nonzero ids make the entries look stored, in contrast to client-made ones with id 0; the kinds
// keep their default, which the dumps show as 0.
CFastReplyGroup StoredGroup(int id, const char* name, std::vector<std::pair<int, const char*>> phrases) {
  CFastReplyGroup group;
  group.id = id;
  group.name = name;
  for (auto& p : phrases) {
    CFastReplyMessage phrase;
    phrase.id = p.first;
    phrase.message = p.second;
    group.msgList.push_back(phrase);
  }
  return group;
}

// Two stored groups: 问候 {你好, 在的} and 售后 {退货}.
struct Model {
  CReplyModel model;
  Model() { model.Load({StoredGroup(10, "问候", {{101, "你好"}, {102, "在的"}}), StoredGroup(20, "售后", {{201, "退货"}})}); }
  // Looks a key up by present position. Positions shift when something is added, moved or settled
  // away, keys do not, so a test that needs an entry later saves its key first.
  int GroupKey(size_t g) const { return model.Groups()[g].key; }
  int PhraseKey(size_t g, size_t p) const { return model.Groups()[g].msgList[p].key; }
  int GroupKind(size_t g) const { return model.Groups()[g].ChangeType; }
  int PhraseKind(size_t g, size_t p) const { return model.Groups()[g].msgList[p].ChangeType; }
};

// Every group as "name:kind[phrase:kind ...]".
std::string Dump(const std::vector<CFastReplyGroup>& groups) {
  std::string out;
  for (const auto& g : groups) {
    out += g.name + ":" + std::to_string(g.ChangeType) + "[";
    for (const auto& p : g.msgList) out += p.message + ":" + std::to_string(p.ChangeType) + " ";
    out += "] ";
  }
  return out;
}

TEST(ReplyModel, LoadedListHasNothingPending) {
  Model m;
  CReplySettings settings;
  EXPECT_FALSE(m.model.Pending());
  EXPECT_FALSE(m.model.FillCommit(settings));
  EXPECT_EQ(settings.fastReplyChanged, 0);
  EXPECT_TRUE(settings.fastReply.groupList.empty());
}

TEST(ReplyModel, ChangeKindsPerOperation) {
  struct Case {
    const char* what;
    void (*act)(Model&);
    const char* expected;
  };
  // Kinds: 0 unchanged, 1 added, 2 deleted, 3 changed, 4 something inside the group changed. A 4
  // does not replace a group's 1 or 3, and a created entry stays 1 when renamed. A phrase that was
  // never sent is erased outright when deleted. In the last case the arguments may be evaluated in
  // either order: the new group goes after 售后, so GroupKey(1) means 售后 before and after.
  const Case cases[] = {
      {"rename stored phrase", [](Model& m) { m.model.Rename(true, m.PhraseKey(0, 1), "在的亲"); },
       "问候:4[你好:0 在的亲:3 ] 售后:0[退货:0 ] "},
      {"rename stored group", [](Model& m) { m.model.Rename(false, m.GroupKey(1), "退换"); },
       "问候:0[你好:0 在的:0 ] 退换:3[退货:0 ] "},
      {"renamed group keeps its mark when a phrase changes",
       [](Model& m) {
         m.model.Rename(false, m.GroupKey(1), "退换");
         m.model.Rename(true, m.PhraseKey(1, 0), "退款");
       },
       "问候:0[你好:0 在的:0 ] 退换:3[退款:3 ] "},
      {"delete stored phrase stays as deleted", [](Model& m) { m.model.Remove(true, m.PhraseKey(0, 0)); },
       "问候:4[你好:2 在的:0 ] 售后:0[退货:0 ] "},
      {"delete stored group keeps its phrases", [](Model& m) { m.model.Remove(false, m.GroupKey(0)); },
       "问候:2[你好:0 在的:0 ] 售后:0[退货:0 ] "},
      {"phrase added then deleted leaves no trace",
       [](Model& m) { m.model.Remove(true, m.model.AddPhrase(m.GroupKey(1), m.PhraseKey(1, 0), "换货")); },
       "问候:0[你好:0 在的:0 ] 售后:4[退货:0 ] "},
      {"new phrase goes after the named one, group unchanged",
       [](Model& m) { m.model.AddPhrase(m.GroupKey(0), m.PhraseKey(0, 0), "稍等"); },
       "问候:0[你好:0 稍等:1 在的:0 ] 售后:0[退货:0 ] "},
      {"new group first", [](Model& m) { m.model.AddGroup(0, "物流"); },
       "物流:1[] 问候:0[你好:0 在的:0 ] 售后:0[退货:0 ] "},
      {"editing in a new group keeps it created",
       [](Model& m) {
         const int group = m.model.AddGroup(m.GroupKey(1), "物流");
         // 0 in place of a neighbour's key means the first place; the returned key is what the
         // next calls need.
         const int phrase = m.model.AddPhrase(group, 0, "已发货");
         m.model.Rename(true, phrase, "已发出");
         m.model.Rename(false, group, "快递");
       },
       "问候:0[你好:0 在的:0 ] 售后:0[退货:0 ] 快递:1[已发出:1 ] "},
      {"move up in a stored group marks the group only",
       [](Model& m) { m.model.Swap(true, m.PhraseKey(0, 0), m.PhraseKey(0, 1)); },
       "问候:3[在的:0 你好:0 ] 售后:0[退货:0 ] "},
      {"moving groups marks both", [](Model& m) { m.model.Swap(false, m.GroupKey(0), m.GroupKey(1)); },
       "售后:3[退货:0 ] 问候:3[你好:0 在的:0 ] "},
      {"a moved new group stays created",
       [](Model& m) { m.model.Swap(false, m.GroupKey(1), m.model.AddGroup(m.GroupKey(1), "物流")); },
       "问候:0[你好:0 在的:0 ] 物流:1[] 售后:3[退货:0 ] "},
  };
  for (const Case& c : cases) {
    Model m;
    c.act(m);
    EXPECT_EQ(Dump(m.model.Groups()), c.expected) << c.what;
    EXPECT_TRUE(m.model.Pending()) << c.what;
  }
}

// Entries made in the client all carry id 0: each is still found as itself.
TEST(ReplyModel, NewEntriesAreFoundByTheirOwnKey) {
  Model m;
  const int first = m.model.AddPhrase(m.GroupKey(1), 0, "一");
  // Goes after 一, giving 一, 二, 退货. Removing 一 then erases it at once, and the stored group is left
  // with kind 4.
  const int second = m.model.AddPhrase(m.GroupKey(1), first, "二");
  m.model.Rename(true, second, "二改");
  m.model.Remove(true, first);
  EXPECT_EQ(Dump(m.model.Groups()), "问候:0[你好:0 在的:0 ] 售后:4[二改:1 退货:0 ] ");
  // Same name and same id 0, so neither could tell the two groups apart; a lookup by name or id
  // might rename the wrong one.
  const int a = m.model.AddGroup(0, "同名");
  const int b = m.model.AddGroup(a, "同名");
  m.model.Rename(false, b, "改名");
  EXPECT_EQ(m.model.FindGroup(a)->name, "同名");
  EXPECT_EQ(m.model.FindGroup(b)->name, "改名");
}

TEST(ReplyModel, UnknownEntriesChangeNothing) {
  Model m;
  EXPECT_FALSE(m.model.Rename(true, 999, "x"));
  EXPECT_FALSE(m.model.Remove(false, 999));
  EXPECT_FALSE(m.model.Swap(true, m.PhraseKey(0, 0), m.PhraseKey(1, 0)));  // two groups
  // 0 reports failure here, so it must not be handed out as the key of an entry.
  EXPECT_EQ(m.model.AddPhrase(999, 0, "x"), 0);
  EXPECT_FALSE(m.model.Pending());
}

TEST(ReplyModel, CommitSendsWholeModelAndSettles) {
  Model m;
  m.model.Remove(true, m.PhraseKey(0, 0));
  m.model.Remove(false, m.GroupKey(1));
  m.model.AddGroup(0, "物流");
  CReplySettings sent;
  ASSERT_TRUE(m.model.FillCommit(sent));
  EXPECT_EQ(sent.fastReplyChanged, 1);
  // The record holds the whole list, unchanged phrases included, and keeps deleted entries with
  // their 2 so that the receiver learns what to drop.
  EXPECT_EQ(Dump(sent.fastReply.groupList), "物流:1[] 问候:4[你好:2 在的:0 ] 售后:2[退货:0 ] ");
  // Settling drops the entries marked 2 and sets the other marks to 0; without it the same changes
  // would be sent again.
  m.model.Settle(sent);
  EXPECT_EQ(Dump(m.model.Groups()), "物流:0[] 问候:0[在的:0 ] ");
  CReplySettings again;
  EXPECT_FALSE(m.model.FillCommit(again)) << "nothing is sent twice";
}

TEST(ReplyModel, RefusedCommitMarksItsChangesAgain) {
  Model m;
  // Keys are taken before AddGroup(0, ...) shifts 问候 from index 0 to 1.
  const int greeting = m.GroupKey(0);
  const int stillThere = m.PhraseKey(0, 1);
  m.model.Remove(true, m.PhraseKey(0, 0));
  m.model.Remove(false, m.GroupKey(1));
  const int added = m.model.AddGroup(0, "物流");
  const int addedPhrase = m.model.AddPhrase(added, 0, "已发货");
  m.model.Rename(true, stillThere, "在的亲");
  CReplySettings sent;
  m.model.FillCommit(sent);
  m.model.Settle(sent);
  // Meanwhile: the new phrase is deleted, a stored one renamed.
  m.model.Remove(true, addedPhrase);
  m.model.Rename(false, greeting, "问候语");
  // Merges the refused marks with the later edits. 物流 is 1 again because the server did not take
  // it, and its phrase, sent as new and deleted since, vanishes instead of staying a 2. 你好 and 售后,
  // dropped by Settle, return as 2 at the end of their lists. 问候语 gets 3 from the later rename,
  // which outranks the 4 it had in the refused record.
  m.model.Refused();
  EXPECT_TRUE(m.model.Pending());
  EXPECT_EQ(Dump(m.model.Groups()), "物流:1[] 问候语:3[在的亲:3 你好:2 ] 售后:2[退货:0 ] ");
  CReplySettings retry;
  EXPECT_TRUE(m.model.FillCommit(retry));
  // The first Refused() used up the remembered record, and the FillCommit in between was not
  // settled, so there is nothing to restore.
  m.model.Refused();  // a second answer for the same record changes nothing
  EXPECT_EQ(Dump(m.model.Groups()), "物流:1[] 问候语:3[在的亲:3 你好:2 ] 售后:2[退货:0 ] ");
}

TEST(ReplyModel, ActionWords) {
  // The kind is the index into this table; a number outside it, such as 7, reads as NONE.
  const char* words[] = {"NONE", "ADD", "DEL", "UPD", "CHILD"};
  for (int kind = 0; kind < 5; ++kind) EXPECT_STREQ(ReplyActionWord(kind), words[kind]);
  EXPECT_STREQ(ReplyActionWord(7), "NONE");
}

}  // namespace
