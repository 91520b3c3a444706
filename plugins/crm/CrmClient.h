// The CRM service client: turns each request of the panel into an HTTP GET on
// the CRM service, queues it, lets three worker threads send it, and hands
// every answer to one listener. Identical requests are not sent twice while
// one is pending, and the last known page of the personal queue is replayed
// at once, before the fresh page arrives.
#pragma once

#include "windows.h"

#include <atomic>
#include <deque>
#include <initializer_list>
#include <map>
#include <set>
#include <string>
#include <utility>

// Receives every answer, on a worker thread (or, for a replayed queue page,
// on the thread that asked); copies what it keeps.
class ICrmDataListener {
 public:
  virtual void OnCrmData(const std::string& response, int kind, const std::wstring& key,
                         const std::wstring& pendingKey) = 0;

 protected:
  ~ICrmDataListener() = default;
};

struct CrmRequest {
  std::wstring path;  // path and query, beginning with "/"
  int kind = 0;
  std::wstring key;
  std::wstring pendingKey;  // key + decimal kind, empty when key is
  // The key's parts kept apart: two subjects whose parts join to the same
  // key are still different requests.
  std::wstring identity;
};

struct CrmLogInfo {
  std::wstring caseId;
  std::wstring employeeCode;
  std::wstring content;
  int synOrder = 0;
  std::wstring orderId;
};

// The request kinds.
enum ECrmKind {
  CRM_WORKNO = 0,
  CRM_PRIVATE_QUEUE = 1,
  CRM_EVENT_SUMMARY = 2,
  CRM_CASE_AND_LOG = 3,
  CRM_WEB_MESSAGE = 4,
  CRM_WEB_MESSAGE_DETAIL = 5,
  CRM_REWORK = 6,
  CRM_SAVE_LOG = 7,
  CRM_CLOSE_AND_SAVE = 8,
  CRM_SET_READED = 9,
  CRM_QUERY_LOGS = 10,
  CRM_CASES_BY_ORDER = 11,
  CRM_WOS_MAIN = 12,
  CRM_WOS_SUB = 13,
  CRM_WOS_DETAIL = 14,
  CRM_KIND_COUNT = 15,
};

class CCrmClient {
 public:
  // Built on first use and never destroyed: the workers run until the
  // process ends and keep using its locks.
  static CCrmClient& Instance();

  // Sets the listener (the first one given stays) and starts the three
  // workers; later calls do nothing.
  void Start(ICrmDataListener* listener);
  bool IsStarted() const { return m_started.load(); }
  // Makes the request (kind, key) possible again before its answer was
  // handled (a retry), for kinds whose key is one value (0, 1, 4, 5, 10-14);
  // nothing for an empty key. Every answer releases its request once the
  // listener has returned.
  void ReleasePending(int kind, const std::wstring& key);

  void QueryWorkNoByPin(const std::wstring& pin);
  void QueryPrivateQueueResult(const std::wstring& workNo, int pageIndex, int pageSize);
  void QueryEventSummaryResult();
  void QueryCaseAndLog(const std::wstring& queryCode, int codeType, const std::wstring& employeeCode);
  void QueryWebMessage(const std::wstring& queryCode);
  void QueryWebMessageDetail(const std::wstring& ids);
  void QueryReWork(const std::wstring& queryCode, const std::wstring& pin, int pageIndex, int pageSize);
  void SaveLogInfo(const CrmLogInfo& info);
  void CloseAndSaveResult(const std::wstring& caseId, const std::wstring& employeeCode, int operateType,
                          int outlineOneId, int outlineTwoId);
  void SetReaded(const std::wstring& caseId, int tabId);
  void QueryLogs(const std::wstring& orderId);
  void QryCasesByOrderId(const std::wstring& orderId);
  void QryWosmaininfoByCaseid(const std::wstring& caseId);
  void QrySubWosByMainid(const std::wstring& mainId);
  void QryWosoperDetail(const std::wstring& mainId, const std::wstring& wosId);

  // One GET of `path` on the CRM service; 0 and the body, or the system's
  // error code (possibly 0) when the request failed.
  static DWORD HttpGet(const std::wstring& path, std::string& body);
  // The answer that stands for a failed request.
  static std::string FailureText(DWORD code);

 private:
  CCrmClient();
  CCrmClient(const CCrmClient&) = delete;
  CCrmClient& operator=(const CCrmClient&) = delete;
  ~CCrmClient() = delete;

  // `path` is the request's path up to its sign, ending with "?" or "&";
  // `parts` the pieces the key is joined from.
  void Enqueue(int kind, std::initializer_list<std::wstring> parts, std::string path);
  void ReplayPage(int pageIndex);
  static DWORD WINAPI WorkerMain(LPVOID self);
  void RunWorker();
  bool TakeRequest(CrmRequest& request);

  std::deque<CrmRequest> m_queue;
  CRITICAL_SECTION m_queueLock;
  HANDLE m_queued = nullptr;  // one count per queued request
  std::atomic<bool> m_started{false};
  std::atomic<ICrmDataListener*> m_listener{nullptr};
  std::map<int, std::string> m_pageCache;
  CRITICAL_SECTION m_pageCacheLock;
  // Pending requests by (kind, identity): keys of different kinds may spell
  // the same text once the kind is appended, and joined parts may too.
  std::set<std::pair<int, std::wstring>> m_pending;
  CRITICAL_SECTION m_pendingLock;
};
