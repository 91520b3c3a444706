/*
 * Reads and edits INI files for the profile calls at the end. Calls parse the file afresh into a
 * list of decoded lines, and nothing is cached between them. A lookup goes from a section's range
 * of lines to the index of a key's line; both are positions in that list and hold only until an
 * edit moves lines. Reads work on a document of their own, while a write parses, edits and
 * serializes inside one locked rewrite, so that its change rests on the contents it was handed.
 */
#include "win/profile.h"

#include "FilesInternal.h"
#include "win/utf8.h"

#include <optional>
#include <vector>

namespace {

const wchar_t kBlanks[] = L" \t";

// The result is a view into the caller's text, which must outlive it; text of blanks alone gives
// an empty view.
std::wstring_view Trim(std::wstring_view text) {
  size_t first = text.find_first_not_of(kBlanks);
  if (first == std::wstring_view::npos) return {};
  size_t last = text.find_last_not_of(kBlanks);
  return text.substr(first, last - first + 1);
}

// Folds ASCII letters only, so names that differ in the case of other letters stay different.
wchar_t Fold(wchar_t c) { return c >= L'a' && c <= L'z' ? static_cast<wchar_t>(c - L'a' + L'A') : c; }

bool SameName(std::wstring_view a, std::wstring_view b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i) {
    if (Fold(a[i]) != Fold(b[i])) return false;
  }
  return true;
}

std::wstring DecodeUtf16Le(std::string_view bytes) {
  std::wstring out;
  // An odd byte at the end is dropped, as it cannot form a unit.
  for (size_t i = 0; i + 1 < bytes.size(); i += 2) {
    char32_t unit = static_cast<unsigned char>(bytes[i]) | static_cast<unsigned char>(bytes[i + 1]) << 8;
    if (unit >= 0xD800 && unit < 0xDC00 && i + 3 < bytes.size()) {
      char32_t low = static_cast<unsigned char>(bytes[i + 2]) | static_cast<unsigned char>(bytes[i + 3]) << 8;
      if (low >= 0xDC00 && low < 0xE000) {
        // Joins a surrogate pair into one code point: D83D DE00 gives 0x10000 + (0x3D << 10) +
        // 0x200 = 0x1F600. The extra step of i skips the low half.
        unit = 0x10000 + ((unit - 0xD800) << 10) + (low - 0xDC00);
        i += 2;
      }
    }
    // A lone surrogate cannot be written back as UTF-8: read as the
    // replacement character, its name stays the same after a rewrite.
    if (unit >= 0xD800 && unit < 0xE000) unit = 0xFFFD;
    out.push_back(static_cast<wchar_t>(unit));
  }
  return out;
}

// An INI file as its lines; sections and entries are found by reading the
// lines, so anything else in the file survives a rewrite untouched.
class IniDocument {
 public:
  struct Section {
    size_t header;  // index of the "[name]" line
    size_t end;     // index of the next section's line, or the line count
  };

  // The leading mark chooses the decoding; bytes without one are taken as UTF-8. The mark itself
  // never becomes part of the first line.
  explicit IniDocument(std::string_view bytes) {
    std::wstring text;
    if (bytes.substr(0, 3) == "\xEF\xBB\xBF") {
      utf8Mark_ = true;
      text = platform::Utf8ToWide(bytes.substr(3));
    } else if (bytes.substr(0, 2) == "\xFF\xFE") {
      text = DecodeUtf16Le(bytes.substr(2));
    } else {
      text = platform::Utf8ToWide(bytes);
    }
    size_t start = 0;
    // A final line break adds no empty line: "a\r\nb\r\n" and "a\r\nb" both give two lines.
    while (start < text.size()) {
      size_t end = text.find(L'\n', start);
      if (end == std::wstring::npos) end = text.size();
      std::wstring line = text.substr(start, end - start);
      if (!line.empty() && line.back() == L'\r') line.pop_back();
      lines_.push_back(std::move(line));
      start = end + 1;
    }
  }

  // Every line gets CRLF, whatever ended it before. Text read as UTF-16 is written as UTF-8
  // without a mark, which the constructor reads back by its default.
  std::string Bytes() const {
    std::string out = utf8Mark_ ? "\xEF\xBB\xBF" : "";
    for (const auto& line : lines_) out += platform::WideToUtf8(line) + "\r\n";
    return out;
  }

  // Text after the bracket is ignored, so "[ a ] x" names "a", and "[]" names the empty section.
  // The view points into the line passed in.
  static std::optional<std::wstring_view> SectionName(std::wstring_view line) {
    line = Trim(line);
    if (line.empty() || line[0] != L'[') return std::nullopt;
    size_t close = line.find(L']');
    if (close == std::wstring_view::npos) return std::nullopt;
    return Trim(line.substr(1, close - 1));
  }

