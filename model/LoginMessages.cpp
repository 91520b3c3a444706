/*
 * Moves login, contact, presence and settings records to and from JSON. Each FromJson hands its
 * members to the JsonRule helpers, and a record inside another is read and written by its own
 * methods. The Read and Fill functions at the end start from an envelope and turn its data into
 * list payloads or presence records. Some steps depend on order: CUserLoginInfo::ToJson alters the
 * record before it writes, and FillWaiterPresence splits the text that CWaiter_Presence::FromJson
 * has just stored.
 */
#include "model/LoginMessages.h"

#include <cctype>

#include "app/Cipher.h"
#include "app/StringConvert.h"
#include "model/JsonAdapter.h"
#include "model/ModelSettings.h"

using namespace JsonRule;

// Every record built here gets a fresh `sid`, while a copy keeps the one of its source.
CUserLoginInfo::CUserLoginInfo(const std::string& pin_, const std::string& password, int state_,
                               const std::string& version_, bool checkVersion_, bool connectFlag_)
    : sid(CreateGuidString()),
      state(state_),
      pin(pin_),
      pwd(password),
      version(version_),
      checkVersion(checkVersion_),
      connectFlag(connectFlag_) {}

// A field added to the class must be added to this list too; the defaulted assignment copies every
// field, `digest` included.
CUserLoginInfo::CUserLoginInfo(const CUserLoginInfo& other)
    : IJsonSerializable(other),
      sid(other.sid),
      authType(other.authType),
      state(other.state),
      pin(other.pin),
      pwd(other.pwd),
      version(other.version),
      checkVersion(other.checkVersion),
      connectFlag(other.connectFlag) {}

void CUserLoginInfo::ToJson(Json::Value& object) {
  // The cut has to come before the credentials are built, and it stays in the record: a pin of 33
  // bytes has 30 from here on, one of 32 is left whole.
  if (pin.size() > 32) pin.resize(30);
  Json::Value credentials(Json::objectValue);
  credentials["pin"] = pin;
  credentials["pwd"] = pwd;
  // The credentials are encrypted as ANSI text, not as the UTF-8 that the JSON is written in.
  std::string ansi;
  WideToAnsi(FromUtf8(Write(credentials).c_str()), ansi);
  digest.clear();
  EncryptPassword(digest, ansi.c_str());

  object["sid"] = sid;
  object["authType"] = authType;
  object["digest"] = digest;
  object["state"] = state;
}

// The digest is stored as it comes, not decrypted, so `pin` and `pwd` keep their values.
void CUserLoginInfo::FromJson(const Json::Value& value) {
  sid = Text(value, "sid");
  authType = Text(value, "authType");
  IntOrText(value, "state", state);
  digest = Text(value, "digest");
}

// `gender` and `imgurl` are read by FromJson but not written here.
void CUser::ToJson(Json::Value& object) {
  object["id"] = id;
  object["pin"] = pin;
  object["nickname"] = nickname;
  object["presence"] = presence;
  object["type"] = type;
  object["sid"] = sid;
  object["status"] = status;
}

void CUser::FromJson(const Json::Value& value) {
  IntOrText(value, "id", id);
  pin = Text(value, "pin");
  nickname = Text(value, "nickname");
  presence = Int(value, "presence");
  IntOrText(value, "type", type);
  sid = Text(value, "sid");
  status = Text(value, "status");
  // A number or a text counts as true unless it converts to 0; a value of any other kind gives
  // true, although a new record starts with false.
  const Json::Value& sex = Member(value, "gender");
  if (IsInteger(sex)) {
    gender = sex.asInt() != 0;
  } else if (sex.isString()) {
    gender = DecimalToInt(sex.asString()) != 0;
  } else {
    gender = true;
  }
  imgurl = Text(value, "imgurl");
}

void CInit_Data::FromJson(const Json::Value& value) {
  List(value, "users", users);
  IntOrText(value, "groupid", groupid);
  List(value, "group", group);
  groupname = Text(value, "groupname");
  TextOnly(value, "groupType", groupType);
}

void CWaiterInfo::ToJson(Json::Value& object) {
  object["leader"] = leader;
  object["sid"] = sid;
  object["serviceType"] = serviceType;
  object["pin"] = pin;
  object["digest"] = digest;
  object["imgurl"] = imgurl;
}

