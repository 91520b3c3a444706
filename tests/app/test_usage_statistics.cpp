// Usage statistics: the XML store, the JSON texts, the system texts and the
// upload against the statistics role of tests/peers on 127.0.0.40:80, with
// second client processes sharing the store.
#include "app/UsageStatistics.h"

#include <json/json.h>

#include <sys/wait.h>

#include <chrono>
#include <climits>
#include <cstdlib>
#include <fstream>
#include <set>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "app/BuildSettings.h"
#include "app/HttpClient.h"
#include "app/StringConvert.h"
#include "tests/support/TestSupport.h"

namespace {

// A loopback address; the client learns it from the settings file that the fixture writes.
constexpr char kAddress[] = "127.0.0.40";

Json::Value ParseJson(const std::string& text) {
  Json::Value value;
  std::istringstream in(text);
  Json::CharReaderBuilder builder;
  std::string errors;
  // Only records a failure, because a function with a return value cannot use the ASSERT macros;
  // the caller then goes on with whatever was parsed.
  EXPECT_TRUE(Json::parseFromStream(builder, in, &value, &errors)) << text;
  return value;
}

// ---- system texts ----------------------------------------------------------

OsVersionFacts Facts(DWORD major, DWORD minor, BYTE product, WORD suite, const wchar_t* servicePack = L"",
                     DWORD platformId = VER_PLATFORM_WIN32_NT, WORD architecture = PROCESSOR_ARCHITECTURE_INTEL,
                     int serverR2 = 0) {
  OsVersionFacts facts;
  // Needed for the other fields to count: a default record, as in the first case of the table,
  // gives "null" for both texts.
  facts.readable = true;
  facts.version.dwOSVersionInfoSize = sizeof(facts.version);
  facts.version.dwMajorVersion = major;
  facts.version.dwMinorVersion = minor;
  facts.version.dwPlatformId = platformId;
  facts.version.wProductType = product;
  facts.version.wSuiteMask = suite;
  // Copies at most 127 characters, which leaves the last of the 128 elements for the terminator.
  wcsncpy(facts.version.szCSDVersion, servicePack, 127);
  facts.nativeArchitecture = architecture;
  facts.serverR2 = serverR2;
  return facts;
}

TEST(UsageStatisticsOs, NameAndEditionFollowTheVersionRecord) {
  constexpr BYTE kWork = VER_NT_WORKSTATION, kServer = VER_NT_SERVER;
  // The edition follows from the suite mask, or else is "major.minor", a blank and the service
  // pack; with no service pack the blank remains, as in "6.2 ". Before 6.1 the mask has to match
  // as a whole: on 5.0 the enterprise bit alone gives "Advanced Server", but with the terminal bit
  // added the result is "5.0 Service Pack 4". Unknown versions such as 5.3 have an empty name,
  // while 10.0 has a text of its own.
  struct Case {
    OsVersionFacts facts;
    const wchar_t* name;
    const wchar_t* edition;
  } cases[] = {
      {OsVersionFacts(), L"null", L"null"},
      {Facts(4, 0, kWork, 0, L"Service Pack 6"), L"Microsoft Windows NT 4.0", L"null"},
      {Facts(4, 0, 0, 0, L"", VER_PLATFORM_WIN32_WINDOWS), L"Microsoft Windows 95", L"null"},
      {Facts(4, 0, 0, 0, L"", VER_PLATFORM_WIN32s), L"", L"null"},
      {Facts(4, 10, 0, 0, L"", VER_PLATFORM_WIN32_WINDOWS), L"Microsoft Windows 98", L"null"},
      {Facts(4, 90, 0, 0, L"", VER_PLATFORM_WIN32_WINDOWS), L"Microsoft Windows Me", L"null"},
      {Facts(4, 3, kWork, 0), L"", L"null"},
      {Facts(5, 0, kServer, VER_SUITE_ENTERPRISE), L"Microsoft Windows 2000", L"Advanced Server"},
      {Facts(5, 0, kServer, VER_SUITE_ENTERPRISE | VER_SUITE_TERMINAL, L"Service Pack 4"), L"Microsoft Windows 2000",
       L"5.0 Service Pack 4"},
      {Facts(5, 1, kWork, VER_SUITE_EMBEDDEDNT), L"Microsoft Windows XP", L"Embedded"},
      {Facts(5, 1, kWork, VER_SUITE_PERSONAL), L"Microsoft Windows XP", L"Home Edition"},
      {Facts(5, 1, kWork, VER_SUITE_PERSONAL | VER_SUITE_SINGLEUSERTS), L"Microsoft Windows XP", L"Professional"},
      {Facts(5, 2, kWork, 0, L"Service Pack 2", VER_PLATFORM_WIN32_NT, PROCESSOR_ARCHITECTURE_AMD64),
       L"Microsoft Windows XP Professional x64 Edition", L"5.2 Service Pack 2"},
      {Facts(5, 2, kServer, VER_SUITE_BLADE, L"", VER_PLATFORM_WIN32_NT, PROCESSOR_ARCHITECTURE_AMD64),
       L"Microsoft Windows Server 2003", L"Web Edition"},
      {Facts(5, 2, kServer, VER_SUITE_COMPUTE_SERVER), L"Microsoft Windows Server 2003", L"Compute Cluster Edition"},
      {Facts(5, 2, kServer, VER_SUITE_DATACENTER), L"Microsoft Windows Server 2003", L"Datacenter Edition"},
      {Facts(5, 2, kServer, VER_SUITE_ENTERPRISE), L"Microsoft Windows Server 2003", L"Enterprise Edition"},
      {Facts(5, 2, kServer, VER_SUITE_STORAGE_SERVER, L"", VER_PLATFORM_WIN32_NT, 0, 1),
       L"Microsoft Windows Server 2003 R2", L"Storage Server"},
      {Facts(5, 2, kServer, VER_SUITE_ENTERPRISE, L"Service Pack 2", VER_PLATFORM_WIN32_NT, 0, 1),
       L"Microsoft Windows Server 2003 R2", L"5.2 Service Pack 2"},
      {Facts(5, 3, kWork, 0), L"", L"5.3 "},
      {Facts(6, 0, kWork, VER_SUITE_PERSONAL), L"Microsoft Windows Vista 6.0", L"Home"},
      {Facts(6, 0, kWork, VER_SUITE_DATACENTER, L"Service Pack 1"), L"Microsoft Windows Vista 6.0",
       L"6.0 Service Pack 1"},
      {Facts(6, 0, kServer, VER_SUITE_DATACENTER), L"Microsoft Windows Server 2008", L"Datacenter Server"},
      {Facts(6, 0, kServer, VER_SUITE_ENTERPRISE), L"Microsoft Windows Server 2008", L"Enterprise"},
      // 6.1 tests bits, in the order datacenter, enterprise, personal.
      {Facts(6, 1, kWork, VER_SUITE_PERSONAL | VER_SUITE_ENTERPRISE), L"Microsoft Windows 7", L"Enterprise"},
      {Facts(6, 1, kWork, VER_SUITE_PERSONAL | VER_SUITE_SINGLEUSERTS), L"Microsoft Windows 7", L"Home"},
      {Facts(6, 1, kServer, VER_SUITE_DATACENTER | VER_SUITE_ENTERPRISE), L"Microsoft Windows Server 2008 R2",
       L"Datacenter Server"},
      {Facts(6, 1, kServer, VER_SUITE_PERSONAL), L"Microsoft Windows Server 2008 R2", L"Home Server"},
      // A 64-bit Windows 7 Professional workstation.
      {Facts(6, 1, kWork, VER_SUITE_SINGLEUSERTS, L"Service Pack 1", VER_PLATFORM_WIN32_NT,
             PROCESSOR_ARCHITECTURE_AMD64),
       L"Microsoft Windows 7", L"6.1 Service Pack 1"},
      {Facts(6, 2, kWork, VER_SUITE_ENTERPRISE), L"Microsoft Windows 8", L"6.2 "},
      {Facts(6, 2, kServer, 0), L"Microsoft Windows Server 2012", L"6.2 "},
      {Facts(6, 3, kWork, 0), L"", L"6.3 "},
      {Facts(10, 0, kWork, 0), L"未知操作系统", L"null"},
  };
  // The version and the suite mask are printed because a failure would otherwise not tell which
  // row it came from.
  for (const Case& c : cases) {
    const auto& v = c.facts.version;
    EXPECT_EQ(OsNameOf(c.facts), c.name) << v.dwMajorVersion << "." << v.dwMinorVersion << " suite " << v.wSuiteMask;
    EXPECT_EQ(OsEditionOf(c.facts), c.edition) << v.dwMajorVersion << "." << v.dwMinorVersion << " suite " << v.wSuiteMask;
  }
}

TEST(UsageStatisticsOs, ThisSystemReportsItsVersionRecord) {
  OSVERSIONINFOEXW ex{};
  // The size field tells the call which of the two structures it gets, so it must be set before
  // the cast.
  ex.dwOSVersionInfoSize = sizeof(ex);
  ASSERT_TRUE(GetVersionExW(reinterpret_cast<LPOSVERSIONINFOW>(&ex)));
  EXPECT_EQ(ex.wProductType, VER_NT_WORKSTATION);
  // A search backwards from position 0 can match only at the start, so this asks whether the text
  // begins with "Linux".
  EXPECT_EQ(std::wstring(ex.szCSDVersion).rfind(L"Linux", 0), 0u);
  OSVERSIONINFOW plain{};
  plain.dwOSVersionInfoSize = sizeof(plain);
  EXPECT_TRUE(GetVersionExW(&plain));
  EXPECT_EQ(plain.dwMajorVersion, ex.dwMajorVersion);
  OSVERSIONINFOW wrong{};
  // One byte short of the smaller structure, so it fits neither and has to be refused.
  wrong.dwOSVersionInfoSize = sizeof(wrong) - 1;
  EXPECT_FALSE(GetVersionExW(&wrong));
  // Read straight after the failed call, before another call can change the error code.
  EXPECT_EQ(GetLastError(), DWORD(ERROR_INSUFFICIENT_BUFFER));

  SYSTEM_INFO info{};
  GetNativeSystemInfo(&info);
  EXPECT_GE(info.dwNumberOfProcessors, 1u);
#if defined(__x86_64__)
  EXPECT_EQ(info.wProcessorArchitecture, PROCESSOR_ARCHITECTURE_AMD64);
#endif
  // The system presents itself as a 6.1 workstation, and the edition below falls back to the
  // version and service pack because no suite name applies.
  EXPECT_EQ(GetOsName(), L"Microsoft Windows 7");
  EXPECT_EQ(GetOsEdition(), L"6.1 " + std::wstring(ex.szCSDVersion));
}

// ---- JSON texts -------------------------------------------------------------

TEST(UsageStatisticsJson, TextsAreWhatPythonWritesCompactAndSorted) {
  // The count is always the text "1": each click makes a text of its own, and nothing is added up
  // here.
  EXPECT_EQ(CUsageStatistics::ToolClickJson("crm", L"waiter1"),
            "{\"Message\":[{\"href\":\"crm\",\"num\":\"1\"}],\"MessageType\":3,\"pin\":\"waiter1\"}\n");
  // The event number selects the type text: 1 gives "un" here, and the upload tests below show 0
  // as "in".
  EXPECT_EQ(CUsageStatistics::SetupJson("4.5.13240", 1, L"6.1 ", L"Microsoft Windows 7"),
            "{\"dn\":\"pc\",\"osver\":\"6.1 \",\"pf\":\"Microsoft Windows 7\",\"type\":\"un\",\"ver\":\"4.5.13240\"}\n");
  // An event number without a type text gives an empty string, not a JSON text with a gap.
  EXPECT_EQ(CUsageStatistics::SetupJson("4.5.13240", 3, L"", L""), "");

  // Mixes what JSON has to escape (quote, backslash, tab and other control characters) with what
  // must pass unchanged: the slash, the DEL character and non-ASCII letters.
  const std::wstring oddPin = L"客服\"a\\b/c\t\x01\x1f\x7f é";
  const std::vector<MsgBoxStatEvent> events = {{"2026-12-17 08:00:00", "op", "1", "0", "3"},
                                               {"2026-12-17 08:00:01", "ig", "2", "5", "12"}};
  const std::vector<std::string> texts = {
      CUsageStatistics::ToolClickJson("liaotianjilu", oddPin),
      CUsageStatistics::MessageBoxJson(events, oddPin),
      CUsageStatistics::SetupJson("4.5.13240", 0, L"家庭版 \"SP\"", L"未知操作系统"),
      CUsageStatistics::ClientJson({{CUsageStatistics::ToolClickJson("crm", oddPin), "3"},
                                    {CUsageStatistics::MessageBoxJson(events, L"w"), "2"},
                                    {"{\"x\":1}\n", "9"},
                                    {CUsageStatistics::SetupJson("4.5.13240", 2, L"e", L"n"), "1"}}),
  };
  // A zero byte ends each text, since the texts themselves contain line feeds. Splitting leaves an
  // empty piece after the last zero, which the script drops with [:-1].
  std::string input;
  for (const std::string& text : texts) input += text + '\0';
  // Python parses each text and writes it again with sorted keys, no blanks and unescaped
  // non-ASCII characters. "same" therefore means equal character for character, including the
  // closing line feed, not merely equal in meaning.
  const char* script =
      "import json,sys\n"
      "for t in sys.stdin.buffer.read().split(b'\\0')[:-1]:\n"
      "    s=t.decode('utf-8')\n"
      "    c=json.dumps(json.loads(s),sort_keys=True,separators=(',',':'),ensure_ascii=False)+'\\n'\n"
      "    print('same' if c==s else 'differs: '+c)\n";
  std::string output;
  ASSERT_EQ(testsupport::RunCommand({testsupport::Python(), "-c", script}, &output, input), 0);
  EXPECT_EQ(output, "same\nsame\nsame\nsame\n");

  // Only the known types go out, each in store order; none of them: nothing.
  const Json::Value client = ParseJson(texts[3]);
  // Four records went in, but the one of type 9 has no group and is left out; types 1, 2 and 3
  // become the three names here.
  EXPECT_EQ(client.getMemberNames(), (std::vector<std::string>{"installmsg", "msgboxmsg", "quicklinkmsg"}));
  EXPECT_EQ(CUsageStatistics::ClientJson({{"{\"x\":1}\n", "9"}}), "");
  EXPECT_EQ(CUsageStatistics::ClientJson({}), "");
}

// ---- store and upload -------------------------------------------------------

class UsageStatistics : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    dir_ = new testsupport::TempDir;
    peer_ = new testsupport::ChildProcess;
    // The environment is set before any helper starts, because child processes inherit it and must
    // find the same store.
    setenv("VANTREL_DOCUMENTS", dir_->file("Documents").c_str(), 1);
    // The store's named mutexes, shared with the helpers, in this run's folder.
    setenv("XDG_RUNTIME_DIR", dir_->path().c_str(), 1);
    testsupport::WriteFile(dir_->file("Vantrel.settings"), std::string("StatisticsHost=") + kAddress + "\n");
    setenv("VANTREL_SETTINGS", dir_->file("Vantrel.settings").c_str(), 1);
    // Makes the settings be read again, now from the file just written, so that uploads go to the
    // local service.
    BuildSettings::Reload();
    // The service appends what it receives to the record file, which is how the tests see the
    // requests.
    ASSERT_TRUE(testsupport::StartPeer(*peer_, "statistics", kAddress, 80,
                                       {"--record", Record(), "--lifetime", "300"}));
  }
  static void TearDownTestSuite() {
    // The service goes first, as its record file lies in the folder removed next.
    delete peer_;
    delete dir_;
    unsetenv("VANTREL_SETTINGS");
    // Without this, tests that run later in the same process would keep the statistics host of
    // this suite.
    BuildSettings::Reload();
  }
  void SetUp() override {
    // One instance serves all tests, so the user name and the store are reset here; otherwise
    // records of one test would turn up in the next.
    stats_ = CUsageStatistics::GetInstance();
    stats_->SetPin(L"waiter1");
    ASSERT_TRUE(stats_->WriteStore({}));
    SetMode("ok");
    // The record file keeps growing over the whole suite. This marks where the current test
    // begins.
    seen_ = Requests().size();
  }

  static std::string Record() { return dir_->file("requests.jsonl"); }
  static std::string StoreFile() { return dir_->file("Documents/Kwellan/Vantrel/StatisticalData/statisdata.xml"); }
  static void SetMode(const std::string& mode) {
    // The answer names the mode without its parameter: "stall/15" is confirmed by "mode stall".
    // Without a slash find gives npos and the whole name is compared.
    ASSERT_EQ(HttpPostA(std::string("http://") + kAddress + "/control/" + mode), "mode " + mode.substr(0, mode.find('/')));
  }
  // Every request the service got, as it recorded them.
  static std::vector<Json::Value> Requests() {
    std::vector<Json::Value> requests;
    std::ifstream in(Record());
    for (std::string line; std::getline(in, line);) requests.push_back(ParseJson(line));
    return requests;
  }
  // The requests since the test began; each must have passed the service's checks.
  std::vector<Json::Value> NewRequests() {
    std::vector<Json::Value> all = Requests();
    // The smaller of the two values keeps the start iterator inside the vector if fewer requests
    // can be read than were counted in SetUp.
    std::vector<Json::Value> fresh(all.begin() + static_cast<std::ptrdiff_t>(std::min(seen_, all.size())), all.end());
    // "ok" is the verdict on the request itself. It has to be true even in the modes where the
    // service answers with a failure.
    for (const Json::Value& request : fresh) EXPECT_TRUE(request["ok"].asBool()) << request.toStyledString();
    return fresh;
  }
  // Builds the record that a click should leave in the store: the JSON text first, then the type,
  // which is "3" for clicks.
  static StatisticsRecord Click(const std::string& key, const std::wstring& pin = L"waiter1") {
    return {CUsageStatistics::ToolClickJson(key, pin), "3"};
  }
  static MsgBoxStatEvent Event(const std::string& so, const std::string& num) {
    // Date, operation and the fourth field are fixed, so tests tell events apart by the two
    // arguments.
    return {"2026-12-17 08:00:00", "op", so, "1", num};
  }

  static testsupport::TempDir* dir_;
  static testsupport::ChildProcess* peer_;
  CUsageStatistics* stats_ = nullptr;
  size_t seen_ = 0;
};
testsupport::TempDir* UsageStatistics::dir_ = nullptr;
testsupport::ChildProcess* UsageStatistics::peer_ = nullptr;

