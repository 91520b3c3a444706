/*
 * Covers reply settings in both directions: edited records become a synchronisation request, and
 * JSON answers are read back into records. The builder works on a request that the test owns;
 * Begin creates it, and each Add call after that appends one syncList element whose itemSequence
 * is itself a JSON text. The reading tests feed FromJson with missing, textual, nested and
 * malformed fields and check which members change and which keep their value. Written texts are
 * compared byte for byte, so key order and the closing newline matter.
 */
#include <gtest/gtest.h>

#include "PythonJson.h"
#include "model/ReplyMessages.h"

using modeltest::J;
using modeltest::WriteRecord;

namespace {

// The mark is a plain int so that a case can also pass a number without an action of its own, such
// as the 7 below, which is written as NONE.
CFastReplyMessage Phrase(int id, const char* text, int changeType) {
  CFastReplyMessage phrase;
  phrase.id = id;
  phrase.message = text;
  phrase.ChangeType = changeType;
  return phrase;
}

CFastReplyGroup Group(int id, const char* name, int changeType, std::vector<CFastReplyMessage> phrases) {
  CFastReplyGroup group;
  group.id = id;
  group.name = name;
  group.ChangeType = changeType;
  group.msgList = std::move(phrases);
  return group;
}

}  // namespace

TEST(ReplyProfileBuilder, ChangeSetBecomesTheSynchronisationRequest) {
  std::unique_ptr<CReplyProfileRequest> pending;
  // The builder refers to this very pointer, so the request made by Begin appears in pending, and
  // pending has to outlive the builder.
  CReplyProfileBuilder builder(pending);
  // Has to come before the Add calls; without a pending request they return true but store
  // nothing.
  builder.Begin();

  CFirstMsgReply first;
  first.enable = false;
  EXPECT_TRUE(builder.AddFirstMsgReply(first));

  CLeaveReply leave;
  leave.enable = true;
  leave.index = 1;
  // An added leave phrase keeps its id: 7 is written as ADD with id 7. The unmarked phrase 8 is
  // written too, as NONE, so the text carries the whole sequence and not just the changes.
  leave.msgSequence = {Phrase(7, "稍后回复", RCT_ADDED), Phrase(8, "b", 0)};
  EXPECT_TRUE(builder.AddLeaveReply(leave));

  // Unlike leave phrases, added groups and added phrases inside groups lose their local id: 12 and
  // 5 are both written as 0. Updated, deleted and unmarked entries keep theirs, for example 4, 6
  // and 3.
  EXPECT_TRUE(builder.AddFastReplyGroups({
      Group(12, "新组", RCT_ADDED, {Phrase(5, "p1", RCT_ADDED)}),
      Group(3, "常用", 0, {Phrase(4, "改", RCT_UPDATED), Phrase(6, "删", RCT_DELETED)}),
      Group(9, "空组", RCT_UPDATED, {}),
      Group(2, "子项", RCT_CHILDREN_CHANGED, {Phrase(1, "x", 7)}),
  }));
  ASSERT_TRUE(pending);
  // The pin is the caller's part of the request and can be set after the sections are in place.
  pending->pin = "waiter01";

  const std::string firstItems = "{\"enable\":false,\"message\":\"\"}\n";
  const std::string leaveItems =
      "{\"autoList\":[{\"action\":\"ADD\",\"childrenActions\":null,\"id\":7,\"item\":\"稍后回复\"},"
      "{\"action\":\"NONE\",\"childrenActions\":null,\"id\":8,\"item\":\"b\"}],\"enable\":true,\"index\":1}\n";
  // childrenActions tells the two levels apart: a phrase has null, while a group has an array,
  // which is empty for group 9 without phrases. Group 3 stays NONE although its phrases changed;
  // only the mark RCT_CHILDREN_CHANGED gives CHILD.
  const std::string groupItems =
      "[{\"action\":\"ADD\",\"childrenActions\":[{\"action\":\"ADD\",\"childrenActions\":null,\"id\":0,\"item\":\"p1\"}],"
      "\"id\":0,\"item\":\"新组\"},"
      "{\"action\":\"NONE\",\"childrenActions\":[{\"action\":\"UPD\",\"childrenActions\":null,\"id\":4,\"item\":\"改\"},"
      "{\"action\":\"DEL\",\"childrenActions\":null,\"id\":6,\"item\":\"删\"}],\"id\":3,\"item\":\"常用\"},"
      "{\"action\":\"UPD\",\"childrenActions\":[],\"id\":9,\"item\":\"空组\"},"
      "{\"action\":\"CHILD\",\"childrenActions\":[{\"action\":\"NONE\",\"childrenActions\":null,\"id\":1,\"item\":\"x\"}],"
      "\"id\":2,\"item\":\"子项\"}]\n";
  // The elements are indexed next, so a wrong count has to stop the test here.
  ASSERT_EQ(pending->syncList.size(), 3u);
  EXPECT_EQ(pending->syncList[0].itemSequence, firstItems);
  EXPECT_EQ(pending->syncList[1].itemSequence, leaveItems);
  EXPECT_EQ(pending->syncList[2].itemSequence, groupItems);

  // The whole request, nested texts escaped, as python writes the same object.
  Json::Value expected(Json::objectValue);
  expected["pin"] = "waiter01";
  const std::pair<int, std::string> profiles[] = {{1, firstItems}, {2, leaveItems}, {3, groupItems}};
  for (const auto& profile : profiles) {
    Json::Value element(Json::objectValue);
    element["type"] = profile.first;
    element["itemSequence"] = profile.second;
    expected["syncList"].append(element);
  }
  EXPECT_EQ(WriteRecord(*pending), modeltest::PythonDump(expected));
}

