// The process entry of Vantrel: the fixed sequence around the user
// interface (crash filter, command line, data centre, run log, pending
// update, login window, message loop, teardown).
#pragma once

#include <string>

#include <windows.h>

class CDataCenter;

// The body of the program on the process's first thread, which becomes the
// UI thread. Always 0.
int RunApplication(HINSTANCE instance, const char* commandLine);

// "login?param=<account>&<Base64 of the AES-encrypted password>" fills the
// two out-strings (false: start normally with the form filled);
// "point?param=install|unstall|update" reports the setup event and answers
// true (end without any window); anything else answers false, nothing filled.
bool ParseCommandLine(std::wstring& password, const char* commandLine, std::wstring& account);

// The process entry: crash filter, the guarded body, then the last look at a
// downloaded installer.
int WINAPI WinMain(HINSTANCE instance, HINSTANCE previous, char* commandLine, int show);

// The globals the rest of the program finds ready: CommonConfig.ini beside the
// program (created when missing) and the emoticon tables. Runs before WinMain.
void InitProgramGlobals();

// Creates the data centre (and below it the network layer with its line
// queues), hands it the network settings of CommonConfig.ini, and lets the
// stores read the logged-in account's type from it.
CDataCenter& StartDataCentre();
