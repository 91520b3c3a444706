/*
 * Looks the capture function up on the first call and runs it for the caller.
 */
#include "ui/main/ScreenCapture.h"

#include "app/RunLog.h"

bool RunScreenCapture(HWND owner, LPCWSTR folder) {
  using CapvikFn = void (*)(HWND, LPCWSTR);
  // The initialiser runs once, so a failed lookup is kept and later calls do not try again.
  static CapvikFn capvik = [] {
    HMODULE library = LoadLibraryW(L"Capvik.dll");
    return library ? reinterpret_cast<CapvikFn>(
                         reinterpret_cast<void*>(GetProcAddress(library, "_Z6CapvikP6HWND__PKw")))
                   : nullptr;
  }();
  if (!capvik) {
    RUNLOG(LOG_ERROR, "screen capture library not available");
    return false;
  }
  capvik(owner, folder);
  return true;
}
