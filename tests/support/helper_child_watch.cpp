// Stands in for a test program: starts a long sleep as its child, prints the
// child's process id and waits to be killed.
#include <unistd.h>

#include <cstdio>

#include "TestSupport.h"

int main() {
  testsupport::ChildProcess sleeper;
  if (!sleeper.Start({"sleep", "300"})) return 1;
  std::printf("%d\n", int(sleeper.pid()));
  std::fflush(stdout);
  for (;;) pause();
}
