/*
 * Checks how chat records are read from and written to JSON. Most reading tests wrap a body in an
 * envelope and hand it to a Fill function, which copies the envelope's fields and parses the body
 * into `json`, where a flag tells shakes, transfers, left messages and history apart. A body often
 * travels as JSON text inside a JSON string, hence the nested escapes in the fixtures. Written
 * records are compared with fixed text or with Python's dump of the same object.
 */
#include "model/ChatMessages.h"

#include <gtest/gtest.h>

#include "PythonJson.h"

using modeltest::ErrorOf;
using modeltest::J;

namespace {

CInteractiveData Envelope(const std::string& type, const std::string& data) {
  CInteractiveData envelope;
  envelope.type = type;
  envelope.from = "cust01";
  envelope.to = "waiter01";
  envelope.sid = "sid-9";
  envelope.datetime = "2026-12-17 10:00:00";
  envelope.data = J(data);
  return envelope;
}

// The "msgtext" member of a customer message whose body is `body`.
std::string WithBody(const std::string& body, const std::string& more = "") {
  Json::Value data(Json::objectValue);
  data["msgtext"] = body;
  std::string text = JsonRule::Write(data);
  // Write ends its text with a newline, which must go first so that the last character is the
  // brace. With `more` as "pid":"77" the brace is then cut and the result ends in ,"pid":"77"}.
  text.pop_back();
  if (!more.empty()) text = text.substr(0, text.size() - 1) + "," + more + "}";
  return text;
}

}  // namespace

