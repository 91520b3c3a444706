/*
 * Converts between JSON and the records that notices and requests carry. FromJson reads a value
 * into a record and ToJson writes a record's fields into an object; the free functions lower down
 * serve payloads that are arrays, use other keys or need fields of the envelope as well. The
 * message-manager records treat data as content only when code is 1. Several lists are appended to
 * without being cleared, so pass a fresh record.
 */
#include "model/NoticeMessages.h"

#include "app/Cipher.h"
#include "app/StringConvert.h"
#include "model/JsonAdapter.h"

using namespace JsonRule;

void CWaiterPersonalInfo::FromJson(const Json::Value& value) {
  avatar = Text(value, "avatar");
  pin = Text(value, "pin");
  sex = Int(value, "sex") != 0;
}

void COrderMsg::FromJson(const Json::Value& value) {
  message_id = Text(value, "message_id");
  venderid = Text(value, "venderid");
  time = Text(value, "time");
  IntOnly(value, "type", type, 0);
  content = Text(value, "content");
  orderId = Text(value, "orderId");
  handle_pin = Text(value, "handle_pin");
}

void CUniformNotice::FromJson(const Json::Value& value) {
  title = Text(value, "title");
  content = Text(value, "content");
  receiver = Text(value, "receiver");
  time = Text(value, "time");
  IntOrText(value, "source", source);
  IntOnly(value, "type", type);
  TextOnly(value, "buzid", buzid);
  TextOnly(value, "extend", extend);
  url = Text(value, "url");
}

void CServerChangeMsg::FromJson(const Json::Value& value) { TextOnly(value, "domain", domain); }

// A card arrives in one of two shapes, marked by pin or by erp. With neither key the record is
// left unchanged.
void CKwUserMsg::FromJson(const Json::Value& value) {
  if (HasMember(value, "pin")) {
    pin = Text(value, "pin");
    uclass = -1;
    IntOnly(value, "uclass", uclass);
    nickname = Text(value, "nickname");
    avatar = Text(value, "avatar");
    sex = 2;
    IntOnly(value, "sex", sex);
    grade = Text(value, "grade");
    birthday = Text(value, "birthday");
    uaddr = Text(value, "uaddr");
    userType = HasMember(value, "userType") ? Int(value, "userType") : 1;
    email = Text(value, "email");
    typeName = Text(value, "typeName");
    phone = Text(value, "phone");
    name = Text(value, "name");
  }
  // Not an else: with both keys present this part runs second and overwrites what the pin part
  // read. department, staffTitle and landline are filled only in this part.
  if (HasMember(value, "erp")) {
    pin = Text(value, "erp");
    uclass = -1;
    nickname = Text(value, "name");
    avatar = Text(value, "picture");
    sex = 2;
    IntOnly(value, "sex", sex);
    grade = "Kwellan员工";
    birthday = Text(value, "birthday");
    uaddr = Text(value, "uaddr");
    userType = -1;
    department = Text(value, "department");
    staffTitle = Text(value, "staffTitle");
    landline = Text(value, "landline");
    email = Text(value, "email");
    typeName = Text(value, "typeName");
    phone = Text(value, "tel");
    name = Text(value, "name");
  }
}

void CMsgManagerList::ToJson(Json::Value& object) {
  object["cType"] = cType;
  object["index"] = index;
  object["pageSize"] = pageSize;
}

void CMsgManagerList::FromJson(const Json::Value& value) {
  IntOrText(value, "code", code);
  const Json::Value& data = Member(value, "data");
  // With any other code, data is kept in rawData if it is a string, and the items stay as they
  // were.
  if (code != 1) {
    if (data.isString()) rawData = data.asString();
    return;
  }
  cType = Int(value, "cType");
  // For cType 3 only code and cType are taken; paging and items are left as they were.
  if (cType == 3) return;
  index = Int(value, "index");
  pageSize = Int(value, "pageSize");
  // Declared outside the if because array may point to it until the loop ends. data may be the
  // array itself or its text; an element that is not a string is skipped, so ["a",5] adds the
  // single item a.
  Json::Value parsed;
  const Json::Value* array = &data;
  if (data.isString()) {
    if (!Parse(data.asString(), parsed)) return;
    array = &parsed;
  }
  if (!array->isArray()) return;
  for (const Json::Value& element : *array) {
    if (element.isString()) items.push_back(element.asString());
  }
}

void CMsgManagerMsgRecord::ToJson(Json::Value& object) {
  object["content"] = content;
  object["created"] = created;
  object["waiter"] = waiter;
  object["customer"] = customer;
  object["pid"] = pid;
  object["sid"] = sid;
  object["waiterSend"] = waiterSend;
}

