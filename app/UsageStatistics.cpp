/*
 * Collects usage events as JSON texts in a local XML file and posts them to the statistics
 * service. Clicks and message box events are only appended to the file; UploadStatistics later
 * reads all of it and passes it to Upload, while a setup event goes to Upload directly. ClientJson
 * sorts records into groups by their type text, and after the post the file loses what was sent
 * from it, or keeps it when the post failed. The rest derives the system's name and edition, which
 * the setup event carries, from one set of version facts.
 */
#include "app/UsageStatistics.h"

#include <json/json.h>
#include <tinyxml.h>

#include <cstdio>
#include <memory>

#include "app/BuildSettings.h"
#include "app/HttpClient.h"
#include "app/LocalFileManage.h"
#include "app/RunLog.h"
#include "app/StringConvert.h"

namespace {

// Keys of the application buttons by index; the service knows them by these
// names.
const char* const kToolKeys[] = {
    "jixiao",   "manyidu",  "erp",           "crm",              "liaotianjilu", "kefuback",  "shopback",
    "chuqin",   "assistant", "dingdanjixiao", "dianzhangtuijian", "adproduct",    "shopforum", "databox",
};

const char* const kSetupTypes[] = {"in", "un", "up"};

std::string StorePath() {
  return platform::NativePath(GetProductSubFolder(L"StatisticalData") + L"\\statisdata.xml");
}

void AddTextChild(TiXmlElement& parent, const char* name, const std::string& text) {
  TiXmlElement child(name);
  // InsertEndChild stores a copy, so the text has to be in the child before the child goes into
  // the parent.
  child.InsertEndChild(TiXmlText(text.c_str()));
  parent.InsertEndChild(child);
}

std::string ChildText(const TiXmlElement& parent, const char* name) {
  const TiXmlElement* child = parent.FirstChildElement(name);
  // GetText gives null for an element without text, so a missing child and an empty one both read
  // as "".
  const char* text = child ? child->GetText() : nullptr;
  return text ? text : "";
}

std::string WriteJson(const Json::Value& value) {
  std::string text;
  JsonToString(value, text);
  return text;
}

// The service answers {"code":1}, percent-encoded.
bool ReplySaysSuccess(const std::string& reply) {
  if (reply.empty()) return false;
  const std::string json = UrlDecode(reply);
  Json::Value root;
  std::string errors;
  std::unique_ptr<Json::CharReader> reader(Json::CharReaderBuilder().newCharReader());
  // The object test comes before root["code"], because jsoncpp refuses a lookup by name in an
  // array or a number.
  if (!reader->parse(json.data(), json.data() + json.size(), &root, &errors) || !root.isObject()) return false;
  const Json::Value& code = root["code"];
  return code.isIntegral() && code.asLargestInt() == 1;
}

}  // namespace

CUsageStatistics* CUsageStatistics::GetInstance() {
  static CUsageStatistics* instance = new CUsageStatistics();
  return instance;
}

// lock_ covers single accesses to the store file, uploadLock_ a whole upload with its post. Where
// both are held, uploadLock_ is taken first; the reverse order could deadlock. Append needs lock_
// alone, so clicks can be recorded while a post is waiting for its reply.
CUsageStatistics::CUsageStatistics() : lock_(L"QStatisDataMutex"), uploadLock_(L"QStatisUploadMutex") {}

void CUsageStatistics::SetPin(const std::wstring& pin) {
  std::lock_guard<std::mutex> guard(pinMutex_);
  // The pin is copied into each click or message box record when the record is made, so a change
  // here affects later records only.
  pin_ = pin;
}

std::wstring CUsageStatistics::GetPin() const {
  std::lock_guard<std::mutex> guard(pinMutex_);
  return pin_;
}

std::string CUsageStatistics::ToolKey(int index) {
  // The table's length sets the limit: with 14 keys, index 2 gives "erp" and index 14 an empty
  // text, which CountToolClick takes as nothing to count.
  if (index < 0 || index >= static_cast<int>(sizeof(kToolKeys) / sizeof(kToolKeys[0]))) return std::string();
  return kToolKeys[index];
}

std::string CUsageStatistics::ToolClickJson(const std::string& key, const std::wstring& pin) {
  // Key "erp" and pin "u" give {"Message":[{"href":"erp","num":"1"}],"MessageType":3,"pin":"u"}
  // and a line break.
  Json::Value click(Json::objectValue);
  click["href"] = key;
  click["num"] = "1";
  Json::Value root(Json::objectValue);
  root["Message"].append(click);
  root["MessageType"] = 3;
  root["pin"] = WideStringToUtf8(pin);
  return WriteJson(root);
}