void CWaiterInfo::FromJson(const Json::Value& value) {
  IntOrText(value, "leader", leader);
  sid = Text(value, "sid");
  IntOrText(value, "serviceType", serviceType);
  pin = Text(value, "pin");
  digest = Text(value, "digest");
  imgurl = Text(value, "imgurl");
}

void CLoginBackInfo::ToJson(Json::Value& object) {
  object["code"] = code;
  object["info"] = info;
  // The identity gets an object of its own, which keeps its members under "data" and apart from
  // "code" and "info".
  Json::Value identity(Json::objectValue);
  data.ToJson(identity);
  object["data"] = identity;
}

void CLoginBackInfo::FromJson(const Json::Value& value) {
  IntOrText(value, "code", code);
  info = Text(value, "info");
  ObjectOrText(value, "data", data);
}

void CLoginSuccessInfo::ToJson(Json::Value& object) {
  object["sid"] = sid;
  object["pin"] = pin;
  object["version"] = version;
  object["state"] = state;
}

// `state` is written by ToJson but not read back, so it keeps its value, -1 in a new record.
void CLoginSuccessInfo::FromJson(const Json::Value& value) {
  sid = Text(value, "sid");
  pin = Text(value, "pin");
  version = Text(value, "version");
}

void CBlackUser::ToJson(Json::Value& object) {
  object["pin"] = pin;
  object["nickname"] = nickname;
}

void CBlackUser::FromJson(const Json::Value& value) {
  pin = Text(value, "pin");
  nickname = Text(value, "nickname");
}

CBrixa_Config::CBrixa_Config()
    : brixaHostName(ModelSettings::StorageHostName()),
      brixaTimeout("60000"),
      brixaSercretkey(ModelSettings::StorageSecretKey()),
      brixaAccessKey(ModelSettings::StorageAccessKey()),
      brixaFileBucketName("zeru_zodu"),
      brixaImgBucketName("rizi_img") {}

void CBrixa_Config::FromJson(const Json::Value& value) {
  brixaHostName = Text(value, "brixaHostName");
  // An empty host name also gets the prefix and then consists of nothing else.
  if (brixaHostName.find("http://") == std::string::npos) brixaHostName.insert(0, "http://");
  TextOrInt(value, "brixaTimeout", brixaTimeout);
  brixaSercretkey = Text(value, "brixaSercretkey");
  brixaAccessKey = Text(value, "brixaAccessKey");
  brixaFileBucketName = Text(value, "brixaFileBucketName");
  brixaImgBucketName = Text(value, "brixaImgBucketName");
}

void CKwGroup::FromJson(const Json::Value& value) {
  IntOrText(value, "groupId", groupId);
  groupName = Text(value, "groupName");
  IntOrText(value, "status", status);
  workTime = Text(value, "workTime");
}

namespace {

// Calls `visit(name, member)` for every member of an object, in key order; a
// string is parsed first and walked when it holds an object.
template <class Visit>
void WalkPresence(const Json::Value& value, Visit visit) {
  // Only one level of text is unwrapped: a string whose content parses to another string is
  // dropped, since the inner call is made for objects alone.
  if (value.isString()) {
    Json::Value parsed;
    if (Parse(value.asString(), parsed) && IsObject(parsed)) WalkPresence(parsed, visit);
    return;
  }
  if (!value.isObject()) return;
  for (auto it = value.begin(); it != value.end(); ++it) visit(it.name(), *it);
}

// Text and containers count by being non-empty, so the strings "0" and "false" are both true.
bool Truthy(const Json::Value& value) {
  switch (value.type()) {
    case Json::nullValue: return false;
    case Json::booleanValue: return value.asBool();
    case Json::intValue: return value.asLargestInt() != 0;
    case Json::uintValue: return value.asLargestUInt() != 0;
    case Json::realValue: return value.asDouble() != 0.0;
    // jsoncpp's size() is 0 for a string, hence the separate test for text.
    default: return value.size() != 0 || (value.isString() && !value.asString().empty());
  }
}

}  // namespace

// Each member overwrites the one before: {"a": 1, "b": 0} ends with pin "b" and `online` false. An
// empty object changes nothing.
void CUser_Presence::FromJson(const Json::Value& value) {
  WalkPresence(value, [this](const std::string& name, const Json::Value& member) {
    pin = name;
    online = Truthy(member);
  });
}

