// The client's two ends of an update, as it runs them:
//   announce <url|version|forced>  the server announced a version: start
//                                  the updater beside this program
//   start                          a later start: run a downloaded installer
//                                  (the process ends with 0 when it does;
//                                  4 means the client starts normally)
//   mark <file>                    a new client's start: writes "started"
#include <cstdio>
#include <cstring>

#include "app/StringConvert.h"
#include "app/UpdateHandOver.h"

int main(int argc, char** argv) {
  if (argc == 3 && !strcmp(argv[1], "announce")) {
    StartUpdateDownload(Utf8ToWide(argv[2]));
    return 0;
  }
  if (argc == 2 && !strcmp(argv[1], "start")) return RunDownloadedUpdate() ? 0 : 4;
  if (argc == 3 && !strcmp(argv[1], "mark")) {
    FILE* file = fopen(argv[2], "w");
    if (!file) return 3;
    fputs("started", file);
    return fclose(file) == 0 ? 0 : 3;
  }
  return 2;
}
