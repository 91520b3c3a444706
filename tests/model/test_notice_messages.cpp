/*
 * Feeds JSON through the readers of notice, history, customer card, search and plugin records, and
 * compares the exact text that request records write. J turns a literal into a JSON value, a
 * FromJson method or a free reader fills the record, and WriteRecord gives the text back with a
 * final newline. Many inputs carry a member in the wrong JSON type on purpose, to pin which
 * members are converted and which keep their default. Envelope wraps data for the readers that
 * take a whole message, and PythonZip supplies compressed data made outside the code under test.
 */
#include <gtest/gtest.h>

#include "PythonJson.h"
#include "model/NoticeMessages.h"

using modeltest::ErrorOf;
using modeltest::J;
using modeltest::WriteRecord;

namespace {

// The data text is parsed here, so readers get a JSON value. ListFillers compares from, sid and
// datetime with these literals, so both places have to change together.
CInteractiveData Envelope(const std::string& data) {
  CInteractiveData envelope;
  envelope.from = "cust01";
  envelope.sid = "sid-9";
  envelope.datetime = "2026-12-17 10:00:00";
  envelope.data = J(data);
  return envelope;
}

// Base64 of the zlib stream of `text`, made by python's zlib.
std::string PythonZip(const std::string& text) {
  std::string out;
  // The text goes in through standard input as raw bytes, which keeps quotes and non-ASCII
  // characters away from command-line handling. sys.stdout.write adds no newline, so the output is
  // the bare base64 text.
  EXPECT_EQ(testsupport::RunCommand({testsupport::Python(), "-c",
                                     "import sys,zlib,base64;sys.stdout.write(base64.b64encode(zlib.compress("
                                     "sys.stdin.buffer.read())).decode())"},
                                    &out, text),
            0);
  return out;
}

}  // namespace

