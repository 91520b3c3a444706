#include "BrixaClient.h"

#include <algorithm>
#include <cstdio>
#include <ctime>
#include <mutex>
#include <new>
#include <set>
#include <vector>

#include <windows.h>
#include <winhttp.h>

#include "BrixaException.h"
#include "BrixaSDK.h"
#include "MimeTypes.h"
#include "win/utf8.h"

namespace {

const wchar_t kUserAgent[] = L"WinHTTP Example/1.0";
constexpr DWORD kChunk = 1024;
constexpr size_t kStage = 64 * 1024;
constexpr DWORD kUrlPart = 512;  // 511 characters and the terminator

// Closes a WinHTTP handle on every path out.
class InternetHandle {
 public:
  explicit InternetHandle(HINTERNET handle = nullptr) : handle_(handle) {}
  ~InternetHandle() {
    if (handle_) WinHttpCloseHandle(handle_);
  }
  InternetHandle(const InternetHandle&) = delete;
  InternetHandle& operator=(const InternetHandle&) = delete;
  void Reset(HINTERNET handle) {
    if (handle_) WinHttpCloseHandle(handle_);
    handle_ = handle;
  }
  HINTERNET get() const { return handle_; }
  explicit operator bool() const { return handle_ != nullptr; }

 private:
  HINTERNET handle_;
};

class LocalFile {
 public:
  LocalFile(const std::string& path, const char* mode) : file_(platform::FOpen(path, mode)) {}
  ~LocalFile() { Close(); }
  LocalFile(const LocalFile&) = delete;
  LocalFile& operator=(const LocalFile&) = delete;
  FILE* get() const { return file_; }
  explicit operator bool() const { return file_ != nullptr; }
  bool Close() {
    bool ok = true;
    if (file_) ok = platform::FClose(file_) == 0;
    file_ = nullptr;
    return ok;
  }

 private:
  FILE* file_;
};

// Closes a file handle on every path out.
class FileHandle {
 public:
  explicit FileHandle(HANDLE handle) : handle_(handle) {}
  ~FileHandle() { Close(); }
  FileHandle(const FileHandle&) = delete;
  FileHandle& operator=(const FileHandle&) = delete;
  HANDLE get() const { return handle_; }
  explicit operator bool() const { return handle_ != INVALID_HANDLE_VALUE; }
  void Close() {
    if (handle_ != INVALID_HANDLE_VALUE) CloseHandle(handle_);
    handle_ = INVALID_HANDLE_VALUE;
  }

 private:
  HANDLE handle_;
};

// One WinHTTP session per thread, kept for the thread's life: the session
// keeps the connections of finished requests open, so a task's next request
// to the service goes out without a new TCP connection. Its settings (agent,
// no proxy) never change.
HINTERNET ThreadSession() {
  thread_local InternetHandle session(WinHttpOpen(kUserAgent, WINHTTP_ACCESS_TYPE_DEFAULT_PROXY,
                                                  WINHTTP_NO_PROXY_NAME, WINHTTP_NO_PROXY_BYPASS, 0));
  return session.get();
}

// One request to the service: connection and request on the thread's
// session, opened together and closed together.
struct ServiceRequest {
  InternetHandle connection, request;

