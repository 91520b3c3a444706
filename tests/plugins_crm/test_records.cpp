// The lenient parsers of the CRM answers, the plug-in's small utilities and
// the case-summary cache file.
#include <sys/stat.h>

#include <gtest/gtest.h>

#include <tinyxml.h>

#include <cstdlib>

#include "TestSupport.h"
#include "app/StringConvert.h"
#include "model/JsonAdapter.h"
#include "plugins/crm/CaseSummaryCache.h"
#include "plugins/crm/CrmClient.h"
#include "plugins/crm/CrmRecords.h"
#include "plugins/crm/CrmSettings.h"
#include "plugins/crm/CrmUtil.h"

namespace {

// A parse failure is recorded without stopping the test, so the caller goes on with whatever value
// holds and the failing text is printed beside the failure.
Json::Value Json(const std::string& text) {
  Json::Value value;
  EXPECT_TRUE(JsonRule::Parse(text, value)) << text;
  return value;
}

// Record is deduced from the parser's second parameter, so passing ParseCrmResult yields a
// CrmResult. The record starts with its defaults, which lets a test tell a member the parser wrote
// from one it left alone.
template <class Record>
Record Parsed(void (*parse)(const Json::Value&, Record&), const std::string& text) {
  Record record;
  parse(Json(text), record);
  return record;
}

}  // namespace

// Each body is a whole answer. Since a fresh CrmResult holds "http error!", an expected empty
// errorMsg shows that the parser overwrote the default. " 12abc" gives 12 because the leading
// blank is skipped and reading stops at the first letter. The last row is an array, which must
// read like an object without members.
TEST(CrmParsers, BaseMembersFollowTheIntegerAndTextRules) {
  struct Case {
    const char* body;
    int success;
    const wchar_t* errorMsg;
  } cases[] = {
      {R"({"success":1,"errorMsg":"ok"})", 1, L"ok"},
      {R"({"success":"1"})", 1, L""},             // a missing text is empty
      {R"({"success":" 12abc"})", 12, L""},       // atoi
      {R"({"success":"abc","errorMsg":null})", 0, L""},
      {R"({"success":true,"errorMsg":false})", 0, L"false"},  // booleans are no numbers
      {R"({"success":2.5,"errorMsg":7})", 0, L""},            // a real is no integer; numbers give no text
      {R"({"success":99999999999,"errorMsg":[1]})", 0, L""},  // beyond int: left alone
      {R"({"errorMsg":"服务忙"})", 0, L"服务忙"},
      {R"([1,2])", 0, L""},
  };
  for (const Case& c : cases) {
    CrmResult result = Parsed(ParseCrmResult, c.body);
    EXPECT_EQ(result.success, c.success) << c.body;
    EXPECT_EQ(result.errorMsg, c.errorMsg) << c.body;
  }
  // Nothing parsed keeps the defaults.
  EXPECT_EQ(CrmResult().errorMsg, L"http error!");
  // The client's own failure answer reads as a failure with its message.
  CrmResult failure = Parsed(ParseCrmResult, CCrmClient::FailureText(12029));
  // FailureText goes through the same helper as a service answer, so it has to be valid JSON with
  // the usual base members.
  EXPECT_FALSE(failure.Succeeded());
  EXPECT_EQ(failure.errorMsg, L"http err,code:12029");
}

