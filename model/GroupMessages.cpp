/*
 * Converts sign-in, discussion-group, roster and presence messages between JSON bodies and
 * records. For a received message a Fill function checks the envelope's body, lets FromJson read
 * it, and adds what only the envelope knows, such as the sender. Group chat text takes one more
 * step, in which DeriveGroupChatBody translates the font code and packed colour into the form that
 * other chat messages use. With a null body the Fill functions return at once and leave the record
 * untouched.
 */
#include "model/GroupMessages.h"

#include "app/Cipher.h"
#include "app/StringConvert.h"
#include "model/JsonAdapter.h"
#include "model/ProtocolConstTable.h"

using namespace JsonRule;

namespace {

// Leaves the key out instead of sending an empty text, so CDiscussGroupInfo::ToJson names only the
// fields that are set and cannot express that one was cleared.
void PutIfNotEmpty(Json::Value& object, const char* key, const std::string& text) {
  if (!text.empty()) object[key] = text;
}

}  // namespace

// Only the encrypted text enters the JSON; `token` keeps its plain value, so a second call starts
// from the same input.
void CAuthMessage::ToJson(Json::Value& object) {
  std::string cipher;
  EncryptPassword(cipher, token.c_str());
  object["token"] = cipher;
  object["clientVersion"] = clientVersion;
  object["clientType"] = clientType;
  object["clientKind"] = clientKind;
  object["presence"] = presence;
}

// The numbers start at 1 because FromJson uses 0 for a text that is not in the table:
// \"kw_leader\" gives level 3, an unknown or empty text gives 0.
CAuthResult::CAuthResult()
    : waiterTypes_{{"qel", 1},   {"brand", 2},        {"kw", 3},     {"qel_assistance", 4},
                   {"home_group", 5}, {"home_vender", 6}, {"virtual", 7}},
      waiterLevels_{{"non_kw_primary_pin", 1}, {"non_kw_leader", 2}, {"kw_leader", 3}, {"kw_admin", 4}} {}

void CAuthResult::FromJson(const Json::Value& value) {
  datatime = Text(value, "datatime");
  auto lookUp = [](const std::map<std::string, int>& table, const std::string& text) {
    auto found = table.find(text);
    return found == table.end() ? 0 : found->second;
  };
  waiterType = lookUp(waiterTypes_, Text(value, "waiterType"));
  waiterLevel = lookUp(waiterLevels_, Text(value, "waiterLevel"));
}

void CFailureMsg::FromJson(const Json::Value& value) {
  code = Int(value, "code");
  msg = Text(value, "msg");
}

void CDiscussGroupInfo::ToJson(Json::Value& object) {
  PutIfNotEmpty(object, "gid", gid);
  PutIfNotEmpty(object, "name", name);
  PutIfNotEmpty(object, "kind", kind);
  PutIfNotEmpty(object, "intro", intro);
  PutIfNotEmpty(object, "notice", notice);
  PutIfNotEmpty(object, "approvalRule", approvalRule);
  PutIfNotEmpty(object, "owner", owner);
}

void CDiscussGroupInfo::FromJson(const Json::Value& value) {
  gid = Text(value, "gid");
  name = Text(value, "name");
  IntOnly(value, "max", max, 100);
  kind = Text(value, "kind");
  intro = Text(value, "intro");
  notice = Text(value, "notice");
  approvalRule = Text(value, "approvalRule");
  owner = Text(value, "owner");
  created = Text(value, "created");
}

// Nests the group under \"group\", as an invitation needs it, and writes its four fields even when
// they are empty. A missing kind is filled in on the record itself, so a later ToJson will send it
// too.
void CDiscussGroupInfo::ToGroupJson(Json::Value& object) {
  if (kind.empty()) kind = GetGroupProtocolConstTable().discussionGroup;
  Json::Value group(Json::objectValue);
  group["gid"] = gid;
  group["name"] = name;
  group["intro"] = intro;
  group["kind"] = kind;
  object["group"] = group;
}

void CDiscussDroupInfoList::FromJson(const Json::Value& value) { Array(value, "groups", groups); }

void CRosterInfo::FromJson(const Json::Value& value) {
  uid = Text(value, "uid");
  nickname = Text(value, "nickname");
  avatar = Text(value, "avatar");
  sex = Text(value, "sex");
  kind = Text(value, "kind");
}

void CGroupRosterInfo::FromJson(const Json::Value& value) {
  Object(value, "user", user);
  namecard = Text(value, "namecard");
}

void CGroupRosterList::ToJson(Json::Value& object) {
  object["gid"] = gid;
  object["ver"] = ver;
}

void CGroupRosterList::FromJson(const Json::Value& value) {
  gid = Text(value, "gid");
  IntOnly(value, "ver", ver, 0);
  Array(value, "items", items);
}

void CRosterChangeMsg::FromJson(const Json::Value& value) {
  gid = Text(value, "gid");
  IntOnly(value, "ver", ver, 1);
  Object(value, "user", user);
  namecard = Text(value, "namecard");
  IntOnly(value, "labelId", labelId, 0);
}