  // Opens a request of `verb` for `url`; false when the URL cannot be split
  // or a handle cannot be opened. `path` receives the URL's path.
  bool Open(const std::string& url, const wchar_t* verb, std::wstring* path) {
    std::wstring wideUrl = platform::Utf8ToWide(url);
    wchar_t scheme[kUrlPart], host[kUrlPart], urlPath[kUrlPart], extra[kUrlPart];
    URL_COMPONENTS parts{};
    parts.dwStructSize = sizeof parts;
    parts.lpszScheme = scheme;
    parts.dwSchemeLength = kUrlPart;
    parts.lpszHostName = host;
    parts.dwHostNameLength = kUrlPart;
    parts.lpszUrlPath = urlPath;
    parts.dwUrlPathLength = kUrlPart;
    parts.lpszExtraInfo = extra;
    parts.dwExtraInfoLength = kUrlPart;
    if (!WinHttpCrackUrl(wideUrl.c_str(), 0, 0, &parts)) return false;
    *path = std::wstring(urlPath, parts.dwUrlPathLength);
    HINTERNET session = ThreadSession();
    if (!session) return false;
    connection.Reset(WinHttpConnect(session, host, parts.nPort, 0));
    if (!connection) return false;
    DWORD flags = parts.nScheme == INTERNET_SCHEME_HTTPS ? WINHTTP_FLAG_SECURE : 0;
    request.Reset(WinHttpOpenRequest(connection.get(), verb, path->c_str(), nullptr, WINHTTP_NO_REFERER,
                                     WINHTTP_DEFAULT_ACCEPT_TYPES, flags));
    return bool(request);
  }
};

std::string HttpError() { return "http err,code:" + std::to_string(GetLastError()); }

// Reads what is left of the body block by block; each block counts up to its
// first NUL. Stops at the first block that cannot be read.
std::string ReadBodyText(HINTERNET request, bool firstBlockOnly) {
  std::string text;
  for (;;) {
    DWORD available = 0;
    if (!WinHttpQueryDataAvailable(request, &available) || available == 0) break;
    std::vector<char> block(available + 1, '\0');
    DWORD read = 0;
    if (!WinHttpReadData(request, block.data(), available, &read)) break;
    block[read] = '\0';
    text += block.data();
    if (firstBlockOnly) break;
  }
  return text;
}

// True for "HTTP/1.1 200 OK"; otherwise a bare error code in the body (other
// than "100") becomes errorText.
bool CheckResponse(HINTERNET request, std::string* errorText) {
  DWORD size = 0;
  WinHttpQueryHeaders(request, WINHTTP_QUERY_RAW_HEADERS_CRLF, nullptr, nullptr, &size, WINHTTP_NO_HEADER_INDEX);
  if (size == 0) return false;
  std::vector<wchar_t> raw(size / sizeof(wchar_t) + 1, L'\0');
  if (!WinHttpQueryHeaders(request, WINHTTP_QUERY_RAW_HEADERS_CRLF, nullptr, raw.data(), &size,
                           WINHTTP_NO_HEADER_INDEX))
    return false;
  if (std::wstring(raw.data()).find(L"HTTP/1.1 200 OK") != std::wstring::npos) return true;
  std::string body = ReadBodyText(request, true);
  if (!body.empty() && body != "100") *errorText = body;
  return false;
}

// The file part of a local path: after its last "\\", else its last "/".
std::string FilePart(const std::string& path) {
  size_t slash = path.rfind('\\');
  if (slash == std::string::npos) slash = path.rfind('/');
  return slash == std::string::npos ? path : path.substr(slash + 1);
}

std::string Extension(const std::string& path) {
  std::string file = FilePart(path);
  size_t dot = file.rfind('.');
  return dot == std::string::npos ? "" : file.substr(dot + 1);
}

std::string LocalTimeText() {
  SYSTEMTIME local = {};
  GetLocalTime(&local);
  char text[32];
  snprintf(text, sizeof text, "%04d%02d%02d_%02d%02d%02d", local.wYear, local.wMonth, local.wDay, local.wHour,
           local.wMinute, local.wSecond);
  return text;
}

// Failures before the body and cancels leave this line on standard output.
void ReportError() { printf("Error %d has occurred.\n", int(GetLastError())); }

std::string TemporaryNameBeside(const std::string& path) {
  static std::atomic<unsigned> counter{0};
  return path + "." + std::to_string(GetCurrentProcessId()) + "-" + std::to_string(++counter) + ".part";
}

}  // namespace

void TransferProgress::Send(unsigned message, long value) const {
  if (window == 0) return;
  SendMessageW(reinterpret_cast<HWND>(static_cast<intptr_t>(window)), message, static_cast<WPARAM>(taskId),
               static_cast<LPARAM>(value));
}

void CBrixaClient::SetCredentials(const std::string& endpoint, const std::string& accessKey,
                                  const std::string& secretKey) {
  credentials_ = {endpoint, accessKey, secretKey};
  if (credentials_.endpoint.empty() || credentials_.endpoint.back() != '/') credentials_.endpoint += '/';
}