TEST_F(UsageStatistics, StoreFileHoldsOneElementPerRecordAndReadsBack) {
  stats_->SetPin(L"w");
  stats_->CountToolClick(3);
  // The JSON text is stored as escaped XML: each quote becomes &quot; and its closing line feed
  // becomes &#x0A;, so that reading gives back exactly the text that was written.
  EXPECT_EQ(testsupport::ReadFile(StoreFile()),
            "<StaticsData>\n"
            "    <DataElement>\n"
            "        <type>3</type>\n"
            "        <data>{&quot;Message&quot;:[{&quot;href&quot;:&quot;crm&quot;,&quot;num&quot;:&quot;1&quot;}],"
            "&quot;MessageType&quot;:3,&quot;pin&quot;:&quot;w&quot;}&#x0A;</data>\n"
            "    </DataElement>\n"
            "</StaticsData>\n");

  // A name with characters that have a meaning in XML, to show that they survive writing and
  // reading.
  stats_->SetPin(L"客服<&>'");
  stats_->AddMessageRecords({Event("1", "2"), Event("3", "4")});
  stats_->AddMessageRecords({});  // nothing to record
  // Two records in all: both events of one call share a single record, and the call with an empty
  // list adds none.
  const std::vector<StatisticsRecord> expected = {
      Click("crm", L"w"),
      {CUsageStatistics::MessageBoxJson({Event("1", "2"), Event("3", "4")}, L"客服<&>'"), "2"}};
  EXPECT_EQ(stats_->ReadStore(), expected);
}

