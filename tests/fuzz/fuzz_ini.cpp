// libFuzzer target: the INI engine on any file. Listing, reading and integer
// parsing must not fail, and a write must be read back as written while
// leaving the values of other sections as they were.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include <windows.h>
#include <win/utf8.h>

#include "TestSupport.h"

namespace {

// Each input becomes the whole Config.ini, overwritten on every run in one folder that lasts as
// long as the process. The target lists the sections, then the keys of each, and reads every value
// listed, keeping the first one that fits its buffer. After writing a key of its own it reads that
// key and the kept value again. A broken expectation aborts, which is how the fuzzer notices it.
const testsupport::TempDir& Folder() {
  static const testsupport::TempDir* folder = new testsupport::TempDir;
  return *folder;
}

// The terminated names of a list answer.
std::vector<std::wstring> Names(const wchar_t* list, DWORD length) {
  std::vector<std::wstring> names;
  // Each name ends with a null and an empty name ends the list: for "ab\0c\0" and length 5, at
  // goes 0, 3, 5.
  for (DWORD at = 0; at < length && list[at];) {
    names.emplace_back(list + at);
    at += DWORD(names.back().size()) + 1;
  }
  return names;
}

std::wstring Value(const std::wstring& section, const std::wstring& key, const std::wstring& file) {
  wchar_t value[300];
  const DWORD length = GetPrivateProfileStringW(section.c_str(), key.c_str(), L"<none>", value, 300, file.c_str());
  // The length excludes the terminator, so even a cut value gives at most 299.
  if (length >= 300) std::abort();
  return value;
}

// Section names match without regard to ASCII case, so "fuzzwritten" in the input is the written
// section too.
bool IsWrittenSection(const std::wstring& name) {
  const std::wstring written = L"FUZZWRITTEN";
  if (name.size() != written.size()) return false;
  for (size_t i = 0; i < name.size(); ++i)
    if ((name[i] >= L'a' && name[i] <= L'z' ? name[i] - 32 : name[i]) != written[i]) return false;
  return true;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string path = Folder().file("Config.ini");
  testsupport::WriteFile(path, std::string(reinterpret_cast<const char*>(data), size));
  const std::wstring file = platform::Utf8ToWide(path);

  // Small buffers cut the lists; they must stay terminated.
  wchar_t list[64];
  const DWORD sectionsLength = GetPrivateProfileStringW(nullptr, nullptr, L"", list, 64, file.c_str());
  if (sectionsLength >= 64) std::abort();
  const std::vector<std::wstring> sections = Names(list, sectionsLength);
  std::wstring firstSection, firstKey, firstValue;
  for (const std::wstring& section : sections) {
    wchar_t keys[64];
    const DWORD keysLength = GetPrivateProfileStringW(section.c_str(), nullptr, L"", keys, 64, file.c_str());
    if (keysLength >= 64) std::abort();
    for (const std::wstring& key : Names(keys, keysLength)) {
      const std::wstring value = Value(section, key, file);
      GetPrivateProfileIntW(section.c_str(), key.c_str(), -7, file.c_str());
      // A value of 299 characters may have been cut, so it is not kept. Names yields no empty
      // name, so an empty firstSection means nothing is kept yet.
      if (firstSection.empty() && value.size() < 299) {
        firstSection = section;
        firstKey = key;
        firstValue = value;
      }
    }
  }

  if (!WritePrivateProfileStringW(L"FuzzWritten", L"Key", L"written value", file.c_str())) return 0;
  if (Value(L"FuzzWritten", L"Key", file) != L"written value") std::abort();
  // The input may hold the written section itself, where the write can rightly change the kept
  // value.
  if (!firstSection.empty() && !IsWrittenSection(firstSection) &&
      Value(firstSection, firstKey, file) != firstValue)
    std::abort();
  return 0;
}
