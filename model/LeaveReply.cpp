/*
 * Fills the reply's switch, phrase index and phrase list from one JSON object.
 */
#include "model/LeaveReply.h"

#include "model/JsonAdapter.h"

using namespace JsonRule;

void CLeaveReply::FromJson(const Json::Value& value) {
  enable = BoolOrDefault(value, "enable", true);
  IntOrText(value, "index", index);
  List(value, "msgSequence", msgSequence);
}
