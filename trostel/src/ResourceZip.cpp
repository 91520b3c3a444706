/*
 * Serves skin files by name out of a single zip archive. SetArchive just records a name; the
 * archive is opened on the first Read, which resolves that name again on each call and reopens
 * when the path or write time has changed. Opening builds an index from normalised entry names to
 * zip indexes, and Read passes its request through the same EntryKey so that both sides agree. The
 * three public functions share one ArchiveState and hold its mutex throughout, so the zip handle
 * is used by one thread at a time.
 */
#include "ResourceZip.h"

#include <zip.h>

#include <algorithm>
#include <cwctype>
#include <filesystem>
#include <mutex>
#include <unordered_map>

#include <win/utf8.h>

#include "trostel/PaintManager.h"

namespace Trostel {
namespace reszip {

namespace {

// Skins and images are small; a bound keeps a hostile archive from
// claiming all memory.
constexpr zip_uint64_t kMaxEntrySize = 64ull << 20;

// "Skin\\Main.XML", "./skin//main.xml" and "skin/main.xml" are one entry.
std::string EntryKey(const std::wstring& name) {
  std::wstring key;
  for (wchar_t ch : name) {
    wchar_t c = ch == L'\\' ? L'/' : static_cast<wchar_t>(std::towlower(static_cast<wint_t>(ch)));
    // Drops a leading slash and any slash after another, so "\\Skin\\\\A.png" gives "skin/a.png".
    if (c == L'/' && (key.empty() || key.back() == L'/')) continue;
    key.push_back(c);
  }
  while (key.compare(0, 2, L"./") == 0) key.erase(0, 2);
  return platform::WideToUtf8(key);
}

struct ArchiveState {
  std::mutex lock;
  std::wstring name;
  std::string path;  // the archive open now
  std::filesystem::file_time_type stamp;
  zip_t* zip = nullptr;
  std::unordered_map<std::string, zip_uint64_t> entries;

  // Keeps `name`, so the next Open can try again with the same archive.
  void Close() {
    if (zip) zip_discard(zip);
    zip = nullptr;
    path.clear();
    entries.clear();
  }

  // The resource lookup comes first; the program's folder is tried when it gives nothing. Empty
  // when neither has the file.
  std::string Locate() const {
    std::string path = CPaintManagerUI::ResolveResourceFile(name.c_str());
    if (path.empty()) {
      CDuiString beside = CPaintManagerUI::GetInstancePath() + name.c_str();
      std::error_code ec;
      std::string candidate = platform::NativePath(beside.str());
      if (std::filesystem::is_regular_file(candidate, ec)) path = candidate;
    }
    return path;
  }

  // Opens the archive the name resolves to now; a rewritten file is read
  // again.
  bool Open() {
    std::string wanted = Locate();
    if (wanted.empty()) {
      Close();
      return false;
    }
    std::error_code ec;
    auto stamp = std::filesystem::last_write_time(wanted, ec);
    if (zip && wanted == path && stamp == this->stamp) return true;
    Close();
    int error = 0;
    zip = zip_open(wanted.c_str(), ZIP_RDONLY, &error);
    if (!zip) {
      LogLine(L"skin archive %S does not open (libzip error %d)", wanted.c_str(), error);
      return false;
    }
    // Path and stamp are recorded only after a successful open, so a failed one is tried again at
    // the next Read.
    path = wanted;
    this->stamp = stamp;
    zip_int64_t count = zip_get_num_entries(zip, 0);
    for (zip_int64_t i = 0; i < count; ++i) {
      const char* entry = zip_get_name(zip, static_cast<zip_uint64_t>(i), ZIP_FL_ENC_GUESS);
      // emplace keeps the first entry when two names fall to the same key, such as "A.xml" and
      // "a.xml".
      if (entry) entries.emplace(EntryKey(platform::Utf8ToWide(entry)), static_cast<zip_uint64_t>(i));
    }
    return true;
  }
};

ArchiveState& State() {
  static ArchiveState state;
  return state;
}

}  // namespace

void SetArchive(const std::wstring& name) {
  ArchiveState& state = State();
  std::lock_guard<std::mutex> guard(state.lock);
  if (state.name == name) return;
  state.Close();
  state.name = name;
}

std::wstring Archive() {
  ArchiveState& state = State();
  std::lock_guard<std::mutex> guard(state.lock);
  return state.name;
}

bool Read(const std::wstring& name, std::string& data) {
  ArchiveState& state = State();
  std::lock_guard<std::mutex> guard(state.lock);
  if (state.name.empty() || name.empty() || !state.Open()) return false;
  std::string key = EntryKey(name);
  auto it = state.entries.find(key);
  // A request for "Main.xml" looks for "main.xml" first, then for "skin/main.xml".
  if (it == state.entries.end()) it = state.entries.find("skin/" + key);
  if (it == state.entries.end()) return false;
  zip_stat_t stat;
  zip_stat_init(&stat);
  // The size is checked before the buffer is allocated from it; an entry of exactly kMaxEntrySize
  // still passes.
  if (zip_stat_index(state.zip, it->second, 0, &stat) != 0 || !(stat.valid & ZIP_STAT_SIZE) ||
      stat.size > kMaxEntrySize) {
    LogLine(L"skin archive entry \"%s\" unreadable or too large", name.c_str());
    return false;
  }
  zip_file_t* file = zip_fopen_index(state.zip, it->second, 0);
  if (!file) {
    LogLine(L"skin archive entry \"%s\" does not open", name.c_str());
    return false;
  }
  data.resize(static_cast<size_t>(stat.size));
  zip_int64_t got = data.empty() ? 0 : zip_fread(file, &data[0], stat.size);
  zip_fclose(file);
  // A short read counts as failure too, and the buffer is emptied so no partial file reaches the
  // caller.
  if (got < 0 || static_cast<zip_uint64_t>(got) != stat.size) {
    LogLine(L"skin archive entry \"%s\" is damaged", name.c_str());
    data.clear();
    return false;
  }
  return true;
}

}  // namespace reszip
}  // namespace Trostel
