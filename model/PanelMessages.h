// The customer panel that travels with a web customer's chat message, and
// the panel payload of the order, rework, browse and "iq_" messages.
#pragma once

#include <string>
#include <vector>

#include "model/InteractiveData.h"
#include "model/JsonSerializable.h"

// One browsed product.
class CBrowerInfo : public IJsonSerializable, public CSubData {
 public:
  void ToJson(Json::Value&) override {}
  void FromJson(const Json::Value& value) override;

  std::string imgurl;
  std::string productname;
  std::string url;
};

class COrder : public IJsonSerializable, public CSubData {
 public:
  void ToJson(Json::Value&) override {}
  void FromJson(const Json::Value& value) override;

  std::vector<CBrowerInfo> products;
  std::string orderid;
  std::string status;
  std::string time;
  std::string paytype;
  std::string orderprice;
  std::string sendway;
};

class CChatPanelInfo : public IJsonSerializable {
 public:
  // Writes nothing at all unless `pid` is positive.
  void ToJson(Json::Value& object) override;
  void FromJson(const Json::Value& value) override;

  std::string level = "注册用户";
  std::string address;
  std::string promotion;
  std::vector<COrder> lastmonthorder;
  std::vector<COrder> reworkorder;
  std::vector<CBrowerInfo> browse;
  std::string pin;
  std::string price;
  std::string wname;
  std::string stock;
  int score = 0;
  int commentnum = 0;
  std::string advertiseword;
  int pid = 0;
  int evaluationRate = 0;  // arrives as "evaluatiorate"
  std::string imgurl;
  std::string bannerUrl;
  std::string pamsUid;
  int sex = 0;
  std::string avatar;
  std::string qprice;
  std::string gifts;
  std::string services;
  std::string area;
  std::string size;
};

// The level name of a customer-level code; unknown codes are registered users.
void CustomerLevelName(const std::string& code, std::string& name);

// Kinds of panel data.
enum EPanelKind {
  PANEL_ORDER = 0,
  PANEL_REWORK = 1,
  PANEL_BROWSE = 2,
  PANEL_PRODUCT = 3,  // built by the network layer from a customer message
  PANEL_PERSONAL_INFO = 4,
  PANEL_RECOMMEND_PRODUCT = 5,
};

class CUserPanelMsg : public CSubData {
 public:
  std::string sid;
  int panelKind = 0;
  std::string dataText;  // the panel data as compact JSON text
};

void FillUserPanelMsg(const CInteractiveData& envelope, CUserPanelMsg& msg);
