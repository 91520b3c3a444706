#include "updater/Download.h"

#include <cstdio>
#include <cstdlib>
#include <memory>
#include <new>

#include "app/StringConvert.h"
#include "updater/InstallerSignature.h"
#include "updater/UpdaterSettings.h"
#include "win/file.h"

namespace {

constexpr wchar_t kAgent[] = L"WinHTTP Example/1.0";
constexpr DWORD kBlock = 1024;
// Signatures are a few hundred bytes; anything longer is no signature.
constexpr size_t kSignatureLimit = 16 * 1024;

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

// The signature beside the installer (its URL + ".sig"), empty when the
// server has none.
std::string FetchSignature(HINTERNET connection, const std::wstring& object, CDownloadControl& control) {
  Request request(connection, object + L".sig", control);
  if (!request.handle() || !WinHttpSendRequest(request.handle(), WINHTTP_NO_ADDITIONAL_HEADERS, 0,
                                               WINHTTP_NO_REQUEST_DATA, 0, 0, 0) ||
      !WinHttpReceiveResponse(request.handle(), nullptr))
    return std::string();
  DWORD status = 0, size = sizeof status;
  if (!WinHttpQueryHeaders(request.handle(), WINHTTP_QUERY_STATUS_CODE | WINHTTP_QUERY_FLAG_NUMBER,
                           WINHTTP_HEADER_NAME_BY_INDEX, &status, &size, WINHTTP_NO_HEADER_INDEX) ||
      status != 200)
    return std::string();
  std::string signature;
  char buffer[kBlock];
  DWORD read = 0;
  while (WinHttpReadData(request.handle(), buffer, kBlock, &read) && read > 0) {
    signature.append(buffer, read);
    if (signature.size() > kSignatureLimit) return std::string();
  }
  return signature;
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

int DownloadInstaller(const std::wstring& url, const std::wstring& folder, const std::wstring& fileName,
                      HWND progressWindow, CDownloadControl* control) {
  CDownloadControl unused;
  if (!control) control = &unused;
  const size_t slash = url.rfind(L'/');
  if (url.empty() || (slash != std::wstring::npos && slash + 1 == url.size())) return UPDATE_BAD_URL;

  const std::wstring destination = folder + fileName;
  DeleteFileW(destination.c_str());
  FILE* file = platform::FOpen(destination, "ab");
  if (!file) return UPDATE_CREATE_FILE;
  // Only a cancelled download removes its file: a failed one stays for
  // whoever looks into the temporary folder.
  auto finish = [&](int code) {
    platform::FClose(file);
    if (control->Cancelled()) {
      DeleteFileW(destination.c_str());
      return 0;
    }
    return code;
  };

  std::wstring host, object;
  const size_t scheme = url.find(L"http://");
  if (scheme != std::wstring::npos) {
    const size_t start = scheme + 7, path = url.find(L'/', start);
    host = url.substr(start, path == std::wstring::npos ? std::wstring::npos : path - start);
    if (path != std::wstring::npos) object = url.substr(path);
  }

  InternetHandle session{WinHttpOpen(kAgent, WINHTTP_ACCESS_TYPE_DEFAULT_PROXY, WINHTTP_NO_PROXY_NAME,
                                     WINHTTP_NO_PROXY_BYPASS, 0)};
  if (!session.handle) return finish(UPDATE_SESSION);
  InternetHandle connection{WinHttpConnect(session.handle, host.c_str(), INTERNET_DEFAULT_HTTP_PORT, 0)};
  if (!connection.handle) return finish(UPDATE_CONNECT);

  CInstallerSignature signature(UpdaterSettings::InstallerPublicKey());
  unsigned long long length = 0, total = 0;
  bool lengthKnown = false;
  {
    Request request(connection.handle, object, *control);
    if (!request.handle()) return finish(UPDATE_OPEN_REQUEST);
    if (!WinHttpSendRequest(request.handle(), WINHTTP_NO_ADDITIONAL_HEADERS, 0, WINHTTP_NO_REQUEST_DATA, 0, 0, 0))
      return finish(UPDATE_SEND);
    if (!WinHttpReceiveResponse(request.handle(), nullptr)) return finish(UPDATE_RECEIVE);
    lengthKnown = ContentLength(request.handle(), length);

    std::unique_ptr<char[]> buffer(new (std::nothrow) char[kBlock + 1]);
    if (!buffer) {
      std::printf("Out of memory\n");
      return finish(UPDATE_NO_BUFFER);
    }
    int reported = -1;
    for (;;) {
      DWORD read = 0;
      if (!WinHttpReadData(request.handle(), buffer.get(), kBlock, &read)) {
        if (!control->Cancelled()) std::printf("Error %u in WinHttpReadData.\n", unsigned(GetLastError()));
        return finish(UPDATE_READ);
      }
      if (read == 0) break;
      total += read;
      // Without a length there is no percentage to show.
      const int percent = lengthKnown && length > 0 ? int(total * 100 / length) : reported;
      if (percent != reported && progressWindow) SendMessageW(progressWindow, WM_UPDATE_PROGRESS, percent, 0);
      reported = percent;
      if (fwrite(buffer.get(), 1, read, file) != read) return finish(UPDATE_INCOMPLETE);
      signature.Update(buffer.get(), read);
    }
  }
  if (!lengthKnown || total != length) return finish(UPDATE_INCOMPLETE);
  if (fflush(file) != 0) return finish(UPDATE_INCOMPLETE);
  const bool signedByUs = signature.Usable() && signature.Verify(FetchSignature(connection.handle, object, *control));
  return finish(signedByUs ? UPDATE_OK : UPDATE_INCOMPLETE);
}
