/*
 * Stateless helpers for text, numbers and folders. Wide text is turned into UTF-8 before it is
 * parsed as a number or percent-encoded.
 */
#include "plugins/crm/CrmUtil.h"

#include "windows.h"
#include "shlobj.h"

#include "app/LocalFileManage.h"
#include "app/StringConvert.h"

std::string ToDecimalString(int value) { return std::to_string(value); }

std::wstring ToDecimalWString(int value) { return std::to_wstring(value); }

int WStringToInt(const std::wstring& text) { return StringToInt(WideStringToUtf8(text)); }

// Appends to pieces without clearing it. With "," as separator, ",a,,b," gives "", "a" and "b",
// and an empty text gives one empty piece.
void SplitWString(const std::wstring& text, const std::wstring& separators, std::vector<std::wstring>& pieces) {
  size_t start = 0;
  bool first = true;
  while (start <= text.size()) {
    const size_t cut = text.find_first_of(separators, start);
    const size_t end = cut == std::wstring::npos ? text.size() : cut;
    if (first || end > start) pieces.push_back(text.substr(start, end - start));
    first = false;
    if (cut == std::wstring::npos) break;
    start = text.find_first_not_of(separators, cut);
    if (start == std::wstring::npos) break;
  }
}

bool EnsureDirectory(const std::wstring& path) {
  const DWORD attributes = GetFileAttributesW(path.c_str());
  if (attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY)) return true;
  const int result = SHCreateDirectoryExW(nullptr, path.c_str(), nullptr);
  // The folder may appear between the check above and this call, made by another thread or
  // process, so "already exists" counts as success.
  return result == ERROR_SUCCESS || result == ERROR_ALREADY_EXISTS;
}

std::wstring GetModuleDirectory() { return GetModuleFolder(); }

std::wstring CaseSummaryFileName() { return L"casesummary.xml"; }

std::string CrmPercentEncode(const std::wstring& text) {
  static const char kHex[] = "0123456789ABCDEF";
  const std::string utf8 = WideStringToUtf8(text);
  std::string out;
  out.reserve(utf8.size() * 3);
  // The bytes must be unsigned: a negative char would give a negative index into kHex. The
  // character U+4E2D has the bytes E4 B8 AD and becomes "%E4%B8%AD".
  for (unsigned char c : utf8) {
    const bool plain = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-' ||
                       c == '.' || c == '_' || c == '~';
    if (plain) {
      out += static_cast<char>(c);
    } else {
      out += '%';
      out += kHex[c >> 4];
      out += kHex[c & 15];
    }
  }
  return out;
}
