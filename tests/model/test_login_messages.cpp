/*
 * Feeds small JSON texts to the login, organisation, presence, storage and version records and
 * checks the fields they end up with. J turns a text into a JSON value, which goes either straight
 * to FromJson or, wrapped by Envelope, to the free functions that fill lists and presences. Many
 * cases pin down how forgiving each field is: some take a number written as text, some keep their
 * old value on a wrong type, and some raise an error. The digest tests depend on order, as they
 * write a login before they look at its digest.
 */
#include "model/LoginMessages.h"

#include <gtest/gtest.h>

#include "PythonJson.h"
#include "app/BuildSettings.h"

using modeltest::ErrorOf;
using modeltest::J;

namespace {

// Sets just the two members these tests use; to matters where a waiter's own state is read,
// because the pin comes from it.
CInteractiveData Envelope(const std::string& data, const std::string& to = "") {
  CInteractiveData envelope;
  envelope.data = J(data);
  envelope.to = to;
  return envelope;
}

std::string ToHex(const std::string& bytes) {
  static const char kHex[] = "0123456789abcdef";
  std::string hex;
  // unsigned keeps the shift from going negative: 0xBF gives the indexes 11 and 15, so "bf".
  for (unsigned char c : bytes) {
    hex += kHex[c >> 4];
    hex += kHex[c & 15];
  }
  return hex;
}

// The plain text of a digest, decrypted by the openssl command.
std::string DecryptDigest(const std::string& digestHex) {
  std::string cipher;
  // Two hex digits make one byte, so "BF" becomes 0xBF; the bound leaves out a single digit at the
  // end.
  for (size_t i = 0; i + 1 < digestHex.size(); i += 2)
    cipher.push_back(static_cast<char>(std::stoi(digestHex.substr(i, 2), nullptr, 16)));
  std::string plain;
  // Needs the openssl command on the machine. The key is already hex but the IV is raw bytes,
  // hence ToHex. openssl strips the padding itself, so plain can be compared directly.
  int status = testsupport::RunCommand({"openssl", "enc", "-d", "-aes-192-cbc", "-K", BuildSettings::PasswordKeyHex(),
                                        "-iv", ToHex(BuildSettings::PasswordIv())},
                                       &plain, cipher);
  EXPECT_EQ(status, 0);
  return plain;
}

}  // namespace

TEST(LoginInfo, DigestCarriesTheCredentialsOnly) {
  struct Case {
    std::string pin;
    std::string password;
    std::string plain;  // the encrypted text, in the ANSI code page
  };
  const std::string pin32(32, 'p');
  // One character over the longest pin kept whole. It is cut to 30, not 32, and the leading q
  // shows that the front survives.
  const std::string pin33 = "q" + std::string(32, 'p');
  const Case cases[] = {
      {"a", "b", "{\"pin\":\"a\",\"pwd\":\"b\"}\n"},  // 22 bytes: two blocks
      {pin32, "pw", "{\"pin\":\"" + pin32 + "\",\"pwd\":\"pw\"}\n"},
      {pin33, "pw", "{\"pin\":\"" + pin33.substr(0, 30) + "\",\"pwd\":\"pw\"}\n"},
      {"客服", "x\"y", "{\"pin\":\"\xBF\xCD\xB7\xFE\",\"pwd\":\"x\\\"y\"}\n"},
  };
  for (const Case& c : cases) {
    CUserLoginInfo login(c.pin, c.password, 1, "1.3.21100", true, false);
    // Writing comes first, as the checks below read the digest from the login itself after it was
    // written.
    std::string line = modeltest::WriteRecord(login);
    // Padding adds 1 to 16 bytes, so even a full last block gains another. 22 bytes give 22 / 16 +
    // 1 = 2 blocks of 16 bytes, which is 64 hex digits.
    EXPECT_EQ(login.digest.size(), (c.plain.size() / 16 + 1) * 32) << c.pin;
    EXPECT_EQ(login.digest.find_first_not_of("0123456789ABCDEF"), std::string::npos);
    EXPECT_EQ(DecryptDigest(login.digest), c.plain) << c.pin;
    // The written line has no pin or password of its own; they appear in the digest alone.
    EXPECT_EQ(line, "{\"authType\":\"normal\",\"digest\":\"" + login.digest + "\",\"sid\":\"" + login.sid +
                        "\",\"state\":1}\n");
  }
  CUserLoginInfo shortened(pin33, "pw", 0, "v", false, false);
  modeltest::WriteRecord(shortened);
  // Writing shortens the pin in the record too, not just in the digest.
  EXPECT_EQ(shortened.pin, pin33.substr(0, 30));
}

