/*
 * Checks how the customer side panel's JSON becomes record members, and how product and user panel
 * data is turned back into text. Target strings are often preset to "old", which shows whether a
 * reader overwrote a member or left it alone. The cases centre on members whose type varies
 * between text, number, array and object. Written output is compared with Python's through a
 * shared helper.
 */
#include "model/PanelMessages.h"

#include <gtest/gtest.h>

#include "PythonJson.h"

using modeltest::J;

TEST(CustomerLevel, CodesAndNames) {
  struct Case {
    const char* code;
    const char* name;
  };
  // Codes are matched as text, not as numbers: "063" gets the default name although "63" is
  // listed. Unknown and empty codes also overwrite the old name with that default.
  const Case cases[] = {{"50", "注册用户"}, {"59", "注册用户"}, {"56", "铁牌"},   {"60", "铜牌"},  {"61", "银牌"},
                        {"62", "金牌"},     {"63", "钻石"},     {"64", "经销商"}, {"65", "大用户"}, {"66", "Kwellan员工"},
                        {"88", "双钻"},     {"103", "三钻"},    {"104", "四钻"},  {"105", "五钻"},  {"90", "企业用户"},
                        {"063", "注册用户"}, {"", "注册用户"},  {"999", "注册用户"}};
  for (const Case& c : cases) {
    std::string name = "old";
    CustomerLevelName(c.code, name);
    EXPECT_EQ(name, c.name) << c.code;
  }
  struct Read {
    const char* panel;
    const char* level;
  };
  // A uclass given as a whole number or as text is looked up, and an unknown one gives the default
  // name. A missing or fractional uclass leaves the level untouched.
  const Read reads[] = {{R"({"uclass":63})", "钻石"}, {R"({"uclass":"88"})", "双钻"}, {R"({"uclass":"12"})", "注册用户"},
                        {R"({})", "old"},           {R"({"uclass":6.3})", "old"}};
  for (const Read& r : reads) {
    CChatPanelInfo panel;
    panel.level = "old";
    panel.FromJson(J(r.panel));
    EXPECT_EQ(panel.level, r.level) << r.panel;
  }
}

TEST(ChatPanel, ReadingTheOddMembers) {
  CChatPanelInfo panel;
  // The rate is read from the key "evaluatiorate", so 97 wins and the 5 under evaluationRate is
  // ignored. lastmonthorder is a single object and still gives a list of one, and its numeric
  // orderid becomes text.
  panel.FromJson(J(R"({"pid":"12","evaluatiorate":97,"evaluationRate":5,"qprice":12.5,"gifts":["赠品","b"],
      "sex":"1","score":"4","commentnum":30,"pin":"cust","pamsUid":"p","avatar":"a","address":"北京",
      "lastmonthorder":{"orderid":123,"orderprice":99,"status":"完成"},
      "reworkorder":[{"orderid":"r1","products":[{"productname":"商品1"},{"productname":"商品2"}]}],
      "browse":[{"imgurl":"i","productname":"n","url":"u"}]})"));
  EXPECT_EQ(panel.pid, 12);
  EXPECT_EQ(panel.evaluationRate, 97);
  EXPECT_EQ(panel.qprice, "12.5");
  EXPECT_EQ(panel.gifts, "[\"赠品\",\"b\"]\n");
  EXPECT_EQ(panel.sex, 0);  // only an integer is taken
  EXPECT_EQ(panel.score, 4);
  EXPECT_EQ(panel.commentnum, 30);
  EXPECT_EQ(panel.address, "北京");
  ASSERT_EQ(panel.lastmonthorder.size(), 1u);
  EXPECT_EQ(panel.lastmonthorder[0].orderid, "123");
  EXPECT_EQ(panel.lastmonthorder[0].orderprice, "99");
  EXPECT_TRUE(panel.lastmonthorder[0].products.empty());
  ASSERT_EQ(panel.reworkorder.size(), 1u);
  ASSERT_EQ(panel.reworkorder[0].products.size(), 2u);
  EXPECT_EQ(panel.reworkorder[0].products[1].productname, "商品2");
  ASSERT_EQ(panel.browse.size(), 1u);
  EXPECT_EQ(panel.browse[0].url, "u");

  struct Case {
    const char* panel;
    const char* qprice;
    const char* gifts;
  };
  // A whole-number qprice is not taken, though the fractional 12.5 above is. For gifts, a string
  // is kept as it is; a missing or null member becomes "null" with a newline; a number or an
  // object becomes "[]" without one.
  const Case cases[] = {
      {R"({"qprice":12})", "old", "null\n"},
      {R"({"qprice":"9.90","gifts":"g"})", "9.90", "g"},
      {R"({"gifts":3})", "old", "[]"},
      {R"({"gifts":{"a":1}})", "old", "[]"},
      {R"({"gifts":null})", "old", "null\n"},
  };
  for (const Case& c : cases) {
    CChatPanelInfo read;
    read.qprice = "old";
    read.FromJson(J(c.panel));
    EXPECT_EQ(read.qprice, c.qprice) << c.panel;
    EXPECT_EQ(read.gifts, c.gifts) << c.panel;
  }
}

