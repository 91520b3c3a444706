/*
 * Converts the JSON of a customer panel to records and back, and boils a panel envelope down to
 * one JSON text plus a kind. Reading a CChatPanelInfo pulls in its orders, each order pulls in its
 * products, and the customer-level code becomes a display name on the way. FillUserPanelMsg
 * doesn't use those records: it passes the data on as text, and panelKind tells the receiver how
 * to understand it.
 */
#include "model/PanelMessages.h"

#include "app/StringConvert.h"
#include "model/JsonAdapter.h"
#include "model/ProtocolConstTable.h"

using namespace JsonRule;

void CBrowerInfo::FromJson(const Json::Value& value) {
  imgurl = Text(value, "imgurl");
  productname = Text(value, "productname");
  url = Text(value, "url");
}

void COrder::FromJson(const Json::Value& value) {
  List(value, "products", products);
  TextOrInt(value, "orderid", orderid);
  status = Text(value, "status");
  time = Text(value, "time");
  paytype = Text(value, "paytype");
  TextOrInt(value, "orderprice", orderprice);
  sendway = Text(value, "sendway");
}

// Codes are compared as exact text. "62" gives 金牌, while a code outside the table keeps the
// default.
void CustomerLevelName(const std::string& code, std::string& name) {
  static const struct {
    const char* code;
    const char* name;
  } kLevels[] = {
      {"50", "注册用户"}, {"59", "注册用户"}, {"56", "铁牌"},   {"60", "铜牌"},        {"61", "银牌"},
      {"62", "金牌"},     {"63", "钻石"},     {"64", "经销商"}, {"65", "大用户"},      {"66", "Kwellan员工"},
      {"88", "双钻"},     {"103", "三钻"},    {"104", "四钻"},  {"105", "五钻"},       {"90", "企业用户"},
  };
  // Written before the search, so code and name must not be the same string.
  name = "注册用户";
  for (const auto& level : kLevels) {
    if (code == level.code) {
      name = level.name;
      return;
    }
  }
}

// Sends the product part only: level, address, both order lists, browse, pin, pamsUid, sex and
// avatar are read by FromJson but not written here.
void CChatPanelInfo::ToJson(Json::Value& object) {
  if (pid <= 0) return;
  object["promotion"] = promotion;
  object["price"] = price;
  object["wname"] = wname;
  object["stock"] = stock;
  object["score"] = score;
  object["commentnum"] = commentnum;
  object["advertiseword"] = advertiseword;
  object["pid"] = pid;
  object["evaluationRate"] = evaluationRate;
  object["imgurl"] = imgurl;
  object["bannerUrl"] = bannerUrl;
  object["qprice"] = qprice;
  object["gifts"] = gifts;
  object["services"] = services;
  object["area"] = area;
  // The one key left out when empty; the other texts go out even as "".
  if (!size.empty()) object["size"] = size;
}

void CChatPanelInfo::FromJson(const Json::Value& value) {
  const Json::Value& uclass = Member(value, "uclass");
  // A code of another type, or none, skips the lookup and leaves level at its earlier value,
  // initially 注册用户.
  if (uclass.isString() || IsInteger(uclass)) {
    std::string code;
    TextOrInt(uclass, code);
    CustomerLevelName(code, level);
  }
  address = Text(value, "address");
  promotion = Text(value, "promotion");
  List(value, "lastmonthorder", lastmonthorder);
  List(value, "reworkorder", reworkorder);
  List(value, "browse", browse);
  pin = Text(value, "pin");
  price = Text(value, "price");
  wname = Text(value, "wname");
  stock = Text(value, "stock");
  IntOrText(value, "score", score);
  IntOrText(value, "commentnum", commentnum);
  advertiseword = Text(value, "advertiseword");
  IntOrText(value, "pid", pid);
  IntOrText(value, "evaluatiorate", evaluationRate);
  imgurl = Text(value, "imgurl");
  bannerUrl = Text(value, "bannerUrl");
  pamsUid = Text(value, "pamsUid");
  IntOnly(value, "sex", sex);
  avatar = Text(value, "avatar");

  const Json::Value& marketPrice = Member(value, "qprice");
  // Text is kept as it came and a real number is converted; a value of another type leaves qprice
  // unchanged.
  if (marketPrice.isString()) {
    qprice = marketPrice.asString();
  } else if (marketPrice.type() == Json::realValue) {
    qprice = DoubleToString(marketPrice.asDouble());
  }

  const Json::Value& giftList = Member(value, "gifts");
  // gifts is a text whatever arrives: a string is taken without parsing, an array is serialized,
  // and anything else, a missing key included, becomes "[]".
  if (giftList.isString()) {
    gifts = giftList.asString();
  } else if (IsArray(giftList)) {
    gifts = Write(giftList);
  } else {
    gifts = "[]";
  }

  services = Text(value, "services");
  area = Text(value, "area");
  size = Text(value, "size");
}

void FillUserPanelMsg(const CInteractiveData& envelope, CUserPanelMsg& msg) {
  const Json::Value& data = envelope.data;
  if (data.isString()) {
    // Receivers expect the JSON text of the panel, so keep the parsed form.
    Json::Value parsed;
    // Text that doesn't parse is replaced by an empty array, so dataText still holds valid JSON.
    if (!Parse(data.asString(), parsed)) Parse("[]", parsed);
    msg.dataText = Write(parsed);
  } else if (IsArray(data) || data.isObject()) {
    msg.dataText = Write(data);
  } else {
    // Null, numbers and booleans end up here.
    msg.dataText = "[]";
  }
  msg.sid = envelope.sid;

  const CProtocolConstTable& table = GetProtocolConstTable();
  const std::string& type = envelope.type;
  // A type that matches no branch leaves panelKind untouched. In a fresh message that is 0, the
  // same value as PANEL_ORDER, so the kind alone doesn't prove that the envelope was an order.
  if (type == table.orderMsg) {
    msg.panelKind = PANEL_ORDER;
  } else if (type == table.reworkMsg) {
    msg.panelKind = PANEL_REWORK;
  } else if (type == table.browseMsg) {
    msg.panelKind = PANEL_BROWSE;
  } else if (type == table.iqPersonalInfo) {
    msg.panelKind = PANEL_PERSONAL_INFO;
  } else if (type == table.iqRecommendProduct) {
    msg.panelKind = PANEL_RECOMMEND_PRODUCT;
  }
}
