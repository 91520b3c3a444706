// Brixa.SDK: uploads and downloads of files and pictures to and from the
// object-storage service, on worker threads or on the caller's thread.
//
// Strings and lists cross as pointers to the caller's std::string and
// std::vector objects, so the library and its callers share one compiler and
// standard library. The queueing exports copy what they need before they
// return. Progress reaches the task's window (a window handle as an int) by
// SendMessageW from a worker thread, so that window's thread must keep
// pumping messages while tasks run; wParam is the task id, lParam:
//   WM_BRIXA_UPLOAD_PROGRESS    1..99 progress of the task's last file,
//                               100 the task ended (results stored),
//                               -1 a file failed (its text is in the
//                               results; after "Outlink Empty" the task goes
//                               on), -2 cancelled
//   WM_BRIXA_DOWNLOAD_PROGRESS  0..99 progress, 100 every file is on disk,
//                               -1 failed (text in the results), -2 cancelled
#pragma once

#include <string>
#include <vector>

#define WM_BRIXA_UPLOAD_PROGRESS 0x8213
#define WM_BRIXA_DOWNLOAD_PROGRESS 0x8214

extern "C" {

// Stores the settings and, on the first call only, starts the workers (3, or
// threadCount). Later calls change the settings for tasks that start later.
int InitBrixa(const std::string* endpoint, const std::string* accessKey, const std::string* secretKey,
              const std::string* fileBucket, const std::string* imageBucket);
int InitBrixaEx(const std::string* endpoint, const std::string* accessKey, const std::string* secretKey,
                const std::string* fileBucket, const std::string* imageBucket, int threadCount);

// Queue a task and return its id (1, 2, 3 ... shared by every kind).
int UploadFile(const std::string* localPath, int window);
int UploadImage(const std::string* localPath, int window);
int UploadFiles(const std::vector<std::string>* localPaths, int window);
int UploadImages(const std::vector<std::string>* localPaths, int window);
int DownLoadFile(const std::string* url, int window, const std::string* savePath);
int DownLoadFiles(const std::vector<std::string>* urls, int window, const std::vector<std::string>* savePaths);
// DownLoadFile for a body of at most maxBytes bytes: a longer one (by its
// Content-Length or as it arrives) fails the task with "DownLoad Error,code:113"
// and leaves no file.
int DownLoadFileLimited(const std::string* url, int window, const std::string* savePath,
                        unsigned long long maxBytes);

// True when the task is transferring a file; it then stops at its next check.
bool CancelTask(int taskId);
// The task's result list, valid until it is deleted or replaced; null if none.
const std::vector<std::string>* GetTaskResult(int taskId);
void DelTaskResult(int taskId);
// Removes the task's results and writes them joined into buffer (cut to
// bufferSize - 1 bytes); false and an empty buffer when there were none.
bool GetAndDelTaskResult(int taskId, char* buffer, int bufferSize);

// One upload into the file bucket on the caller's thread: 1 and the public
// link in buffer, -1 and the service's or transport's error text, -2 and "".
int UploadFileSync(const std::string* localPath, char* buffer, int bufferSize);
// One download on the caller's thread: 1 when stored, else minus the
// download code (-104, -108, -111, ...), -2 on any other failure.
int DownLoadFileSync(const std::string* url, const std::string* savePath);

}  // extern "C"
