// The one command line the programs read, taken from their arguments, and
// its secret part taken out of sight: every local user reads a process's
// arguments (ps, /proc/<pid>/cmdline), which are the program's own memory,
// so a program overwrites the secret there before anything else of it runs,
// libraries' initialisers included, and reads its private copy afterwards.
#pragma once

#include <string>

// Keeps a private copy of the arguments, then, when the joined command line
// begins with `prefix`, overwrites in the argument memory everything after
// the first `marker` (nothing without one). Runs before the C++ run time is
// set up: plain loops and malloc only.
void HideArgumentsAfter(int argc, char** argv, const char* prefix, char marker);

// The arguments after the program name joined by blanks: the private copy
// when one was kept, else argv as it stands.
std::string JoinArguments(int argc, char** argv);

// Installs HideArgumentsAfter as the program's first action, ahead of every
// library's initialisers (the executable's pre-initialisation array). Use
// once, in the file of main.
#define HIDE_ARGUMENTS_AFTER(prefix, marker)                                                            \
  __attribute__((no_sanitize("address", "undefined"))) static void HideArgumentsFirst(int argc, char** argv, \
                                                                                        char**) {         \
    HideArgumentsAfter(argc, argv, prefix, marker);                                                     \
  }                                                                                                     \
  __attribute__((section(".preinit_array"), used)) static void (*const hideArgumentsFirst)(int, char**,  \
                                                                                            char**) =   \
      &HideArgumentsFirst