TEST_F(UsageStatistics, FilesWrittenByOthersAreReadAsTheFormatSays) {
  // The names of the root and of its children do not matter, but those of the fields do, case
  // included: "Type" is not taken as the type. A missing field reads as an empty string, and the
  // order of the two fields is free.
  struct Case {
    const char* file;
    std::vector<StatisticsRecord> records;
  } cases[] = {
      {"<?xml version=\"1.0\" ?>\n<StaticsData>\n"
       "  <DataElement><type>3</type><data>{\"a\":1}</data></DataElement>\n"
       "  <DataElement><data>only data</data><Type>x</Type></DataElement>\n"
       "  <Other><extra>e</extra><type>2</type></Other>\n"
       "</StaticsData>\n",
       {{"{\"a\":1}", "3"}, {"only data", ""}, {"", "2"}}},
      {"<AnyRoot><DataElement><type>1</type><data>d</data></DataElement></AnyRoot>", {{"d", "1"}}},
      {"<StaticsData></StaticsData>", {}},
      {"<StaticsData><DataElement><type>1</type>", {}},  // does not load
      {"", {}},
  };
  for (const Case& c : cases) {
    testsupport::WriteFile(StoreFile(), c.file);
    // A file that does not load gives an empty list, the same as an empty store, even if its
    // beginning could have been read.
    EXPECT_EQ(stats_->ReadStore(), c.records) << c.file;
  }
  remove(StoreFile().c_str());
  // A missing file is an empty store as well, not an error.
  EXPECT_TRUE(stats_->ReadStore().empty());
  // Storing into an unreadable store starts it afresh.
  testsupport::WriteFile(StoreFile(), "not xml");
  stats_->CountToolClick(0);
  EXPECT_EQ(stats_->ReadStore(), std::vector<StatisticsRecord>{Click("jixiao")});
}