// The service may send a list or an object as plain JSON or as a string that holds JSON. The first
// half sends count and record as strings, so both have to be parsed a second time; the second half
// tries odd forms of record.
TEST(CrmParsers, QueuePagesTakeListsAndObjectsAsValuesOrAsText) {
  const std::string inner = R"([{"caseId":12345,"createTime":20261217,"orderCode":"A-1","remind":["急",3,"回访"]},{"caseId":"C2","orderCode":701234567890123}])";
  std::string escaped;
  // AppendQuoted supplies the surrounding quotes along with the escapes, which is why the result
  // is placed straight after "record": below without quotes of its own.
  JsonRule::AppendQuoted(inner, escaped);
  const std::string text = R"({"success":"1","totalPage":"3","totalItem":41,"count":"{\"finishCaseCount\":5,\"unDealCaseCount\":\"7\"}","record":)" +
                           escaped + "}";
  CrmPrivateQueueResult page = Parsed(ParsePrivateQueueResult, text);
  EXPECT_EQ(page.result.success, 1);
  EXPECT_EQ(page.totalPage, 3);
  EXPECT_EQ(page.totalItem, 41);
  EXPECT_EQ(page.counts.finishCaseCount, 5);
  EXPECT_EQ(page.counts.unDealCaseCount, 7);
  ASSERT_EQ(page.records.size(), 2u);
  // Identifiers accept numbers, unlike plain text members: the number 12345 becomes text here,
  // while the numeric createTime of the same record is dropped.
  EXPECT_EQ(page.records[0].caseId, L"12345");
  EXPECT_EQ(page.records[0].createTime, L"");  // a number is no text
  // The 3 between the two texts is skipped without leaving a gap.
  EXPECT_EQ(page.records[0].remind, (std::vector<std::wstring>{L"急", L"回访"}));
  EXPECT_EQ(page.records[1].orderCode, L"701234567890123");  // beyond 32 bits

  // The size follows the elements, not their content: [1,null] gives two records although neither
  // element is an object. A lone object is not taken as a list of one, whether it comes as JSON or
  // as text.
  struct Case {
    const char* record;
    size_t count;
  } lists[] = {
      {R"("")", 0}, {R"("[]")", 0}, {R"("not json")", 0}, {R"("{\"caseId\":1}")", 0}, {"null", 0},
      {R"({"caseId":1})", 0}, {"[1,null]", 2}, {"7", 0},
  };
  for (const Case& c : lists) {
    CrmPrivateQueueResult result = Parsed(ParsePrivateQueueResult, std::string(R"({"record":)") + c.record + "}");
    EXPECT_EQ(result.records.size(), c.count) << c.record;
  }
  // A count that is neither object nor text leaves the counters.
  EXPECT_EQ(Parsed(ParsePrivateQueueResult, R"({"count":[1]})").counts.finishCaseCount, 0);
}

// Three conversions meet in one answer: identifiers take numbers or text, plain text members take
// booleans but no numbers, and counts take numbers or digits in text. The logInfo list is a string
// inside an otherwise plain orderLog array.
TEST(CrmParsers, CaseDetailReadsIdentifiersRemindTypesAndOrderLogs) {
  CrmCaseDetail detail = Parsed(ParseCaseDetail, R"({
    "success":1, "caseID":"C9", "orderID":12, "caseStatus":true, "outlineOneId":3, "outlineTwoId":"4",
    "employeeCode":5000000000, "remindType":["a",2,{"x":1},2.5],
    "orderLogs":{"orderLogCount":"2","orderLog":[{"orderCaseID":77,"logCount":1,
      "logInfo":"[{\"leaver\":\"李四\",\"content\":\"已联系\"}]"}]}})");
  EXPECT_EQ(detail.caseID, L"C9");
  EXPECT_EQ(detail.orderID, L"");  // text rule: a number gives nothing
  EXPECT_EQ(detail.caseStatus, L"true");
  EXPECT_EQ(detail.outlineOneId, L"3");
  EXPECT_EQ(detail.outlineTwoId, L"4");
  // 5000000000 does not fit in 32 bits, so an identifier must not pass through an int on its way
  // to text.
  EXPECT_EQ(detail.employeeCode, L"5000000000");
  // Integers are kept here, unlike in the remind list of a queue record; the object and the real
  // 2.5 are still dropped.
  EXPECT_EQ(detail.remindType, (std::vector<std::wstring>{L"a", L"2"}));
  EXPECT_EQ(detail.orderLogCount, 2);
  ASSERT_EQ(detail.orderLog.size(), 1u);
  EXPECT_EQ(detail.orderLog[0].orderCaseID, L"77");
  ASSERT_EQ(detail.orderLog[0].logs.size(), 1u);
  EXPECT_EQ(detail.orderLog[0].logs[0].leaver, L"李四");
  EXPECT_EQ(detail.orderLog[0].logs[0].content, L"已联系");
  // orderLogs given as text, and of a wrong type.
  EXPECT_EQ(Parsed(ParseCaseDetail, R"({"orderLogs":"{\"orderLogCount\":4}"})").orderLogCount, 4);
  // A wrong type leaves the counter at 0 and does not make the parser fail.
  EXPECT_EQ(Parsed(ParseCaseDetail, R"({"orderLogs":5})").orderLogCount, 0);
}

// The array form converts booleans and reals but drops zeros: [true,false,2.9,"5",null,-3] gives
// 1, then nothing for false, 2 for 2.9, nothing for the text or null, and -3. The text form takes
// integers only, yet keeps a zero, so "[0,7]" gives both numbers.
TEST(CrmParsers, ComplaintIdsDifferBetweenArrayAndTextForm) {
  struct Case {
    const char* ids;
    std::vector<int> expected;
  } cases[] = {
      {"[0,7]", {7}},
      {R"("[0,7]")", {0, 7}},
      {R"([true,false,2.9,"5",null,-3])", {1, 2, -3}},
      {R"("[true,2.9,\"5\",4]")", {4}},
      {"[4294967296,1]", {1}},
      {R"("")", {}},
      {"3", {}},
  };
  for (const Case& c : cases) {
    CrmWebMessageResult result =
        Parsed(ParseWebMessageResult, std::string(R"({"success":1,"messages":[{"caseID":1,"complaintIds":)") + c.ids + "}]}");
    // Unusable ids cost only the ids: the message itself must still be there for every row.
    ASSERT_EQ(result.messages.size(), 1u);
    EXPECT_EQ(result.messages[0].complaintIds, c.expected) << c.ids;
    EXPECT_EQ(result.messages[0].caseID, L"1");
  }
}

// The answers mix counts sent as text with identifiers sent as numbers, so a member read by the
// wrong rule shows up. Each list has its size asserted before its first element is read, since
// indexing an empty vector would be undefined.
TEST(CrmParsers, EveryResultRecordReadsItsMembers) {
  CrmWorkNoResult workNo = Parsed(ParseWorkNoResult, R"({"workNo":10086,"success":1,"errorMsg":""})");
  EXPECT_EQ(workNo.workNo, L"10086");
  EXPECT_TRUE(workNo.result.Succeeded());

  CrmCaseSummaryResult summaries =
      Parsed(ParseEventSummaryResult, R"({"success":1,"recordInfo":[{"id":"3","code":101,"name":"退款","level":2}]})");
  ASSERT_EQ(summaries.items.size(), 1u);
  EXPECT_EQ(summaries.items[0].id, 3);
  EXPECT_EQ(summaries.items[0].code, L"101");
  EXPECT_EQ(summaries.items[0].level, 2);

  CrmWebMessageDetailResult details =
      Parsed(ParseWebMessageDetailResult, R"({"detailList":[{"messageContent":"何时发货","infoDate":"d","replyInfos":"r"}],"success":1})");
  ASSERT_EQ(details.details.size(), 1u);
  EXPECT_EQ(details.details[0].messageContent, L"何时发货");

  CrmReworkResult reworks = Parsed(ParseReworkResult, R"({"success":1,"finishedCount":1,"totalCount":2,"totalItem":"11",
    "expectWorks":[{"caseID":8,"expectCount":1,"expect":[{"afsServiceId":123456789012,"shipWay":"上门取件","afsServiceState":"4"}]}]})");
  EXPECT_EQ(reworks.totalItem, 11);
  ASSERT_EQ(reworks.reworks.size(), 1u);
  ASSERT_EQ(reworks.reworks[0].afterSales.size(), 1u);
  EXPECT_EQ(reworks.reworks[0].afterSales[0].afsServiceId, L"123456789012");
  EXPECT_EQ(reworks.reworks[0].afterSales[0].shipWay, L"上门取件");

  CrmOrderLogResult logs = Parsed(ParseOrderLogResult, R"({"success":1,"orderLogCount":1,"orderLog":[{"orderCaseSummary":"s"}]})");
  ASSERT_EQ(logs.orderLog.size(), 1u);
  EXPECT_EQ(logs.orderLog[0].orderCaseSummary, L"s");

  CrmOrderCasesResult cases = Parsed(ParseOrderCasesResult, R"({"success":1,"totalCount":"2","hasEndCount":1,
    "caseInfo":[{"eventId":"E1","summary":"x","totalCount":2,"waitDealCount":"1"}]})");
  EXPECT_EQ(cases.totalCount, 2);
  ASSERT_EQ(cases.cases.size(), 1u);
  EXPECT_EQ(cases.cases[0].waitDealCount, 1);

  CrmWorkOrderResult orders = Parsed(ParseWorkOrderResult, R"({"success":1,"type":"2",
    "workOrderInfo":[{"wosId":"S1","mainId":"M1","statusValue":"处理中"}],"operDetail":"[{\"operUserName\":\"王五\"}]"})");
  EXPECT_EQ(orders.type, 2);
  ASSERT_EQ(orders.workOrders.size(), 1u);
  EXPECT_EQ(orders.workOrders[0].wosId, L"S1");
  // operDetail is a string holding a JSON array, so the steps need a second parse while
  // workOrderInfo beside it does not.
  ASSERT_EQ(orders.steps.size(), 1u);
  EXPECT_EQ(orders.steps[0].operUserName, L"王五");
}

