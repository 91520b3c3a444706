#include "app/ProgramArguments.h"

#include <cstdlib>

namespace {

// The arguments as they were, argv[1] onwards, each with its terminator.
char** savedArguments = nullptr;
int savedCount = 0;

}  // namespace

__attribute__((no_sanitize("address", "undefined"))) void HideArgumentsAfter(int argc, char** argv,
                                                                              const char* prefix, char marker) {
  if (argc < 2 || savedArguments) return;
  char** saved = static_cast<char**>(std::malloc(sizeof(char*) * static_cast<size_t>(argc)));
  if (!saved) return;
  for (int i = 1; i < argc; ++i) {
    size_t length = 0;
    while (argv[i][length]) ++length;
    saved[i] = static_cast<char*>(std::malloc(length + 1));
    if (!saved[i]) return;  // nothing hidden: the program still reads argv
    for (size_t at = 0; at <= length; ++at) saved[i][at] = argv[i][at];
  }
  savedArguments = saved;
  savedCount = argc;
  // The prefix, read across the blanks that join the arguments.
  int index = 1;
  size_t at = 0;
  for (const char* p = prefix; *p; ++p) {
    const char c = argv[index][at] ? argv[index][at++] : (index + 1 < argc ? (++index, at = 0, ' ') : '\0');
    if (c != *p) return;
  }
  bool after = false;
  for (; index < argc; ++index, at = 0)
    for (; argv[index][at]; ++at) {
      // Zeros keep every argument's terminator where the kernel expects it.
      if (after) argv[index][at] = '\0';
      else if (argv[index][at] == marker) after = true;
    }
}

std::string JoinArguments(int argc, char** argv) {
  char** source = savedArguments && savedCount == argc ? savedArguments : argv;
  std::string commandLine;
  for (int i = 1; i < argc; ++i) commandLine += (i > 1 ? " " : "") + std::string(source[i]);
  return commandLine;
}
