// libFuzzer target: the CRM plug-in's answer parsers on any text. Every
// answer goes through the parser of every kind (a hostile service may send
// any shape to any request); nothing may crash, and the records keep their
// invariants.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "model/JsonAdapter.h"
#include "plugins/crm/CrmRecords.h"

namespace {

template <class Record>
Record Parse(void (*parse)(const Json::Value&, Record&), const Json::Value& value) {
  Record record;
  parse(value, record);
  return record;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  Json::Value value;
  const char* text = reinterpret_cast<const char*>(data);
  if (!JsonRule::Parse(text, text + size, value)) return 0;
  Parse(ParseCrmResult, value);
  Parse(ParseWorkNoResult, value);
  Parse(ParsePrivateQueueResult, value);
  Parse(ParseEventSummaryResult, value);
  Parse(ParseCaseDetail, value);
  Parse(ParseWebMessageDetailResult, value);
  Parse(ParseReworkResult, value);
  Parse(ParseOrderLogResult, value);
  Parse(ParseOrderCasesResult, value);
  Parse(ParseWorkOrderResult, value);
  // Leave messages given as an array never list the complaint id 0.
  const CrmWebMessageResult messages = Parse(ParseWebMessageResult, value);
  const Json::Value& list = JsonRule::Member(value, "messages");
  if (list.isArray()) {
    for (Json::ArrayIndex i = 0; i < list.size() && i < messages.messages.size(); ++i) {
      if (!JsonRule::Member(list[i], "complaintIds").isArray()) continue;
      for (int id : messages.messages[i].complaintIds) {
        if (id == 0) abort();
      }
    }
  }
  return 0;
}
