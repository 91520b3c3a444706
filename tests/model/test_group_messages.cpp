/*
 * Checks how group records read their JSON, what they write back, and what the Fill functions add
 * from the envelope. FromJson reads the body alone; the fillers also copy the sender or receiver
 * and, for chats, derive the display font and colours. Reading and writing are not symmetric:
 * several members are read and never written, and some fall back to a default when their type is
 * wrong while others raise an error.
 */
#include <gtest/gtest.h>

#include "PythonJson.h"
#include "model/GroupMessages.h"

using modeltest::ErrorOf;
using modeltest::J;
using modeltest::WriteRecord;

namespace {

CSInteractiveData Envelope(const std::string& body) {
  CSInteractiveData envelope;
  envelope.from = "sender01";
  envelope.to = "waiter01";
  envelope.aid = "aid-1";
  // An empty text leaves the body null, which stands for an envelope that came without one.
  if (!body.empty()) envelope.body = J(body);
  return envelope;
}

}  // namespace

TEST(DiscussGroup, WritesOnlyFilledTextsAndReadsMaxWithDefault) {
  CDiscussGroupInfo group;
  group.name = "售后";
  group.max = 7;
  group.created = "2026";
  // Though set, `max` and `created` are not written, and texts that are still empty are left out.
  EXPECT_EQ(WriteRecord(group), "{\"name\":\"售后\"}\n");

  CDiscussGroupInfo read;
  read.FromJson(J(R"({"gid":"g1","max":"50","created":"c","owner":"o","approvalRule":"preapproval"})"));
  // "50" is text, not a number, so the default of 100 applies instead of a conversion. A wrong
  // type in `name` raises an error.
  EXPECT_EQ(read.max, 100);
  EXPECT_EQ(read.gid, "g1");
  EXPECT_EQ(read.created, "c");
  EXPECT_EQ(read.approvalRule, "preapproval");
  read.FromJson(J(R"({"max":20})"));
  EXPECT_EQ(read.max, 20);
  EXPECT_EQ(ErrorOf([&] { read.FromJson(J(R"({"name":5})")); }), JsonRule::kNotString);
}

TEST(DiscussGroup, GroupMemberGetsTheDefaultKindAndKeepsIt) {
  CDiscussGroupInfo group;
  group.gid = "g1";
  Json::Value object;
  group.ToGroupJson(object);
  // Inside "group" the four members are written even when empty, unlike in the plain form above.
  EXPECT_EQ(JsonRule::Write(object), "{\"group\":{\"gid\":\"g1\",\"intro\":\"\",\"kind\":\"discussion_group\",\"name\":\"\"}}\n");
  // Writing changes the record: the default kind is stored in it, not just put into the output.
  EXPECT_EQ(group.kind, "discussion_group");
}

TEST(GroupInvite, SkipsEmptyInviteesInOrder) {
  CGroupMemberInviteMsg invite;
  invite.group.gid = "g1";
  invite.group.kind = "team";
  invite.invitation = "来吧";
  // The empty name is skipped and the others keep their order, "b" before "a"; they are not
  // sorted.
  invite.invitees = {"b", "", "a"};
  invite.datetime = "never written";
  const std::string line = WriteRecord(invite);
  EXPECT_EQ(line, "{\"group\":{\"gid\":\"g1\",\"intro\":\"\",\"kind\":\"team\",\"name\":\"\"},\"invitation\":\"来吧\","
                  "\"invitee\":[\"b\",\"a\"]}\n");
  modeltest::ExpectWritesLikePython({&invite});

  CGroupMemberInviteMsg read;
  read.FromJson(J(R"({"group":{"gid":"g2","name":"n"},"invitation":"i","datetime":"d","invitee":["x"]})"));
  EXPECT_EQ(read.group.gid, "g2");
  EXPECT_EQ(read.group.max, 100);
  EXPECT_EQ(read.datetime, "d");
  // Invitees are written but not read, while `datetime` is read but not written.
  EXPECT_TRUE(read.invitees.empty());
}

TEST(GroupChat, BodyDerivedFromFontAndColourCodes) {
  struct Case {
    const char* body;
    const char* F;
    const char* S;
    const char* R;
    const char* G;
    const char* B;
  };
  // The lowest byte of the colour is red: 66051 is 0x010203, which gives R 3, G 2 and B 1, and
  // 16711680 is 0xFF0000, pure blue. "-1" sets all the bits and gives 255 three times; "x" counts
  // as 0. Font codes outside the known range give 宋体. The size must be a number: 14 is used, the
  // text "12" gives "10".
  const Case cases[] = {
      {R"({"content":"hi","font":"3","color":"16711680"})", "楷体", "10", "0", "0", "255"},
      {R"({"content":"hi","font":"5","fontsize":14,"color":"66051"})", "幼圆", "14", "3", "2", "1"},
      {R"({"content":"hi","font":"9","fontsize":"12","color":"x"})", "宋体", "10", "0", "0", "0"},
      {R"({"content":"hi","font":"-2","color":"-1"})", "宋体", "10", "255", "255", "255"},
  };
  for (const Case& c : cases) {
    CSInteractiveData envelope = Envelope(c.body);
    // A new record for each case keeps derived values from carrying over.
    CGroupChatMsg msg;
    FillGroupChatMsg(envelope, msg);
    EXPECT_EQ(msg.json.D, "hi");
    EXPECT_EQ(msg.json.F, c.F) << c.body;
    EXPECT_EQ(msg.json.S, c.S) << c.body;
    EXPECT_EQ(msg.json.R, c.R) << c.body;
    EXPECT_EQ(msg.json.G, c.G) << c.body;
    EXPECT_EQ(msg.json.B, c.B) << c.body;
    EXPECT_EQ(msg.sender, "sender01");
  }
}

