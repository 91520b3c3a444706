// The updater program: one instance at a time, a hidden dialog that
// downloads the installer named on the command line and hands it back
// through CommonConfig.ini.
#include <cstdio>
#include <cstdlib>
#include <string>

#include "app/StringConvert.h"
#include "updater/RallportDlg.h"
#include "windows.h"

int main(int argc, char** argv) {
  // The client passes "url|version|forced" as one argument, UTF-8.
  std::string commandLine;
  for (int i = 1; i < argc; ++i) commandLine += (i > 1 ? " " : "") + std::string(argv[i]);

  HANDLE instance = CreateMutexW(nullptr, FALSE, L"Vantrel_Updater");
  if (!instance || GetLastError() == ERROR_ALREADY_EXISTS) {
    if (instance) CloseHandle(instance);
    return 0;
  }
  int result = 0;
  {
    CRallportDlg dialog(Utf8ToWide(commandLine));
    result = dialog.DoModal();
  }
  CloseHandle(instance);
  // The worker may still block in the network: end without waiting for it
  // or running the destructors it may still use. The exit code is the
  // download's result (0 when cancelled).
  std::fflush(nullptr);
  std::_Exit(result);
}