TEST(LoginInfo, CopiesAndReading) {
  CUserLoginInfo login("pin", "pwd", 3, "2.0", true, true);
  CUserLoginInfo other("x", "y", 0, "v", false, false);
  EXPECT_EQ(login.sid.size(), 32u);
  // Each login gets its own sid at construction, whereas a copy keeps the sid of its source.
  EXPECT_NE(login.sid, other.sid);
  EXPECT_EQ(login.authType, "normal");
  modeltest::WriteRecord(login);
  // Without a digest in the source, the empty one in the copy below would prove nothing.
  ASSERT_FALSE(login.digest.empty());

  CUserLoginInfo copy(login);
  // The copy constructor drops the digest, but the assignment further down carries it over. Code
  // that passes logins by value must allow for that.
  EXPECT_EQ(copy.digest, "");
  EXPECT_EQ(copy.sid, login.sid);
  EXPECT_EQ(copy.pwd, "pwd");
  EXPECT_TRUE(copy.checkVersion && copy.connectFlag);
  other = login;
  EXPECT_EQ(other.digest, login.digest);

  // The state arrives as text and is still read as the number 7.
  other.FromJson(J(R"({"sid":"s","authType":"t","state":"7","digest":"D"})"));
  EXPECT_EQ(other.sid + other.authType + other.digest, "stD");
  EXPECT_EQ(other.state, 7);
  modeltest::ExpectWritesLikePython({&login});
}

TEST(OrganisationTree, ReadsGroupsUsersAndGender) {
  CUserGroup groups;
  // users appears both as a single object and as an array, groupid both as text and as a number,
  // and one group is nested in another.
  ReadUserGroups(Envelope(R"([
      {"groupid":"12","groupname":"售前","groupType":"shop",
       "users":{"id":1,"pin":"u1","presence":2},
       "group":[{"groupid":13,"users":[{"gender":"0"},{"gender":2},{"gender":0},{"gender":false},{}],"groupType":5}]},
      {"groupid":14}])"),
                 groups);
  ASSERT_EQ(groups.items.size(), 2u);
  const CInit_Data& top = groups.items[0];
  EXPECT_EQ(top.groupid, 12);
  EXPECT_EQ(top.groupname, "售前");
  ASSERT_EQ(top.users.size(), 1u);  // one object, not an array
  EXPECT_EQ(top.users[0].pin, "u1");
  EXPECT_EQ(top.users[0].presence, 2);
  ASSERT_EQ(top.group.size(), 1u);
  const CInit_Data& sub = top.group[0];
  EXPECT_EQ(sub.groupType, "");  // a number is not taken
  ASSERT_EQ(sub.users.size(), 5u);
  // Zero gives false both as a number and as the text "0". The boolean false and a missing member
  // both give true.
  const bool genders[] = {false, true, false, true, true};
  for (size_t i = 0; i < 5; ++i) EXPECT_EQ(sub.users[i].gender, genders[i]) << i;

  CUserGroup single;
  ReadUserGroups(Envelope(R"({"groupid":1})"), single);
  // Reading adds to the list: the lone object became one group, and null neither adds to it nor
  // clears it.
  ReadUserGroups(Envelope("null"), single);
  EXPECT_EQ(single.items.size(), 1u);

  CInit_Data kept;
  kept.groupType = "old";
  kept.FromJson(J(R"({"groupType":3})"));
  // A groupType that is not text leaves the earlier value alone and raises no error.
  EXPECT_EQ(kept.groupType, "old");
}