TEST(MsgManagerList, CodeDecidesWhatDataHolds) {
  CMsgManagerList list;
  // The data is a string that itself holds a JSON array. Its number 5 is skipped, which leaves
  // three items, and the code is accepted as text as well as as a number.
  list.FromJson(J(R"({"code":"1","cType":2,"index":3,"pageSize":20,"data":"[\"a\",\"b\",5,\"c\"]"})"));
  EXPECT_EQ(list.items, (std::vector<std::string>{"a", "b", "c"}));
  EXPECT_EQ(list.index, 3);
  EXPECT_EQ(list.pageSize, 20);

  CMsgManagerList typeThree;
  // With cType 3 a successful answer is not read as a list: the items stay empty and index stays 0
  // although the message has 3.
  typeThree.FromJson(J(R"({"code":1,"cType":3,"index":3,"data":["a"]})"));
  EXPECT_TRUE(typeThree.items.empty());
  EXPECT_EQ(typeThree.index, 0);

  CMsgManagerList failed;
  // With code 0 the data is kept as plain text in rawData and is not read as items.
  failed.FromJson(J(R"({"code":0,"data":"busy"})"));
  EXPECT_EQ(failed.rawData, "busy");
  EXPECT_TRUE(failed.items.empty());

  CMsgManagerList request;
  request.cType = 1;
  request.index = 2;
  request.pageSize = 30;
  // A request carries just its type and paging members; code and data belong to answers.
  EXPECT_EQ(WriteRecord(request), "{\"cType\":1,\"index\":2,\"pageSize\":30}\n");
}

TEST(MsgManagerMsg, HistoryKindsByMessageType) {
  const std::string orders = R"([{"message_id":"m1","type":2,"orderId":"o1"},{"message_id":"m2","type":"3"}])";
  CMsgManagerMsg zipped;
  Json::Value answer = J(R"({"code":1,"mType":4,"toPin":"p"})");
  // The compressed orders are added after parsing, so the base64 text needs no place in the JSON
  // literal.
  answer["data"] = PythonZip(orders);
  zipped.FromJson(answer);
  ASSERT_EQ(zipped.orders.size(), 2u);
  EXPECT_EQ(zipped.orders[0].orderId, "o1");
  EXPECT_EQ(zipped.orders[0].type, 2);
  // The second order's type is the text "3", which is not converted and leaves 0; the first one's
  // number 2 is taken.
  EXPECT_EQ(zipped.orders[1].type, 0);
  EXPECT_EQ(zipped.toPin, "p");

  CMsgManagerMsg badZip;
  // Data that cannot be decoded leaves the order list empty, without any other sign in the record
  // checked here.
  badZip.FromJson(J(R"({"code":1,"mType":4,"data":"not base64 zlib"})"));
  EXPECT_TRUE(badZip.orders.empty());

  CMsgManagerMsg unknown;
  unknown.FromJson(J(R"({"code":1,"mType":5,"data":[{"content":"x"}]})"));
  // mType selects which one of the four lists is filled, so a type without a list must leave all
  // of them empty.
  EXPECT_TRUE(unknown.records.empty() && unknown.orders.empty() && unknown.notices.empty() && unknown.transfers.empty());

  CMsgManagerMsg history;
  // The direction comes from servicesend: waiterSend ends as 1 although the message gives that
  // member as 0. The pid and sid of the message are not taken over. The channel is read, but the
  // written form below does not contain it.
  history.FromJson(J(R"({"code":1,"mType":1,"data":[{"content":"x","pid":"7","sid":"s","servicesend":1,"waiterSend":0,"channel":2}]})"));
  ASSERT_EQ(history.records.size(), 1u);
  CMsgManagerMsgRecord& record = history.records[0];
  EXPECT_EQ(record.pid, "0");
  EXPECT_EQ(record.sid, "");
  EXPECT_EQ(record.waiterSend, 1);
  EXPECT_EQ(record.channel, 2);
  EXPECT_EQ(WriteRecord(record),
            "{\"content\":\"x\",\"created\":\"\",\"customer\":\"\",\"pid\":\"0\",\"sid\":\"\",\"waiter\":\"\",\"waiterSend\":1}\n");

  CMsgManagerMsg transfers;
  // The array may come as text, as here, or directly as JSON, as in the notices below.
  transfers.FromJson(J(R"({"code":1,"mType":2,"data":"[{\"sender\":\"s\"}]"})"));
  ASSERT_EQ(transfers.transfers.size(), 1u);
  EXPECT_EQ(transfers.transfers[0].sender, "s");
  CMsgManagerMsg notices;
  notices.FromJson(J(R"({"code":1,"mType":3,"data":[{"title":"t"},{"title":"u"}]})"));
  EXPECT_EQ(notices.notices.size(), 2u);
}

TEST(MsgManagerMsg, RequestWritesSourceAndVersionOnlyWhenSet) {
  CMsgManagerMsg request;
  request.mType = 1;
  request.toPin = "p";
  request.beginTime = "b";
  request.endTime = "e";
  EXPECT_EQ(WriteRecord(request), "{\"beginTime\":\"b\",\"endTime\":\"e\",\"mType\":1,\"toPin\":\"p\"}\n");
  // One member controls two: setting mSource adds mSource and also the version "2.0". Without it
  // neither is written.
  request.mSource = 1;
  EXPECT_EQ(WriteRecord(request),
            "{\"beginTime\":\"b\",\"endTime\":\"e\",\"mSource\":1,\"mType\":1,\"toPin\":\"p\",\"version\":\"2.0\"}\n");
}

TEST(SuggestMsg, OptionalMembersLeftOutAndWideTextInUtf8) {
  CSuggestMsg suggest;
  suggest.advicePin = "w1";
  suggest.adviceContent = "好";
  // adviceContentText and from appear although the test does not set them, while the sex, name,
  // phone and mail members are left out until they get a value.
  EXPECT_EQ(WriteRecord(suggest), "{\"adviceContent\":\"好\",\"adviceContentText\":\"来自OsteroPC客户端的意见反馈\","
                                  "\"advicePin\":\"w1\",\"from\":12}\n");
  // Zero is a real value for csex and must be written, so code that skips the member cannot use
  // zero as the sign for "not set".
  suggest.csex = 0;
  suggest.cname = "n";
  suggest.cphone = "1";
  suggest.cemail = "e";
  modeltest::ExpectWritesLikePython({&suggest});
  EXPECT_NE(WriteRecord(suggest).find("\"csex\":0,"), std::string::npos);
}

TEST(NoticeRecords, SourceTypesAndSwitchDomain) {
  // The source is accepted as text and as a number. The other members below are strict: a textual
  // type leaves 0 and a numeric buzid leaves an empty string.
  for (const char* data : {R"({"source":"7"})", R"({"source":7})"}) {
    CUniformNotice notice;
    notice.FromJson(J(data));
    EXPECT_EQ(notice.source, 7) << data;
  }
  CUniformNotice notice;
  notice.FromJson(J(R"({"type":"2","buzid":5,"extend":"x","title":"t"})"));
  EXPECT_EQ(notice.type, 0);
  EXPECT_EQ(notice.buzid, "");
  EXPECT_EQ(notice.extend, "x");

  CServerChangeMsg change;
  // A number is not turned into a domain name; the member stays empty until a string arrives.
  change.FromJson(J(R"({"domain":9})"));
  EXPECT_EQ(change.domain, "");
  change.FromJson(J(R"({"domain":"chat9"})"));
  EXPECT_EQ(change.domain, "chat9");
}

TEST(KwUserMsg, CustomerAndStaffCards) {
  CKwUserMsg customer;
  // The textual uclass is not converted and gives -1. Without a sex member the value is 2, and a
  // card without erp is a customer with userType 1.
  customer.FromJson(J(R"({"pin":"c1","nickname":"n","uclass":"3","phone":"p","name":"nm"})"));
  EXPECT_EQ(customer.pin, "c1");
  EXPECT_EQ(customer.uclass, -1);
  EXPECT_EQ(customer.sex, 2);
  EXPECT_EQ(customer.userType, 1);
  EXPECT_EQ(customer.phone, "p");

  CKwUserMsg both;
  // A card with an erp is read as staff: the erp replaces the pin, and name, picture and tel
  // supply nickname, avatar and phone. The userType 5 of the message is ignored in favour of -1.
  both.FromJson(J(R"({"pin":"c1","erp":"e1","name":"张三","picture":"pic","tel":"t","sex":1,"userType":5})"));
  EXPECT_EQ(both.pin, "e1");
  EXPECT_EQ(both.userType, -1);
  EXPECT_EQ(both.grade, "Kwellan员工");
  EXPECT_EQ(both.nickname, "张三");
  EXPECT_EQ(both.avatar, "pic");
  EXPECT_EQ(both.phone, "t");
  EXPECT_EQ(both.sex, 1);

  CKwUserMsg card;
  // On this card phone means the landline and mobile the phone, so the two must not be read under
  // equal names.
  ReadBusinessCard(card, J(R"({"pin":"c","name":"n","imgUrl":"i","phone":"land","mobile":"m","nickName":"nick"})"));
  EXPECT_EQ(card.avatar, "i");
  EXPECT_EQ(card.landline, "land");
  EXPECT_EQ(card.phone, "m");
  EXPECT_EQ(card.nickname, "nick");
  CKwUserMsg staff;
  // The staff card has no nickName, so the name serves as the nickname, and the erp becomes the
  // pin.
  ReadBusinessCard(staff, J(R"({"erp":"e","name":"n","landline":"l","tel":"t","department":"d"})"));
  EXPECT_EQ(staff.pin, "e");
  EXPECT_EQ(staff.nickname, "n");
  EXPECT_EQ(staff.landline, "l");
  EXPECT_EQ(staff.department, "d");
}

TEST(ListFillers, PersonalInfoQueuesAndEvaluation) {
  CPersonalInfoResult info;
  // The infos arrive as text holding an array, and the numeric sex becomes true for 1 and false
  // for 0.
  ReadPersonalInfo(Envelope(R"({"code":1,"infos":"[{\"pin\":\"a\",\"sex\":1},{\"pin\":\"b\",\"sex\":0}]"})"), info);
  EXPECT_EQ(info.code, 1);
  ASSERT_EQ(info.infos.size(), 2u);
  EXPECT_TRUE(info.infos[0].sex);
  EXPECT_FALSE(info.infos[1].sex);

  CQueueMsgList queues;
  // A lone object is not accepted as a list of one; only an array yields queues.
  ReadQueueList(Envelope(R"({"groupId":"g","queuingNum":3})"), queues);
  EXPECT_TRUE(queues.items.empty());
  ReadQueueList(Envelope(R"([{"groupId":"g","queuingNum":3,"waiter":"w"},{"groupId":"h"}])"), queues);
  ASSERT_EQ(queues.items.size(), 2u);
  EXPECT_EQ(queues.items[0].queuingNum, 3);
  EXPECT_EQ(queues.items[1].groupId, "h");

  CChat_Msg chat;
  CInteractiveData envelope = Envelope(R"({"backMsg":"已邀评","customer":"c"})");
  // The message text comes from data, while sender, session and time are taken from the envelope
  // around it.
  FillEvaluateResult(envelope, chat, envelope.data);
  EXPECT_EQ(chat.json.D, "已邀评");
  EXPECT_EQ(chat.json.flags, 4096);
  EXPECT_EQ(chat.envFrom, "cust01");
  EXPECT_EQ(chat.envSid, "sid-9");
  EXPECT_EQ(chat.envDatetime, "2026-12-17 10:00:00");
}

TEST(Search, ResultsAndStatesInMemberOrder) {
  CSearchResult result;
  // Conversion differs by member: the textual level "3" is read as 3, but the textual seq and
  // groupId give 0.
  result.FromJson(J(R"({"code":1,"waiters":[{"name":"w","level":"3","seq":"2"}],
                        "venders":[{"name":"v","venderId":10,"groupId":"4"}],"staffs":[{"erp":"e"}]})"));
  EXPECT_EQ(result.code, 1);
  ASSERT_EQ(result.waiters.size(), 1u);
  EXPECT_EQ(result.waiters[0].level, 3);
  EXPECT_EQ(result.waiters[0].seq, 0);
  EXPECT_EQ(result.venders[0].venderId, 10);
  EXPECT_EQ(result.venders[0].groupId, 0);
  EXPECT_EQ(result.staffs[0].erp, "e");

  CSearchStatusResult states;
  // Members of one object come in byte order of their names, so "Ab" precedes "ab" and "zz", while
  // the objects keep their array order and "c" is last. Text "2" counts as 2; "x" and null give 0.
  // The string element is skipped, and staffs is ignored because it is no array.
  states.FromJson(J(R"({"waiters":[{"zz":1,"Ab":"2","ab":"x"},"skip",{"c":null}],"staffs":{"s":1}})"));
  using State = std::pair<std::string, int>;
  EXPECT_EQ(states.waiterStates, (std::vector<State>{{"Ab", 2}, {"ab", 0}, {"zz", 1}, {"c", 0}}));
  EXPECT_TRUE(states.staffStates.empty());
}

TEST(Plugins, ListSkipsWithdrawnAndSelectionRoundTrips) {
  CPluginInfos list;
  ParsePluginList(list, J(R"({"plugins":[]})"));
  EXPECT_TRUE(list.items.empty());
  // The entry with version "-1" is dropped, so five elements give four items and later indexes
  // shift by one. The flag def takes false as 0, "yes" as 1 and the number 3 as it is.
  ParsePluginList(list, J(R"([{"categoryName":"c","categoryId":2,"plugins":{"name":"a","version":"1.0","def":false}},
                              {"plugins":{"name":"gone","version":"-1"}},
                              {},
                              {"categoryId":"9","plugins":{"name":"b","def":"yes"}},
                              {"plugins":{"name":"c","def":3}}])"));
  ASSERT_EQ(list.items.size(), 4u);
  EXPECT_EQ(list.items[0].categoryId, 2);
  EXPECT_EQ(list.items[0].def, 0);
  EXPECT_EQ(list.items[1].name, "");
  EXPECT_EQ(list.items[1].categoryId, 0);  // an empty element reads nothing
  // A category id of the wrong type gives -1, unlike the empty element above, which keeps 0.
  EXPECT_EQ(list.items[2].categoryId, -1);
  EXPECT_EQ(list.items[2].def, 1);
  EXPECT_EQ(list.items[3].def, 3);

  CSelectedPluginList selection;
  selection.ids = {"p1", "插件2"};
  std::string text;
  WritePluginListJson(selection, text);
  EXPECT_EQ(text, "{\"PLUGINS\":[\"p1\",\"插件2\"]}\n");
  CSelectedPluginList read;
  ReadPluginListJson(read, text);
  EXPECT_TRUE(read.ok);
  EXPECT_EQ(read.ids, selection.ids);
  // Both empty and broken text must clear ok and leave no ids, so a caller can tell a failed read
  // from an empty selection.
  for (const char* bad : {"", "{broken"}) {
    CSelectedPluginList none;
    ReadPluginListJson(none, bad);
    EXPECT_FALSE(none.ok) << bad;
    EXPECT_TRUE(none.ids.empty());
  }
}