TEST_F(UsageStatistics, EveryToolIndexHasItsKeyAndOthersAreIgnored) {
  // -1 and 14 lie just outside the valid range of 0 to 13; the extreme values would show up
  // careless arithmetic on the index.
  for (int index : {-1, 14, 100, INT_MIN, INT_MAX}) stats_->CountToolClick(index);
  EXPECT_TRUE(stats_->ReadStore().empty());
  // The position in this list is the tool index, so the order matters: index 3 is "crm".
  const char* keys[] = {"jixiao", "manyidu", "erp", "crm", "liaotianjilu", "kefuback", "shopback",
                        "chuqin", "assistant", "dingdanjixiao", "dianzhangtuijian", "adproduct", "shopforum", "databox"};
  std::vector<StatisticsRecord> expected;
  for (int index = 0; index < 14; ++index) {
    stats_->CountToolClick(index);
    expected.push_back(Click(keys[index]));
  }
  EXPECT_EQ(stats_->ReadStore(), expected);
}

TEST_F(UsageStatistics, UploadSendsTheWholeStoreOnceAndEmptiesIt) {
  stats_->CountToolClick(3);
  // The same tool twice gives two records, which the service must receive as two entries.
  stats_->CountToolClick(3);
  stats_->AddMessageRecords({Event("1", "7")});
  EXPECT_EQ(UploadStatistics(stats_), 0u);
  const std::vector<Json::Value> requests = NewRequests();
  ASSERT_EQ(requests.size(), 1u);
  const Json::Value& client = requests[0]["client"];
  // Groups without records are left out, so there is no "installmsg" here.
  EXPECT_EQ(client.getMemberNames(), (std::vector<std::string>{"msgboxmsg", "quicklinkmsg"}));
  ASSERT_EQ(client["quicklinkmsg"].size(), 2u);
  for (const Json::Value& click : client["quicklinkmsg"]) {
    EXPECT_EQ(click["Message"][0]["href"].asString(), "crm");
    EXPECT_EQ(click["pin"].asString(), "waiter1");
  }
  EXPECT_EQ(client["msgboxmsg"][0]["Message"][0]["num"].asString(), "7");
  EXPECT_TRUE(stats_->ReadStore().empty());

  // An empty store sends nothing.
  UploadStatistics(stats_);
  // Still the one request from above, since NewRequests counts from the start of the test.
  EXPECT_EQ(NewRequests().size(), 1u);
}

