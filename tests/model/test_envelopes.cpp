/*
 * Checks how the server and group envelopes turn JSON lines into records and back. Lines are
 * parsed with JsonRule::Parse and handed to FromJson; records go through ToJson and
 * JsonRule::Write, and some of the results are compared with Python's output. The two envelopes
 * differ in their rules: the server one writes all its members and turns unreadable data into
 * null, while the group one leaves out unset members, keeps its old body when the text is
 * unreadable and takes a new id on each write.
 */
#include <gtest/gtest.h>

#include <set>
#include <stdexcept>

#include "PythonJson.h"
#include "model/InteractiveData.h"
#include "model/JsonAdapter.h"
#include "model/SInteractiveData.h"

using modeltest::J;

namespace {

// Uses EXPECT because gtest's ASSERT macros need a function that returns void. After a failed
// parse the envelope is still filled from whatever was read.
CInteractiveData ReadServerLine(const std::string& line) {
  Json::Value value;
  EXPECT_TRUE(JsonRule::Parse(line, value)) << line;
  CInteractiveData envelope;
  envelope.FromJson(value);
  return envelope;
}

bool IsGuidText(const std::string& text) {
  // The form is 32 lower-case hex digits without dashes or braces; the size check also rules out
  // an empty text.
  return text.size() == 32 && text.find_first_not_of("0123456789abcdef") == std::string::npos;
}

// The record is not const because writing can change it: a group envelope stores its fresh id in
// itself.
std::string WriteLine(IJsonSerializable& record) {
  Json::Value object;
  record.ToJson(object);
  return JsonRule::Write(object);
}

}  // namespace

TEST(ServerEnvelope, DataMemberByKind) {
  struct Case {
    const char* line;
    const char* data;  // expected data as compact text
  };
  // Text in "data" is parsed a second time as JSON, comments allowed, while a number or an array
  // is taken as it stands. The expected texts end in a newline because JsonRule::Write adds one.
  const Case cases[] = {
      {R"({"type":"x","data":"{\"a\":1,\"b\":\"客\"}"})", "{\"a\":1,\"b\":\"客\"}\n"},
      {R"({"data":"/* c */ [1,2]"})", "[1,2]\n"},
      {R"({"data":5})", "5\n"},
      {R"({"data":[{"a":1}]})", "[{\"a\":1}]\n"},
      {R"({})", "null\n"},
      {R"({"data":null})", "null\n"},
      {R"({"data":"not json"})", "null\n"},        // never the string it held
      {R"({"data":"{\"a\":1,\"b\":"})", "{\"a\":1,\"b\":null}\n"},  // what was read before the error
  };
  for (const Case& c : cases) EXPECT_EQ(JsonRule::Write(ReadServerLine(c.line).data), c.data) << c.line;
}

TEST(ServerEnvelope, MissingMembersReadAsEmptyTexts) {
  CInteractiveData envelope;
  // Old values in each member show that a reused envelope carries nothing over from an earlier
  // read.
  envelope.msg_id = envelope.type = envelope.from = envelope.to = envelope.sid = envelope.datetime = "old";
  envelope.data = 1;
  envelope.FromJson(J("{}"));
  for (const std::string* text : {&envelope.msg_id, &envelope.type, &envelope.from, &envelope.to, &envelope.sid,
                                   &envelope.datetime})
    EXPECT_EQ(*text, "");
  EXPECT_TRUE(envelope.data.isNull());
}

TEST(ServerEnvelope, WrongMemberTypesRaiseConversionErrors) {
  struct Case {
    const char* line;
    const char* error;
  };
  const Case cases[] = {
      {R"({"msg_id":7})", "Type is not convertible to string"},
      {R"({"type":["send_web_msg"]})", "Type is not convertible to string"},
      {R"({"sid":{"a":1}})", "Type is not convertible to string"},
  };
  for (const Case& c : cases) {
    Json::Value value = J(c.line);
    CInteractiveData envelope;
    try {
      envelope.FromJson(value);
      // Reached only when nothing was thrown. It does not end the test, so the remaining cases
      // still run.
      ADD_FAILURE() << "no error for " << c.line;
    } catch (const std::runtime_error& error) {
      EXPECT_STREQ(error.what(), c.error) << c.line;
    }
  }
}

