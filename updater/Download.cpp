#include "updater/Download.h"

#include <cstdio>
#include <cstdlib>
#include <memory>
#include <new>

#include "app/StringConvert.h"
#include "app/UpdateHandOver.h"
#include "updater/InstallerManifest.h"
#include "updater/UpdaterSettings.h"
#include "win/file.h"

namespace {

constexpr wchar_t kAgent[] = L"WinHTTP Example/1.0";
// The installer is read and written 64 KiB at a time: smaller blocks cost
// more in calls than the transfer itself. The small files beside it are
// read a kilobyte at a time.
constexpr DWORD kBodyBlock = 64 * 1024;
constexpr DWORD kBlock = 1024;
// Signatures are a few hundred bytes, manifests a few lines.
constexpr size_t kSignatureLimit = 16 * 1024;
constexpr size_t kManifestLimit = 4096;

unsigned long long InstallerLimit() { return UpdaterSettings::InstallerMaxBytes(); }

// Handles closed when the scope ends.
struct InternetHandle {
  HINTERNET handle = nullptr;
  ~InternetHandle() {
    if (handle) WinHttpCloseHandle(handle);
  }
};

// The request of one GET, attached to the control while it runs.
class Request {
 public:
  Request(HINTERNET connection, const std::wstring& object, CDownloadControl& control) : control_(control) {
    handle_ = WinHttpOpenRequest(connection, L"GET", object.c_str(), nullptr, WINHTTP_NO_REFERER,
                                 WINHTTP_DEFAULT_ACCEPT_TYPES, 0);
    if (handle_ && !control_.Attach(handle_)) handle_ = nullptr;
  }
  ~Request() {
    if (handle_ && control_.Detach()) WinHttpCloseHandle(handle_);
  }
  HINTERNET handle() const { return handle_; }

