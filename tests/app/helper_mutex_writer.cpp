// Second process of the lock tests: appends "<tag> begin <i>" and
// "<tag> end <i>" lines to a file, each pair under the named mutex. A count
// of 0 takes the mutex and dies holding it.
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <string>

#include "app/MyLock.h"
#include "app/StringConvert.h"

int main(int argc, char** argv) {
  if (argc != 5) {
    fprintf(stderr, "usage: %s mutex-name file tag count\n", argv[0]);
    return 2;
  }
  Mutex mutex(Utf8ToWide(argv[1]));
  const int count = atoi(argv[4]);
  if (count == 0) {
    mutex.Lock();
    FILE* file = fopen(argv[2], "a");
    if (file) fclose(file);
    _exit(3);
  }
  for (int i = 0; i < count; ++i) {
    CMyLockGuard guard(&mutex);
    for (const char* what : {"begin", "end"}) {
      FILE* file = fopen(argv[2], "a");
      if (!file) return 1;
      fprintf(file, "%s %s %d\n", argv[3], what, i);
      fclose(file);
      usleep(1000);
    }
  }
  return 0;
}