std::string CUsageStatistics::MessageBoxJson(const std::vector<MsgBoxStatEvent>& events, const std::wstring& pin) {
  Json::Value root(Json::objectValue);
  Json::Value& messages = root["Message"] = Json::Value(Json::arrayValue);
  for (const MsgBoxStatEvent& event : events) {
    Json::Value item(Json::objectValue);
    item["num"] = event.num;
    item["so"] = event.so;
    item["time"] = event.time;
    item["ty"] = event.ty;
    item["type"] = event.type;
    messages.append(item);
  }
  root["MessageType"] = 2;
  root["pin"] = WideStringToUtf8(pin);
  return WriteJson(root);
}

std::string CUsageStatistics::SetupJson(const std::string& version, int kind, const std::wstring& osEdition,
                                        const std::wstring& osName) {
  if (kind < 0 || kind > 2) return std::string();
  Json::Value root(Json::objectValue);
  root["dn"] = "pc";
  root["osver"] = WideStringToUtf8(osEdition);
  root["pf"] = WideStringToUtf8(osName);
  root["type"] = kSetupTypes[kind];
  root["ver"] = version;
  return WriteJson(root);
}

std::string CUsageStatistics::ClientJson(const std::vector<StatisticsRecord>& records) {
  Json::Value root(Json::objectValue);
  for (const StatisticsRecord& record : records) {
    // The data is JSON text already and goes in as a string, so it is escaped once more inside the
    // outer JSON. Types "3", "1", "3" give one entry in installmsg and two in quicklinkmsg; a type
    // outside these three is left out, and a group without records does not appear.
    if (record.type == "1") root["installmsg"].append(record.data);
    else if (record.type == "2") root["msgboxmsg"].append(record.data);
    else if (record.type == "3") root["quicklinkmsg"].append(record.data);
  }
  return root.empty() ? std::string() : WriteJson(root);
}

std::vector<StatisticsRecord> CUsageStatistics::ReadStoreLocked() {
  std::vector<StatisticsRecord> records;
  TiXmlDocument document;
  if (!document.LoadFile(StorePath().c_str())) return records;
  const TiXmlElement* root = document.FirstChildElement();
  if (!root) return records;
  // Data comes before type in the record, the other way round than in the file; both are texts, so
  // the compiler would not notice a swap.
  for (const TiXmlElement* element = root->FirstChildElement(); element; element = element->NextSiblingElement())
    records.push_back({ChildText(*element, "data"), ChildText(*element, "type")});
  return records;
}

bool CUsageStatistics::WriteStoreLocked(const std::vector<StatisticsRecord>& records) {
  TiXmlDocument document;
  TiXmlElement root("StaticsData");
  for (const StatisticsRecord& record : records) {
    TiXmlElement element("DataElement");
    AddTextChild(element, "type", record.type);
    AddTextChild(element, "data", record.data);
    root.InsertEndChild(element);
  }
  document.InsertEndChild(root);
  // Written beside the store and renamed over it, so a full disk or a crash
  // mid-write leaves the old store whole.
  const std::string path = StorePath();
  const std::string temporary = path + ".tmp";
  FILE* file = platform::FOpen(std::string_view(temporary), "w");
  if (!file) {
    RUNLOG(LOG_ERROR, "statistics store cannot be written: ", path);
    return false;
  }
  const bool printed = document.SaveFile(file);
  // The close runs even after a failed save, and its result counts, because buffered data may be
  // written only now.
  const bool closed = platform::FClose(file) == 0;
  if (!printed || !closed || rename(temporary.c_str(), path.c_str()) != 0) {
    remove(temporary.c_str());
    RUNLOG(LOG_ERROR, "statistics store cannot be written: ", path);
    return false;
  }
  return true;
}

std::vector<StatisticsRecord> CUsageStatistics::ReadStore() {
  CMyLockGuard guard(&lock_);
  return ReadStoreLocked();
}

bool CUsageStatistics::WriteStore(const std::vector<StatisticsRecord>& records) {
  CMyLockGuard guard(&lock_);
  return WriteStoreLocked(records);
}

void CUsageStatistics::Append(const StatisticsRecord& record) {
  // Held over reading and writing: if it were released in between, a record appended by another
  // thread could be overwritten.
  CMyLockGuard guard(&lock_);
  std::vector<StatisticsRecord> records = ReadStoreLocked();
  records.push_back(record);
  WriteStoreLocked(records);
}

void CUsageStatistics::CountToolClick(int index) {
  const std::string key = ToolKey(index);
  if (key.empty()) return;
  Append({ToolClickJson(key, GetPin()), "3"});
}

