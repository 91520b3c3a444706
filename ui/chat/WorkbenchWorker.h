// Loading the conversation on screen: the workbench queues a load, one
// worker thread per window reads the session's messages back from the
// local store (marking them read) and hands them to the window with two
// sent messages. Loads for a session that is no longer current are
// dropped, so rapid selection changes show only the last conversation.
//
// Threads: QueueSessionLoad and SetCurrentSession on the UI thread; the
// worker takes tasks under the queue lock only. Its state is shared between
// the window and the thread, so it outlives the window; the thread never
// ends unless a test stops it.
#pragma once

#include <condition_variable>
#include <deque>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include <windows.h>

#include "model/ChatMsgRecord.h"

class CLocalManager;

// The worker's results, private to the workbench window: sent as
// WM_WORKBENCH_TASK_DONE with the sub-code in wParam.
constexpr UINT WM_WORKBENCH_TASK_DONE = 0x8074;
constexpr WPARAM WTD_CLEAR_VIEW = 3;     // lParam nonzero: clear the history view
constexpr WPARAM WTD_SHOW_MESSAGES = 5;  // lParam: std::vector<CChatMsgRecord>*, valid during the call

struct SessionLoadTask {
  bool clear = false;  // clear the view first and read the last 24 hours
  bool all = false;    // read every message of the session
  std::wstring sessionId;
  HWND window = nullptr;
};

class CWorkbenchWorker : public std::enable_shared_from_this<CWorkbenchWorker> {
 public:
  // `store` reads the messages (the data centre when null); it must outlive
  // the worker.
  static std::shared_ptr<CWorkbenchWorker> Create(HWND window, CLocalManager* store = nullptr);
  // Only through Create: the thread shares the worker's ownership.
  struct CreateToken {
   private:
    CreateToken() = default;
    friend class CWorkbenchWorker;
  };
  CWorkbenchWorker(CreateToken, HWND window, CLocalManager* store);

  // The copy of the current session id the worker compares with; call at
  // every change of the current customer, clearing included (empty).
  void SetCurrentSession(const std::wstring& sessionId);
  std::wstring CurrentSession() const;

  // Queues a load of `sessionId` (the current one) and starts the worker
  // with the first task.
  void QueueSessionLoad(bool clear, bool all, const std::wstring& sessionId);
  bool IsRunning() const;

  // For tests: ends the thread after its current task and waits for it;
  // false when it did not end in time.
  bool Stop(DWORD timeoutMs = 5000);

 private:
  static void WorkbenchWorkerThread(std::shared_ptr<CWorkbenchWorker> self);
  bool TakeTask(SessionLoadTask& task);
  void RunTask(const SessionLoadTask& task);
  bool IsCurrent(const std::wstring& sessionId) const;

  const HWND m_hWnd;
  CLocalManager* const m_store;
  mutable std::mutex m_lock;
  std::condition_variable m_wake;
  std::deque<SessionLoadTask> m_tasks;
  std::wstring m_currentSession;
  bool m_running = false;
  bool m_stopping = false;
  bool m_ended = false;
  std::condition_variable m_endedSignal;
};