void CBrixaClient::Configure(const std::string& endpoint, const std::string& accessKey, const std::string& secretKey,
                             const std::string& fileBucket, const std::string& imageBucket) {
  fileBucket_ = fileBucket;
  imageBucket_ = imageBucket;
  SetCredentials(endpoint, accessKey, secretKey);
}

std::string CBrixaClient::UploadObject(const std::string& bucket, const std::string& localPath,
                                       const TransferProgress& progress) const {
  std::string name = MakeObjectName(localPath);
  if (!PutObject(credentials_, bucket, name, localPath, progress) || progress.Cancelled()) return "";
  return RequestOutLink(credentials_, bucket, name);
}

std::string MakeObjectName(const std::string& localPath) {
  // Never destroyed: workers may still name objects while the process exits.
  struct Issued {
    std::mutex lock;
    std::string second;
    std::set<std::string> names;
  };
  static Issued* const issued = new Issued;

  std::string file = FilePart(localPath);
  size_t dot = file.rfind('.');
  std::string stem = file.substr(0, dot);
  std::string extension = dot == std::string::npos ? "" : file.substr(dot + 1);
  if (stem.empty()) return "";
  std::string time = LocalTimeText();
  std::lock_guard<std::mutex> guard(issued->lock);
  if (time != issued->second) {
    issued->second = time;
    issued->names.clear();
  }
  std::string name = stem + time + "." + extension;
  // The service refuses an object name it already holds.
  for (int n = 1; !issued->names.insert(name).second; ++n) name = stem + time + "_" + std::to_string(n) + "." + extension;
  return name;
}