TEST_F(UsageStatistics, FailedUploadKeepsEveryRecordInOrder) {
  // The kinds are mixed on purpose, so that a store rebuilt by type instead of in order would be
  // noticed.
  stats_->CountToolClick(1);
  stats_->AddMessageRecords({Event("2", "3")});
  stats_->CountToolClick(2);
  const std::vector<StatisticsRecord> before = stats_->ReadStore();
  for (const char* mode : {"code0", "empty", "garbage", "status"}) {
    SetMode(mode);
    // Upload gets the records and their number directly and reports failure as false; the store
    // must then be exactly as before.
    EXPECT_FALSE(stats_->Upload(before, before.size())) << mode;
    EXPECT_EQ(stats_->ReadStore(), before) << mode;
  }
  // One request for each of the four modes, so a failed upload is not repeated on its own.
  EXPECT_EQ(NewRequests().size(), 4u);
}

TEST_F(UsageStatistics, StalledServiceCountsAsFailureWithinTheTimeOut) {
  stats_->CountToolClick(4);
  const std::vector<StatisticsRecord> before = stats_->ReadStore();
  SetMode("stall/15");
  const auto start = std::chrono::steady_clock::now();
  UploadStatistics(stats_);
  // The limit lies below the 15 given to the service, so the client must have stopped waiting by
  // itself.
  EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(14));
  EXPECT_EQ(stats_->ReadStore(), before);
}

