// The process-wide task manager: settings, the task queue, the worker
// threads, the task results and the cancel flags.
#pragma once

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <map>
#include <mutex>
#include <string>
#include <vector>

#include "BrixaClient.h"

enum ETaskType { TASK_UPLOAD_FILES = 0, TASK_UPLOAD_IMAGES = 1, TASK_DOWNLOAD = 2 };

struct CBrixaTask {
  std::vector<std::string> sources;  // local paths, or URLs for a download
  int window = 0;
  int type = TASK_UPLOAD_FILES;
  int id = 0;
  std::vector<std::string> destinations;  // save paths of a download
  unsigned long long maxBytes = 0;        // longest body a download may bring, 0: any
};

class CBrixaManager {
 public:
  enum ERunState : uint16_t { STATE_IDLE = 0, STATE_RUNNING = 1, STATE_STOPPING = 2 };

  // Built on first use and never destroyed: workers are never joined and may
  // still be running while the process exits.
  static CBrixaManager& Instance();

  // Stores the settings; starts threadCount workers on the first call only.
  void Init(const std::string& endpoint, const std::string& accessKey, const std::string& secretKey,
            const std::string& fileBucket, const std::string& imageBucket, int threadCount);
  // A copy of the settings for one task or one synchronous transfer.
  CBrixaClient Client() const;
  bool Running() const { return runState_.load() == STATE_RUNNING; }
  // Idle workers wake and end.
  void Stop();

  int Queue(CBrixaTask task);
  bool TakeTask(CBrixaTask* task);
  // A worker's pause after a task; ends early when a task is queued.
  void WaitForTask(std::chrono::milliseconds limit);
  // An idle worker's wait: until a task is queued or the manager stops.
  void WaitForTask();

  std::atomic<int>* RegisterCancel(int taskId);
  void RemoveCancel(int taskId);
  bool CancelTask(int taskId);

  void StoreResult(int taskId, const std::vector<std::string>& results);
  const std::vector<std::string>* GetTaskResult(int taskId);
  void DelTaskResult(int taskId);
  bool TakeTaskResult(int taskId, std::vector<std::string>* results);

 private:
  CBrixaManager() = default;

  // No two of these locks are ever held together, and none while a window
  // message is sent.
  std::mutex queueLock_;
  std::mutex resultsLock_;
  std::mutex cancelLock_;
  mutable std::mutex settingsLock_;

  std::condition_variable taskQueued_;
  std::deque<CBrixaTask> queue_;
  int nextTaskId_ = 1;
  std::map<int, std::vector<std::string>> results_;
  std::map<int, std::atomic<int>> cancelFlags_;
  CBrixaClient client_;
  std::atomic<uint16_t> runState_{STATE_IDLE};
};

// The worker routine and the two task runners.
unsigned WorkerThread(CBrixaManager* manager);
void RunUploadTask(CBrixaManager& manager, const CBrixaClient& client, const CBrixaTask& task,
                   const std::string& bucket);
void RunDownloadTask(CBrixaManager& manager, const CBrixaTask& task);