// Covers helpers that other code builds requests and paths from, mainly their edge cases: text
// without digits, runs of separators, and characters outside ASCII.
TEST(CrmUtil, NumbersSplittingAndEncoding) {
  EXPECT_EQ(ToDecimalString(-42), "-42");
  EXPECT_EQ(ToDecimalWString(7), L"7");
  EXPECT_EQ(WStringToInt(L" 12ab"), 12);
  EXPECT_EQ(WStringToInt(L"x1"), 0);
  // An empty piece survives only in first place. ",a" keeps its empty start, while the gap in
  // "b;;c" and the end of "a,," give nothing. Empty input still yields one empty piece, so the
  // result has at least one entry in every row.
  struct Split {
    const wchar_t* text;
    std::vector<std::wstring> pieces;
  } splits[] = {
      {L"a,b;;c", {L"a", L"b", L"c"}}, {L",a", {L"", L"a"}}, {L"a,,", {L"a"}}, {L"", {L""}}, {L";;", {L""}},
  };
  for (const Split& s : splits) {
    std::vector<std::wstring> pieces;
    SplitWString(s.text, L",;", pieces);
    EXPECT_EQ(pieces, s.pieces) << WideStringToUtf8(s.text);
  }
  // Characters are encoded as their UTF-8 bytes in upper-case hex, so 张 becomes three groups. A
  // space becomes %20, not a plus sign, and the four marks -._~ stay as they are.
  EXPECT_EQ(CrmPercentEncode(L"aZ9-._~ &=+%/张"), "aZ9-._~%20%26%3D%2B%25%2F%E5%BC%A0");
  EXPECT_EQ(CaseSummaryFileName(), L"casesummary.xml");
  const std::wstring module = GetModuleDirectory();
  ASSERT_FALSE(module.empty());
  // The closing backslash lets a caller append a file name directly.
  EXPECT_EQ(module.back(), L'\\');
}