TEST_F(UsageStatistics, ClickStoredWhileUploadRunsSurvives) {
  stats_->CountToolClick(3);
  SetMode("slow/1.5");
  std::thread upload([this] { UploadStatistics(stats_); });
  // Waits up to 5 seconds until the service has recorded the request. Only then is it certain that
  // the upload had already read the store when the next click is added.
  for (int i = 0; i < 500 && NewRequests().empty(); ++i) std::this_thread::sleep_for(std::chrono::milliseconds(10));
  stats_->CountToolClick(4);  // the request is in flight now
  upload.join();
  const std::vector<Json::Value> requests = NewRequests();
  ASSERT_EQ(requests.size(), 1u);
  // The request carries the first click alone.
  EXPECT_EQ(requests[0]["client"]["quicklinkmsg"].size(), 1u);
  // Only the records that were sent may be removed. Emptying the whole store after the upload
  // would lose this click.
  EXPECT_EQ(stats_->ReadStore(), std::vector<StatisticsRecord>{Click("liaotianjilu")});
}

TEST_F(UsageStatistics, SetupEventGoesOutAtOnceOrWaitsInFrontOfTheStore) {
  stats_->CountToolClick(3);
  stats_->ReportSetupEvent("4.5.13240", 1);
  // The numbers 3 and -1 have no type text, so neither causes a request or a record.
  stats_->ReportSetupEvent("4.5.13240", 3);
  stats_->ReportSetupEvent("4.5.13240", -1);
  std::vector<Json::Value> requests = NewRequests();
  ASSERT_EQ(requests.size(), 1u);
  EXPECT_EQ(requests[0]["client"].getMemberNames(), std::vector<std::string>{"installmsg"});
  // Refers into the vector, so it must not be used after requests is assigned anew further down.
  const Json::Value& setup = requests[0]["client"]["installmsg"][0];
  EXPECT_EQ(setup["type"].asString(), "un");
  EXPECT_EQ(setup["ver"].asString(), "4.5.13240");
  EXPECT_EQ(setup["pf"].asString(), WideStringToUtf8(GetOsName()));
  EXPECT_EQ(setup["osver"].asString(), WideStringToUtf8(GetOsEdition()));
  // The event went out alone: the click stored earlier was neither sent with it nor removed.
  EXPECT_EQ(stats_->ReadStore(), std::vector<StatisticsRecord>{Click("crm")});

  SetMode("code0");
  stats_->ReportSetupEvent("4.5.13240", 0);
  const std::vector<StatisticsRecord> stored = stats_->ReadStore();
  ASSERT_EQ(stored.size(), 2u);
  // The event that could not be delivered is kept as type "1", ahead of the older click.
  EXPECT_EQ(stored[0].type, "1");
  EXPECT_EQ(stored[1], Click("crm"));

  SetMode("ok");
  UploadStatistics(stats_);
  requests = NewRequests();
  // The first event, the failed attempt and this upload; the last one, at index 2, carries the
  // kept event together with the click.
  ASSERT_EQ(requests.size(), 3u);
  EXPECT_EQ(requests[2]["client"]["installmsg"][0]["type"].asString(), "in");
  EXPECT_EQ(requests[2]["client"]["quicklinkmsg"].size(), 1u);
  EXPECT_TRUE(stats_->ReadStore().empty());
}

