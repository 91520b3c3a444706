// The updater's download: the installer named on the command line into the
// temporary folder, its progress to the dialog, and the result code the
// dialog shows.
#pragma once

#include <atomic>
#include <string>

#include "windows.h"
#include "win/file.h"
#include "winhttp.h"

// Progress: wParam the percentage 0-100, sent. Result: lParam a
// CUpdateResult the receiver deletes, posted once.
#define WM_UPDATE_RESULT (WM_USER + 100)
#define WM_UPDATE_PROGRESS (WM_USER + 101)

enum EUpdateResult {
  UPDATE_OK = 101,            // complete, length and signature checked
  UPDATE_CREATE_FILE = 102,   // the destination file cannot be created
  UPDATE_BAD_URL = 103,       // empty URL or no file name after its last "/"
  UPDATE_SESSION = 104,       // the HTTP session cannot be opened
  UPDATE_CONNECT = 105,       // the server cannot be connected
  UPDATE_OPEN_REQUEST = 107,  // the request cannot be created
  UPDATE_SEND = 108,          // the request cannot be sent
  UPDATE_RECEIVE = 109,       // no response
  UPDATE_READ = 111,          // reading the body failed
  UPDATE_NO_BUFFER = 112,     // no read buffer
  UPDATE_INCOMPLETE = 113,    // length missing or not met, or a bad signature
};

struct CUpdateResult {
  int code;
  std::wstring text;
  platform::FileStamp stamp;  // of the installer, on success
};

// The text the dialog shows for a result code.
const wchar_t* UpdateResultText(int code);

// The command line "url|version|forced"; without a "|" the whole text is the
// URL; version and forced only when the rest holds another "|".
struct CUpdateArgs {
  std::wstring url;
  std::wstring version;
  std::wstring isForce;
};
CUpdateArgs ParseUpdateArgs(const std::wstring& commandLine);

// 32 lower-case hex digits of a fresh GUID and the URL's text from its last
// "." (".exe" when it has none).
std::wstring MakeInstallerName(const std::wstring& url);

// Lets the dialog end a download from its own thread without waiting for it:
// Cancel closes the request the worker may be blocked in, and the worker
// then removes its partial file and reports nothing.
class CDownloadControl {
 public:
  void Cancel();
  bool Cancelled() const { return cancelled_.load(); }
  // The worker's request while it runs; false, with the request closed,
  // when cancelled already.
  bool Attach(HINTERNET request);
  // Takes the request back; false when Cancel closed it.
  bool Detach();

 private:
  std::atomic<bool> cancelled_{false};
  std::atomic<HINTERNET> request_{nullptr};
};

// Downloads url into folder + fileName (a file only this user can read) and
// checks it against its signed manifest (updater/InstallerManifest.h): the
// manifest must name this file, its bytes and a version newer than the
// running client's and equal to `version` when one was announced. Only then
// is the file made runnable by its owner, and `stamp` (when given) gets its
// size and time. One of the codes above, or 0 when cancelled (nothing left
// behind). A download longer than its Content-Length or the deployment's
// limit stops and is removed. Progress goes to progressWindow (none: no
// progress) whenever the percentage changes.
int DownloadInstaller(const std::wstring& url, const std::wstring& version, const std::wstring& folder,
                      const std::wstring& fileName, HWND progressWindow, CDownloadControl* control,
                      platform::FileStamp* stamp = nullptr);
