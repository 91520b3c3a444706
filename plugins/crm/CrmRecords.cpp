/*
 * Fills the CRM record structs from JSON values. A few readers each hold one rule for how a member
 * may be written, and the Parse functions choose a reader for each field; records inside lists are
 * filled by handing another Parse function to ReadList. Nothing here reports a failure: a member
 * of an unexpected type leaves the field as it was, or clears it in the case of ReadText. Lists
 * are appended to, so a record that is parsed into twice holds its elements twice. There is no
 * shared state, and the order of the reads inside a record does not matter.
 */
#include "plugins/crm/CrmRecords.h"

#include "win/utf8.h"

#include "app/StringConvert.h"
#include "model/JsonAdapter.h"

#include <climits>

namespace {

using JsonRule::Member;

// Takes the length from the begin and end pointers, not from a closing zero. For a value that is
// not a string getString leaves both null, and the view is empty.
std::wstring Wide(const Json::Value& text) {
  const char* begin = nullptr;
  const char* end = nullptr;
  text.getString(&begin, &end);
  return platform::Utf8ToWide(std::string_view(begin, static_cast<size_t>(end - begin)));
}

// Looks at the stored type: 5.0 is a real and not whole here, although JsonCpp's isIntegral would
// accept it.
bool IsWholeNumber(const Json::Value& value) {
  return value.type() == Json::intValue || value.type() == Json::uintValue;
}

// Decimal text of a JSON integer of any width (order numbers exceed 32 bits).
std::wstring WholeNumberText(const Json::Value& value) {
  // An unsigned value can lie above the signed range, where asLargestInt would fail, so each type
  // is read with its own accessor. The number 123456789012 becomes the same twelve digits.
  return value.type() == Json::uintValue ? std::to_wstring(value.asLargestUInt())
                                         : std::to_wstring(value.asLargestInt());
}

// Integer rule: an integer as it is, a string as atoi reads it.
void ReadInt(const Json::Value& object, const char* key, int& field) {
  // The number 12 and the string 12 both give 12. A member that is neither integer nor string
  // leaves the field with the value it had before the call.
  const Json::Value& member = Member(object, key);
  if (JsonRule::IsInteger(member)) {
    field = member.asInt();
  } else if (member.isString()) {
    const char* begin = nullptr;
    const char* end = nullptr;
    member.getString(&begin, &end);
    field = StringToInt(std::string(begin, end));
  }
}

// Identifier rule: a string as text, an integer as its decimal text.
void ReadId(const Json::Value& object, const char* key, std::wstring& field) {
  // Keeps the field when the member is a real, a boolean or null, unlike ReadText, which clears it
  // for reals and null. A string is taken as it is, so leading zeros survive: the string 007 stays
  // 007, while the number 7 gives 7.
  const Json::Value& member = Member(object, key);
  if (member.isString()) {
    field = Wide(member);
  } else if (IsWholeNumber(member)) {
    field = WholeNumberText(member);
  }
}

// Text rule: a string as text, booleans as "true"/"false", anything else
// (missing member included) empty.
void ReadText(const Json::Value& object, const char* key, std::wstring& field) {
  // An integer falls into the last branch and gives empty text, so a field that may arrive as a
  // number has to go through ReadId.
  const Json::Value& member = Member(object, key);
  if (member.isString()) {
    field = Wide(member);
  } else if (member.isBool()) {
    field = member.asBool() ? L"true" : L"false";
  } else {
    field.clear();
  }
}

// An object member (null included), or a string holding JSON text; any
// other type is not read.
template <class Fn>
void ReadObject(const Json::Value& object, const char* key, Fn&& read) {
  // The parsed value lives only during the call of read, which therefore has to copy what it
  // keeps. Text that does not parse skips the call, and the fields stay as they were.
  const Json::Value& member = Member(object, key);
  if (member.isString()) {
    Json::Value parsed;
    if (JsonRule::ParseText(member, parsed)) read(parsed);
  } else if (member.isObject() || member.isNull()) {
    read(member);
  }
}

// A list member: an array (null is empty), or a string holding a non-empty
// array. Calls `each` with every element and with whether it came from text.
template <class Fn>
void ForEachElement(const Json::Value& object, const char* key, Fn&& each) {
  // The elements may belong to a local value that is gone on return, so the callback must not keep
  // references to them. A number or an object here counts as no elements.
  const Json::Value& member = Member(object, key);
  if (member.isArray()) {
    for (const Json::Value& element : member) each(element, false);
  } else if (member.isString()) {
    Json::Value parsed;
    if (JsonRule::ParseText(member, parsed) && parsed.isArray() && !parsed.empty()) {
      for (const Json::Value& element : parsed) each(element, true);
    }
  }
}

// Adds the record first and parses into it in place, so each element yields one record, even an
// element whose type does not fit. The reference from back() stays valid because parse gets that
// record and not the list.
template <class Record>
void ReadList(const Json::Value& object, const char* key, std::vector<Record>& list,
              void (*parse)(const Json::Value&, Record&)) {
  ForEachElement(object, key, [&](const Json::Value& element, bool) {
    list.emplace_back();
    parse(element, list.back());
  });
}

// The int value of a number or boolean, false for other types and for
// numbers outside the int range.
bool ComplaintId(const Json::Value& element, int& id) {
  switch (element.type()) {
    case Json::intValue:
      if (element.asLargestInt() < INT_MIN || element.asLargestInt() > INT_MAX) return false;
      id = static_cast<int>(element.asLargestInt());
      return true;
    case Json::uintValue:
      if (element.asLargestUInt() > static_cast<Json::LargestUInt>(INT_MAX)) return false;
      id = static_cast<int>(element.asLargestUInt());
      return true;
    case Json::realValue: {
      const double real = element.asDouble();
      // The limits are widened by one because the cast cuts off the fraction: 2147483647.9 still
      // fits and becomes 2147483647. The test is negated so that NaN, which fails both
      // comparisons, is refused as well.
      if (!(real > INT_MIN - 1.0 && real < INT_MAX + 1.0)) return false;
      id = static_cast<int>(real);
      return true;
    }
    case Json::booleanValue:
      id = element.asBool() ? 1 : 0;
      return true;
    default:
      return false;
  }
}

}  // namespace

