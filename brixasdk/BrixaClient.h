// The conversation with the object-storage service: uploads, public links and
// downloads over WinHTTP, object names and object URLs.
#pragma once

#include <atomic>
#include <string>

#include "Signing.h"

// Where a transfer reports to and how it learns of a cancel. A null window
// hears nothing; a null flag cannot be cancelled.
struct TransferProgress {
  int window = 0;
  int taskId = -1;
  std::atomic<int>* cancelFlag = nullptr;
  int count = 1;     // files in the task
  int position = 1;  // this file's place, from 1

  bool Cancelled() const { return cancelFlag && cancelFlag->load() == -1; }
  // The weight of this file's progress: 1 for the task's last file, else 0.
  int Weight() const { return count > 0 ? position / count : 0; }
  void Send(unsigned message, long value) const;
};

// Results of DownloadObject.
enum EDownloadCode {
  DOWNLOAD_OK = 101,
  DOWNLOAD_CREATE_FAILED = 102,
  DOWNLOAD_NO_NAME = 104,
  DOWNLOAD_OPEN_FAILED = 108,
  DOWNLOAD_QUERY_FAILED = 109,
  DOWNLOAD_READ_FAILED = 110,
  DOWNLOAD_BAD_STATUS = 111,
  DOWNLOAD_NO_MEMORY = 112,
  DOWNLOAD_TOO_LARGE = 113,  // the body is longer than the caller allows
};

// The storage settings. A value type: workers take a copy per task, so new
// settings never change a transfer in flight.
class CBrixaClient {
 public:
  // Replaces all five settings; the endpoint gets a trailing "/".
  void Configure(const std::string& endpoint, const std::string& accessKey, const std::string& secretKey,
                 const std::string& fileBucket, const std::string& imageBucket);
  void SetCredentials(const std::string& endpoint, const std::string& accessKey, const std::string& secretKey);

  const std::string& FileBucket() const { return fileBucket_; }
  const std::string& ImageBucket() const { return imageBucket_; }
  const BrixaCredentials& Credentials() const { return credentials_; }

  // Uploads one file and returns its public link; empty when cancelled or
  // when the service gave no link. Throws CBrixaException on failure.
  std::string UploadObject(const std::string& bucket, const std::string& localPath,
                           const TransferProgress& progress) const;

 private:
  std::string fileBucket_;
  std::string imageBucket_;
  BrixaCredentials credentials_;
};

// True when the service took the object, false when cancelled; throws
// CBrixaException on every other failure.
bool PutObject(const BrixaCredentials& credentials, const std::string& bucket, const std::string& objectName,
               const std::string& localPath, const TransferProgress& progress);
// The public link of an uploaded object, empty when the service refused.
std::string RequestOutLink(const BrixaCredentials& credentials, const std::string& bucket,
                           const std::string& objectName);
// Fetches a URL into savePath; returns an EDownloadCode. The file appears at
// savePath only when the whole body arrived. A body announced or found longer
// than maxBytes (0: no limit) stops the transfer with DOWNLOAD_TOO_LARGE.
int DownloadObject(const std::string& url, const std::string& savePath, const TransferProgress& progress,
                   unsigned long long maxBytes = 0);

// stem + local time "%Y%m%d_%H%M%S" + "." + extension; a second name asked
// for in the same second gets "_1", "_2", ... after the time.
std::string MakeObjectName(const std::string& localPath);
std::string BuildObjectUrl(const BrixaCredentials& credentials, const std::string& serviceWord,
                           const std::string& bucket, const std::string& objectName);
// Percent-escapes every byte but ASCII letters and digits; "@" stays.
std::string EscapePathSegment(const std::string& text);