std::string EscapePathSegment(const std::string& text) {
  static const char hex[] = "0123456789ABCDEF";
  std::string out;
  out.reserve(text.size() * 3);
  for (unsigned char c : text) {
    if (c == '@' || (c >= '0' && c <= '9') || (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z')) {
      out += char(c);
    } else {
      out += '%';
      out += hex[c >> 4];
      out += hex[c & 15];
    }
  }
  return out;
}

std::string BuildObjectUrl(const BrixaCredentials& credentials, const std::string& serviceWord,
                           const std::string& bucket, const std::string& objectName) {
  std::string url = credentials.endpoint + serviceWord;
  if (!bucket.empty()) url += "/" + EscapePathSegment(bucket);
  if (!objectName.empty()) url += "/" + EscapePathSegment(objectName);
  return url;
}

namespace {

// The values a transfer reports to its window. Each is a SendMessageW that
// waits for the window's thread, and a value repeats for hundreds of chunks
// of a large file: only a change goes out, so the window still sees every
// value, at a hundred round trips a file instead of tens of thousands.
class ProgressValues {
 public:
  ProgressValues(const TransferProgress& progress, unsigned message) : progress_(progress), message_(message) {}

  void Send(long value) {
    if (value == last_) return;
    last_ = value;
    progress_.Send(message_, value);
  }

 private:
  const TransferProgress& progress_;
  const unsigned message_;
  long last_ = -1;  // below every value a transfer reports
};

// The staging of one upload's body: the file goes out in stages of 64 KiB
// read straight from the file, since every hand-over to the transport is a
// rendezvous, too dear per chunk. Progress and cancel still count 1024-byte
// chunks. A stage is handed over only once the next one holds data, so the
// last bytes wait for the window: a cancel in answer to a value stops the
// file before the service has all of it.
class UploadStages {
 public:
  enum class Result { kSent, kCancelled, kFailed };

  UploadStages(HANDLE file, uint64_t size, HINTERNET request, const TransferProgress& progress)
      : file_(file),
        size_(size),
        request_(request),
        progress_(progress),
        weight_(progress.Weight()),
        values_(progress, WM_BRIXA_UPLOAD_PROGRESS) {}

  // Sends the whole file; on kFailed ErrorText() tells a failure of the file,
  // an empty text one of the transport.
  Result Run() {
    bool written = true;
    for (bool end = false; !end;) {
      std::vector<char>& stage = stages_[held_ ^ 1];
      const size_t filled = Fill(stage, &end);
      if (!CountChunks(filled)) return Cancel();
      // The read that finds the end after a whole chunk (or of an empty file)
      // has its check too.
      if (end && filled % kChunk == 0 && errorText_.empty() && !Check()) return Cancel();
      // A file that grew since it was measured no longer fits the request, and
      // one that shrank on the way is not sent as if whole.
      sent_ += filled;
      if (sent_ > size_ || (end && sent_ != size_)) errorText_ = "Read File Failure";
      if (!errorText_.empty()) break;
      if (filled == 0) continue;
      written = HandHeld();
      if (!written) break;
      held_ ^= 1;
      heldBytes_ = filled;
    }
    return written && errorText_.empty() && HandHeld() ? Result::kSent : Result::kFailed;
  }

  const std::string& ErrorText() const { return errorText_; }

 private:
  // Reads up to a stage; a short read is the end of the file or an error.
  size_t Fill(std::vector<char>& stage, bool* end) {
    DWORD read = 0;
    if (!ReadFile(file_, stage.data(), DWORD(kStage), &read, nullptr)) {
      errorText_ = "Read File Failure";
      read = 0;
    }
    *end = read < kStage;
    return read;
  }

  // One check and count per 1024-byte chunk of the stage; every 10th chunk
  // queues a progress value. False on a cancel.
  bool CountChunks(size_t filled) {
    for (size_t offset = 0; offset < filled; offset += kChunk) {
      if (!Check()) return false;
      // A short last chunk counts whole, but never past the file's size:
      // the file's values stay below 100, which only the worker sends.
      counter_ = std::min(counter_ + kChunk, size_);
      if (k_ % 10 == 0 && size_ > 0) {
        // (counter / size - 0.05) x weight x 100, exactly: doubles would turn 55 into 54.
        int64_t value = (20 * int64_t(counter_) - int64_t(size_)) * 5 * weight_ / int64_t(size_);
        if (value > 0) values_.Send(long(value));
      }
    }
    return true;
  }

  bool Check() {
    ++k_;
    return !progress_.Cancelled();
  }

  bool HandHeld() {
    DWORD taken = 0;
    return heldBytes_ == 0 || WinHttpWriteData(request_, stages_[held_].data(), DWORD(heldBytes_), &taken);
  }

  Result Cancel() {
    progress_.Send(WM_BRIXA_UPLOAD_PROGRESS, -2);
    return Result::kCancelled;
  }

  const HANDLE file_;
  const uint64_t size_;
  const HINTERNET request_;
  const TransferProgress& progress_;
  const int weight_;
  ProgressValues values_;
  // Kept for the thread's next upload: their memory is already touched.
  static thread_local std::vector<char> stages_[2];
  int held_ = 1;  // the stage read last, not yet handed over
  size_t heldBytes_ = 0;
  uint64_t k_ = 0, counter_ = 0, sent_ = 0;
  std::string errorText_;
};

thread_local std::vector<char> UploadStages::stages_[2] = {std::vector<char>(kStage), std::vector<char>(kStage)};

}  // namespace

bool PutObject(const BrixaCredentials& credentials, const std::string& bucket, const std::string& objectName,
               const std::string& localPath, const TransferProgress& progress) {
  // The file is opened before anything is sent, so a missing file leaves no
  // empty object behind on the service.
  FileHandle file(CreateFileW(platform::Utf8ToWide(localPath).c_str(), GENERIC_READ,
                              FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL,
                              nullptr));
  LARGE_INTEGER size{};
  if (!file || !GetFileSizeEx(file.get(), &size)) throw MakeServiceException("Read File Failure");

  ServiceRequest call;
  std::wstring path;
  if (!call.Open(BuildObjectUrl(credentials, "platform", bucket, objectName), L"PUT", &path))
    throw MakeTransportException(HttpError());
  std::string mime = MimeTypeFor(Extension(localPath));
  std::wstring contentType = L"Content-Type: " + platform::Utf8ToWide(mime);
  WinHttpAddRequestHeaders(call.request.get(), contentType.c_str(), DWORD(-1), WINHTTP_ADDREQ_FLAG_ADD);
  std::wstring token = platform::Utf8ToWide(SignPut(path, mime, credentials));
  if (!WinHttpSendRequest(call.request.get(), token.c_str(), DWORD(-1), WINHTTP_NO_REQUEST_DATA, 0,
                          DWORD(size.QuadPart), 0))
    throw MakeTransportException(HttpError());

  UploadStages body(file.get(), uint64_t(size.QuadPart), call.request.get(), progress);
  const UploadStages::Result result = body.Run();
  if (result == UploadStages::Result::kCancelled) return false;
  file.Close();
  std::string errorText = body.ErrorText();
  if (result == UploadStages::Result::kSent && WinHttpReceiveResponse(call.request.get(), nullptr) &&
      CheckResponse(call.request.get(), &errorText))
    return true;
  if (!errorText.empty()) throw MakeServiceException(errorText);
  throw MakeTransportException(HttpError());
}

std::string RequestOutLink(const BrixaCredentials& credentials, const std::string& bucket,
                           const std::string& objectName) {
  ServiceRequest call;
  std::wstring path;
  if (!call.Open(BuildObjectUrl(credentials, "outLinkServicePoint", bucket, objectName), L"PUT", &path))
    throw MakeTransportException(HttpError());
  std::wstring token = platform::Utf8ToWide(SignOutLink(path, credentials));
  if (!WinHttpSendRequest(call.request.get(), token.c_str(), DWORD(-1), WINHTTP_NO_REQUEST_DATA, 0, 0, 0) ||
      !WinHttpReceiveResponse(call.request.get(), nullptr))
    throw MakeTransportException(HttpError());
  std::string ignored;
  if (!CheckResponse(call.request.get(), &ignored)) return "";
  // A link may arrive in several blocks: all of them make the link.
  std::string body = ReadBodyText(call.request.get(), false);
  return body.empty() ? "" : credentials.endpoint + "outLinkServicePoint/" + body;
}

namespace {

// The GET of a download: opened, sent and answered with status 200, or the
// download code of the step that failed.
struct DownloadRequest {
  InternetHandle connection, request;

  int Open(const std::string& url) {
    std::string host, path;
    size_t scheme = url.find("http://");
    if (scheme != std::string::npos) {
      size_t slash = url.find('/', 7);
      host = url.substr(7, slash == std::string::npos ? std::string::npos : slash - 7);
      if (slash != std::string::npos) path = url.substr(slash);
    }
    HINTERNET session = ThreadSession();
    if (session)
      connection.Reset(WinHttpConnect(session, platform::Utf8ToWide(host).c_str(), INTERNET_DEFAULT_HTTP_PORT, 0));
    if (connection)
      request.Reset(WinHttpOpenRequest(connection.get(), L"GET", platform::Utf8ToWide(path).c_str(), nullptr,
                                       WINHTTP_NO_REFERER, WINHTTP_DEFAULT_ACCEPT_TYPES, 0));
    if (!request || !WinHttpSendRequest(request.get(), WINHTTP_NO_ADDITIONAL_HEADERS, 0, WINHTTP_NO_REQUEST_DATA, 0, 0, 0))
      return DOWNLOAD_OPEN_FAILED;
    if (!WinHttpReceiveResponse(request.get(), nullptr)) return DOWNLOAD_OPEN_FAILED;

    wchar_t status[32] = {};
    DWORD statusSize = sizeof status;
    if (!WinHttpQueryHeaders(request.get(), WINHTTP_QUERY_STATUS_CODE, nullptr, status, &statusSize,
                             WINHTTP_NO_HEADER_INDEX) ||
        wcstol(status, nullptr, 10) != 200)
      return DOWNLOAD_BAD_STATUS;
    return DOWNLOAD_OK;
  }

  // 0 when the answer names no length.
  DWORD ContentLength() const {
    DWORD contentLength = 0;
    DWORD lengthSize = sizeof contentLength;
    if (!WinHttpQueryHeaders(request.get(), WINHTTP_QUERY_CONTENT_LENGTH | WINHTTP_QUERY_FLAG_NUMBER, nullptr,
                             &contentLength, &lengthSize, WINHTTP_NO_HEADER_INDEX))
      return 0;
    return contentLength;
  }
};

// Where the body of a download got to.
struct DownloadState {
  unsigned long long maxBytes = 0;  // 0: no limit
  int code = DOWNLOAD_OK;
  bool cancelled = false;
  uint64_t total = 0;  // bytes received
};

// Moves the body block by block into the file, checking for a cancel before
// each block and reporting the progress after it.
void ReceiveBody(HINTERNET request, FILE* file, DWORD contentLength, const TransferProgress& progress,
                 ProgressValues& values, DownloadState& state) {
  const int weight = progress.Weight();
  // Kept for the thread's next download: a block's memory is already touched.
  thread_local std::vector<char> block;
  for (;;) {
    if (progress.Cancelled()) {
      state.cancelled = true;
      return;
    }
    DWORD available = 0;
    if (!WinHttpQueryDataAvailable(request, &available)) {
      state.code = DOWNLOAD_QUERY_FAILED;
      return;
    }
    if (available == 0) return;
    try {
      block.resize(size_t(available) + 1);
    } catch (const std::bad_alloc&) {
      printf("Out of memory\n");
      state.code = DOWNLOAD_NO_MEMORY;
      return;
    }
    DWORD read = 0;
    if (!WinHttpReadData(request, block.data(), available, &read)) {
      printf("Error %u in WinHttpReadData.\n", unsigned(GetLastError()));
      state.code = DOWNLOAD_READ_FAILED;
      return;
    }
    state.total += read;
    if (state.maxBytes && state.total > state.maxBytes) {
      printf("Download stopped: more than %llu bytes.\n", state.maxBytes);
      state.code = DOWNLOAD_TOO_LARGE;
      return;
    }
    if (contentLength > 0) {
      uint64_t percent = state.total * 100 * weight / contentLength;
      if (percent < 100) values.Send(long(percent));
    }
    if (fwrite(block.data(), 1, read, file) != read) {
      state.code = DOWNLOAD_CREATE_FAILED;
      return;
    }
  }
}

}  // namespace

int DownloadObject(const std::string& url, const std::string& savePath, const TransferProgress& progress,
                   unsigned long long maxBytes) {
  size_t lastSlash = url.rfind('/');
  if (lastSlash != std::string::npos && lastSlash + 1 == url.size()) return DOWNLOAD_NO_NAME;

  auto fail = [](int code) {
    ReportError();
    return code;
  };
  DownloadRequest call;
  if (int code = call.Open(url); code != DOWNLOAD_OK) return fail(code);
  const DWORD contentLength = call.ContentLength();
  if (maxBytes && contentLength > maxBytes) {
    printf("Download refused: %u bytes announced, at most %llu allowed.\n", unsigned(contentLength), maxBytes);
    return DOWNLOAD_TOO_LARGE;
  }

  // Bytes go to a temporary file beside the target, renamed into place only
  // once the whole body is there: a failed download leaves no partial file.
  const std::string partPath = TemporaryNameBeside(savePath);
  LocalFile file(partPath, "wb");
  if (!file) return fail(DOWNLOAD_CREATE_FAILED);

  DownloadState state;
  state.maxBytes = maxBytes;
  ProgressValues values(progress, WM_BRIXA_DOWNLOAD_PROGRESS);
  ReceiveBody(call.request.get(), file.get(), contentLength, progress, values, state);
  const bool cancelled = state.cancelled;
  if (cancelled) ReportError();
  int code = state.code;
  // A connection that drops early ends the body early: the file is not whole.
  if (code == DOWNLOAD_OK && !cancelled && contentLength > 0 && state.total != contentLength)
    code = DOWNLOAD_READ_FAILED;
  if (!file.Close() && code == DOWNLOAD_OK) code = DOWNLOAD_CREATE_FAILED;
  if (code == DOWNLOAD_OK && !cancelled && !MoveFileExW(platform::Utf8ToWide(partPath).c_str(),
                                                        platform::Utf8ToWide(savePath).c_str(),
                                                        MOVEFILE_REPLACE_EXISTING))
    code = DOWNLOAD_CREATE_FAILED;
  if (code != DOWNLOAD_OK || cancelled) DeleteFileW(platform::Utf8ToWide(partPath).c_str());
  // Told only once the partial file is gone.
  if (cancelled) progress.Send(WM_BRIXA_DOWNLOAD_PROGRESS, -2);
  return code;
}