TEST(OrganisationTree, UserRoundTripAndWrongTypes) {
  CUser user;
  user.id = 42;
  user.pin = "客服甲";
  user.nickname = "小\"甲\"";
  user.presence = 1;
  user.type = 2;
  user.sid = "s";
  user.status = "忙碌";
  // Set so that the check after the round trip can show that writing leaves it out.
  user.imgurl = "not written";
  CUser back;
  back.FromJson(J(modeltest::WriteRecord(user)));
  EXPECT_EQ(back.id, 42);
  EXPECT_EQ(back.pin, user.pin);
  EXPECT_EQ(back.nickname, user.nickname);
  EXPECT_EQ(back.presence, 1);
  EXPECT_EQ(back.type, 2);
  EXPECT_EQ(back.status, user.status);
  EXPECT_EQ(back.imgurl, "");
  modeltest::ExpectWritesLikePython({&user});

  // A user is stricter than a group: presence as text raises an error, while a groupid given as
  // text is converted.
  EXPECT_EQ(ErrorOf([] { CUser u; u.FromJson(J(R"({"presence":"1"})")); }), "Type is not convertible to int");
  EXPECT_EQ(ErrorOf([] { CUser u; u.FromJson(J(R"({"pin":5})")); }), "Type is not convertible to string");
  // The error of a user deep in the list passes through ReadUserGroups to the caller.
  EXPECT_EQ(ErrorOf([] {
              CUserGroup g;
              ReadUserGroups(Envelope(R"([{"users":[{"nickname":[1]}]}])"), g);
            }),
            "Type is not convertible to string");
}