TEST(ServerEnvelope, WritesAllSevenMembersLikePython) {
  CInteractiveData envelope;
  envelope.msg_id = "m1";
  envelope.type = "send_web_msg";
  envelope.from = "客服01";
  envelope.to = "customer";
  envelope.sid = "s1";
  envelope.datetime = "2026-12-17 03:04:05";
  // "msgtext" is itself JSON text with quotes and a newline, so the line needs two levels of
  // escaping and the read back has to undo just one.
  envelope.data = J(R"({"msgtext":"{\"D\":\"你好\"}\n","pid":12})");
  Json::Value object;
  envelope.ToJson(object);
  const std::string line = JsonRule::Write(object);
  EXPECT_EQ(line, modeltest::PythonDump(object));
  // Members come out sorted by name, which puts "data" first whatever the order of assignment.
  EXPECT_EQ(line.rfind("{\"data\":{", 0), 0u);

  CInteractiveData empty;
  EXPECT_EQ(WriteLine(empty), "{\"data\":null,\"datetime\":\"\",\"from\":\"\",\"msg_id\":\"\",\"sid\":\"\",\"to\":\"\",\"type\":\"\"}\n");

  CInteractiveData back = ReadServerLine(line);
  EXPECT_EQ(back.from, "客服01");
  EXPECT_EQ(back.datetime, envelope.datetime);
  EXPECT_EQ(back.data, envelope.data);
}

TEST(GroupEnvelope, EveryWriteHasItsOwnId) {
  CSInteractiveData envelope;
  envelope.id = "caller-id";
  const std::string first = WriteLine(envelope);
  // A copy, because the second write replaces the id held in the envelope.
  const std::string firstId = envelope.id;
  const std::string second = WriteLine(envelope);
  EXPECT_TRUE(IsGuidText(firstId)) << firstId;
  EXPECT_TRUE(IsGuidText(envelope.id)) << envelope.id;
  EXPECT_NE(firstId, envelope.id);
  // An id set by the caller is overwritten and does not reach the line.
  EXPECT_EQ(first.find("caller-id"), std::string::npos);
  EXPECT_NE(second.find("\"id\":\"" + envelope.id + "\""), std::string::npos);
}

TEST(GroupEnvelope, OptionalMembersOnlyWhenSet) {
  CSInteractiveData envelope;
  envelope.from = "me";
  envelope.to = "group.host";
  envelope.type = "presence";
  envelope.version = "1.0";
  std::string line = WriteLine(envelope);
  // The id is known only after the write, so the expected text takes it from the envelope. "aid"
  // and "body" are absent here, not written as empty or null.
  EXPECT_EQ(line, "{\"from\":\"me\",\"id\":\"" + envelope.id + "\",\"to\":\"group.host\",\"type\":\"presence\",\"version\":\"1.0\"}\n");

  envelope.aid = "a1";
  envelope.body = J(R"({"状态":"chat"})");
  Json::Value object;
  envelope.ToJson(object);
  line = JsonRule::Write(object);
  EXPECT_EQ(line, modeltest::PythonDump(object));
  EXPECT_NE(line.find("\"aid\":\"a1\",\"body\":{\"状态\":\"chat\"}"), std::string::npos);
}

TEST(GroupEnvelope, Reading) {
  struct Case {
    const char* line;
    const char* body;  // expected body, starting from [0]
  };
  const Case cases[] = {
      {R"({"body":"{\"gid\":\"g\"}"})", "{\"gid\":\"g\"}\n"},
      {R"({"body":"not json"})", "[0]\n"},  // keeps its value
      {R"({"body":[1,"二"]})", "[1,\"二\"]\n"},
      {R"({"body":7})", "7\n"},
      {R"({})", "null\n"},
  };
  for (const Case& c : cases) {
    CSInteractiveData envelope;
    // Starting from [0] tells a kept body from one reset to null: unparsable text keeps [0], a
    // missing member gives null.
    envelope.body = J("[0]");
    envelope.version = "kept";
    envelope.FromJson(J(c.line));
    EXPECT_EQ(JsonRule::Write(envelope.body), c.body) << c.line;
    // The version is written but not read: it keeps its value here, and below "9.9" on the line
    // leaves it empty.
    EXPECT_EQ(envelope.version, "kept");
  }

  CSInteractiveData envelope;
  envelope.FromJson(J(R"({"id":"i","type":"message_chat","aid":"a","from":"f","to":"t","version":"9.9"})"));
  EXPECT_EQ(envelope.id + envelope.type + envelope.aid + envelope.from + envelope.to, "imessage_chataft");
  EXPECT_EQ(envelope.version, "");
}
