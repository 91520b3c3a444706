// Head images of customers, colleagues and waiters: the cached file of a pin
// in the user's "Avatar" folder, its grey copy while offline, or a default
// picture of the skin by sex.
#pragma once

#include <string>

// True when a cached file was found; `path` always receives something to show.
bool GetHeadImagePath(const std::wstring& pin, std::wstring& path, bool offline);
// The skin's default picture for the pin: "offlinehead.png", "head_female.png"
// or "head_male.png".
void GetDefaultHeadImage(const std::wstring& pin, bool offline, std::wstring& name);
// Makes pin + "_offline.jpg" from the cached picture; `path` names it.
void MakeGreyAvatar(const std::wstring& pin, std::wstring& path);
// Asks the server for a waiter's information when no picture is cached.
bool RequestAvatarIfMissing(const std::wstring& pin);