// GoogleTest builds a new fixture object for each test, so every test gets its own TempDir and
// does not meet a cache file saved by another.
class CaseSummaryCacheTest : public ::testing::Test {
 protected:
  void SetUp() override { setenv("VANTREL_DOCUMENTS", dir.file("Documents").c_str(), 1); }
  // The tests look at the file under this path themselves, so saver and loader cannot agree on a
  // wrong place or format unnoticed.
  std::string FilePath() const { return dir.file("Documents/Kwellan/Vantrel/CRMFile/casesummary.xml"); }
  testsupport::TempDir dir;
};

TEST_F(CaseSummaryCacheTest, SavedSummariesLoadBackTheSameDay) {
  CrmCaseSummaryResult saved;
  // The second name holds characters that XML reserves, and the codes start with a zero, so the
  // round trip checks both escaping and that codes stay text.
  saved.items = {{1, L"01", L"物流问题", 1}, {12, L"0102", L"未发货 <急>&", 2}};
  // Readable by the waiter alone, whatever the umask lets through.
  const mode_t mask = umask(022);
  ASSERT_TRUE(SaveCaseSummaryCache(CaseSummaryFileName(), saved));
  // The umask belongs to the whole process, so it is put back for the tests that follow.
  umask(mask);
  struct stat info;
  ASSERT_EQ(stat(FilePath().c_str(), &info), 0);
  // Under umask 022 a file created with the usual 0666 would end up as 0644; 0600 therefore shows
  // that the saver narrows the mode itself.
  EXPECT_EQ(info.st_mode & 0777, 0600u);
  const std::string text = testsupport::ReadFile(FilePath());
  // rfind with position 0 can match only at the start, so this checks the first bytes of the file.
  EXPECT_EQ(text.rfind("<CaseSummaryGroup UpdateTime=\"" + GetTodayString() + "\">", 0), 0u) << text;
  EXPECT_EQ(text.find("<?xml"), std::string::npos);
  EXPECT_NE(text.find("物流问题"), std::string::npos);  // UTF-8 as it is
  EXPECT_FALSE(testsupport::ReadFile(FilePath() + ".tmp").size());

  CrmCaseSummaryResult loaded;
  // An entry already in the result must survive the load, which is why the loaded items start at
  // index 1.
  loaded.items.push_back({99, L"kept", L"", 0});
  ASSERT_TRUE(LoadCaseSummaryCache(CaseSummaryFileName(), loaded));
  EXPECT_EQ(loaded.result.success, 1);
  EXPECT_EQ(loaded.result.errorMsg, L"加载成功！");
  ASSERT_EQ(loaded.items.size(), 3u);  // appended
  EXPECT_EQ(loaded.items[1].name, L"物流问题");
  EXPECT_EQ(loaded.items[2].id, 12);
  EXPECT_EQ(loaded.items[2].level, 2);
  EXPECT_EQ(loaded.items[2].code, L"0102");
  EXPECT_EQ(loaded.items[2].name, L"未发货 <急>&");
}