// Not the reverse of ToJson: waiterSend is read from servicesend but written under its own name,
// channel is only read, sid is only written, and pid is fixed to 0.
void CMsgManagerMsgRecord::FromJson(const Json::Value& value) {
  content = Text(value, "content");
  created = Text(value, "created");
  waiter = Text(value, "waiter");
  customer = Text(value, "customer");
  pid = "0";
  IntOnly(value, "servicesend", waiterSend);
  IntOnly(value, "channel", channel);
}

void CMsgManagerMsg::ToJson(Json::Value& object) {
  object["mType"] = mType;
  object["toPin"] = toPin;
  object["beginTime"] = beginTime;
  object["endTime"] = endTime;
  // -2 stands for no source; version is then left out too, as both go together.
  if (mSource != -2) {
    object["mSource"] = mSource;
    object["version"] = "2.0";
  }
}

void CMsgManagerMsg::FromJson(const Json::Value& value) {
  IntOrText(value, "code", code);
  toPin = Text(value, "toPin");
  beginTime = Text(value, "beginTime");
  endTime = Text(value, "endTime");
  mType = Int(value, "mType");
  const Json::Value& data = Member(value, "data");
  if (code != 1) {
    if (data.isString()) rawData = data.asString();
    return;
  }
  // mType decides which list data fills: 1 records, 2 transfers, 3 notices, 4 orders. Another
  // value leaves all four as they were.
  switch (mType) {
    case 1:
      ArrayOrText(value, "data", records);
      break;
    case 2:
      ArrayOrText(value, "data", transfers);
      break;
    case 3:
      ArrayOrText(value, "data", notices);
      break;
    case 4:
      // Only orders take a string as zipped; in the cases above a string goes to ArrayOrText as it
      // is. Wrapping the unzipped text in an object lets the same helper read both forms.
      if (data.isString()) {
        // Orders arrive zipped; the unzipped text is read as the member.
        Json::Value unzipped(Json::objectValue);
        std::string text;
        UnzipBase64(text, data.asString());
        unzipped["data"] = text;
        ArrayOrText(unzipped, "data", orders);
      } else {
        ArrayOrText(value, "data", orders);
      }
      break;
    default:
      break;
  }
}

void CEvaluateMsg::FromJson(const Json::Value& value) {
  backMsg = Text(value, "backMsg");
  customer = Text(value, "customer");
}

void CQueueMsg::FromJson(const Json::Value& value) {
  groupId = Text(value, "groupId");
  queuingNum = Int(value, "queuingNum");
  waiter = Text(value, "waiter");
}

// Optional fields are left out when unset, which for csex is -1. advicePin, both content fields
// and from are written even when empty.
void CSuggestMsg::ToJson(Json::Value& object) {
  if (!cname.empty()) object["cname"] = cname;
  object["advicePin"] = advicePin;
  if (csex != -1) object["csex"] = csex;
  if (!cphone.empty()) object["cphone"] = cphone;
  if (!cemail.empty()) object["cemail"] = cemail;
  object["adviceContent"] = adviceContent;
  std::string text;
  WideToUtf8(adviceContentText, text);
  object["adviceContentText"] = text;
  object["from"] = from;
}

void CSearchWaiter::FromJson(const Json::Value& value) {
  name = Text(value, "name");
  nickName = Text(value, "nickName");
  group = Text(value, "group");
  userName = Text(value, "userName");
  IntOrText(value, "level", level);
  IntOnly(value, "seq", seq);
}

void CSearchStaff::FromJson(const Json::Value& value) {
  name = Text(value, "name");
  group = Text(value, "group");
  erp = Text(value, "erp");
  title = Text(value, "title");
  picture = Text(value, "picture");
}

void CSearchVender::FromJson(const Json::Value& value) {
  name = Text(value, "name");
  IntOnly(value, "venderId", venderId);
  IntOnly(value, "groupId", groupId);
  group = Text(value, "group");
}

void CSearchResult::FromJson(const Json::Value& value) {
  Array(value, "waiters", waiters);
  Array(value, "venders", venders);
  Array(value, "staffs", staffs);
  IntOnly(value, "code", code);
}

namespace {

// Each object maps accounts to states. [{"b":1,"a":3},{"a":0}] gives a 3, b 1, a 0: names are
// sorted within one object, and an account repeated in a later object is added again.
void ReadStates(const Json::Value& array, std::vector<std::pair<std::string, int>>& states) {
  if (!array.isArray()) return;
  for (const Json::Value& element : array) {
    if (!element.isObject()) continue;
    for (const std::string& account : element.getMemberNames()) {  // ascending byte order
      const Json::Value& state = element[account];
      states.emplace_back(account, IsInteger(state) ? state.asInt() : DecimalToInt(Text(state)));
    }
  }
}

}  // namespace

