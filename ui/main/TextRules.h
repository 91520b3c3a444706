// Text rules the profile editor and the search share.
#pragma once

#include <string>

// True when every character may stand in a user name.
bool IsValidUserNameChar(const std::wstring& text);
// `pattern` read as the platform's regular expressions read it (model/ holds
// that matcher).
bool MatchRegExp(const std::wstring& text, const std::wstring& pattern);
// Drops leading and trailing blanks.
void TrimBlanks(std::wstring& text);