TEST_F(CaseSummaryCacheTest, OnlyAFileOfTodayWithItemsIsUsed) {
  // The date check looks at the first attribute of the root, whatever its name, and a root without
  // attributes passes on any day. Element names of root and rows do not matter either, but at
  // least one row is required. An empty row counts as an item with defaults.
  struct Case {
    std::string xml;  // empty: no file
    bool valid;
    size_t items;
  } cases[] = {
      {"", false, 0},
      {"<CaseSummaryGroup UpdateTime=\"2001-01-01\"><CaseSummary><id>1</id></CaseSummary></CaseSummaryGroup>", false, 0},
      {"<CaseSummaryGroup UpdateTime=\"" + GetTodayString() + "\"></CaseSummaryGroup>", false, 0},
      {"<Any><Row><id>4x</id><level/><name>n</name><other>z</other></Row><Row/></Any>", true, 2},  // no date: any day
      {"<G Other=\"" + GetTodayString() + "\" UpdateTime=\"2001-01-01\"><R/></G>", true, 1},  // only the first attribute
      {"<G UpdateTime=\"" + GetTodayString() + "\"><R>", false, 0},
      {"not xml", false, 0},
  };
  for (const Case& c : cases) {
    // Removes the file of the previous row, so that the row without XML really runs without a
    // file.
    std::remove(FilePath().c_str());
    // Called for its effect, not its result: the folder has to exist before WriteFile can put a
    // file there.
    GetCaseSummaryFolder();
    if (!c.xml.empty()) testsupport::WriteFile(FilePath(), c.xml);
    CrmCaseSummaryResult loaded;
    EXPECT_EQ(LoadCaseSummaryCache(CaseSummaryFileName(), loaded), c.valid) << c.xml;
    EXPECT_EQ(loaded.items.size(), c.items) << c.xml;
    // A stale date, a missing file and broken XML all give the same message, so callers cannot
    // tell them apart by it.
    EXPECT_EQ(loaded.result.errorMsg, c.valid ? L"加载成功！" : L"phrase xml fail！") << c.xml;
    // Only the row with two items has these values: "4x" reads as 4, and the empty second row
    // keeps id 0.
    if (c.items == 2) {
      EXPECT_EQ(loaded.items[0].id, 4);
      EXPECT_EQ(loaded.items[0].name, L"n");
      EXPECT_EQ(loaded.items[1].id, 0);
    }
  }
}

