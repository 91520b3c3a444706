// The crash-dump filter: writes a dump of the process under the temporary
// folder ("Vantrel\\<version>-<date>-<time>-<process>-<thread>.dmp") and
// hands it to the crash reporter.
#pragma once

#include <windows.h>

// The process's unhandled-exception filter and the filter of the guard
// around the application body. Always EXCEPTION_EXECUTE_HANDLER. Runs inside
// a signal handler: it allocates nothing.
LONG WINAPI WriteCrashDump(EXCEPTION_POINTERS* exceptionPointers);