// The common head of the results below. CCrmClient::FailureText writes the same two members, so a
// failed request parses here to success 0 with its error text.
void ParseCrmResult(const Json::Value& value, CrmResult& out) {
  ReadInt(value, "success", out.success);
  ReadText(value, "errorMsg", out.errorMsg);
}

void ParseWorkNoResult(const Json::Value& value, CrmWorkNoResult& out) {
  ReadId(value, "workNo", out.workNo);
  ParseCrmResult(value, out.result);
}

void ParseQueueCounts(const Json::Value& value, CrmQueueCounts& out) {
  ReadInt(value, "finishCaseCount", out.finishCaseCount);
  ReadInt(value, "dealingCaseCount", out.dealingCaseCount);
  ReadInt(value, "closeFailCount", out.closeFailCount);
  ReadInt(value, "unDealCaseCount", out.unDealCaseCount);
}

void ParseQueueCase(const Json::Value& value, CrmQueueCase& out) {
  // Elements that are not strings are skipped, so the list can be shorter than the array;
  // remindType in ParseCaseDetail takes integers as well.
  ForEachElement(value, "remind", [&](const Json::Value& element, bool) {
    if (element.isString()) out.remind.push_back(Wide(element));
  });
  ReadId(value, "caseId", out.caseId);
  ReadText(value, "createTime", out.createTime);
  ReadText(value, "customerID", out.customerID);
  ReadText(value, "caseSource", out.caseSource);
  ReadText(value, "userName", out.userName);
  ReadId(value, "orderCode", out.orderCode);
  ReadText(value, "caseSummary", out.caseSummary);
}

void ParsePrivateQueueResult(const Json::Value& value, CrmPrivateQueueResult& out) {
  ParseCrmResult(value, out.result);
  ReadInt(value, "totalPage", out.totalPage);
  ReadInt(value, "totalItem", out.totalItem);
  ReadObject(value, "count", [&](const Json::Value& counts) { ParseQueueCounts(counts, out.counts); });
  ReadList(value, "record", out.records, ParseQueueCase);
}