TEST_F(CaseSummaryCacheTest, AFailedWriteLeavesTheOldFile) {
  CrmCaseSummaryResult first;
  first.items = {{1, L"a", L"一", 1}};
  ASSERT_TRUE(SaveCaseSummaryCache(CaseSummaryFileName(), first));
  const std::string before = testsupport::ReadFile(FilePath());
  // A folder where the temporary file would go makes the write fail.
  ASSERT_EQ(system(("mkdir -p '" + FilePath() + ".tmp'").c_str()), 0);
  CrmCaseSummaryResult second;
  second.items = {{2, L"b", L"二", 1}};
  EXPECT_FALSE(SaveCaseSummaryCache(CaseSummaryFileName(), second));
  // Comparing the whole text shows that the old file was not even partly rewritten.
  EXPECT_EQ(testsupport::ReadFile(FilePath()), before);
  // A name that would leave the folder is refused.
  EXPECT_FALSE(SaveCaseSummaryCache(L"..\\escape.xml", second));
}

// Settings are read when Reload runs, so each change of the variable or the file is followed by
// one. A missing file gives the built-in values.
TEST(CrmSettings, DefaultsAndTheOverrideFile) {
  testsupport::TempDir dir;
  setenv("VANTREL_CRM_SETTINGS", dir.file("missing.settings").c_str(), 1);
  CrmSettings::Reload();
  EXPECT_EQ(CrmSettings::ServiceHost(), "crm.kwellan.com");
  EXPECT_EQ(CrmSettings::ServicePort(), 80);
  EXPECT_EQ(CrmSettings::SignToken(), "Tz9$kP2^wN7&d");
  testsupport::WriteFile(dir.file("Tolvane.settings"),
                         "# comment\nnot a setting\n CrmServicePort = 8080 \nCrmSignToken=a=b\nUnknownKey=1\n"
                         "CrmServiceHost=first\nCrmServiceHost=127.0.0.9\r\n");
  setenv("VANTREL_CRM_SETTINGS", dir.file("Tolvane.settings").c_str(), 1);
  CrmSettings::Reload();
  // The last of two equal names wins, and the carriage return at the line's end is not part of the
  // value.
  EXPECT_EQ(CrmSettings::ServiceHost(), "127.0.0.9");
  // Blanks around the name and the value are trimmed.
  EXPECT_EQ(CrmSettings::ServicePort(), 8080);
  // Only the first equals sign separates name from value; later ones belong to the value.
  EXPECT_EQ(CrmSettings::SignToken(), "a=b");
  testsupport::WriteFile(dir.file("Tolvane.settings"), "CrmServicePort=99999\n");
  CrmSettings::Reload();
  // 99999 is above 65535, the highest port. The result is the default 80 and not the 8080 read
  // before, so a rejected value does not keep the earlier one.
  EXPECT_EQ(CrmSettings::ServicePort(), 80);
  unsetenv("VANTREL_CRM_SETTINGS");
}
