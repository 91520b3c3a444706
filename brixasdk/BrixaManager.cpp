/*
 * Holds what the exports and the detached worker threads share: settings, queued tasks, results
 * and cancel flags, each behind its own mutex. Init stores the settings and starts the workers;
 * Queue appends a task and wakes one of them, which takes it with TakeTask and leaves its outcome
 * through StoreResult for a caller to fetch. The workers' loops end once the run state is no
 * longer running.
 */
#include "BrixaManager.h"

#include <thread>

CBrixaManager& CBrixaManager::Instance() {
  static CBrixaManager* manager = new CBrixaManager();
  // At exit the workers leave their loops after the task in hand.
  static struct StopAtExit {
    ~StopAtExit() { manager->Stop(); }
  } stopAtExit;
  return *manager;
}

void CBrixaManager::Init(const std::string& endpoint, const std::string& accessKey, const std::string& secretKey,
                         const std::string& fileBucket, const std::string& imageBucket, int threadCount) {
  {
    // Workers copy the settings per task, so this is safe while tasks run.
    std::lock_guard<std::mutex> guard(settingsLock_);
    client_.Configure(endpoint, accessKey, secretKey, fileBucket, imageBucket);
  }
  uint16_t idle = STATE_IDLE;
  // Only the step from idle to running gets past here, so a later call, or one after Stop, changes
  // the settings alone.
  if (!runState_.compare_exchange_strong(idle, STATE_RUNNING)) return;
  for (int i = 0; i < threadCount; ++i) std::thread(WorkerThread, this).detach();
}

CBrixaClient CBrixaManager::Client() const {
  std::lock_guard<std::mutex> guard(settingsLock_);
  return client_;
}

int CBrixaManager::Queue(CBrixaTask task) {
  int id;
  {
    std::lock_guard<std::mutex> guard(queueLock_);
    // The id is copied out under the lock because the task is then moved away, and a worker may
    // own it before this returns.
    id = task.id = nextTaskId_++;
    queue_.push_back(std::move(task));
  }
  taskQueued_.notify_one();
  return id;
}

void CBrixaManager::WaitForTask(std::chrono::milliseconds limit) {
  std::unique_lock<std::mutex> guard(queueLock_);
  taskQueued_.wait_for(guard, limit, [this] { return !queue_.empty() || !Running(); });
}

void CBrixaManager::WaitForTask() {
  std::unique_lock<std::mutex> guard(queueLock_);
  taskQueued_.wait(guard, [this] { return !queue_.empty() || !Running(); });
}

void CBrixaManager::Stop() {
  runState_.store(STATE_STOPPING);
  // Under the lock, so no worker misses the change between its check and its wait.
  std::lock_guard<std::mutex> guard(queueLock_);
  taskQueued_.notify_all();
}

bool CBrixaManager::TakeTask(CBrixaTask* task) {
  std::lock_guard<std::mutex> guard(queueLock_);
  if (queue_.empty()) return false;
  *task = std::move(queue_.front());
  queue_.pop_front();
  return true;
}

std::atomic<int>* CBrixaManager::RegisterCancel(int taskId) {
  std::lock_guard<std::mutex> guard(cancelLock_);
  // Map nodes don't move, so this address holds while other tasks come and go, until RemoveCancel
  // erases the id.
  std::atomic<int>& flag = cancelFlags_[taskId];
  flag.store(1);
  return &flag;
}

void CBrixaManager::RemoveCancel(int taskId) {
  std::lock_guard<std::mutex> guard(cancelLock_);
  cancelFlags_.erase(taskId);
}

bool CBrixaManager::CancelTask(int taskId) {
  std::lock_guard<std::mutex> guard(cancelLock_);
  auto it = cancelFlags_.find(taskId);
  if (it == cancelFlags_.end()) return false;
  // The transfer sees this when it next asks TransferProgress::Cancelled, which looks for -1.
  it->second.store(-1);
  return true;
}

void CBrixaManager::StoreResult(int taskId, const std::vector<std::string>& results) {
  std::lock_guard<std::mutex> guard(resultsLock_);
  results_[taskId] = results;
}

const std::vector<std::string>* CBrixaManager::GetTaskResult(int taskId) {
  std::lock_guard<std::mutex> guard(resultsLock_);
  auto it = results_.find(taskId);
  return it == results_.end() ? nullptr : &it->second;
}

void CBrixaManager::DelTaskResult(int taskId) {
  std::lock_guard<std::mutex> guard(resultsLock_);
  results_.erase(taskId);
}

bool CBrixaManager::TakeTaskResult(int taskId, std::vector<std::string>* results) {
  std::lock_guard<std::mutex> guard(resultsLock_);
  auto it = results_.find(taskId);
  if (it == results_.end()) return false;
  *results = std::move(it->second);
  // Lookup, move and erase share one lock, so of two callers only one gets the list.
  results_.erase(it);
  return true;
}