void CUsageStatistics::AddMessageRecords(const std::vector<MsgBoxStatEvent>& events) {
  if (events.empty()) return;
  Append({MessageBoxJson(events, GetPin()), "2"});
}

void CUsageStatistics::ReportSetupEvent(const std::string& version, int kind) {
  const std::string json = SetupJson(version, kind, GetOsEdition(), GetOsName());
  if (json.empty()) return;
  // The record is not in the store, hence 0 taken: a success leaves the store alone, a failure
  // adds the record to it.
  Upload({{json, "1"}}, 0);
}

// The argument taken says how many records at the front of the store the given records stand for.
bool CUsageStatistics::Upload(const std::vector<StatisticsRecord>& records, size_t taken) {
  const std::string clientJson = ClientJson(records);
  if (clientJson.empty()) return false;
  // Held until the rewrite: another uploader between our read and our
  // rewrite would make "the first `taken` records" name other records.
  CMyLockGuard upload(&uploadLock_);
  // Escaped twice: "{" becomes "%7B" and then "%257B", so one layer is left after the form has
  // been decoded.
  const std::string body =
      "token=" + BuildSettings::StatisticsToken() + "&client_json=" + UrlEscape(UrlEscape(clientJson));
  const bool success =
      ReplySaysSuccess(HttpPostW("http://" + BuildSettings::StatisticsHost() + "/client/receive.action", body));
  if (!success) RUNLOG(LOG_ERROR, "usage statistics upload failed, records kept: ", records.size());
  if (success && taken == 0) return true;

  CMyLockGuard guard(&lock_);
  // Read again, because events may have been appended during the post. With 3 taken and 5 stored
  // now, a success keeps the last 2; a failure keeps the 3 and then those 2. With 0 taken, a
  // failure puts the new record in front of the stored ones.
  std::vector<StatisticsRecord> stored = ReadStoreLocked();
  std::vector<StatisticsRecord> kept = success ? std::vector<StatisticsRecord>() : records;
  if (taken < stored.size()) kept.insert(kept.end(), stored.begin() + static_cast<std::ptrdiff_t>(taken), stored.end());
  WriteStoreLocked(kept);
  return success;
}

unsigned __stdcall UploadStatistics(void* argument) {
  auto* statistics = static_cast<CUsageStatistics*>(argument);
  if (!statistics) return 0;
  // Taken before the read, so that no other upload changes the front of the store between reading
  // and sending. Upload takes it again on this thread, so the lock has to allow re-entry.
  CMyLockGuard upload(&statistics->uploadLock_);
  const std::vector<StatisticsRecord> records = statistics->ReadStore();
  if (!records.empty()) statistics->Upload(records, records.size());
  return 0;
}

// ---- system name and edition ----------------------------------------------

OsVersionFacts ReadOsVersionFacts() {
  OsVersionFacts facts;
  // The size has to be set before the call; the size of the extended structure is what asks for
  // product type and suite as well.
  facts.version.dwOSVersionInfoSize = sizeof(facts.version);
  facts.readable = GetVersionExW(reinterpret_cast<LPOSVERSIONINFOW>(&facts.version)) != FALSE;
  SYSTEM_INFO system{};
  GetNativeSystemInfo(&system);
  facts.nativeArchitecture = system.wProcessorArchitecture;
  facts.serverR2 = GetSystemMetrics(SM_SERVERR2);
  return facts;
}

std::wstring OsNameOf(const OsVersionFacts& facts) {
  if (!facts.readable) return L"null";
  const OSVERSIONINFOEXW& v = facts.version;
  const bool workstation = v.wProductType == VER_NT_WORKSTATION;
  switch (v.dwMajorVersion) {
    case 4:
      switch (v.dwMinorVersion) {
        case 0:
          if (v.dwPlatformId == VER_PLATFORM_WIN32_NT) return L"Microsoft Windows NT 4.0";
          if (v.dwPlatformId == VER_PLATFORM_WIN32_WINDOWS) return L"Microsoft Windows 95";
          return L"";
        case 10: return L"Microsoft Windows 98";
        case 90: return L"Microsoft Windows Me";
        default: return L"";
      }
    case 5:
      switch (v.dwMinorVersion) {
        case 0: return L"Microsoft Windows 2000";
        case 1: return L"Microsoft Windows XP";
        case 2:
          // 5.2 belongs to three names: a workstation on AMD64 is XP x64, and the R2 metric splits
          // the servers, whose version numbers are equal.
          if (workstation && facts.nativeArchitecture == PROCESSOR_ARCHITECTURE_AMD64)
            return L"Microsoft Windows XP Professional x64 Edition";
          return facts.serverR2 != 0 ? L"Microsoft Windows Server 2003 R2" : L"Microsoft Windows Server 2003";
        default: return L"";
      }
    case 6:
      switch (v.dwMinorVersion) {
        case 0: return workstation ? L"Microsoft Windows Vista 6.0" : L"Microsoft Windows Server 2008";
        case 1: return workstation ? L"Microsoft Windows 7" : L"Microsoft Windows Server 2008 R2";
        case 2: return workstation ? L"Microsoft Windows 8" : L"Microsoft Windows Server 2012";
        // A minor version not listed gives an empty name, while a major version not listed gives
        // the text for an unknown system.
        default: return L"";
      }
    default: return L"未知操作系统";
  }
}

