// The process's working set. Kept out of windows.h so that adding it did not
// touch every file of the program; include it where it is called.
#pragma once

#include "win/types.h"

// Sizes (SIZE_T)-1 for both hand the process's unused heap memory back to
// the system (malloc_trim); other sizes are accepted and change nothing.
// Only the current process (GetCurrentProcess()).
BOOL WINAPI SetProcessWorkingSetSize(HANDLE process, SIZE_T minimum, SIZE_T maximum);
