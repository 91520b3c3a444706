// The client's two ends of an update, as it runs them:
//   announce <url|version|forced>  the server announced a version: start
//                                  the updater beside this program
//   start                          a later start: run a downloaded installer
//                                  (the process ends with 0 when it does)
#include <cstring>

#include "app/StringConvert.h"
#include "app/UpdateHandOver.h"

int main(int argc, char** argv) {
  if (argc == 3 && !strcmp(argv[1], "announce")) {
    StartUpdateDownload(Utf8ToWide(argv[2]));
    return 0;
  }
  if (argc == 2 && !strcmp(argv[1], "start")) return RunDownloadedUpdate() ? 0 : 4;
  return 2;
}
