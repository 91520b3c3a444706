/*
 * Turns the settings table into a map of strings: the built-in defaults first, then the values of
 * a key=value file laid over them. The macro-made accessors and Get read one Store, created on
 * first use, whose constructor does the first load. Reload runs the same load on the same map, so
 * references handed out earlier then show the new values.
 */
#include "app/BuildSettings.h"

#include "windows.h"
#include "win/file.h"

#include <cstdlib>
#include <fstream>
#include <map>
#include <mutex>

namespace BuildSettings {
namespace {

std::string Trimmed(const std::string& text) {
  const size_t begin = text.find_first_not_of(" \t\r");
  if (begin == std::string::npos) return std::string();
  return text.substr(begin, text.find_last_not_of(" \t\r") - begin + 1);
}

std::string SettingsFilePath() {
  // An empty variable counts as unset.
  if (const char* named = getenv("VANTREL_SETTINGS"); named != nullptr && *named != '\0') return named;
  std::wstring exe(4096, L'\0');
  const DWORD n = GetModuleFileNameW(nullptr, exe.data(), static_cast<DWORD>(exe.size()));
  // On a cut path GetModuleFileNameW returns the full buffer size, so that case gives no name; the
  // file then fails to open and the defaults stay.
  if (n == 0 || n >= exe.size()) return std::string();
  exe.resize(n);
  return platform::NativePath(exe.substr(0, exe.rfind(L'\\') + 1) + L"Vantrel.settings");
}

class Store {
 public:
  static Store& Instance() {
    // Never destroyed: threads that outlive the static destructors still read it.
    static Store* store = new Store();
    return *store;
  }

  const std::string& Get(const std::string& key) const {
    static const std::string empty;
    auto it = values_.find(key);
    return it == values_.end() ? empty : it->second;
  }

  void Load() {
    std::lock_guard<std::mutex> lock(mutex_);
// Every known key goes back to its default before the file is read, so a line removed from the
// file loses its effect on Reload.
#define VANTREL_DEFAULT_SETTING(name, value) values_[#name] = value;
    VANTREL_APP_SETTINGS(VANTREL_DEFAULT_SETTING)
#undef VANTREL_DEFAULT_SETTING
    std::ifstream file(SettingsFilePath());
    std::string line;
    while (std::getline(file, line)) {
      const std::string trimmed = Trimmed(line);
      const size_t equals = trimmed.find('=');
      if (trimmed.empty() || trimmed[0] == '#' || equals == std::string::npos) continue;
      // The split is at the first "=", so "a=b=c" gives key "a" and value "b=c".
      const std::string key = Trimmed(trimmed.substr(0, equals));
      // Only known keys: the map's nodes never change, so references stay valid.
      auto it = values_.find(key);
      if (it != values_.end()) it->second = Trimmed(trimmed.substr(equals + 1));
    }
  }

 private:
  Store() { Load(); }
  std::mutex mutex_;
  std::map<std::string, std::string> values_;
};

}  // namespace

// The static reference keeps the map search to one per accessor; it relies on Load never erasing a
// key.
#define VANTREL_DEFINE_SETTING(name, value) \
  const std::string& name() {               \
    static const std::string& setting = Store::Instance().Get(#name); \
    return setting;                          \
  }
VANTREL_APP_SETTINGS(VANTREL_DEFINE_SETTING)
#undef VANTREL_DEFINE_SETTING

const std::string& Get(const std::string& key) { return Store::Instance().Get(key); }

unsigned long long ByteCount(const std::string& text, unsigned long long fallback) {
  // strtoull would accept blanks and a sign, and turn "-1" into a huge number, so only digits get
  // through.
  if (text.empty() || text.find_first_not_of("0123456789") != std::string::npos) return fallback;
  const unsigned long long value = strtoull(text.c_str(), nullptr, 10);
  return value > 0 ? value : fallback;
}

void Reload() { Store::Instance().Load(); }

}  // namespace BuildSettings
