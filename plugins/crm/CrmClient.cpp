/*
 * Sends CRM requests from a queue on worker threads and reports the answers. A query method builds
 * a path and key parts for Enqueue, which appends the sign, drops a request that is already
 * pending and wakes a worker. The worker takes the oldest request, runs HttpGet, gives the
 * listener the body or a failure text, then releases the pending entry and, for a queue page,
 * stores the body for ReplayPage. Queue, pending set and page cache have a lock each, and no
 * method holds two of them at once. Calls made before Start stay queued until it runs.
 */
#include "plugins/crm/CrmClient.h"

#include "winhttp.h"

#include "app/StringConvert.h"
#include "plugins/crm/CrmSettings.h"
#include "plugins/crm/CrmUtil.h"

#include <chrono>
#include <condition_variable>
#include <cstring>
#include <map>
#include <mutex>
#include <thread>
#include <vector>

#include "app/RunLog.h"

namespace {

constexpr int kWorkers = 3;
// Both the longest idle wait and the rest after each answer, so one worker starts at most about
// one request a second and three workers about three.
constexpr DWORD kPauseMs = 1000;
constexpr int kTimeoutMs = 300000;

class SectionLock {
 public:
  explicit SectionLock(CRITICAL_SECTION& section) : m_section(section) { EnterCriticalSection(&m_section); }
  ~SectionLock() { LeaveCriticalSection(&m_section); }
  SectionLock(const SectionLock&) = delete;
  SectionLock& operator=(const SectionLock&) = delete;

 private:
  CRITICAL_SECTION& m_section;
};

// Closes requests that outlive their deadline: a server sending a byte at a
// time restarts every time-out and would hold a worker for ever. Leaked, as
// the client is: its thread outlives the static destructors.
class DeadlineWatch {
 public:
  static DeadlineWatch& Instance() {
    static DeadlineWatch* watch = new DeadlineWatch();
    return *watch;
  }
  // The thread starts with the first request and waits for m_lock until this call ends. The notify
  // cuts short its idle wait, which could otherwise last 60 seconds.
  void Watch(HINTERNET request, ULONGLONG deadline) {
    std::lock_guard<std::mutex> lock(m_lock);
    m_watched[request] = deadline;
    if (!m_running) {
      m_running = true;
      std::thread([this] { Run(); }).detach();
    }
    m_wake.notify_one();
  }
  // False when the deadline closed the request: it is no longer the
  // caller's to close.
  bool Release(HINTERNET request) {
    // Whoever takes the entry out of the map closes the handle. The erase under the lock returns 1
    // to the caller, or 0 when Run was first, so the handle is closed only once.
    std::lock_guard<std::mutex> lock(m_lock);
    return m_watched.erase(request) == 1;
  }

 private:
  void Run() {
    std::unique_lock<std::mutex> lock(m_lock);
    for (;;) {
      // While requests are watched the map is scanned about every 50 ms: a deadline at tick 10000
      // not yet due in the scan at 9980 is met by the one near 10030. A wake-up without cause only
      // means one more scan.
      m_wake.wait_for(lock, std::chrono::milliseconds(m_watched.empty() ? 60000 : 50));
      std::vector<HINTERNET> expired;
      const ULONGLONG now = GetTickCount64();
      for (auto it = m_watched.begin(); it != m_watched.end();) {
        if (it->second > now) {
          ++it;
          continue;
        }
        expired.push_back(it->first);
        it = m_watched.erase(it);
      }
      // Closing makes the worker's blocked WinHTTP call fail, and that worker then calls Release.
      // With the lock let go, neither it nor a Watch call has to wait for the handles to close.
      lock.unlock();
      for (HINTERNET request : expired) WinHttpCloseHandle(request);
      lock.lock();
    }
  }
  std::mutex m_lock;
  std::condition_variable m_wake;
  std::map<HINTERNET, ULONGLONG> m_watched;
  bool m_running = false;
};

std::string Enc(const std::wstring& text) { return CrmPercentEncode(text); }
std::string Num(int value) { return ToDecimalString(value); }

}  // namespace

CCrmClient& CCrmClient::Instance() {
  static CCrmClient* client = new CCrmClient();
  return *client;
}

CCrmClient::CCrmClient() {
  InitializeCriticalSection(&m_queueLock);
  InitializeCriticalSection(&m_pageCacheLock);
  InitializeCriticalSection(&m_pendingLock);
  m_queued = CreateSemaphoreW(nullptr, 0, 0x7FFFFFFF, nullptr);
}

