// The client's side of the update hand-over: the updater program downloads
// an installer and records it in section UpdateInfo of CommonConfig.ini; the
// client offers (or, when forced, runs) it at its next start and at its end.
#pragma once

#include <string>

#include "windows.h"

// The running client's version.
extern const char kClientVersion[];

// "%d.%d.%d" of each, missing numbers 0: the difference of the first part
// that differs, so positive means a is newer.
int CompareVersion(const std::string& a, const std::string& b);

// Starts the updater beside the executable with the parameters ("url|version|
// forced"), unless an existing installer is recorded whose non-empty version
// is not newer than the running one.
void StartUpdateDownload(const std::wstring& parameters);

// The program's modal message box (type 0: OK only, 1: OK and Cancel;
// returns 1 for OK), registered by the window folder that draws it. Without
// one, a forced update runs unannounced and an optional one is not offered.
typedef int (*UpdateMessageBox)(HWND owner, LPCWSTR text, int type, int timeoutMs, LPCWSTR extraText);
void SetUpdateMessageBox(UpdateMessageBox show);

// Offers a recorded, newer installer and runs it; the process then ends with
// exit code 0. Only the file the updater checked runs: in the user's private
// download folder, unchanged since (the record's FileSize and FileTime). A
// record that fails this, or an installer that does not start, is dropped
// and the user told once. False when nothing was started.
bool RunDownloadedUpdate();