TEST(GroupChat, MidKeepsItsFullValueOnlyAsANumber) {
  CGroupChatMsg msg;
  msg.FromJson(J(R"({"mid":1.4E12})"));
  // The value is far above the int limit of 2147483647, hence a floating-point member. As text it
  // is ignored and stays 0.
  EXPECT_EQ(msg.mid, 1.4e12);
  CGroupChatMsg text;
  text.FromJson(J(R"({"mid":"1400000000000"})"));
  EXPECT_EQ(text.mid, 0);

  CGroupChatFileMsg file;
  FillGroupChatFileMsg(Envelope(R"({"mid":1400000000001,"size":"9","name":"a.txt","url":"u"})"), file);
  EXPECT_EQ(file.mid, 1400000000001.0);
  EXPECT_EQ(file.size, 0);
  EXPECT_EQ(file.sender, "sender01");
  file.gid = "g";
  // `mid` and `sender` are left out of the written form, although both are filled.
  EXPECT_EQ(WriteRecord(file), "{\"desc\":\"\",\"gid\":\"g\",\"name\":\"a.txt\",\"size\":0,\"type\":\"\",\"url\":\"u\"}\n");
}

TEST(GroupChat, OutgoingMessageWritesItsFiveMembers) {
  CGroupChatMsg msg;
  msg.gid = "g1";
  msg.content = "a\"b";
  msg.font = "1";
  msg.fontsize = 12;
  msg.color = "255";
  msg.history = "not sent";
  // Neither `history` nor the derived display body is sent.
  EXPECT_EQ(WriteRecord(msg), "{\"color\":\"255\",\"content\":\"a\\\"b\",\"font\":\"1\",\"fontsize\":12,\"gid\":\"g1\"}\n");
}

TEST(Rosters, ListsAndMemberDefaults) {
  CDiscussDroupInfoList list;
  // A single object does not count as a list of one here; only an array is read.
  list.FromJson(J(R"({"groups":{"gid":"g"}})"));
  EXPECT_TRUE(list.groups.empty());
  list.FromJson(J(R"({"groups":[{"gid":"g1"},{"gid":"g2","max":3}]})"));
  ASSERT_EQ(list.groups.size(), 2u);
  EXPECT_EQ(list.groups[1].max, 3);

  CGroupRosterList roster;
  roster.FromJson(J(R"({"gid":"g","ver":"4"})"));
  EXPECT_TRUE(roster.items.empty());
  EXPECT_EQ(roster.ver, 0);
  roster.FromJson(J(R"({"gid":"g","ver":4,"items":[{"user":{"uid":"u1","sex":"1"},"namecard":"nc"},{"user":"u2"}]})"));
  ASSERT_EQ(roster.items.size(), 2u);
  EXPECT_EQ(roster.items[0].user.uid, "u1");
  EXPECT_EQ(roster.items[0].namecard, "nc");
  // A user that is text instead of an object still takes a place in the list, with an empty uid,
  // so positions match the input.
  EXPECT_EQ(roster.items[1].user.uid, "");
  EXPECT_EQ(WriteRecord(roster), "{\"gid\":\"g\",\"ver\":4}\n");

  CRosterChangeMsg change;
  change.FromJson(J(R"({"gid":"g","user":{"uid":"u","nickname":"n"}})"));
  // A missing version reads as 1 here, while the roster above falls back to 0.
  EXPECT_EQ(change.ver, 1);
  EXPECT_EQ(change.labelId, 0);
  EXPECT_EQ(change.user.nickname, "n");

  CGroupRosterDelete removal;
  removal.FromJson(J(R"({"gid":"g","ver":2,"user":{"uid":"u","nickname":"n"}})"));
  EXPECT_EQ(removal.user.uid, "u");
  // A removal takes just the uid from the user object.
  EXPECT_EQ(removal.user.nickname, "");
  EXPECT_EQ(removal.ver, 2);
}

TEST(GroupFillers, NullBodyLeavesRecordsAndEnvelopeFieldsEmpty) {
  CSInteractiveData empty = Envelope("");
  CGroupChatMsg chat;
  FillGroupChatMsg(empty, chat);
  CGroupChatFileMsg file;
  FillGroupChatFileMsg(empty, file);
  CPresenceMsg presence;
  FillPresenceMsg(empty, presence);
  CKickMsg kick;
  FillKickMsg(empty, kick);
  // With a null body the fillers stop before they copy anything, even though this envelope does
  // have a sender and a receiver.
  EXPECT_EQ(chat.sender + file.sender + presence.sender + kick.envTo, "");
  EXPECT_EQ(chat.json.F, "0");  // not derived either

  FillPresenceMsg(Envelope(R"({"presence":"dnd","action":"a","desc":"d"})"), presence);
  EXPECT_EQ(presence.sender, "sender01");
  EXPECT_EQ(WriteRecord(presence), "{\"action\":\"a\",\"desc\":\"d\",\"presence\":\"dnd\"}\n");
  FillKickMsg(Envelope(R"({"gid":"g9"})"), kick);
  // The receiver comes from the envelope and the group id from the body.
  EXPECT_EQ(kick.envTo, "waiter01");
  EXPECT_EQ(kick.gid, "g9");

  CFailureMsg failure;
  failure.FromJson(J(R"({"code":403,"msg":"denied"})"));
  EXPECT_EQ(failure.code, 403);
  EXPECT_EQ(failure.msg, "denied");
  // Here a number sent as text raises an error, unlike the versions and sizes above, which fall
  // back.
  EXPECT_EQ(ErrorOf([&] { failure.FromJson(J(R"({"code":"403"})")); }), JsonRule::kNotInt);
}
