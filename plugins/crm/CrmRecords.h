// The records the CRM service's answers are read into, and their lenient
// parsers: numbers may arrive as numbers or numeric strings, identifiers as
// strings or numbers, nested lists and objects as JSON values or as strings
// holding JSON text. No parser fails: a member that is missing or of an
// unexpected type leaves its field as it was.
#pragma once

#include <json/value.h>

#include <string>
#include <vector>

// Starts out as a failure with a text already in errorMsg, so a record that no answer was ever
// read into reports "http error!" without any further step by its owner.
struct CrmResult {
  int success = 0;
  std::wstring errorMsg = L"http error!";
  // Any non-zero value counts as success, so -1 passes just as 1 does.
  bool Succeeded() const { return success != 0; }
};

// The outcome stands after the value here, while CrmPrivateQueueResult and others put it first.
// Brace initialisation by position depends on that order.
struct CrmWorkNoResult {
  std::wstring workNo;
  CrmResult result;
};

// Zero is also the starting value, so a count that the answer lacked looks the same as a count of
// none.
struct CrmQueueCounts {
  int finishCaseCount = 0;
  int dealingCaseCount = 0;
  int closeFailCount = 0;
  int unDealCaseCount = 0;
};

// Identifiers and times are held as text. A text field can keep "007" or more digits than an int
// has room for, and comparing two of them compares characters, not numbers or dates.
struct CrmQueueCase {
  std::vector<std::wstring> remind;
  std::wstring caseId;
  std::wstring createTime;
  std::wstring customerID;
  std::wstring caseSource;
  std::wstring userName;
  std::wstring orderCode;
  std::wstring caseSummary;
};

// Nothing here ties totalItem to records.size(), so neither may stand in for the other.
struct CrmPrivateQueueResult {
  CrmResult result;
  int totalPage = 0;
  int totalItem = 0;
  CrmQueueCounts counts;
  std::vector<CrmQueueCase> records;
};

struct CrmCaseSummary {
  int id = 0;
  std::wstring code;
  std::wstring name;
  int level = 0;
};

struct CrmCaseSummaryResult {
  CrmResult result;
  std::vector<CrmCaseSummary> items;
};

// An entry does not name its case. It belongs to the CrmOrderCase whose logs hold it, so that link
// is lost once an entry is copied out alone.
struct CrmLogEntry {
  std::wstring leaver;
  std::wstring department;
  std::wstring logCreateTime;
  std::wstring content;
};

// Shared by CrmCaseDetail and CrmOrderLogResult, so a change to its fields reaches both answers.
struct CrmOrderCase {
  std::wstring orderCaseID;
  std::wstring orderCaseSummary;
  std::wstring caseCreateTime;
  // A number of its own, not computed from logs: loop over logs.size(), not up to this value.
  int logCount = 0;
  std::vector<CrmLogEntry> logs;
};

struct CrmCaseDetail {
  CrmResult result;
  std::wstring caseID;
  std::wstring orderID;
  std::wstring caseStatus;
  std::wstring caseOwner;
  std::wstring caseSource;
  std::wstring outlineOneId;
  std::wstring outlineTwoId;
  std::wstring employeeCode;
  std::vector<std::wstring> remindType;
  int orderLogCount = 0;
  std::vector<CrmOrderCase> orderLog;
};

struct CrmWebMessage {
  std::wstring caseID;
  std::wstring caseSummary;
  std::wstring createTime;
  int messageCount = 0;
  // Held as int, unlike caseID, so an identifier beyond the range of int has no place here.
  std::vector<int> complaintIds;
};

struct CrmWebMessageResult {
  CrmResult result;
  int finishedCount = 0;
  int totalCount = 0;
  std::vector<CrmWebMessage> messages;
};

struct CrmMessageDetail {
  std::wstring messageContent;
  std::wstring infoDate;
  std::wstring replyInfos;
};

// The details carry no case identifier, so the caller has to remember which case it asked about.
struct CrmWebMessageDetailResult {
  std::vector<CrmMessageDetail> details;
  CrmResult result;
};

struct CrmAfterSale {
  std::wstring afsServiceId;
  std::wstring customerExpect;
  std::wstring wareId;
  std::wstring afsApplyTime;
  std::wstring processedDate;
  std::wstring shipWay;
  std::wstring afsServiceStep;
  std::wstring afsServiceState;
};

