// Links clicked in the workbench's rich edits and the programs it starts:
// web addresses open in the desktop's browser (http and https only; a bare
// "www." address gets "http://"), a "下载" link to a received file opens the
// folder holding it, never the file; anything else is refused and logged.
#pragma once

#include <string>

#include <windows.h>

enum class LinkAction { kBrowser, kFolder, kRefused };

// What a click on `target` does, and what is handed on (the address or the
// folder).
LinkAction ClassifyLink(const std::wstring& target, std::wstring& handedOn);
// False when refused or when nothing could open it.
bool OpenWorkbenchLink(HWND owner, const std::wstring& target);
// The desktop's calculator.
bool StartCalculator(HWND owner);