TEST(LoginAnswer, RoundTripAndIdentityAsText) {
  CLoginBackInfo answer;
  answer.code = 1;
  answer.info = "登录成功";
  answer.data.leader = 1;
  answer.data.sid = "sid-1";
  answer.data.serviceType = 3;
  answer.data.pin = "waiter";
  answer.data.digest = "d";
  answer.data.imgurl = "http://img/1.png";
  CLoginBackInfo back;
  back.FromJson(J(modeltest::WriteRecord(answer)));
  EXPECT_EQ(back.code, 1);
  EXPECT_EQ(back.info, answer.info);
  EXPECT_EQ(back.data.leader, 1);
  EXPECT_EQ(back.data.serviceType, 3);
  EXPECT_EQ(back.data.pin + back.data.sid + back.data.digest + back.data.imgurl, "waitersid-1dhttp://img/1.png");

  CLoginBackInfo fromText;
  // data may be a text that holds JSON of its own. The numbers inside and outside it are given as
  // text and still converted.
  fromText.FromJson(J(R"({"code":"-1","info":"x","data":"{\"pin\":\"p\",\"leader\":\"2\"}"})"));
  EXPECT_EQ(fromText.code, -1);
  EXPECT_EQ(fromText.data.pin, "p");
  EXPECT_EQ(fromText.data.leader, 2);
  // The same record is read again on purpose: when the inner text cannot be parsed, the data of
  // the previous read stays.
  fromText.FromJson(J(R"({"data":"broken {"})"));
  EXPECT_EQ(fromText.data.pin, "p");  // kept

  CLoginSuccessInfo success;
  EXPECT_EQ(success.state, -1);
  EXPECT_EQ(success.loginFlag, 1);
  success.pin = "p";
  success.sid = "s";
  success.version = "1.3.21100";
  success.password = "secret";
  success.state = 2;
  // The password was set above but must not be written, and neither is loginFlag.
  EXPECT_EQ(modeltest::WriteRecord(success), "{\"pin\":\"p\",\"sid\":\"s\",\"state\":2,\"version\":\"1.3.21100\"}\n");
  CLoginSuccessInfo read;
  read.FromJson(J(R"({"pin":"a","sid":"b","version":"c","state":5,"password":"x"})"));
  EXPECT_EQ(read.pin + read.sid + read.version + read.password, "abc");
  // state is written but not read back: the 5 in the text is ignored and the default stays.
  EXPECT_EQ(read.state, -1);
  modeltest::ExpectWritesLikePython({&answer, &success});
}

TEST(BlackList, OnlyANonEmptyArrayFillsIt) {
  struct Case {
    const char* data;
    size_t count;
  };
  // A lone object gives no entry here, whereas the group lists take it as one item.
  const Case cases[] = {{R"([{"pin":"a","nickname":"甲"},{"pin":"b"}])", 2}, {"[]", 0}, {R"({"pin":"a"})", 0}, {"null", 0}};
  for (const Case& c : cases) {
    CBlackList list;
    ReadBlackList(Envelope(c.data), list);
    EXPECT_EQ(list.items.size(), c.count) << c.data;
  }
  CBlackList list;
  ReadBlackList(Envelope(R"([{"pin":"a","nickname":"甲"}])"), list);
  EXPECT_EQ(list.items[0].nickname, "甲");
  Json::Value object;
  list.items[0].ToJson(object);
  EXPECT_EQ(JsonRule::Write(object), modeltest::PythonDump(object));
}

TEST(StorageConfig, DefaultsAndReading) {
  CBrixa_Config config;
  EXPECT_EQ(config.brixaTimeout, "60000");
  EXPECT_EQ(config.brixaFileBucketName, "zeru_zodu");
  EXPECT_EQ(config.brixaImgBucketName, "rizi_img");
  // rfind starting at 0 can match nowhere but at the front, so this tests the prefix.
  EXPECT_EQ(config.brixaHostName.rfind("http://", 0), 0u);
  EXPECT_EQ(config.brixaAccessKey.size(), 40u);
  EXPECT_EQ(config.brixaSercretkey.size(), 40u);

  struct Case {
    const char* data;
    const char* host;
    const char* timeout;
  };
  const Case cases[] = {
      {R"({"brixaHostName":"store.local"})", "http://store.local", "60000"},
      {R"({"brixaHostName":"http://store.local:81","brixaTimeout":30000})", "http://store.local:81", "30000"},
      {R"({"brixaHostName":"x.http://y","brixaTimeout":"45"})", "x.http://y", "45"},
      {R"({"brixaTimeout":1.5})", "http://", "60000"},
  };
  for (const Case& c : cases) {
    CBrixa_Config read;
    read.FromJson(J(c.data));
    EXPECT_EQ(read.brixaHostName, c.host) << c.data;
    EXPECT_EQ(read.brixaTimeout, c.timeout) << c.data;
    EXPECT_EQ(read.brixaAccessKey, "");  // a missing key empties it
    EXPECT_EQ(read.brixaFileBucketName, "");
  }
}

TEST(SkillGroups, DefaultsAndLists) {
  CKwGroup group;
  EXPECT_EQ(group.groupId, -1);
  EXPECT_EQ(group.status, -1);
  CKwGroupList list;
  ReadKwGroupList(Envelope(R"([{"groupId":"3","groupName":"售后","status":1,"workTime":"9-18"},{"groupName":"x"}])"), list);
  // The second read appends its single object to the two groups already there, which makes three.
  ReadKwGroupList(Envelope(R"({"groupId":4})"), list);
  ASSERT_EQ(list.items.size(), 3u);
  EXPECT_EQ(list.items[0].groupId, 3);
  EXPECT_EQ(list.items[0].groupName, "售后");
  EXPECT_EQ(list.items[0].workTime, "9-18");
  // This group came without a groupId, so it keeps the default.
  EXPECT_EQ(list.items[1].groupId, -1);
  EXPECT_EQ(list.items[2].groupId, 4);
}

TEST(Presence, WaiterStatusText) {
  struct Case {
    std::string data;
    int state;
    int subState;
    std::string statusText;
  };
  const std::string longWord(200, 'w');
  // The member name is the pin and its text reads as state|subState:status. Parts that do not
  // parse count as 0 or empty. The status skips leading blanks and ends at the next one, so " on
  // leave" gives "on", and it holds at most 127 characters.
  const Case cases[] = {
      {R"({"colleague":"1|2:忙碌"})", 1, 2, "[忙碌]"},
      {R"({"colleague":"3|4:"})", 3, 4, "[]"},
      {R"({"colleague":"1|2: on leave"})", 1, 2, "[on]"},
      {R"({"colleague":"-1|x"})", -1, 0, "[]"},
      {R"({"colleague":"online"})", 0, 0, "[]"},
      {R"({"colleague":null})", 0, 0, "[]"},
      {"{\"colleague\":\"5|6:" + longWord + "\"}", 5, 6, "[" + longWord.substr(0, 127) + "]"},
  };
  for (const Case& c : cases) {
    CWaiter_Presence presence;
    FillWaiterPresence(presence, Envelope(c.data));
    EXPECT_EQ(presence.pin, "colleague") << c.data;
    EXPECT_EQ(presence.state, c.state) << c.data;
    EXPECT_EQ(presence.subState, c.subState) << c.data;
    EXPECT_EQ(presence.statusText, c.statusText) << c.data;
  }
  CWaiter_Presence untouched;
  untouched.statusText = "kept";
  // Without data the presence is not touched at all, whereas a null member above resets the status
  // to "[]".
  FillWaiterPresence(untouched, Envelope("null"));
  EXPECT_EQ(untouched.statusText, "kept");
  EXPECT_EQ(ErrorOf([] {
              CWaiter_Presence p;
              FillWaiterPresence(p, Envelope(R"({"a":5})"));
            }),
            "Type is not convertible to string");
}

TEST(Presence, WaiterStateAndCustomers) {
  struct StateCase {
    const char* data;
    int state;
  };
  const StateCase states[] = {{"\"5\"", 5}, {"7", 7}, {"1.5", 0}, {"true", 0}};
  for (const StateCase& c : states) {
    CWaiter_Presence presence;
    // Starting from 99 shows that 1.5 and true set the state to 0 and do not merely leave it
    // alone.
    presence.state = 99;
    FillWaiterState(Envelope(c.data, "me"), presence);
    EXPECT_EQ(presence.pin, "me");
    EXPECT_EQ(presence.state, c.state) << c.data;
  }
  CWaiter_Presence none;
  FillWaiterState(Envelope("null", "me"), none);
  // With null data not even the pin is taken from the envelope.
  EXPECT_EQ(none.pin, "");

  struct CustomerCase {
    const char* data;
    const char* pin;
    bool online;
  };
  // Zero, an empty text, an empty array and null count as offline. An object may also come as
  // text, while a text that is not JSON or an array leaves the pin empty.
  const CustomerCase customers[] = {
      {R"({"b":false,"a":true})", "b", false},  // the last key in byte order
      {R"("{\"c\":1}")", "c", true},
      {R"({"c":0})", "c", false},
      {R"({"c":""})", "c", false},
      {R"({"c":"x"})", "c", true},
      {R"({"c":[]})", "c", false},
      {R"({"c":null})", "c", false},
      {R"("not json")", "", false},
      {R"([{"c":true}])", "", false},
  };
  for (const CustomerCase& c : customers) {
    CUser_Presence presence;
    presence.FromJson(J(c.data));
    EXPECT_EQ(presence.pin, c.pin) << c.data;
    EXPECT_EQ(presence.online, c.online) << c.data;
  }
}

TEST(OneValueResults, SimpleDataAndVersionCheck) {
  struct Case {
    const char* data;
    const char* value;
  };
  // Booleans, integers and texts are stored as text; a fraction, null or an array leaves the old
  // value.
  const Case cases[] = {{"true", "true"}, {"7", "7"}, {"\"文本\"", "文本"}, {"1.5", "old"}, {"null", "old"}, {"[1]", "old"}};
  for (const Case& c : cases) {
    CSimpleData simple;
    simple.value = "old";
    simple.FromJson(J(c.data));
    EXPECT_EQ(simple.value, c.value) << c.data;
  }

  struct VersionCase {
    const char* answer;
    int code;
    const char* url;
  };
  // The first answer is a JSON text that holds an object, with its code as text again. Where no
  // usable code is found, as in true or a bare 5, the result is 400.
  const VersionCase versions[] = {
      {R"("{\"code\":\"200\",\"url\":\"http://u\"}")", 200, "http://u"},
      {R"("not json")", 400, ""},
      {R"({"code":201,"version":"2.0"})", 201, ""},
      {R"({"code":true})", 400, ""},
      {R"(5)", 400, ""},
  };
  for (const VersionCase& c : versions) {
    CVersionChkResult result;
    result.FromJson(J(c.answer));
    EXPECT_EQ(result.code, c.code) << c.answer;
    EXPECT_EQ(result.url, c.url) << c.answer;
  }
}