 private:
  CDownloadControl& control_;
  HINTERNET handle_ = nullptr;
};

// The Content-Length header as a number; false when missing or no number.
bool ContentLength(HINTERNET request, unsigned long long& length) {
  wchar_t text[32] = L"";
  DWORD size = sizeof text;
  if (!WinHttpQueryHeaders(request, WINHTTP_QUERY_CONTENT_LENGTH, WINHTTP_HEADER_NAME_BY_INDEX, text, &size,
                           WINHTTP_NO_HEADER_INDEX) ||
      text[0] < L'0' || text[0] > L'9')
    return false;
  wchar_t* end = nullptr;
  length = wcstoull(text, &end, 10);
  return end && *end == L'\0';
}

// A small file beside the installer (its object path + `suffix`), empty when
// the server has none or it is longer than `limit`.
std::string FetchBeside(HINTERNET connection, const std::wstring& object, const wchar_t* suffix, size_t limit,
                        CDownloadControl& control) {
  Request request(connection, object + suffix, control);
  if (!request.handle() || !WinHttpSendRequest(request.handle(), WINHTTP_NO_ADDITIONAL_HEADERS, 0,
                                               WINHTTP_NO_REQUEST_DATA, 0, 0, 0) ||
      !WinHttpReceiveResponse(request.handle(), nullptr))
    return std::string();
  DWORD status = 0, size = sizeof status;
  if (!WinHttpQueryHeaders(request.handle(), WINHTTP_QUERY_STATUS_CODE | WINHTTP_QUERY_FLAG_NUMBER,
                           WINHTTP_HEADER_NAME_BY_INDEX, &status, &size, WINHTTP_NO_HEADER_INDEX) ||
      status != 200)
    return std::string();
  std::string text;
  char buffer[kBlock];
  DWORD read = 0;
  while (WinHttpReadData(request.handle(), buffer, kBlock, &read) && read > 0) {
    text.append(buffer, read);
    if (text.size() > limit) return std::string();
  }
  return text;
}

// Host: the text after "http://" up to the next "/"; object: the rest.
void SplitUrl(const std::wstring& url, std::wstring& host, std::wstring& object) {
  const size_t scheme = url.find(L"http://");
  if (scheme == std::wstring::npos) return;
  const size_t start = scheme + 7, path = url.find(L'/', start);
  host = url.substr(start, path == std::wstring::npos ? std::wstring::npos : path - start);
  if (path != std::wstring::npos) object = url.substr(path);
}

// What the downloaded bytes were, for the manifest to vouch for.
struct Received {
  std::string name;      // the URL's text after its last "/"
  std::string version;   // announced on the command line, may be empty
  unsigned long long size = 0;
  std::string sha256;
};

// Why the manifest does not vouch for what was received; empty when it does.
std::string ManifestRefusal(const std::string& text, const std::string& signature, const Received& received) {
  CInstallerManifest manifest;
  if (!VerifyManifestSignature(UpdaterSettings::InstallerPublicKey(), text, signature))
    return "the manifest is missing or its signature does not verify";
  if (!ParseInstallerManifest(text, manifest)) return "the manifest is malformed";
  if (manifest.file != received.name) return "the manifest names another file: " + manifest.file;
  if (manifest.size != received.size || manifest.sha256 != received.sha256)
    return "the installer is not the file its manifest describes";
  if (CompareVersion(manifest.version, kClientVersion) <= 0)
    return "version " + manifest.version + " is not newer than the running " + kClientVersion;
  if (!received.version.empty() && manifest.version != received.version)
    return "version " + manifest.version + " is not the announced " + received.version;
  return std::string();
}

// One installer transfer: where its bytes go and what is known of them.
struct Transfer {
  Transfer(FILE* file, HWND progressWindow, CDownloadControl& control, unsigned long long limit)
      : file(file), progressWindow(progressWindow), control(control), limit(limit) {}
  FILE* file;
  HWND progressWindow;
  CDownloadControl& control;
  unsigned long long limit;  // the most bytes kept
  bool tooLarge = false;     // stopped for going over it
  CSha256 digest;
  Received received;
};

// The body into the file and the digest, up to the limit: 0 when it ended
// within it, else the failure code.
int ReceiveBody(HINTERNET request, Transfer& transfer, bool lengthKnown, unsigned long long length) {
  std::unique_ptr<char[]> buffer(new (std::nothrow) char[kBodyBlock]);
  if (!buffer) {
    std::printf("Out of memory\n");
    return UPDATE_NO_BUFFER;
  }
  unsigned long long& total = transfer.received.size;
  int reported = -1;
  for (;;) {
    DWORD read = 0;
    if (!WinHttpReadData(request, buffer.get(), kBodyBlock, &read)) {
      if (!transfer.control.Cancelled()) std::printf("Error %u in WinHttpReadData.\n", unsigned(GetLastError()));
      return UPDATE_READ;
    }
    if (read == 0) return 0;
    total += read;
    if (total > transfer.limit) {
      transfer.tooLarge = true;
      return UPDATE_INCOMPLETE;
    }
    // Without a length there is no percentage to show.
    const int percent = lengthKnown && length > 0 ? int(total * 100 / length) : reported;
    if (percent != reported && transfer.progressWindow)
      SendMessageW(transfer.progressWindow, WM_UPDATE_PROGRESS, percent, 0);
    reported = percent;
    if (fwrite(buffer.get(), 1, read, transfer.file) != read) return UPDATE_INCOMPLETE;
    transfer.digest.Update(buffer.get(), read);
  }
}

// The installer's GET: 0 when its body came whole (as long as announced),
// else the failure code.
int FetchInstaller(HINTERNET connection, const std::wstring& object, Transfer& transfer) {
  Request request(connection, object, transfer.control);
  if (!request.handle()) return UPDATE_OPEN_REQUEST;
  if (!WinHttpSendRequest(request.handle(), WINHTTP_NO_ADDITIONAL_HEADERS, 0, WINHTTP_NO_REQUEST_DATA, 0, 0, 0))
    return UPDATE_SEND;
  if (!WinHttpReceiveResponse(request.handle(), nullptr)) return UPDATE_RECEIVE;
  unsigned long long length = 0;
  const bool lengthKnown = ContentLength(request.handle(), length);
  transfer.tooLarge = lengthKnown && length > transfer.limit;
  if (transfer.tooLarge) return UPDATE_INCOMPLETE;
  if (lengthKnown) transfer.limit = length;  // no byte beyond what was announced
  if (const int failed = ReceiveBody(request.handle(), transfer, lengthKnown, length)) return failed;
  return lengthKnown && transfer.received.size == length ? 0 : UPDATE_INCOMPLETE;
}

}  // namespace

const wchar_t* UpdateResultText(int code) {
  switch (code) {
    case UPDATE_OK: return L"下载文件成功，准备安装程序！";
    case UPDATE_CREATE_FILE: return L"更新过程中出错，创建文件失败！";
    case UPDATE_BAD_URL: return L"更新过程中出错,错误的url地址！";
    case UPDATE_CONNECT: return L"更新失败，未能连接至服务器！";
    case UPDATE_INCOMPLETE: return L"更新中出现错误！";
    default: return L"更新失败，从服务器获取数据异常！";
  }
}