TEST(ChatPanel, WritesOnlyForAProduct) {
  CChatPanelInfo panel;
  panel.FromJson(J(R"({"pid":"0","wname":"x"})"));
  Json::Value nothing;
  panel.ToJson(nothing);
  // With pid 0 ToJson must not touch the value at all; even an empty object would fail here.
  EXPECT_TRUE(nothing.isNull());

  panel.pid = 12;
  panel.wname = "手机";
  panel.evaluationRate = 97;
  panel.pin = "not written";
  Json::Value object;
  panel.ToJson(object);
  // An empty size is left out of the count, while pin is not written even when set.
  EXPECT_EQ(object.size(), 15u);
  EXPECT_FALSE(object.isMember("size"));
  EXPECT_FALSE(object.isMember("pin"));
  EXPECT_EQ(object["evaluationRate"].asInt(), 97);
  panel.size = "XL";
  modeltest::ExpectWritesLikePython({&panel});

  CChatPanelInfo back;
  back.FromJson(J(modeltest::WriteRecord(panel)));
  EXPECT_EQ(back.pid, 12);
  EXPECT_EQ(back.wname, "手机");
  EXPECT_EQ(back.size, "XL");
  EXPECT_EQ(back.evaluationRate, 0);  // written under the name it is not read by
}

TEST(UserPanel, DataTextSidAndKind) {
  struct Case {
    const char* type;
    const char* data;
    int kind;
    const char* text;
  };
  // Arrays and objects are written out as JSON with a final newline. Text is parsed first, so "[1,
  // 2]" loses its space and unreadable text gives an empty array with a newline. A bare number
  // gives "[]" without one.
  const Case cases[] = {
      {"order_msg", R"([{"orderid":"1"}])", 0, "[{\"orderid\":\"1\"}]\n"},
      {"rework_msg", R"({"a":"中"})", 1, "{\"a\":\"中\"}\n"},
      {"browse_msg", "null", 2, "null\n"},
      {"iq_personal_info", "5", 4, "[]"},
      {"iq_recommend_product", R"("[1, 2]")", 5, "[1,2]\n"},
      {"iq_recommend_product", R"("broken")", 5, "[]\n"},
      {"other", "[]", 7, "[]\n"},
  };
  for (const Case& c : cases) {
    CInteractiveData envelope;
    envelope.type = c.type;
    envelope.sid = "s1";
    envelope.data = J(c.data);
    CUserPanelMsg msg;
    // The preset 7 is none of the kinds assigned below, so the "other" row proves that an unknown
    // type leaves panelKind alone.
    msg.panelKind = 7;
    FillUserPanelMsg(envelope, msg);
    EXPECT_EQ(msg.panelKind, c.kind) << c.type;
    EXPECT_EQ(msg.dataText, c.text) << c.data;
    EXPECT_EQ(msg.sid, "s1");
  }
}