struct CrmRework {
  std::wstring caseID;
  std::wstring caseSummary;
  std::wstring createTime;
  int expectCount = 0;
  std::vector<CrmAfterSale> afterSales;
};

struct CrmReworkResult {
  CrmResult result;
  int finishedCount = 0;
  int totalCount = 0;
  int totalItem = 0;
  std::vector<CrmRework> reworks;
};

// Holds the same orderLogCount and orderLog pair that CrmCaseDetail ends with, without the fields
// of the case itself.
struct CrmOrderLogResult {
  CrmResult result;
  int orderLogCount = 0;
  std::vector<CrmOrderCase> orderLog;
};

struct CrmEventItem {
  std::wstring eventId;
  std::wstring summary;
  std::wstring eventDate;
  int totalCount = 0;
  int waitDealCount = 0;
};

struct CrmOrderCasesResult {
  CrmResult result;
  int totalCount = 0;
  int hasEndCount = 0;
  std::vector<CrmEventItem> cases;
};

struct CrmWorkOrder {
  std::wstring wosId;
  std::wstring mainId;
  std::wstring originateDate;
  std::wstring questionType;
  std::wstring bizType;
  std::wstring instancyLevel;
  std::wstring orderId;
  std::wstring statusValue;
};

struct CrmWorkOrderStep {
  std::wstring deptPathName;
  std::wstring operStartTime;
  std::wstring operUserName;
  std::wstring operTypeValue;
  std::wstring woContent;
};

// Two flat lists side by side. A step has no work order identifier, so the step alone does not
// tell which entry of workOrders it belongs to.
struct CrmWorkOrderResult {
  CrmResult result;
  std::vector<CrmWorkOrder> workOrders;
  std::vector<CrmWorkOrderStep> steps;
  int type = 0;
};

// The parsers return nothing, so the service's verdict is read from Succeeded() on the filled
// record. Pass a newly made record: one reused from an earlier answer with success 1 would keep
// that 1 if the next answer lacks the member.
void ParseCrmResult(const Json::Value& value, CrmResult& out);
void ParseWorkNoResult(const Json::Value& value, CrmWorkNoResult& out);
void ParsePrivateQueueResult(const Json::Value& value, CrmPrivateQueueResult& out);
void ParseQueueCounts(const Json::Value& value, CrmQueueCounts& out);
void ParseQueueCase(const Json::Value& value, CrmQueueCase& out);
// Fills a CrmCaseSummaryResult although its name speaks of events; ParseOrderCasesResult is the
// one whose record holds CrmEventItem entries.
void ParseEventSummaryResult(const Json::Value& value, CrmCaseSummaryResult& out);
void ParseCaseSummary(const Json::Value& value, CrmCaseSummary& out);
void ParseCaseDetail(const Json::Value& value, CrmCaseDetail& out);
void ParseOrderCase(const Json::Value& value, CrmOrderCase& out);
void ParseLogEntry(const Json::Value& value, CrmLogEntry& out);
void ParseWebMessageResult(const Json::Value& value, CrmWebMessageResult& out);
void ParseWebMessage(const Json::Value& value, CrmWebMessage& out);
void ParseWebMessageDetailResult(const Json::Value& value, CrmWebMessageDetailResult& out);
void ParseMessageDetail(const Json::Value& value, CrmMessageDetail& out);
void ParseReworkResult(const Json::Value& value, CrmReworkResult& out);
void ParseRework(const Json::Value& value, CrmRework& out);
void ParseAfterSale(const Json::Value& value, CrmAfterSale& out);
void ParseOrderLogResult(const Json::Value& value, CrmOrderLogResult& out);
void ParseOrderCasesResult(const Json::Value& value, CrmOrderCasesResult& out);
void ParseEventItem(const Json::Value& value, CrmEventItem& out);
void ParseWorkOrderResult(const Json::Value& value, CrmWorkOrderResult& out);
void ParseWorkOrder(const Json::Value& value, CrmWorkOrder& out);
void ParseWorkOrderStep(const Json::Value& value, CrmWorkOrderStep& out);