void CSearchStatusResult::FromJson(const Json::Value& value) {
  ReadStates(Member(value, "waiters"), waiterStates);
  ReadStates(Member(value, "staffs"), staffStates);
}

void CPluginInfo::FromJson(const Json::Value& value) {
  if (value.empty()) return;
  categoryName = Text(value, "categoryName");
  IntOnly(value, "categoryId", categoryId, -1);
  const Json::Value& plugin = Member(value, "plugins");
  // The category stands outside, the rest inside plugins, which must be one object. Without it
  // only the category fields are read and def keeps its initial value.
  if (!IsObject(plugin)) return;
  serialNo = Text(plugin, "serialNo");
  name = Text(plugin, "name");
  logo = Text(plugin, "logo");
  publisher = Text(plugin, "publisher");
  date = Text(plugin, "date");
  version = Text(plugin, "version");
  summary = Text(plugin, "summary");
  url = Text(plugin, "url");
  type = Text(plugin, "type");
  const Json::Value& isDefault = Member(plugin, "def");
  if (IsInteger(isDefault)) {
    def = isDefault.asInt();
  } else if (isDefault.isBool()) {
    def = isDefault.asBool() ? 1 : 0;
  } else {
    // A def that is neither integer nor boolean counts as 1; false gives 0, and an integer is kept
    // as it is.
    def = 1;
  }
}

void ReadPersonalInfo(const CInteractiveData& envelope, CPersonalInfoResult& result) {
  result.code = Int(envelope.data, "code");
  ArrayOrText(envelope.data, "infos", result.infos);
}

void ReadQueueList(const CInteractiveData& envelope, CQueueMsgList& list) {
  if (envelope.data.isArray() && !envelope.data.empty()) AppendElements(envelope.data, list.items);
}

// Makes a chat message of the answer: sender, session and time come from the envelope, the text
// from backMsg. customer is parsed but not passed on.
void FillEvaluateResult(const CInteractiveData& envelope, CChat_Msg& msg, const Json::Value& data) {
  CEvaluateMsg result;
  result.FromJson(data);
  msg.envFrom = envelope.from;
  msg.envSid = envelope.sid;
  msg.envDatetime = envelope.datetime;
  msg.json.D = result.backMsg;
  msg.json.flags = 4096;
}

// pin wins here when both keys are present, unlike in CKwUserMsg::FromJson, and an object with
// neither is read as erp. In the pin shape phone is the landline and mobile the phone.
void ReadBusinessCard(CKwUserMsg& card, const Json::Value& data) {
  if (HasMember(data, "pin")) {
    card.pin = Text(data, "pin");
    card.name = Text(data, "name");
    card.avatar = Text(data, "imgUrl");
    card.typeName = Text(data, "typeName");
    card.email = Text(data, "email");
    card.landline = Text(data, "phone");
    card.phone = Text(data, "mobile");
    card.nickname = Text(data, "nickName");
  } else {
    card.pin = Text(data, "erp");
    card.name = Text(data, "name");
    card.nickname = card.name;
    card.avatar = Text(data, "picture");
    card.typeName = Text(data, "typeName");
    card.email = Text(data, "email");
    card.landline = Text(data, "landline");
    card.phone = Text(data, "tel");
    card.department = Text(data, "department");
  }
}

void ParsePluginList(CPluginInfos& list, const Json::Value& answer) {
  if (!answer.isArray()) return;
  for (const Json::Value& element : answer) {
    CPluginInfo plugin;
    plugin.FromJson(element);
    if (plugin.version != "-1") list.items.push_back(plugin);
  }
}

void WritePluginListJson(const CSelectedPluginList& list, std::string& out) {
  Json::Value object(Json::objectValue);
  // The reference is to the member inside object, so the appended ids land there. Ids a and b give
  // {"PLUGINS":["a","b"]}.
  Json::Value& ids = object["PLUGINS"] = Json::Value(Json::arrayValue);
  for (const std::string& id : list.ids) ids.append(id);
  out = Write(object);
}

void ReadPluginListJson(CSelectedPluginList& list, const std::string& text) {
  list.ok = false;
  if (text.empty()) return;
  Json::Value parsed;
  if (!Parse(text, parsed)) return;
  const Json::Value& ids = Member(parsed, "PLUGINS");
  if (ids.isArray()) {
    for (const Json::Value& id : ids) list.ids.push_back(Text(id));
  }
  // ok says that the text parsed, not that ids were found: an object whose PLUGINS is no array
  // gives ok with nothing added. ids is not cleared at the start.
  list.ok = true;
}