void CCrmClient::Start(ICrmDataListener* listener) {
  SectionLock lock(m_queueLock);
  if (m_started) return;
  ICrmDataListener* none = nullptr;
  m_listener.compare_exchange_strong(none, listener);
  // Before the threads are created: RunWorker returns at once when it finds this unset.
  m_started = true;
  for (int i = 0; i < kWorkers; ++i) {
    HANDLE thread = CreateThread(nullptr, 0, &CCrmClient::WorkerMain, this, 0, nullptr);
    if (thread) CloseHandle(thread);
  }
}

void CCrmClient::ReleasePending(int kind, const std::wstring& key) {
  if (key.empty()) return;
  // The entry is stored under the identity, which equals the key only when the key has one part;
  // for joined keys the erase finds no entry.
  SectionLock lock(m_pendingLock);
  m_pending.erase({kind, key});
}

// Joins the parts twice: the key for the listener, without separators, and the identity with a
// zero character between them. For QueryCaseAndLog with code 12 and type 3, kind 3, the key is
// 123, the identity 12, zero, 3 and the pending key 1233; code 1 with type 23 has the same key but
// another identity, so both are sent. When all parts are empty, so is the key, and the request is
// not checked for duplicates, as with QueryEventSummaryResult.
void CCrmClient::Enqueue(int kind, std::initializer_list<std::wstring> parts, std::string path) {
  path += "sign=" + Enc(Utf8ToWide(CrmSettings::SignToken()));
  CrmRequest request;
  request.path = Utf8ToWide(path);
  request.kind = kind;
  bool first = true;
  for (const std::wstring& part : parts) {
    if (!first) request.identity += L'\0';
    first = false;
    request.key += part;
    request.identity += part;
  }
  if (!request.key.empty()) {
    request.pendingKey = request.key + ToDecimalWString(kind);
    SectionLock lock(m_pendingLock);
    // Marked as pending before it is queued: in the other order a worker could answer and erase
    // first, and the late entry would then block the request from then on.
    if (!m_pending.insert({kind, request.identity}).second) return;
  }
  {
    SectionLock lock(m_queueLock);
    m_queue.push_back(std::move(request));
  }
  ReleaseSemaphore(m_queued, 1, nullptr);
}

void CCrmClient::ReplayPage(int pageIndex) {
  ICrmDataListener* listener = m_listener;
  if (!listener) return;
  std::string cached;
  {
    SectionLock lock(m_pageCacheLock);
    auto it = m_pageCache.find(pageIndex);
    if (it == m_pageCache.end()) return;
    cached = it->second;
  }
  // Outside the lock: the listener waits for the UI thread, which may be
  // asking for a page itself.
  listener->OnCrmData(cached, CRM_PRIVATE_QUEUE, std::wstring(), std::wstring());
}

void CCrmClient::QueryWorkNoByPin(const std::wstring& pin) {
  Enqueue(CRM_WORKNO, {pin}, "/case/queryWorkNoByPin.action?pin=" + Enc(pin) + "&");
}

void CCrmClient::QueryPrivateQueueResult(const std::wstring& workNo, int pageIndex, int pageSize) {
  // Runs on the caller's thread before the new request is queued. The replay carries empty keys,
  // while the fresh answer carries the page index as its key, which RunWorker turns back into a
  // number for the page cache.
  ReplayPage(pageIndex);
  Enqueue(CRM_PRIVATE_QUEUE, {ToDecimalWString(pageIndex)},
          "/privatequeueresult/queryPrivateQueueResult.action?workNo=" + Enc(workNo) + "&pageIndex=" +
              Num(pageIndex) + "&pageSize=" + Num(pageSize) + "&");
}

void CCrmClient::QueryEventSummaryResult() {
  Enqueue(CRM_EVENT_SUMMARY, {}, "/eventsummary/queryEventSummaryResult.action?");
}

void CCrmClient::QueryCaseAndLog(const std::wstring& queryCode, int codeType, const std::wstring& employeeCode) {
  Enqueue(CRM_CASE_AND_LOG, {queryCode, ToDecimalWString(codeType)},
          "/case/queryCaseAndLog.action?queryCode=" + Enc(queryCode) + "&codeType=" + Num(codeType) +
              "&employeeCode=" + Enc(employeeCode) + "&");
}

void CCrmClient::QueryWebMessage(const std::wstring& queryCode) {
  Enqueue(CRM_WEB_MESSAGE, {queryCode}, "/case/queryWebMessage.action?queryCode=" + Enc(queryCode) + "&");
}

