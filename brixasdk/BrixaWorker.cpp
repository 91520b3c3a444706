// The worker threads: each takes a task from the queue, runs it to its end
// and reports to the task's window.
#include <chrono>

#include "BrixaException.h"
#include "BrixaManager.h"
#include "BrixaSDK.h"

namespace {

constexpr auto kIdlePause = std::chrono::milliseconds(100);

// Stores the results and reports -1, ending the task.
void FailTask(CBrixaManager& manager, const CBrixaTask& task, std::vector<std::string> results, unsigned message) {
  manager.StoreResult(task.id, results);
  TransferProgress{task.window, task.id}.Send(message, -1);
  manager.RemoveCancel(task.id);
}

void RunTask(CBrixaManager& manager, const CBrixaTask& task) {
  // Each task works with the settings as they were when it started.
  CBrixaClient client = manager.Client();
  switch (task.type) {
    case TASK_UPLOAD_FILES: RunUploadTask(manager, client, task, client.FileBucket()); break;
    case TASK_UPLOAD_IMAGES: RunUploadTask(manager, client, task, client.ImageBucket()); break;
    case TASK_DOWNLOAD: RunDownloadTask(manager, task); break;
    default: break;
  }
}

}  // namespace

unsigned WorkerThread(CBrixaManager* manager) {
  while (manager->Running()) {
    bool took = false;
    try {
      CBrixaTask task;
      took = manager->TakeTask(&task);
      if (took) RunTask(*manager, task);
    } catch (...) {
    }
    if (took) {
      // The pause after a task; one queued meanwhile starts at once.
      manager->WaitForTask(kIdlePause);
    } else {
      // An idle worker sleeps until a task is queued rather than looking
      // again every pause.
      manager->WaitForTask();
    }
  }
  return 1;
}

void RunUploadTask(CBrixaManager& manager, const CBrixaClient& client, const CBrixaTask& task,
                   const std::string& bucket) {
  const int count = static_cast<int>(task.sources.size());
  std::vector<std::string> results;
  try {
    for (int i = 1; i <= count; ++i) {
      TransferProgress progress{task.window, task.id, manager.RegisterCancel(task.id), count, i};
      std::string link = client.UploadObject(bucket, task.sources[i - 1], progress);
      if (!link.empty()) {
        results.push_back(link);
      } else if (progress.Cancelled()) {
        manager.RemoveCancel(task.id);
        return;
      } else {
        // The marker joins the links gathered so far; the task goes on.
        results.push_back("Outlink Empty");
        manager.StoreResult(task.id, results);
        progress.Send(WM_BRIXA_UPLOAD_PROGRESS, -1);
      }
    }
  } catch (const CBrixaException& e) {
    results.push_back(e.ErrorText());
    return FailTask(manager, task, results, WM_BRIXA_UPLOAD_PROGRESS);
  } catch (...) {
    results.push_back("UnknownError");
    return FailTask(manager, task, results, WM_BRIXA_UPLOAD_PROGRESS);
  }
  if (!results.empty()) {
    manager.StoreResult(task.id, results);
    TransferProgress{task.window, task.id}.Send(WM_BRIXA_UPLOAD_PROGRESS, 100);
  }
  manager.RemoveCancel(task.id);
}

void RunDownloadTask(CBrixaManager& manager, const CBrixaTask& task) {
  const int count = static_cast<int>(task.sources.size());
  try {
    for (int i = 1; i <= count; ++i) {
      TransferProgress progress{task.window, task.id, manager.RegisterCancel(task.id), count, i};
      // A URL without a save path cannot be stored anywhere.
      int code = size_t(i) <= task.destinations.size()
                     ? DownloadObject(task.sources[i - 1], task.destinations[i - 1], progress, task.maxBytes)
                     : int(DOWNLOAD_CREATE_FAILED);
      if (progress.Cancelled()) {
        manager.RemoveCancel(task.id);
        return;
      }
      if (code != DOWNLOAD_OK)
        return FailTask(manager, task, {"DownLoad Error,code:" + std::to_string(code)}, WM_BRIXA_DOWNLOAD_PROGRESS);
    }
  } catch (...) {
    return FailTask(manager, task, {"UnknownError"}, WM_BRIXA_DOWNLOAD_PROGRESS);
  }
  TransferProgress{task.window, task.id}.Send(WM_BRIXA_DOWNLOAD_PROGRESS, 100);
  manager.RemoveCancel(task.id);
}
