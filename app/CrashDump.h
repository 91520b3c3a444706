// The crash-dump filter: writes a dump of the process under the temporary
// folder ("Vantrel\\<version>-<date>-<time>-<process>-<thread>.dmp") and
// hands it to the crash reporter.
#pragma once

#include <windows.h>

// Starts the crash reporter with the dump just written; called inside the
// signal handler, so it allocates nothing. The data centre registers it (it
// knows the logged-in account the report names); until then a dump is
// written and nobody is told.
typedef void (*CrashReporterLauncher)(const wchar_t* dumpPath);
void SetCrashReporterLauncher(CrashReporterLauncher launcher);

// The process's unhandled-exception filter and the filter of the guard
// around the application body. Always EXCEPTION_EXECUTE_HANDLER. Runs inside
// a signal handler: it allocates nothing.
LONG WINAPI WriteCrashDump(EXCEPTION_POINTERS* exceptionPointers);