void ParseCaseSummary(const Json::Value& value, CrmCaseSummary& out) {
  ReadInt(value, "id", out.id);
  ReadId(value, "code", out.code);
  ReadText(value, "name", out.name);
  ReadInt(value, "level", out.level);
}

// The items have the type that SaveCaseSummaryCache writes and LoadCaseSummaryCache rebuilds, so a
// new field in ParseCaseSummary needs a place in both to survive the cache.
void ParseEventSummaryResult(const Json::Value& value, CrmCaseSummaryResult& out) {
  ParseCrmResult(value, out.result);
  ReadList(value, "recordInfo", out.items, ParseCaseSummary);
}

void ParseLogEntry(const Json::Value& value, CrmLogEntry& out) {
  ReadText(value, "leaver", out.leaver);
  ReadText(value, "department", out.department);
  ReadText(value, "logCreateTime", out.logCreateTime);
  ReadText(value, "content", out.content);
}

void ParseOrderCase(const Json::Value& value, CrmOrderCase& out) {
  ReadId(value, "orderCaseID", out.orderCaseID);
  ReadText(value, "orderCaseSummary", out.orderCaseSummary);
  ReadText(value, "caseCreateTime", out.caseCreateTime);
  ReadInt(value, "logCount", out.logCount);
  ReadList(value, "logInfo", out.logs, ParseLogEntry);
}

void ParseCaseDetail(const Json::Value& value, CrmCaseDetail& out) {
  ParseCrmResult(value, out.result);
  ReadText(value, "caseID", out.caseID);
  ReadText(value, "orderID", out.orderID);
  ReadText(value, "caseStatus", out.caseStatus);
  ReadText(value, "caseOwner", out.caseOwner);
  ReadText(value, "caseSource", out.caseSource);
  // Read by the identifier rule, unlike caseID and orderID above, which are text only: the number
  // 12 gives the text 12 here and empty text there.
  ReadId(value, "outlineOneId", out.outlineOneId);
  ReadId(value, "outlineTwoId", out.outlineTwoId);
  ReadId(value, "employeeCode", out.employeeCode);
  ForEachElement(value, "remindType", [&](const Json::Value& element, bool) {
    if (element.isString()) {
      out.remindType.push_back(Wide(element));
    } else if (IsWholeNumber(element)) {
      out.remindType.push_back(WholeNumberText(element));
    }
  });
  // Count and list sit one level down in orderLogs, which may itself be JSON text.
  // ParseOrderLogResult reads the same two members from the top of its answer.
  ReadObject(value, "orderLogs", [&](const Json::Value& logs) {
    ReadInt(logs, "orderLogCount", out.orderLogCount);
    ReadList(logs, "orderLog", out.orderLog, ParseOrderCase);
  });
}

void ParseWebMessage(const Json::Value& value, CrmWebMessage& out) {
  ReadId(value, "caseID", out.caseID);
  ReadText(value, "caseSummary", out.caseSummary);
  ReadText(value, "createTime", out.createTime);
  ReadInt(value, "messageCount", out.messageCount);
  // The array 0, 7, true, 2.9 gives 7, 1 and 2, and 0.5 would be dropped because it is cut to 0.
  // The same array inside a string gives 0 and 7, as booleans and reals are not whole numbers.
  ForEachElement(value, "complaintIds", [&](const Json::Value& element, bool fromText) {
    int id = 0;
    // Written inside a string, every integer counts, 0 included; given as an
    // array, every number or boolean that is not 0.
    if (fromText) {
      if (IsWholeNumber(element) && ComplaintId(element, id)) out.complaintIds.push_back(id);
    } else if (ComplaintId(element, id) && id != 0) {
      out.complaintIds.push_back(id);
    }
  });
}

void ParseWebMessageResult(const Json::Value& value, CrmWebMessageResult& out) {
  ParseCrmResult(value, out.result);
  ReadInt(value, "finishedCount", out.finishedCount);
  ReadInt(value, "totalCount", out.totalCount);
  ReadList(value, "messages", out.messages, ParseWebMessage);
}

void ParseMessageDetail(const Json::Value& value, CrmMessageDetail& out) {
  ReadText(value, "messageContent", out.messageContent);
  ReadText(value, "infoDate", out.infoDate);
  ReadText(value, "replyInfos", out.replyInfos);
}