void CWaiter_Presence::FromJson(const Json::Value& value) {
  WalkPresence(value, [this](const std::string& name, const Json::Value& member) {
    pin = name;
    statusText = Text(member);
  });
}

// Null, an array or an object leaves `value` as it was.
void CSimpleData::FromJson(const Json::Value& data) {
  if (data.isString()) {
    value = data.asString();
  } else if (IsInteger(data)) {
    value = IntToStr(data.asInt());
  } else if (data.isBool()) {
    value = data.asBool() ? "true" : "false";
  }
}

// Text is parsed and read again by this same method, at any depth. Text that fails to parse leaves
// the record untouched, so a new one keeps code 400.
void CVersionChkResult::FromJson(const Json::Value& value) {
  if (value.isString()) {
    Json::Value parsed;
    if (Parse(value.asString(), parsed)) FromJson(parsed);
    return;
  }
  if (!IsObject(value)) return;
  IntOrText(value, "code", code);
  url = Text(value, "url");
  info = Text(value, "info");
  version = Text(value, "version");
}

void ReadUserGroups(const CInteractiveData& envelope, CUserGroup& list) { ListOf(envelope.data, list.items); }

void ReadKwGroupList(const CInteractiveData& envelope, CKwGroupList& list) { ListOf(envelope.data, list.items); }

// Data other than an array leaves the list as it is.
void ReadBlackList(const CInteractiveData& envelope, CBlackList& list) {
  if (envelope.data.isArray()) AppendElements(envelope.data, list.items);
}

namespace {

// One "%d" of a scanf format: optional blanks and sign, at least one digit.
bool ScanInt(const std::string& text, size_t& pos, int& out) {
  // The scan runs on a copy of `pos`, which moves only on success. For " -12|3" from 0, `start` is
  // 1, "-12" is converted and `pos` becomes 4, at the bar.
  size_t i = pos;
  while (i < text.size() && std::isspace(static_cast<unsigned char>(text[i]))) ++i;
  size_t start = i;
  if (i < text.size() && (text[i] == '+' || text[i] == '-')) ++i;
  if (i >= text.size() || !std::isdigit(static_cast<unsigned char>(text[i]))) return false;
  while (i < text.size() && std::isdigit(static_cast<unsigned char>(text[i]))) ++i;
  out = DecimalToInt(text.substr(start, i - start));
  pos = i;
  return true;
}

// Skips no blanks, so "1 |2:x" already fails at the bar.
bool ScanChar(const std::string& text, size_t& pos, char c) {
  if (pos >= text.size() || text[pos] != c) return false;
  ++pos;
  return true;
}

}  // namespace

void FillWaiterPresence(CWaiter_Presence& presence, const CInteractiveData& envelope) {
  if (envelope.data.isNull()) return;
  presence.FromJson(envelope.data);

  // "%d|%d:%127s"
  const std::string& text = presence.statusText;
  int state = 0;
  int subState = 0;
  std::string word;
  size_t pos = 0;
  // The chain stops at the first mismatch and keeps the numbers read so far: "2|x" gives state 2,
  // sub-state 0 and "[]", while "1|3:away now" gives 1, 3 and "[away]".
  if (ScanInt(text, pos, state) && ScanChar(text, pos, '|') && ScanInt(text, pos, subState) &&
      ScanChar(text, pos, ':')) {
    while (pos < text.size() && std::isspace(static_cast<unsigned char>(text[pos]))) ++pos;
    size_t end = pos;
    while (end < text.size() && end - pos < 127 && !std::isspace(static_cast<unsigned char>(text[end]))) ++end;
    word = text.substr(pos, end - pos);
  }
  // These are stored even when the text did not match, so values from an earlier call do not
  // survive.
  presence.state = state;
  presence.subState = subState;
  presence.statusText = "[" + word + "]";
}

void FillWaiterState(const CInteractiveData& envelope, CWaiter_Presence& presence) {
  if (envelope.data.isNull()) return;
  // The pin is set whatever kind of value the data holds; `statusText` and `subState` are not
  // touched.
  presence.pin = envelope.to;
  if (envelope.data.isString()) {
    presence.state = DecimalToInt(envelope.data.asString());
  } else if (IsInteger(envelope.data)) {
    presence.state = envelope.data.asInt();
  } else {
    presence.state = 0;
  }
}