void CCrmClient::QueryWebMessageDetail(const std::wstring& ids) {
  Enqueue(CRM_WEB_MESSAGE_DETAIL, {ids}, "/case/queryWebMessageDetail.action?ids=" + Enc(ids) + "&");
}

void CCrmClient::QueryReWork(const std::wstring& queryCode, const std::wstring& pin, int pageIndex, int pageSize) {
  // The page is part of the key, so several pages of one code can be pending together: code A1,
  // page 2 gives key A12 and pending key A126.
  Enqueue(CRM_REWORK, {queryCode, ToDecimalWString(pageIndex)},
          "/case/queryReWork.action?queryCode=" + Enc(queryCode) + "&pin=" + Enc(pin) + "&pageIndex=" +
              Num(pageIndex) + "&pageSize=" + Num(pageSize) + "&");
}

void CCrmClient::SaveLogInfo(const CrmLogInfo& info) {
  Enqueue(CRM_SAVE_LOG, {info.caseId, info.employeeCode, info.orderId},
          "/case/saveLogInfo.action?caseID=" + Enc(info.caseId) + "&employeeCode=" + Enc(info.employeeCode) +
              "&content=" + Enc(info.content) + "&synOrder=" + Num(info.synOrder) + "&orderId=" +
              Enc(info.orderId) + "&");
}

void CCrmClient::CloseAndSaveResult(const std::wstring& caseId, const std::wstring& employeeCode, int operateType,
                                    int outlineOneId, int outlineTwoId) {
  Enqueue(CRM_CLOSE_AND_SAVE,
          {caseId, ToDecimalWString(outlineOneId), ToDecimalWString(outlineTwoId), employeeCode},
          "/closeandsaveresult/closeAndSaveResult.action?caseID=" + Enc(caseId) + "&employeeCode=" +
              Enc(employeeCode) + "&operateType=" + Num(operateType) + "&outlineOneId=" + Num(outlineOneId) +
              "&outlineTwoId=" + Num(outlineTwoId) + "&");
}

void CCrmClient::SetReaded(const std::wstring& caseId, int tabId) {
  Enqueue(CRM_SET_READED, {caseId, ToDecimalWString(tabId)},
          "/readed/setReaded.action?caseId=" + Enc(caseId) + "&tabId=" + Num(tabId) + "&");
}

void CCrmClient::QueryLogs(const std::wstring& orderId) {
  Enqueue(CRM_QUERY_LOGS, {orderId}, "/case/queryLogs.action?orderId=" + Enc(orderId) + "&");
}

void CCrmClient::QryCasesByOrderId(const std::wstring& orderId) {
  Enqueue(CRM_CASES_BY_ORDER, {orderId}, "/wos/qryCasesByOrderId.action?orderId=" + Enc(orderId) + "&");
}

void CCrmClient::QryWosmaininfoByCaseid(const std::wstring& caseId) {
  Enqueue(CRM_WOS_MAIN, {caseId}, "/wos/qryWosmaininfoByCaseid.action?caseId=" + Enc(caseId) + "&");
}

void CCrmClient::QrySubWosByMainid(const std::wstring& mainId) {
  Enqueue(CRM_WOS_SUB, {mainId}, "/wos/qrySubWosByMainid.action?mainId=" + Enc(mainId) + "&");
}

void CCrmClient::QryWosoperDetail(const std::wstring& mainId, const std::wstring& wosId) {
  // Only wosId forms the key, which keeps it a single value that ReleasePending can match.
  Enqueue(CRM_WOS_DETAIL, {wosId},
          "/wos/qryWosoperDetail.action?mainId=" + Enc(mainId) + "&wosId=" + Enc(wosId) + "&");
}

// Has the members ParseCrmResult reads, so a failure parses like an answer of the service: code
// 12002 gives success 0 and the text http err,code:12002.
std::string CCrmClient::FailureText(DWORD code) {
  return "{\"errorMsg\":\"http err,code:" + std::to_string(code) + "\",\"success\":0}\n";
}

namespace {

// The answer's bytes, up to the deployment's limit: 0, or the error that
// ended the reading.
DWORD ReadAnswer(HINTERNET request, std::string& body) {
  const size_t limit = CrmSettings::MaxAnswerBytes();
  for (;;) {
    DWORD available = 0;
    if (!WinHttpQueryDataAvailable(request, &available)) return GetLastError();
    if (available == 0) return 0;
    std::vector<char> chunk(static_cast<size_t>(available) + 1, '\0');
    DWORD read = 0;
    if (WinHttpReadData(request, chunk.data(), available, &read)) body.append(chunk.data(), strlen(chunk.data()));
    // Checked after each chunk, so the body can pass the limit by up to one chunk before it is
    // dropped; exactly the limit is accepted. The error code makes RunWorker send a failure text
    // instead of a cut answer.
    if (body.size() > limit) {
      RUNLOG(LOG_ERROR, "CRM answer dropped: longer than ", static_cast<unsigned long long>(limit), " bytes");
      body.clear();
      return ERROR_NOT_ENOUGH_MEMORY;
    }
  }
}

}  // namespace

