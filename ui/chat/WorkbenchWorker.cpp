#include "ui/chat/WorkbenchWorker.h"

#include <chrono>
#include <thread>

#include "datacenter/DataCenter.h"

namespace {

constexpr auto kIdlePoll = std::chrono::milliseconds(100);

}  // namespace

std::shared_ptr<CWorkbenchWorker> CWorkbenchWorker::Create(HWND window, CLocalManager* store) {
  return std::make_shared<CWorkbenchWorker>(CreateToken(), window, store);
}

CWorkbenchWorker::CWorkbenchWorker(CreateToken, HWND window, CLocalManager* store)
    : m_hWnd(window), m_store(store ? store : &CDataCenter::Instance()) {}

void CWorkbenchWorker::SetCurrentSession(const std::wstring& sessionId) {
  std::lock_guard<std::mutex> guard(m_lock);
  m_currentSession = sessionId;
}

std::wstring CWorkbenchWorker::CurrentSession() const {
  std::lock_guard<std::mutex> guard(m_lock);
  return m_currentSession;
}

bool CWorkbenchWorker::IsCurrent(const std::wstring& sessionId) const {
  std::lock_guard<std::mutex> guard(m_lock);
  return sessionId == m_currentSession;
}

void CWorkbenchWorker::QueueSessionLoad(bool clear, bool all, const std::wstring& sessionId) {
  bool start = false;
  {
    std::lock_guard<std::mutex> guard(m_lock);
    m_tasks.push_back(SessionLoadTask{clear, all, sessionId, m_hWnd});
    start = !m_running;
    m_running = true;
  }
  // The worker sleeps up to its poll time; a new task wakes it at once, so
  // a click is not kept waiting.
  m_wake.notify_one();
  if (start) std::thread(&CWorkbenchWorker::WorkbenchWorkerThread, shared_from_this()).detach();
}

bool CWorkbenchWorker::IsRunning() const {
  std::lock_guard<std::mutex> guard(m_lock);
  return m_running && !m_ended;
}

bool CWorkbenchWorker::Stop(DWORD timeoutMs) {
  std::unique_lock<std::mutex> lock(m_lock);
  if (!m_running) return true;
  m_stopping = true;
  m_wake.notify_all();
  return m_endedSignal.wait_for(lock, std::chrono::milliseconds(timeoutMs), [this] { return m_ended; });
}

bool CWorkbenchWorker::TakeTask(SessionLoadTask& task) {
  std::unique_lock<std::mutex> lock(m_lock);
  while (!m_stopping) {
    if (!m_tasks.empty()) {
      task = std::move(m_tasks.front());
      m_tasks.pop_front();
      return true;
    }
    m_wake.wait_for(lock, kIdlePoll);
  }
  return false;
}

void CWorkbenchWorker::RunTask(const SessionLoadTask& task) {
  // A selection changed meanwhile: only the last session is read.
  if (!IsCurrent(task.sessionId)) return;
  std::vector<CChatMsgRecord> records;
  // A failed read still clears the view when asked and shows what was read.
  m_store->GetTodayMessage(records, task.sessionId, task.clear, task.all);
  // Owned from here on, so the elements go with the list even when the
  // window is gone and nobody drew them.
  for (CChatMsgRecord& record : records) record.ownsElements = true;
  if (!IsCurrent(task.sessionId)) return;
  SendMessageW(task.window, WM_WORKBENCH_TASK_DONE, WTD_CLEAR_VIEW, task.clear ? 1 : 0);
  SendMessageW(task.window, WM_WORKBENCH_TASK_DONE, WTD_SHOW_MESSAGES, reinterpret_cast<LPARAM>(&records));
}

void CWorkbenchWorker::WorkbenchWorkerThread(std::shared_ptr<CWorkbenchWorker> self) {
  SessionLoadTask task;
  while (self->TakeTask(task)) self->RunTask(task);
  {
    std::lock_guard<std::mutex> guard(self->m_lock);
    self->m_ended = true;
  }
  self->m_endedSignal.notify_all();
}
