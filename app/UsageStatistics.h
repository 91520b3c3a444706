// Usage statistics: tool-button clicks, read statistics of the message boxes
// and setup events, kept in "statisdata.xml" below the user's Documents
// folder and uploaded to the maker's statistics service once per run.
//
// Every Vantrel process on the machine shares the store under the named
// mutex "QStatisDataMutex". A whole upload (read, request, rewrite) also holds
// "QStatisUploadMutex", so two processes never send the same records or drop
// each other's; clicks only wait for the short file accesses, never for the
// request.
#pragma once

#include <mutex>
#include <string>
#include <vector>

#include "app/MyLock.h"
#include "windows.h"

// One stored event. type: "1" setup, "2" message boxes, "3" tool click; data:
// its compact JSON text.
struct StatisticsRecord {
  std::string data;
  std::string type;
  bool operator==(const StatisticsRecord& other) const { return data == other.data && type == other.type; }
};

// One read-statistics event of the message boxes: time "%Y-%m-%d %H:%M:%S",
// type "op" (opened) or "ig" (ignored), so, ty and num decimal texts.
struct MsgBoxStatEvent {
  std::string time;
  std::string type;
  std::string so;
  std::string ty;
  std::string num;
};

class CUsageStatistics {
 public:
  // Built on first use and never destroyed: the upload thread may still run
  // while static destructors do.
  static CUsageStatistics* GetInstance();

  void SetPin(const std::wstring& pin);
  std::wstring GetPin() const;

  // Index of the application button, 0..13; other indexes are ignored.
  void CountToolClick(int index);
  void AddMessageRecords(const std::vector<MsgBoxStatEvent>& events);
  // kind 0 install, 1 removal, 2 update; uploads the event at once and keeps
  // it in front of the store when the upload fails.
  void ReportSetupEvent(const std::string& version, int kind);

  // Posts the records; `taken` is how many leading records of the store they
  // are. Success removes exactly those from the store; failure puts the
  // records back in front of the rest. True on success.
  bool Upload(const std::vector<StatisticsRecord>& records, size_t taken);

  // The store, read and written under the data mutex. A file that does not
  // load reads as empty; a failed write keeps the old file.
  std::vector<StatisticsRecord> ReadStore();
  bool WriteStore(const std::vector<StatisticsRecord>& records);

  // The JSON texts as stored and sent (compact, keys in order, ending "\n").
  static std::string ToolClickJson(const std::string& key, const std::wstring& pin);
  static std::string MessageBoxJson(const std::vector<MsgBoxStatEvent>& events, const std::wstring& pin);
  static std::string SetupJson(const std::string& version, int kind, const std::wstring& osEdition,
                               const std::wstring& osName);
  // {"installmsg","msgboxmsg","quicklinkmsg"} by record type; empty when no
  // record has one of those types.
  static std::string ClientJson(const std::vector<StatisticsRecord>& records);
  // The key stored for a tool index; empty for an index without one.
  static std::string ToolKey(int index);

 private:
  CUsageStatistics();
  std::vector<StatisticsRecord> ReadStoreLocked();
  bool WriteStoreLocked(const std::vector<StatisticsRecord>& records);
  void Append(const StatisticsRecord& record);

  mutable std::mutex pinMutex_;
  std::wstring pin_;
  Mutex lock_;
  Mutex uploadLock_;

  friend unsigned __stdcall UploadStatistics(void* statistics);
};

// Thread routine started once per process after the first login, with the
// statistics object as argument: uploads what the store holds, then ends.
unsigned __stdcall UploadStatistics(void* statistics);

// What GetVersionExW and friends report, gathered so that the texts below are
// pure functions of it.
struct OsVersionFacts {
  bool readable = false;
  OSVERSIONINFOEXW version{};
  WORD nativeArchitecture = PROCESSOR_ARCHITECTURE_UNKNOWN;
  int serverR2 = 0;  // GetSystemMetrics(SM_SERVERR2)
};

OsVersionFacts ReadOsVersionFacts();
// The system's name ("pf") and edition ("osver") texts.
std::wstring OsNameOf(const OsVersionFacts& facts);
std::wstring OsEditionOf(const OsVersionFacts& facts);
std::wstring GetOsName();
std::wstring GetOsEdition();