// Two processes store, two upload and this one stores as well, all on one file. Each record must
// be delivered in exactly one successful request, although many attempts fail.
TEST_F(UsageStatistics, ProcessesStoringAndUploadingAtOnceLoseAndDoubleNothing) {
  constexpr int kEach = 120;
  SetMode("flaky");  // every other request fails
  const std::string helper = testsupport::BinDir() + "/app_helper_usage_statistics";
  testsupport::ChildProcess storeA, storeB, uploadC, uploadD;
  ASSERT_TRUE(storeA.Start({helper, "store", std::to_string(kEach), "A"}));
  ASSERT_TRUE(storeB.Start({helper, "store", std::to_string(kEach), "B"}));
  ASSERT_TRUE(uploadC.Start({helper, "upload", "25", "C"}));
  ASSERT_TRUE(uploadD.Start({helper, "upload", "25", "D"}));
  // This process stores too, on the same store and mutex.
  for (int i = 0; i < kEach; ++i) stats_->AddMessageRecords({Event("T", std::to_string(i))});
  for (testsupport::ChildProcess* child : {&storeA, &storeB, &uploadC, &uploadD}) {
    const int status = child->Wait(std::chrono::seconds(90));
    // A helper that was killed by a signal fails this too, as its status then holds no exit code.
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
  }
  // With the failures switched off, one more upload has to clear whatever the helpers left behind.
  SetMode("ok");
  UploadStatistics(stats_);
  EXPECT_TRUE(stats_->ReadStore().empty());

  // A multiset keeps repeated entries, so a record delivered twice makes the comparison fail; a
  // set would hide it.
  std::multiset<std::string> delivered;
  size_t failed = 0;
  for (const Json::Value& request : NewRequests()) {
    // Records of a refused request stay in the store and come again later, so counting them here
    // would make them look doubled.
    if (request["answer"].asString() != "ok") {
      ++failed;
      continue;
    }
    for (const Json::Value& record : request["client"]["msgboxmsg"])
      delivered.insert(record["Message"][0]["so"].asString() + record["Message"][0]["num"].asString());
  }
  // Makes sure that the failure path was taken at all; without a failed request the test would
  // prove less than it claims.
  EXPECT_GT(failed, 0u);
  std::multiset<std::string> expected;
  // The tag and the number together name a record, from "A0" to "T119", which makes 3 * 120 = 360
  // entries.
  for (const char* tag : {"A", "B", "T"})
    for (int i = 0; i < kEach; ++i) expected.insert(tag + std::to_string(i));
  EXPECT_EQ(delivered, expected);
}

}  // namespace