TEST(MessageBody, ReadingActionCodesColoursAndFonts) {
  struct Case {
    const char* body;
    int flags;
    const char* D;
    const char* R;
    const char* G;
    const char* F;
    const char* S;
  };
  // Lower-case d wins over D. A shake leaves colour and font at their defaults even when they are
  // given, while an incoming transfer still has its font read. An empty R becomes 255 but a
  // missing one 0, an empty S becomes 15, and the font codes 7 and -1 fall back to 宋体.
  const Case cases[] = {
      {R"({"D":"#A_振动","R":"9","F":"3"})", MF_SHAKE, "#A_振动", "0", "0", "宋体", "15"},
      {R"({"d":"#A_转接-o","F":"7"})", MF_TRANSFER_OUT, "#A_转接-o", "0", "0", "宋体", "15"},
      {R"({"d":"#A_转接","F":"3"})", MF_TRANSFER_IN, "#A_转接", "0", "0", "楷体", "15"},
      {R"({"D":"你好","R":"","G":12,"F":5,"S":12})", 0, "你好", "255", "12", "幼圆", "12"},
      {R"({"D":"x","F":"-1","S":""})", 0, "x", "0", "0", "宋体", "15"},
      {R"({"D":"upper","d":"lower","R":"1"})", 0, "lower", "1", "0", "宋体", "15"},
      {R"({"R":"200"})", 0, "", "0", "0", "宋体", "15"},  // no text member: style not read
  };
  for (const Case& c : cases) {
    CMessageJson body;
    body.FromJson(J(c.body));
    EXPECT_EQ(body.flags, c.flags) << c.body;
    EXPECT_EQ(body.D, c.D) << c.body;
    EXPECT_EQ(body.R, c.R) << c.body;
    EXPECT_EQ(body.G, c.G) << c.body;
    EXPECT_EQ(body.F, c.F) << c.body;
    EXPECT_EQ(body.S, c.S) << c.body;
  }
  // Colours and sizes may come as numbers, but a text member that is a number raises an error.
  EXPECT_EQ(ErrorOf([] { CMessageJson b; b.FromJson(J(R"({"D":5})")); }), "Type is not convertible to string");
}

TEST(MessageBody, WritesTextsInKeyOrderLikePython) {
  CMessageJson body;
  body.D = "<font>你好</font>\n";
  body.R = "255";
  body.flags = MF_SHAKE;
  // The flags are not written. The newline inside D is escaped, so the one real newline is the end
  // of the line.
  EXPECT_EQ(modeltest::WriteRecord(body),
            "{\"B\":\"0\",\"D\":\"<font>你好</font>\\n\",\"F\":\"0\",\"G\":\"0\",\"R\":\"255\",\"S\":\"15\"}\n");

  CMessageInfo colleague;
  colleague.FromUserID = "u1";
  colleague.FromUserName = "同事";
  colleague.SendDataTime = "2026-12-17 10:00:00";
  colleague.FromUserType = 2;
  colleague.json.D = "在吗";
  CChat_Msg chat;
  chat.msgtext = modeltest::WriteRecord(body);
  chat.pid = 12;
  chat.referNum = 3;
  modeltest::ExpectWritesLikePython({&body, &colleague, &chat});

  CMessageInfo back;
  back.FromJson(J(modeltest::WriteRecord(colleague)));
  EXPECT_EQ(back.FromUserName, "同事");
  EXPECT_EQ(back.FromUserType, 2);
  EXPECT_EQ(back.json.D, "在吗");
  // A default body writes the font code "0", and reading turns that code into a name, so F does
  // not survive the round trip unchanged.
  EXPECT_EQ(back.json.F, "宋体");
}

TEST(CustomerMessage, ChatinfoOnlyForAProduct) {
  CChat_Msg chat;
  chat.msgtext = "m";
  EXPECT_EQ(modeltest::WriteRecord(chat), "{\"chatinfo\":null,\"msgtext\":\"m\",\"pid\":0}\n");
  // A product needs a pid above 0; a negative one is treated like none.
  chat.panelInfo.pid = -3;
  EXPECT_EQ(modeltest::WriteRecord(chat), "{\"chatinfo\":null,\"msgtext\":\"m\",\"pid\":0}\n");
  chat.panelInfo.pid = 12;
  chat.panelInfo.wname = "商品";
  std::string line = modeltest::WriteRecord(chat);
  EXPECT_NE(line.find("\"chatinfo\":{"), std::string::npos);

  CChat_Msg back;
  back.FromJson(J(line));
  EXPECT_EQ(back.panelInfo.pid, 12);
  EXPECT_EQ(back.panelInfo.wname, "商品");
}

TEST(CustomerMessage, FillingFromTheEnvelope) {
  const std::string transfer = R"({"d":"#A_转接","f":"同事A","pin":"cust02","r":"专业问题"})";
  struct Case {
    const char* type;
    std::string data;
    int flags;
    std::string D;
  };
  // A shake names the envelope's sender, but an incoming transfer names the customer in `pin`. A
  // referNum replaces the left-message flag with MF_REFERRED. As text, referNum is an error,
  // whereas pid accepts "77". A body that is not JSON raises nothing and leaves D empty.
  const Case cases[] = {
      {"send_web_msg", WithBody(R"({"D":"#A_振动"})"), MF_SHAKE, "cust01震了您一下!"},
      {"send_web_msg", WithBody(transfer), MF_TRANSFER_IN, "您的同事同事A将客户cust02转接给您！转接原因：专业问题"},
      {"send_web_msg", WithBody(R"({"d":"#A_转接-o"})"), MF_TRANSFER_OUT, "您将客户cust01成功转给其他同事！"},
      {"leave_msg", WithBody(R"({"D":"留言"})"), MF_LEAVE_MSG, "留言"},
      {"leave_msg", WithBody(R"({"D":"留言"})", R"("referNum":2)"), MF_REFERRED, "留言"},
      {"send_web_msg", WithBody(R"({"D":"hi"})", R"("referNum":"2")"), -1, ""},  // conversion error
      {"send_web_msg", WithBody("not json", R"("pid":"77")"), 0, ""},
  };
  for (const Case& c : cases) {
    CChat_Msg msg;
    std::string error = ErrorOf([&] { FillWebChatMsg(msg, Envelope(c.type, c.data)); });
    // Negative flags mark a case that must raise; the record is not checked after the error.
    if (c.flags < 0) {
      EXPECT_EQ(error, "Type is not convertible to int") << c.data;
      continue;
    }
    EXPECT_EQ(error, "") << c.data;
    EXPECT_EQ(msg.json.flags, c.flags) << c.data;
    EXPECT_EQ(msg.json.D, c.D) << c.data;
    EXPECT_EQ(msg.envSid + msg.envFrom + msg.envTo + msg.envDatetime, "sid-9cust01waiter012026-12-17 10:00:00");
  }

  CChat_Msg withPid;
  // The chatinfo is JSON text of its own, and its pid is kept apart from the message's pid: 5
  // against 77.
  FillWebChatMsg(withPid, Envelope("send_web_msg", WithBody("{}", R"("pid":"77","chatinfo":"{\"pid\":5}")")));
  EXPECT_EQ(withPid.pid, 77);
  EXPECT_EQ(withPid.panelInfo.pid, 5);

  // A body object lands in `info`; its own body takes the font of code 0.
  CChat_Msg objectBody;
  FillWebChatMsg(objectBody, Envelope("send_web_msg", R"({"msgtext":{"FromUserName":"x","Message":{"D":"嗨","F":"2"}}})"));
  EXPECT_EQ(objectBody.info.FromUserName, "x");
  EXPECT_EQ(objectBody.info.json.F, "仿宋");
  EXPECT_EQ(objectBody.json.F, "0");

  CChat_Msg noText;
  FillWebChatMsg(noText, Envelope("send_web_msg", "{}"));
  EXPECT_EQ(noText.info.FromUserName, "");
  EXPECT_EQ(noText.info.json.F, "宋体");
  EXPECT_EQ(noText.json.F, "0");
}

TEST(ColleagueMessage, BodyTextParsedIntoTheRecord) {
  CMessageInfo msg;
  // Three levels are unpacked here: the data, the msgtext string in it and the Message string in
  // that. Font code 1 then becomes 黑体.
  FillColleagueMsg(msg, Envelope("send_sts_msg",
                                 R"({"msgtext":"{\"FromUserID\":\"u\",\"FromUserName\":\"同事\",\"FromUserType\":1,\"Message\":\"{\\\"D\\\":\\\"你好\\\",\\\"F\\\":1}\"}"})"));
  EXPECT_EQ(msg.FromUserName, "同事");
  EXPECT_EQ(msg.FromUserType, 1);
  EXPECT_EQ(msg.json.D, "你好");
  EXPECT_EQ(msg.json.F, "黑体");

  CMessageInfo bare;
  // Without a Message member, the text itself is read as the message body.
  FillColleagueMsg(bare, Envelope("send_sts_msg", R"({"msgtext":"{\"D\":\"直接\"}"})"));
  EXPECT_EQ(bare.json.D, "直接");

  CMessageInfo broken;
  // Malformed text raises no error and leaves the constructor's values, including the raw font
  // code "0".
  FillColleagueMsg(broken, Envelope("send_sts_msg", R"({"msgtext":"{broken"})"));
  EXPECT_EQ(broken.json.D, "");
  EXPECT_EQ(broken.json.F, "0");
}

TEST(TransferHistory, OneMessagePerLineInOrder) {
  CTransfer_MsgList list;
  // The sender must equal the envelope's from in full: "cust0" is a prefix of "cust01" and gets
  // plain MF_HISTORY. The wid becomes the pid, as text or number. Sender and time come from the
  // item, sid and receiver from the envelope.
  FillTransferHistory(list, Envelope("transfer_old_msg", R"([
      {"wid":"5","sender":"cust01","content":"第一","created":"t1"},
      {"wid":6,"sender":"other","content":"第二","created":"t2"},
      {"sender":"cust0","content":"第三"}])"));
  ASSERT_EQ(list.items.size(), 3u);
  const int flags[] = {MF_HISTORY_SENDER, MF_HISTORY, MF_HISTORY};
  const char* texts[] = {"第一", "第二", "第三"};
  for (size_t i = 0; i < 3; ++i) {
    EXPECT_EQ(list.items[i].json.flags, flags[i]);
    EXPECT_EQ(list.items[i].json.D, texts[i]);
    EXPECT_EQ(list.items[i].json.F, "0");  // constructor defaults, not read
    EXPECT_EQ(list.items[i].envSid, "sid-9");
    EXPECT_EQ(list.items[i].envTo, "waiter01");
  }
  EXPECT_EQ(list.items[0].pid, 5);
  EXPECT_EQ(list.items[1].envFrom, "other");
  EXPECT_EQ(list.items[1].envDatetime, "t2");

  CTransfer_MsgList none;
  FillTransferHistory(none, Envelope("transfer_old_msg", "[]"));
  FillTransferHistory(none, Envelope("transfer_old_msg", "\"text\""));
  EXPECT_TRUE(none.items.empty());
  // A lone object counts as a list of one, unlike the text above, which adds nothing.
  FillTransferHistory(none, Envelope("transfer_old_msg", R"({"content":"one"})"));
  EXPECT_EQ(none.items.size(), 1u);
}

TEST(Notices, ServerNoticeSingleNoticeAndTransferRequest) {
  CServer_Msg server;
  EXPECT_EQ(server.code, -1);
  EXPECT_EQ(server.msgtext, "接受服务器消息异常！");
  server.FromJson(J(R"({"code":"3"})"));
  EXPECT_EQ(server.code, 3);
  // Reading replaces the default text even when msgtext is absent, so the message shown before any
  // reply does not linger.
  EXPECT_EQ(server.msgtext, "");

  CNoticeMsg notice;
  EXPECT_EQ(notice.outNoticeId, -1);
  notice.FromJson(J(R"({"createdTime":"t","noticeId":"11","noticeLogId":12,"receiver":"r","summary":"摘要",
                         "title":"标题","type":"2","url":"http://n"})"));
  EXPECT_EQ(notice.noticeId, 11);
  EXPECT_EQ(notice.noticeLogId, 12);
  EXPECT_EQ(notice.outNoticeId, -1);
  EXPECT_EQ(notice.type, 2);
  EXPECT_EQ(notice.title + notice.summary, "标题摘要");

  CTransferUserInfo request;
  request.webpin = "cust";
  request.toserverpin = "w2";
  request.fromServerpin = "w1";
  request.sid = "s";
  request.pid = 9;
  request.reason = "原因";
  request.fromOrgId = 1;
  request.toOrgId = 2;
  // Keys are sorted by byte value, so fromOrgId comes before fromServerpin whatever the order of
  // assignment.
  EXPECT_EQ(modeltest::WriteRecord(request),
            "{\"fromOrgId\":1,\"fromServerpin\":\"w1\",\"pid\":9,\"reason\":\"原因\",\"sid\":\"s\",\"toOrgId\":2,"
            "\"toserverpin\":\"w2\",\"webpin\":\"cust\"}\n");
  modeltest::ExpectWritesLikePython({&request});
}