TEST(ReplyProfileBuilder, EmptySectionsAndNoPendingRequest) {
  std::unique_ptr<CReplyProfileRequest> pending;
  CReplyProfileBuilder builder(pending);
  // Adding before Begin counts as success and must not create a request by itself.
  EXPECT_TRUE(builder.AddFirstMsgReply(CFirstMsgReply()));
  EXPECT_FALSE(pending);

  builder.Begin();
  pending->pin = "w";
  // An empty syncList is left out of the written request altogether instead of appearing as null
  // or an empty array.
  EXPECT_EQ(WriteRecord(*pending), "{\"pin\":\"w\"}\n");
  CLeaveReply leave;
  builder.AddLeaveReply(leave);
  builder.AddFastReplyGroups({});
  ASSERT_EQ(pending->syncList.size(), 2u);
  // Empty lists at section level become null: autoList here, and the whole group text below. That
  // differs from a group without phrases, whose childrenActions is an empty array.
  EXPECT_EQ(pending->syncList[0].itemSequence, "{\"autoList\":null,\"enable\":false,\"index\":0}\n");
  EXPECT_EQ(pending->syncList[1].type, RPT_QUICK_REPLY_GROUPS);
  EXPECT_EQ(pending->syncList[1].itemSequence, "null\n");

  pending->syncList.clear();
  builder.Begin();  // a new commit starts from nothing
  EXPECT_TRUE(pending->syncList.empty());
  // Begin also drops the pin, so it has to be set again for every commit.
  EXPECT_EQ(pending->pin, "");
}

TEST(ReplySettingsReading, EnableDefaultsDifferPerRecord) {
  CQelWelcome welcome;
  welcome.FromJson(J("{}"));
  EXPECT_FALSE(welcome.enable);
  CQelWelcomeUnit unit;
  unit.FromJson(J("{}"));
  CFirstMsgReply first;
  // Set to false beforehand so that the true expected below can only come from FromJson filling in
  // the missing field.
  first.enable = false;
  first.FromJson(J("{}"));
  CLeaveReply leave;
  leave.index = 4;
  leave.FromJson(J("{}"));
  EXPECT_TRUE(unit.enable && first.enable && leave.enable);
  // A missing index is no reason to reset it: the earlier 4 stays, whereas a missing enable is
  // replaced by true.
  EXPECT_EQ(leave.index, 4);
}

