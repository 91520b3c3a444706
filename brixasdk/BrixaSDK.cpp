// The library's C exports.
#include "BrixaSDK.h"

#include <cstring>

#include "BrixaException.h"
#include "BrixaManager.h"

namespace {

// The queueing exports all end here. The lists arrive by value, so the task owns its strings and a
// worker never reads the caller's objects.
int Queue(int type, std::vector<std::string> sources, int window, std::vector<std::string> destinations = {},
          unsigned long long maxBytes = 0) {
  CBrixaTask task;
  task.maxBytes = maxBytes;
  task.sources = std::move(sources);
  task.window = window;
  task.type = type;
  task.destinations = std::move(destinations);
  return CBrixaManager::Instance().Queue(std::move(task));
}

// Copies text into a caller's buffer, cut to fit with its terminator.
void CopyOut(const std::string& text, char* buffer, int bufferSize) {
  if (!buffer || bufferSize < 1) return;
  // One byte is kept for the terminator: "hello" with bufferSize 4 copies min(5, 3) = 3 bytes and
  // leaves "hel". The cut counts bytes, so it can fall inside a UTF-8 character.
  size_t length = std::min(text.size(), size_t(bufferSize - 1));
  std::memcpy(buffer, text.data(), length);
  buffer[length] = '\0';
}

}  // namespace

extern "C" {

int InitBrixa(const std::string* endpoint, const std::string* accessKey, const std::string* secretKey,
              const std::string* fileBucket, const std::string* imageBucket) {
  return InitBrixaEx(endpoint, accessKey, secretKey, fileBucket, imageBucket, 3);
}

int InitBrixaEx(const std::string* endpoint, const std::string* accessKey, const std::string* secretKey,
                const std::string* fileBucket, const std::string* imageBucket, int threadCount) {
  // All five pointers must be non-null, as each is dereferenced here.
  CBrixaManager::Instance().Init(*endpoint, *accessKey, *secretKey, *fileBucket, *imageBucket, threadCount);
  return 0;
}

int UploadFile(const std::string* localPath, int window) { return Queue(TASK_UPLOAD_FILES, {*localPath}, window); }

int UploadImage(const std::string* localPath, int window) { return Queue(TASK_UPLOAD_IMAGES, {*localPath}, window); }

int UploadFiles(const std::vector<std::string>* localPaths, int window) {
  return Queue(TASK_UPLOAD_FILES, *localPaths, window);
}

int UploadImages(const std::vector<std::string>* localPaths, int window) {
  return Queue(TASK_UPLOAD_IMAGES, *localPaths, window);
}

int DownLoadFile(const std::string* url, int window, const std::string* savePath) {
  return Queue(TASK_DOWNLOAD, {*url}, window, {*savePath});
}

int DownLoadFileLimited(const std::string* url, int window, const std::string* savePath,
                        unsigned long long maxBytes) {
  return Queue(TASK_DOWNLOAD, {*url}, window, {*savePath}, maxBytes);
}

int DownLoadFiles(const std::vector<std::string>* urls, int window, const std::vector<std::string>* savePaths) {
  // The lists pair up by index. With three URLs and two save paths, once the first two files are
  // stored the third ends the task with code 102.
  return Queue(TASK_DOWNLOAD, *urls, window, *savePaths);
}

bool CancelTask(int taskId) { return CBrixaManager::Instance().CancelTask(taskId); }

const std::vector<std::string>* GetTaskResult(int taskId) { return CBrixaManager::Instance().GetTaskResult(taskId); }

void DelTaskResult(int taskId) { CBrixaManager::Instance().DelTaskResult(taskId); }

bool GetAndDelTaskResult(int taskId, char* buffer, int bufferSize) {
  std::vector<std::string> results;
  bool found = CBrixaManager::Instance().TakeTaskResult(taskId, &results);
  std::string joined;
  // There is no separator, so "a" and "b" come out as "ab".
  for (const std::string& text : results) joined += text;
  // Runs for an unknown id too, which leaves an empty string in buffer. The list has already left
  // the manager, so a text cut here can't be fetched again.
  CopyOut(joined, buffer, bufferSize);
  return found;
}

int UploadFileSync(const std::string* localPath, char* buffer, int bufferSize) {
  try {
    CBrixaClient client = CBrixaManager::Instance().Client();
    // The default progress has no window and no cancel flag, so nothing is sent and the upload
    // can't be cancelled. When the service gives no link the call still returns 1, with buffer
    // empty.
    CopyOut(client.UploadObject(client.FileBucket(), *localPath, TransferProgress{}), buffer, bufferSize);
    return 1;
  } catch (const CBrixaException& e) {
    CopyOut(e.ErrorText(), buffer, bufferSize);
    return -1;
  } catch (...) {
    CopyOut("", buffer, bufferSize);
    return -2;
  }
}

int DownLoadFileSync(const std::string* url, const std::string* savePath) {
  try {
    int code = DownloadObject(*url, *savePath, TransferProgress{});
    // DOWNLOAD_OK (101) becomes 1 and the other codes change sign, so 111 gives -111. No code is
    // 2, which keeps -2 free for exceptions.
    return code == DOWNLOAD_OK ? 1 : -code;
  } catch (...) {
    return -2;
  }
}

}  // extern "C"
