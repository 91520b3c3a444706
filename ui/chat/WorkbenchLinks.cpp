/*
 * Sorts a clicked link target into browser, folder or refused, and passes the first two to the
 * Windows shell. ClassifyLink only decides and fills in what to open; OpenWorkbenchLink acts on
 * that answer and logs a refusal or a failed start.
 */
#include "ui/chat/WorkbenchLinks.h"

#include <shellapi.h>
#include <wctype.h>

#include "app/RunLog.h"
#include "app/StringConvert.h"

namespace {

// Only the text is folded to lower case, so the prefix must be given in lower case.
bool StartsWithNoCase(const std::wstring& text, const wchar_t* prefix) {
  for (size_t i = 0; prefix[i]; ++i) {
    if (i >= text.size() || towlower(text[i]) != static_cast<wint_t>(prefix[i])) return false;
  }
  return true;
}

bool IsLocalPath(const std::wstring& target) {
  if (target.empty()) return false;
  if (target[0] == L'/' || target[0] == L'\\') return true;
  // A drive path needs at least three characters, as in "C:\".
  return target.size() > 2 && target[1] == L':' && (target[2] == L'\\' || target[2] == L'/');
}

}  // namespace

LinkAction ClassifyLink(const std::wstring& target, std::wstring& handedOn) {
  handedOn.clear();
  if (StartsWithNoCase(target, L"http://") || StartsWithNoCase(target, L"https://")) {
    handedOn = target;
    return LinkAction::kBrowser;
  }
  if (StartsWithNoCase(target, L"www.")) {
    handedOn = L"http://" + target;
    return LinkAction::kBrowser;
  }
  if (IsLocalPath(target)) {
    const size_t slash = target.find_last_of(L"\\/");
    // "C:\in\a.txt" gives "C:\in"; with the only separator at the front, "/a.txt" gives "/" rather
    // than an empty folder.
    handedOn = slash == 0 ? target.substr(0, 1) : target.substr(0, slash);
    return LinkAction::kFolder;
  }
  return LinkAction::kRefused;
}

bool OpenWorkbenchLink(HWND owner, const std::wstring& target) {
  std::wstring handedOn;
  if (ClassifyLink(target, handedOn) == LinkAction::kRefused) {
    RUNLOG(LOG_ERROR, "link refused: ", WideStringToUtf8(target));
    return false;
  }
  const HINSTANCE result = ShellExecuteW(owner, L"open", handedOn.c_str(), nullptr, nullptr, SW_SHOWNORMAL);
  // ShellExecuteW reports success by a value above 32; lower values are error codes.
  if (reinterpret_cast<INT_PTR>(result) > 32) return true;
  RUNLOG(LOG_ERROR, "link not opened: ", WideStringToUtf8(handedOn));
  return false;
}

bool StartCalculator(HWND owner) {
  const HINSTANCE result = ShellExecuteW(owner, L"open", L"calc", nullptr, nullptr, SW_SHOWNORMAL);
  if (reinterpret_cast<INT_PTR>(result) > 32) return true;
  RUNLOG(LOG_ERROR, "no calculator started");
  return false;
}