TEST(ReplySettingsReading, WelcomeProfileForms) {
  struct Case {
    const char* data;
    size_t units;
  };
  // The profile may be JSON inside a text or plain JSON, and a single object counts as a list of
  // one. Text that does not parse, text that parses to a bare number, a number and a missing
  // profile all give no units.
  const Case cases[] = {
      {R"({"profile":"[{\"content\":\"a\"},{\"content\":\"b\",\"enable\":false}]"})", 2},
      {R"({"profile":"{\"content\":\"a\"}"})", 1},
      {R"({"profile":"not json"})", 0},
      {R"({"profile":"5"})", 0},
      {R"({"profile":{"content":"a"}})", 1},
      {R"({"profile":[{"content":"a"},{"content":"b"},{"content":"c"}]})", 3},
      {R"({"profile":7})", 0},
      {R"({})", 0},
  };
  for (const Case& c : cases) {
    CQelWelcomeGetAndSet answer;
    // The result code is sent as the text "3" here and must still be read as the number 3.
    Json::Value data = J(std::string("{\"resultCode\":\"3\",\"pin\":\"p\",\"welcome\":") + c.data + "}");
    answer.FromJson(data);
    EXPECT_EQ(answer.welcome.profile.size(), c.units) << c.data;
    EXPECT_EQ(answer.resultCode, 3);
    modeltest::ExpectWritesLikePython({&answer});
  }
  CQelWelcome empty;
  EXPECT_EQ(WriteRecord(empty), "{\"enable\":false,\"profile\":null}\n");
}

TEST(ReplySettingsReading, QuickReplyModelSectionsAsObjectsOrTexts) {
  // The second group has a single object where the first has an array; it must be read as a list
  // with one phrase. The id "3" arrives as text and is read as a number.
  const char* groups = R"({"groupList":[{"id":"3","name":"常用","msgList":[{"id":1,"message":"你好","ChangeType":2}]},
                                          {"id":4,"name":"单","msgList":{"id":2,"message":"x"}}]})";
  Json::Value asText = J(R"({"resultCode":0,"sayHello":"{\"enable\":false,\"message\":\"hi\"}",
                             "autoReplyProfile":{"index":"2","msgSequence":[{"id":5,"message":"m"}]}})");
  Json::Value asObject = asText;
  // The same groups go in once as written JSON text and once as an object, so one set of
  // expectations covers both forms.
  asText["preparedReplyProfile"] = JsonRule::Write(J(groups));
  asObject["preparedReplyProfile"] = J(groups);
  for (const Json::Value& data : {asText, asObject}) {
    CQuickReplyModel model;
    model.FromJson(data);
    EXPECT_FALSE(model.sayHello.enable);
    EXPECT_EQ(model.sayHello.message, "hi");
    EXPECT_EQ(model.autoReplyProfile.index, 2);
    ASSERT_EQ(model.autoReplyProfile.msgSequence.size(), 1u);
    ASSERT_EQ(model.preparedReplyProfile.groupList.size(), 2u);
    const CFastReplyGroup& common = model.preparedReplyProfile.groupList[0];
    EXPECT_EQ(common.id, 3);
    ASSERT_EQ(common.msgList.size(), 1u);
    EXPECT_EQ(common.msgList[0].ChangeType, 0);  // the client's own mark is never read
    EXPECT_EQ(model.preparedReplyProfile.groupList[1].msgList.size(), 1u);
  }
  // A section that is neither an object nor a text holding one is skipped, and the record keeps
  // what it had before.
  CQuickReplyModel unchanged;
  unchanged.sayHello.message = "kept";
  unchanged.FromJson(J(R"({"sayHello":"oops","autoReplyProfile":5})"));
  EXPECT_EQ(unchanged.sayHello.message, "kept");
}

TEST(ReplySettingsReading, SynchronisationAnswerInDataTextOrAtTopLevel) {
  struct Case {
    const char* answer;
    int resultCode;
    const char* message;
  };
  // A text in data takes precedence over the top level: the 9 outside gives way to the 0 inside.
  // If data is an object, the top level is read instead. If data is broken text or a number,
  // nothing is read at all, not even the valid top-level fields.
  const Case cases[] = {
      {R"({"resultCode":9,"data":"{\"resultCode\":0,\"message\":\"成功\"}"})", 0, "成功"},
      {R"({"resultCode":1,"message":"top"})", 1, "top"},
      {R"({"resultCode":1,"message":"top","data":{"resultCode":2}})", 1, "top"},
      {R"({"resultCode":1,"message":"top","data":"{broken"})", -5, "before"},
      {R"({"resultCode":1,"data":3})", -5, "before"},
  };
  for (const Case& c : cases) {
    CSettingReplysResponse response;
    // Neither starting value occurs in any answer, so a member that was left alone can be told
    // from one that was read.
    response.resultCode = -5;
    response.message = "before";
    response.FromJson(J(c.answer));
    EXPECT_EQ(response.resultCode, c.resultCode) << c.answer;
    EXPECT_EQ(response.message, c.message) << c.answer;
  }
}