void ParseWebMessageDetailResult(const Json::Value& value, CrmWebMessageDetailResult& out) {
  ReadList(value, "detailList", out.details, ParseMessageDetail);
  ParseCrmResult(value, out.result);
}

void ParseAfterSale(const Json::Value& value, CrmAfterSale& out) {
  ReadId(value, "afsServiceId", out.afsServiceId);
  ReadId(value, "customerExpect", out.customerExpect);
  ReadId(value, "wareId", out.wareId);
  ReadText(value, "afsApplyTime", out.afsApplyTime);
  ReadText(value, "processedDate", out.processedDate);
  ReadText(value, "shipWay", out.shipWay);
  ReadId(value, "afsServiceStep", out.afsServiceStep);
  ReadId(value, "afsServiceState", out.afsServiceState);
}

void ParseRework(const Json::Value& value, CrmRework& out) {
  ReadId(value, "caseID", out.caseID);
  ReadText(value, "caseSummary", out.caseSummary);
  ReadText(value, "createTime", out.createTime);
  ReadInt(value, "expectCount", out.expectCount);
  ReadList(value, "expect", out.afterSales, ParseAfterSale);
}

// Two levels of lists: each element of expectWorks becomes a rework, and ParseRework fills its
// afterSales from expect.
void ParseReworkResult(const Json::Value& value, CrmReworkResult& out) {
  ParseCrmResult(value, out.result);
  ReadInt(value, "finishedCount", out.finishedCount);
  ReadInt(value, "totalCount", out.totalCount);
  ReadInt(value, "totalItem", out.totalItem);
  ReadList(value, "expectWorks", out.reworks, ParseRework);
}

void ParseOrderLogResult(const Json::Value& value, CrmOrderLogResult& out) {
  ParseCrmResult(value, out.result);
  ReadInt(value, "orderLogCount", out.orderLogCount);
  ReadList(value, "orderLog", out.orderLog, ParseOrderCase);
}

void ParseEventItem(const Json::Value& value, CrmEventItem& out) {
  ReadText(value, "eventId", out.eventId);
  ReadText(value, "summary", out.summary);
  ReadText(value, "eventDate", out.eventDate);
  ReadInt(value, "totalCount", out.totalCount);
  ReadInt(value, "waitDealCount", out.waitDealCount);
}

void ParseOrderCasesResult(const Json::Value& value, CrmOrderCasesResult& out) {
  ParseCrmResult(value, out.result);
  ReadInt(value, "totalCount", out.totalCount);
  ReadInt(value, "hasEndCount", out.hasEndCount);
  ReadList(value, "caseInfo", out.cases, ParseEventItem);
}

void ParseWorkOrder(const Json::Value& value, CrmWorkOrder& out) {
  // All members follow the text rule, ids included, so a number in any of them gives an empty
  // field.
  ReadText(value, "wosId", out.wosId);
  ReadText(value, "mainId", out.mainId);
  ReadText(value, "originateDate", out.originateDate);
  ReadText(value, "questionType", out.questionType);
  ReadText(value, "bizType", out.bizType);
  ReadText(value, "instancyLevel", out.instancyLevel);
  ReadText(value, "orderId", out.orderId);
  ReadText(value, "statusValue", out.statusValue);
}

void ParseWorkOrderStep(const Json::Value& value, CrmWorkOrderStep& out) {
  ReadText(value, "deptPathName", out.deptPathName);
  ReadText(value, "operStartTime", out.operStartTime);
  ReadText(value, "operUserName", out.operUserName);
  ReadText(value, "operTypeValue", out.operTypeValue);
  ReadText(value, "woContent", out.woContent);
}

void ParseWorkOrderResult(const Json::Value& value, CrmWorkOrderResult& out) {
  ParseCrmResult(value, out.result);
  // The two lists are read independently: an answer with only one of them adds nothing to the
  // other.
  ReadList(value, "workOrderInfo", out.workOrders, ParseWorkOrder);
  ReadList(value, "operDetail", out.steps, ParseWorkOrderStep);
  ReadInt(value, "type", out.type);
}