  static std::optional<std::wstring_view> KeyName(std::wstring_view line) {
    size_t equals = line.find(L'=');
    // A header may contain an equals sign: "[a=b]" is a section, not a key.
    if (equals == std::wstring_view::npos || SectionName(line)) return std::nullopt;
    std::wstring_view key = Trim(line.substr(0, equals));
    if (key.empty()) return std::nullopt;
    return key;
  }

  // Expects a line that KeyName accepted. Splits at the first equals sign, so "a = b=c" has the
  // value "b=c".
  static std::wstring_view Value(std::wstring_view line) { return Trim(line.substr(line.find(L'=') + 1)); }

  // The first section of that name, as the platform reads it.
  std::optional<Section> FindSection(std::wstring_view name) const {
    name = Trim(name);
    // With duplicate headers the first one wins, and keys under the later ones are not found by
    // name.
    for (size_t i = 0; i < lines_.size(); ++i) {
      auto found = SectionName(lines_[i]);
      if (found && SameName(*found, name)) {
        size_t end = i + 1;
        while (end < lines_.size() && !SectionName(lines_[end])) ++end;
        return Section{i, end};
      }
    }
    return std::nullopt;
  }

  std::optional<size_t> FindKey(const Section& section, std::wstring_view key) const {
    key = Trim(key);
    for (size_t i = section.header + 1; i < section.end; ++i) {
      auto found = KeyName(lines_[i]);
      if (found && SameName(*found, key)) return i;
    }
    return std::nullopt;
  }

  // In file order and spelling, with duplicates kept.
  std::vector<std::wstring> SectionNames() const {
    std::vector<std::wstring> names;
    for (const auto& line : lines_) {
      if (auto name = SectionName(line)) names.emplace_back(*name);
    }
    return names;
  }

  std::vector<std::wstring> KeyNames(const Section& section) const {
    std::vector<std::wstring> names;
    for (size_t i = section.header + 1; i < section.end; ++i) {
      if (auto key = KeyName(lines_[i])) names.emplace_back(*key);
    }
    return names;
  }

  const std::wstring& Line(size_t index) const { return lines_[index]; }

  // Each edit returns whether the document changed.
  bool RemoveSection(std::wstring_view name) {
    auto section = FindSection(name);
    if (!section) return false;
    // Takes the header and everything up to the next header, comments and blank lines included; a
    // later section of the same name stays.
    lines_.erase(lines_.begin() + static_cast<long>(section->header), lines_.begin() + static_cast<long>(section->end));
    return true;
  }

  bool RemoveKey(std::wstring_view sectionName, std::wstring_view key) {
    auto section = FindSection(sectionName);
    auto line = section ? FindKey(*section, key) : std::nullopt;
    if (!line) return false;
    lines_.erase(lines_.begin() + static_cast<long>(*line));
    return true;
  }

  bool SetValue(std::wstring_view sectionName, std::wstring_view key, std::wstring_view value) {
    // The value is stored as given, quotes and outer blanks included; those are stripped on
    // reading.
    std::wstring entry = std::wstring(Trim(key)) + L"=" + std::wstring(value);
    auto section = FindSection(sectionName);
    if (!section) {
      lines_.push_back(L"[" + std::wstring(Trim(sectionName)) + L"]");
      lines_.push_back(entry);
      return true;
    }
    if (auto line = FindKey(*section, key)) {
      // An identical entry counts as no change, which spares the caller from serializing the
      // document.
      if (lines_[*line] == entry) return false;
      lines_[*line] = entry;
      return true;
    }
    // After the section's last non-blank line, keeping blank separators.
    size_t at = section->end;
    while (at > section->header + 1 && Trim(lines_[at - 1]).empty()) --at;
    // With the header at 0, "a=1" at 1, a blank at 2 and the end at 3, the entry goes in at 2. In
    // a section without entries it lands right below the header.
    lines_.insert(lines_.begin() + static_cast<long>(at), entry);
    return true;
  }

 private:
  std::vector<std::wstring> lines_;
  bool utf8Mark_ = false;
};

IniDocument LoadDocument(LPCWSTR fileName, bool* found) {
  std::string bytes;
  *found = platform::ReadWholeFile(platform::NativePath(fileName), &bytes);
  return IniDocument(bytes);
}

// Strips one matching pair of quotes. The length test keeps a lone quote from serving as both
// ends.
std::wstring_view Unquoted(std::wstring_view value) {
  if (value.size() >= 2 && (value.front() == L'"' || value.front() == L'\'') && value.back() == value.front()) {
    return value.substr(1, value.size() - 2);
  }
  return value;
}

// The value of an existing key, or nothing.
std::optional<std::wstring> ReadValue(LPCWSTR section, LPCWSTR key, LPCWSTR fileName) {
  bool found = false;
  IniDocument document = LoadDocument(fileName, &found);
  auto range = document.FindSection(section);
  auto line = range ? document.FindKey(*range, key) : std::nullopt;
  if (!line) {
    SetLastError(ERROR_FILE_NOT_FOUND);
    return std::nullopt;
  }
  // Copied, because the view points into the document, which ends with this function.
  return std::wstring(Unquoted(IniDocument::Value(document.Line(*line))));
}

