// Head images of customers, colleagues and waiters: the cached file of a pin
// in the user's "Avatar" folder, its grey copy while offline, or a default
// picture of the skin by sex.
#pragma once

#include <string>
#include <vector>

#include <windows.h>

class CWaiterPersonalInfo;

// True when a cached file was found; `path` always receives something to show.
bool GetHeadImagePath(const std::wstring& pin, std::wstring& path, bool offline);
// The skin's default picture for the pin: "offlinehead.png", "head_female.png"
// or "head_male.png".
void GetDefaultHeadImage(const std::wstring& pin, bool offline, std::wstring& name);
// Makes pin + "_offline.jpg" from the cached picture; `path` names it. Left
// alone when there is no cached picture or it does not load.
void MakeGreyAvatar(const std::wstring& pin, std::wstring& path);
// Downloads the head images a waiter-information answer names into the
// Avatar folder, overwriting older copies; `window` receives the storage
// SDK's progress. The SDK's task id, 0 when nothing was to be fetched.
int DownloadWaiterAvatars(const std::vector<CWaiterPersonalInfo>& records, HWND window);
// Asks the server for a waiter's information when no picture is cached.
bool RequestAvatarIfMissing(const std::wstring& pin);