namespace {

const wchar_t* Server2003Edition(const OsVersionFacts& facts) {
  const WORD suite = facts.version.wSuiteMask;
  if (facts.serverR2 != 0) return suite == VER_SUITE_STORAGE_SERVER ? L"Storage Server" : L"";
  switch (suite) {
    case VER_SUITE_BLADE: return L"Web Edition";
    case VER_SUITE_COMPUTE_SERVER: return L"Compute Cluster Edition";
    case VER_SUITE_STORAGE_SERVER: return L"Storage Server";
    case VER_SUITE_DATACENTER: return L"Datacenter Edition";
    case VER_SUITE_ENTERPRISE: return L"Enterprise Edition";
    default: return L"";
  }
}

// Major version 5: 2000, XP, Server 2003.
const wchar_t* Version5Edition(const OsVersionFacts& facts) {
  const WORD suite = facts.version.wSuiteMask;
  switch (facts.version.dwMinorVersion) {
    case 0: return suite == VER_SUITE_ENTERPRISE ? L"Advanced Server" : L"";
    case 1:
      if (suite == VER_SUITE_EMBEDDEDNT) return L"Embedded";
      if (suite == VER_SUITE_PERSONAL) return L"Home Edition";
      return L"Professional";
    case 2: return Server2003Edition(facts);
    default: return L"";
  }
}

// Major version 6: Vista, Server 2008, 7, Server 2008 R2.
const wchar_t* Version6Edition(const OsVersionFacts& facts) {
  const OSVERSIONINFOEXW& v = facts.version;
  const WORD suite = v.wSuiteMask;
  const bool workstation = v.wProductType == VER_NT_WORKSTATION;
  if (v.dwMinorVersion == 0) {
    if (workstation) return suite == VER_SUITE_PERSONAL ? L"Home" : L"";
    if (suite == VER_SUITE_DATACENTER) return L"Datacenter Server";
    return suite == VER_SUITE_ENTERPRISE ? L"Enterprise" : L"";
  }
  if (v.dwMinorVersion == 1) {
    // Single bits are tested here, so the order decides: a mask with both datacenter and
    // enterprise set gives the datacenter text.
    if (suite & VER_SUITE_DATACENTER) return workstation ? L"Datacenter" : L"Datacenter Server";
    if (suite & VER_SUITE_ENTERPRISE) return workstation ? L"Enterprise" : L"Enterprise Server";
    if (suite & VER_SUITE_PERSONAL) return workstation ? L"Home" : L"Home Server";
  }
  return L"";
}

// The edition from the rows of the table; empty when no row gives one.
std::wstring EditionRow(const OsVersionFacts& facts) {
  return facts.version.dwMajorVersion == 5 ? Version5Edition(facts) : Version6Edition(facts);
}

}  // namespace

std::wstring OsEditionOf(const OsVersionFacts& facts) {
  if (!facts.readable) return L"null";
  const OSVERSIONINFOEXW& v = facts.version;
  if (v.dwMajorVersion != 5 && v.dwMajorVersion != 6) return L"null";
  std::wstring edition = EditionRow(facts);
  if (!edition.empty()) return edition;
  // The record's text ends at its first zero, or at its end without one.
  const std::wstring servicePack(v.szCSDVersion, wcsnlen(v.szCSDVersion, sizeof(v.szCSDVersion) / sizeof(WCHAR)));
  // Reached when no row matched, as for 6.2: the service pack text "Service Pack 1" gives "6.2
  // Service Pack 1", and an empty one leaves "6.2" with a blank at the end.
  return std::to_wstring(v.dwMajorVersion) + L"." + std::to_wstring(v.dwMinorVersion) + L" " + servicePack;
}

std::wstring GetOsName() { return OsNameOf(ReadOsVersionFacts()); }

std::wstring GetOsEdition() { return OsEditionOf(ReadOsVersionFacts()); }