CUpdateArgs ParseUpdateArgs(const std::wstring& commandLine) {
  CUpdateArgs args;
  const size_t first = commandLine.find(L'|');
  args.url = commandLine.substr(0, first);
  if (first == std::wstring::npos) return args;
  const std::wstring rest = commandLine.substr(first + 1);
  const size_t second = rest.find(L'|');
  if (!rest.empty() && second != std::wstring::npos) {
    args.version = rest.substr(0, second);
    args.isForce = rest.substr(second + 1);
  }
  return args;
}

std::wstring MakeInstallerName(const std::wstring& url) {
  const size_t dot = url.rfind(L'.');
  return Utf8ToWide(CreateGuidString()) + (dot == std::wstring::npos ? L".exe" : url.substr(dot));
}

void CDownloadControl::Cancel() {
  cancelled_.store(true);
  if (HINTERNET request = request_.exchange(nullptr)) WinHttpCloseHandle(request);
}

bool CDownloadControl::Attach(HINTERNET request) {
  request_.store(request);
  if (!cancelled_.load()) return true;
  // Cancelled before the store, the handle is still ours to close.
  if (HINTERNET missed = request_.exchange(nullptr)) WinHttpCloseHandle(missed);
  return false;
}

bool CDownloadControl::Detach() { return request_.exchange(nullptr) != nullptr; }

int DownloadInstaller(const std::wstring& url, const std::wstring& version, const std::wstring& folder,
                      const std::wstring& fileName, HWND progressWindow, CDownloadControl* control,
                      platform::FileStamp* stamp) {
  CDownloadControl unused;
  if (!control) control = &unused;
  const size_t slash = url.rfind(L'/');
  if (url.empty() || (slash != std::wstring::npos && slash + 1 == url.size())) return UPDATE_BAD_URL;

  const std::wstring destination = folder + fileName;
  if (folder.empty()) return UPDATE_CREATE_FILE;
  DeleteFileW(destination.c_str());
  FILE* file = platform::FOpen(destination, "ab");
  if (!file) return UPDATE_CREATE_FILE;
  // Each block goes to the file in one write, not through a 4 KiB buffer.
  setvbuf(file, nullptr, _IONBF, 0);
  // Only a cancelled or oversized download removes its file: a failed one
  // stays, unrunnable, for whoever looks into the download folder.
  Transfer transfer(file, progressWindow, *control, InstallerLimit());
  auto finish = [&](int code) {
    platform::FClose(file);
    if (transfer.tooLarge) {
      std::printf("Installer download stopped: more than %llu bytes.\n", transfer.limit);
      DeleteFileW(destination.c_str());
    }
    if (control->Cancelled()) {
      DeleteFileW(destination.c_str());
      return 0;
    }
    return code;
  };

  std::wstring host, object;
  SplitUrl(url, host, object);
  InternetHandle session{WinHttpOpen(kAgent, WINHTTP_ACCESS_TYPE_DEFAULT_PROXY, WINHTTP_NO_PROXY_NAME,
                                     WINHTTP_NO_PROXY_BYPASS, 0)};
  if (!session.handle) return finish(UPDATE_SESSION);
  InternetHandle connection{WinHttpConnect(session.handle, host.c_str(), INTERNET_DEFAULT_HTTP_PORT, 0)};
  if (!connection.handle) return finish(UPDATE_CONNECT);

  transfer.received.name = WideStringToUtf8(url.substr(slash + 1));
  transfer.received.version = WideStringToUtf8(version);
  if (const int failed = FetchInstaller(connection.handle, object, transfer)) return finish(failed);
  if (fflush(file) != 0) return finish(UPDATE_INCOMPLETE);
  transfer.received.sha256 = transfer.digest.HexDigest();
  const std::string refusal = ManifestRefusal(
      FetchBeside(connection.handle, object, L".manifest", kManifestLimit, *control),
      FetchBeside(connection.handle, object, L".manifest.sig", kSignatureLimit, *control), transfer.received);
  if (!refusal.empty()) {
    if (!control->Cancelled()) std::printf("Installer refused: %s.\n", refusal.c_str());
    return finish(UPDATE_INCOMPLETE);
  }
  return finish(platform::MarkOwnProgram(destination, stamp) ? UPDATE_OK : UPDATE_CREATE_FILE);
}
