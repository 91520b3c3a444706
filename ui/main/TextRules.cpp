#include "ui/main/TextRules.h"

#include "model/AtlRegex.h"

namespace {

bool IsNameChar(wchar_t c) {
  return (c >= L'a' && c <= L'z') || (c >= L'A' && c <= L'Z') || (c >= L'0' && c <= L'9') ||
         (c >= 0x4E00 && c <= 0x9FA5) || c == L'_' || c == L'-';
}

// The platform's parser passes over a "]" that closes nothing, as at the end
// of "[^[0-9]]"; the matcher of model/ takes it literally, so it goes here.
std::wstring WithoutStrayBrackets(const std::wstring& pattern) {
  std::wstring out;
  out.reserve(pattern.size());
  bool inClass = false;
  for (size_t i = 0; i < pattern.size(); ++i) {
    const wchar_t c = pattern[i];
    if (c == L'\\' && i + 1 < pattern.size()) {
      out += c;
      out += pattern[++i];
      continue;
    }
    if (inClass) {
      if (c == L']') inClass = false;
    } else if (c == L'[') {
      inClass = true;
      out += c;
      // A "^" right after the opening bracket belongs to the class.
      if (i + 1 < pattern.size() && pattern[i + 1] == L'^') out += pattern[++i];
      continue;
    } else if (c == L']') {
      continue;
    }
    out += c;
  }
  return out;
}

}  // namespace

bool IsValidUserNameChar(const std::wstring& text) {
  for (wchar_t c : text)
    if (!IsNameChar(c)) return false;
  return true;
}

bool MatchRegExp(const std::wstring& text, const std::wstring& pattern) {
  if (pattern.empty()) return false;
  CAtlRegex regex;
  if (!regex.Parse(WithoutStrayBrackets(pattern))) return false;
  size_t start = 0, length = 0;
  return regex.Match(text, start, length);
}

void TrimBlanks(std::wstring& text) {
  const size_t first = text.find_first_not_of(L' ');
  if (first == std::wstring::npos) {
    text.clear();
    return;
  }
  text.erase(text.find_last_not_of(L' ') + 1);
  text.erase(0, first);
}
