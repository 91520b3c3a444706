// Text rules the profile editor and the search share.
#pragma once

#include <string>

// True when every character may stand in a user name: ASCII letters and
// digits, CJK ideographs U+4E00-U+9FA5, '_' and '-'. An empty text passes.
bool IsValidUserNameChar(const std::wstring& text);
// True when `pattern` matches anywhere in `text`, read as the platform's
// regular expressions read it (model/AtlRegex.h): letter case ignored, a "]"
// that closes no bracket ignored. False without a pattern or when the
// pattern does not parse.
bool MatchRegExp(const std::wstring& text, const std::wstring& pattern);
// Drops leading and trailing blanks (U+0020 only) in place.
void TrimBlanks(std::wstring& text);