// A list of names, each terminated and the whole ending in one more
// terminator; a cut list keeps size - 2 characters.
DWORD CopyList(const std::vector<std::wstring>& names, LPWSTR out, DWORD size) {
  std::wstring all;
  // For "a" and "bc" this builds 5 characters, so the full list needs a size of 6 and returns 5.
  // At size 5 it is cut to "a", a terminator and "b", then two terminators, and returns 3.
  for (const auto& name : names) all += name + L'\0';
  if (size < 2) {
    if (size == 1) out[0] = L'\0';
    return 0;
  }
  if (all.size() + 1 <= size) {
    all.copy(out, all.size());
    out[all.size()] = L'\0';
    // An empty list has no name to supply the first of the two terminators, so both are written
    // here.
    if (all.empty()) out[1] = L'\0';
    return static_cast<DWORD>(all.size());
  }
  all.copy(out, size - 2);
  out[size - 2] = L'\0';
  out[size - 1] = L'\0';
  return size - 2;
}

// A line break inside a name or value would split the entry into further lines on the next read.
// Null counts as having none.
bool HasLineBreak(LPCWSTR text) { return text && std::wstring_view(text).find_first_of(L"\r\n") != std::wstring_view::npos; }

}  // namespace

DWORD WINAPI GetPrivateProfileStringW(LPCWSTR section, LPCWSTR key, LPCWSTR defaultValue, LPWSTR returned, DWORD size,
                                      LPCWSTR fileName) {
  if (!returned || size == 0 || !fileName) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return 0;
  }
  // A null section asks for all section names, a null key for the keys of that section; an unknown
  // section gives an empty list.
  if (!section || !key) {
    bool found = false;
    IniDocument document = LoadDocument(fileName, &found);
    if (!section) return CopyList(document.SectionNames(), returned, size);
    auto range = document.FindSection(section);
    return CopyList(range ? document.KeyNames(*range) : std::vector<std::wstring>(), returned, size);
  }
  auto value = ReadValue(section, key, fileName);
  // The platform drops trailing blanks of the default.
  std::wstring text = value ? *value : std::wstring(defaultValue ? defaultValue : L"");
  if (!value) {
    size_t last = text.find_last_not_of(kBlanks);
    text.resize(last == std::wstring::npos ? 0 : last + 1);
  }
  // One place is kept for the terminator, which the returned count leaves out; a result of size -
  // 1 can therefore mean the text was cut.
  size_t count = std::min<size_t>(text.size(), size - 1);
  text.copy(returned, count);
  returned[count] = L'\0';
  return static_cast<DWORD>(count);
}

UINT WINAPI GetPrivateProfileIntW(LPCWSTR section, LPCWSTR key, INT defaultValue, LPCWSTR fileName) {
  if (!section || !key || !fileName) return static_cast<UINT>(defaultValue);
  auto value = ReadValue(section, key, fileName);
  if (!value) return static_cast<UINT>(defaultValue);
  const std::wstring& text = *value;
  size_t i = text.find_first_not_of(kBlanks);
  if (i == std::wstring::npos) return static_cast<UINT>(defaultValue);
  bool negative = text[i] == L'-';
  if (text[i] == L'-' || text[i] == L'+') ++i;
  // A sign without a digit right after it is no number and yields the default.
  if (i >= text.size() || text[i] < L'0' || text[i] > L'9') return static_cast<UINT>(defaultValue);
  UINT number = 0;  // wraps on overflow, as 32-bit arithmetic does
  // Stops at the first other character, so "12abc" reads as 12.
  for (; i < text.size() && text[i] >= L'0' && text[i] <= L'9'; ++i) number = number * 10u + static_cast<UINT>(text[i] - L'0');
  // Negated in unsigned arithmetic: "-5" returns 4294967291, the same bits as the signed value.
  return negative ? 0u - number : number;
}

BOOL WINAPI WritePrivateProfileStringW(LPCWSTR section, LPCWSTR key, LPCWSTR value, LPCWSTR fileName) {
  if (!section && !key && !value) return TRUE;  // the platform's "flush the cache"
  if (!section || !fileName || HasLineBreak(section) || HasLineBreak(key) || HasLineBreak(value)) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  // Parsing happens inside the callback, so the edit applies to the contents supplied there and
  // not to an earlier read.
  bool ok = platform::RewriteFileLocked(platform::NativePath(fileName), [&](std::string& contents) {
    IniDocument document(contents);
    // The key is tested first: a null key removes the whole section whatever the value is, and a
    // null value with a key removes that entry.
    bool changed = !key ? document.RemoveSection(section)
                        : !value ? document.RemoveKey(section, key) : document.SetValue(section, key, value);
    if (changed) contents = document.Bytes();
    return changed;
  });
  return ok ? TRUE : FALSE;
}