void CGroupRosterDelete::FromJson(const Json::Value& value) {
  gid = Text(value, "gid");
  IntOnly(value, "ver", ver);
  // Only the member's uid is taken; the other fields of `user` keep their values, and so does the
  // uid when \"user\" is not an object.
  const Json::Value& member = Member(value, "user");
  if (IsObject(member)) user.uid = Text(member, "uid");
}

void CGroupMemberInviteMsg::ToJson(Json::Value& object) {
  group.ToGroupJson(object);
  object["invitation"] = invitation;
  for (const std::string& invitee : invitees) {
    // The array comes into being with the first non-empty name, so without any such name the key
    // \"invitee\" is absent.
    if (!invitee.empty()) object["invitee"].append(invitee);
  }
}

void CGroupMemberInviteMsg::FromJson(const Json::Value& value) {
  Object(value, "group", group);
  invitation = Text(value, "invitation");
  datetime = Text(value, "datetime");
}

// Sends font and colour in their coded form; the derived `json` is not written, so changes made
// there do not reach the receiver.
void CGroupChatMsg::ToJson(Json::Value& object) {
  object["gid"] = gid;
  object["content"] = content;
  object["font"] = font;
  object["fontsize"] = fontsize;
  object["color"] = color;
}

void CGroupChatMsg::FromJson(const Json::Value& value) {
  gid = Text(value, "gid");
  NumberOnly(value, "mid", mid);
  datetime = Text(value, "datetime");
  content = Text(value, "content");
  font = Text(value, "font");
  IntOnly(value, "fontsize", fontsize, 10);
  color = Text(value, "color");
  history = Text(value, "history");
}

void CGroupChatFileMsg::ToJson(Json::Value& object) {
  object["gid"] = gid;
  object["name"] = name;
  object["size"] = size;
  object["type"] = type;
  object["url"] = url;
  object["desc"] = desc;
}

void CGroupChatFileMsg::FromJson(const Json::Value& value) {
  gid = Text(value, "gid");
  NumberOnly(value, "mid", mid);
  datetime = Text(value, "datetime");
  name = Text(value, "name");
  IntOnly(value, "size", size);
  type = Text(value, "type");
  url = Text(value, "url");
  desc = Text(value, "desc");
  history = Text(value, "history");
}

void CKickMsg::FromJson(const Json::Value& value) { gid = Text(value, "gid"); }

void CPresenceMsg::ToJson(Json::Value& object) {
  object["presence"] = presence;
  object["action"] = action;
  object["desc"] = desc;
}

void CPresenceMsg::FromJson(const Json::Value& value) {
  presence = Text(value, "presence");
  action = Text(value, "action");
  desc = Text(value, "desc");
}

// Reads the fields that FromJson has filled, so it must run after it, and again if one of them
// changes.
void DeriveGroupChatBody(CGroupChatMsg& msg) {
  msg.json.D = msg.content;
  int font = DecimalToInt(msg.font);
  // The code indexes `fontNames`, so anything outside 0 to kFontCount - 1 falls back to the first
  // font.
  if (font < 0 || font >= CProtocolConstTable::kFontCount) font = 0;
  msg.json.F = GetProtocolConstTable().fontNames[font];
  msg.json.S = IntToStr(msg.fontsize);
  // Red is in the lowest byte, then green, then blue: \"33023\" is 0x80FF, which gives R 255, G
  // 128 and B 0. The unsigned type keeps the shifts free of sign bits.
  const unsigned colour = static_cast<unsigned>(DecimalToInt(msg.color));
  msg.json.R = IntToStr(colour & 0xFF);
  msg.json.G = IntToStr((colour >> 8) & 0xFF);
  msg.json.B = IntToStr((colour >> 16) & 0xFF);
}

void FillAuthResult(const CSInteractiveData& envelope, CAuthResult& result) {
  if (envelope.body.isNull()) return;
  result.FromJson(envelope.body);
  result.envAid = envelope.aid;
  result.envTo = envelope.to;
}

void FillGroupChatMsg(const CSInteractiveData& envelope, CGroupChatMsg& msg) {
  if (envelope.body.isNull()) return;
  msg.FromJson(envelope.body);
  DeriveGroupChatBody(msg);
  msg.sender = envelope.from;
}

// FromJson does not touch `sender`, so it may be set before the body is read.
void FillGroupChatFileMsg(const CSInteractiveData& envelope, CGroupChatFileMsg& msg) {
  if (envelope.body.isNull()) return;
  msg.sender = envelope.from;
  msg.FromJson(envelope.body);
}

void FillPresenceMsg(const CSInteractiveData& envelope, CPresenceMsg& msg) {
  if (envelope.body.isNull()) return;
  msg.FromJson(envelope.body);
  msg.sender = envelope.from;
}

// The body names only the group; whom the message was addressed to comes from the envelope.
void FillKickMsg(const CSInteractiveData& envelope, CKickMsg& msg) {
  if (envelope.body.isNull()) return;
  msg.FromJson(envelope.body);
  msg.envTo = envelope.to;
}