DWORD CCrmClient::HttpGet(const std::wstring& path, std::string& body) {
  body.clear();
  DWORD code = 0;
  HINTERNET session = WinHttpOpen(L"WinHTTP CRM/1.0", WINHTTP_ACCESS_TYPE_DEFAULT_PROXY, WINHTTP_NO_PROXY_NAME,
                                  WINHTTP_NO_PROXY_BYPASS, 0);
  HINTERNET connection = nullptr;
  HINTERNET request = nullptr;
  bool ok = session != nullptr;
  if (ok) {
    WinHttpSetTimeouts(session, kTimeoutMs, kTimeoutMs, kTimeoutMs, kTimeoutMs);
    connection = WinHttpConnect(session, Utf8ToWide(CrmSettings::ServiceHost()).c_str(),
                                static_cast<INTERNET_PORT>(CrmSettings::ServicePort()), 0);
    ok = connection != nullptr;
  }
  if (ok) {
    request = WinHttpOpenRequest(connection, L"GET", path.c_str(), L"HTTP/1.1", WINHTTP_NO_REFERER,
                                 WINHTTP_DEFAULT_ACCEPT_TYPES, 0);
    ok = request != nullptr;
  }
  // Each time-out restarts with every byte: the whole request has a
  // deadline of its own.
  if (ok) DeadlineWatch::Instance().Watch(request, GetTickCount64() + CrmSettings::RequestDeadlineMs());
  ok = ok && WinHttpSendRequest(request, WINHTTP_NO_ADDITIONAL_HEADERS, 0, WINHTTP_NO_REQUEST_DATA, 0, 0, 0) &&
       WinHttpReceiveResponse(request, nullptr);
  // Read before the handles are closed, as those calls may change the last error.
  if (!ok) code = GetLastError();
  // The status is not looked at: every body is the service's answer.
  if (ok) code = ReadAnswer(request, body);
  // An answer that was read completely is dropped too when the deadline closed the request before
  // this line. Closing goes from request to connection to session, children before parents.
  if (request && DeadlineWatch::Instance().Release(request)) {
    WinHttpCloseHandle(request);
  } else if (request) {
    RUNLOG(LOG_ERROR, "CRM request stopped at its deadline");
    body.clear();
    code = ERROR_WINHTTP_TIMEOUT;
  }
  if (connection) WinHttpCloseHandle(connection);
  if (session) WinHttpCloseHandle(session);
  return code;
}

DWORD WINAPI CCrmClient::WorkerMain(LPVOID self) {
  static_cast<CCrmClient*>(self)->RunWorker();
  return 0;
}

bool CCrmClient::TakeRequest(CrmRequest& request) {
  SectionLock lock(m_queueLock);
  if (m_queue.empty()) return false;
  request = std::move(m_queue.front());
  m_queue.pop_front();
  return true;
}

void CCrmClient::RunWorker() {
  if (!m_started) return;
  for (;;) {
    CrmRequest request;
    // Woken by the next request, or after the pause when none comes.
    if (!TakeRequest(request)) {
      // The queue decides, the semaphore only wakes. A request taken without waiting leaves its
      // count behind, so a later wait may return at once with nothing to do, and the loop tries
      // again.
      WaitForSingleObject(m_queued, kPauseMs);
      continue;
    }
    std::string body;
    const DWORD code = HttpGet(request.path, body);
    if (code != 0 || body.empty()) body = FailureText(code);
    if (ICrmDataListener* listener = m_listener) {
      // The entry stays pending while the listener runs, so the same keyed request made from
      // inside the callback is dropped unless ReleasePending was called first.
      listener->OnCrmData(body, request.kind, request.key, request.pendingKey);
      if (!request.key.empty()) {
        SectionLock lock(m_pendingLock);
        m_pending.erase({request.kind, request.identity});
      }
      if (request.kind == CRM_PRIVATE_QUEUE) {
        SectionLock lock(m_pageCacheLock);
        m_pageCache[WStringToInt(request.key)] = body;
      }
    }
    Sleep(kPauseMs);
  }
}
