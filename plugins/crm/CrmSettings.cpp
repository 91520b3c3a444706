/*
 * Serves the plug-in's settings from one process-wide map of strings guarded by a mutex. Loading
 * fills a fresh map with the defaults, lays the settings file over it and swaps it in whole. The
 * getters turn the text into numbers on each call and fall back to a built-in number when the text
 * is unusable.
 */
#include "plugins/crm/CrmSettings.h"

#include "windows.h"
#include "win/file.h"

#include <cstdlib>
#include <fstream>
#include <map>
#include <mutex>

namespace CrmSettings {
namespace {

struct Defaults {
  const char* key;
  const char* value;
};
// Also the list of accepted keys: Load only replaces values of keys already in the map, so a new
// setting needs a row here. The numeric defaults appear again as fallbacks in the getters; change
// both together.
constexpr Defaults kDefaults[] = {
    {"CrmServiceHost", "crm.kwellan.com"},
    {"CrmServicePort", "80"},
    {"CrmSignToken", "Tz9$kP2^wN7&d"},
    {"CrmMaxAnswerBytes", "8388608"},
    {"CrmRequestDeadlineSeconds", "120"},
};

// A positive decimal setting, else `fallback`.
unsigned long long Positive(const std::string& text, unsigned long long fallback) {
  char* end = nullptr;
  const unsigned long long value = strtoull(text.c_str(), &end, 10);
  // The whole text must be digits, so "120s" gives the fallback. The minus sign is refused by hand
  // because strtoull accepts "-5" and wraps it to a huge number.
  return !text.empty() && text[0] != '-' && end && *end == '\0' && value > 0 ? value : fallback;
}

std::string Trimmed(const std::string& text) {
  const size_t begin = text.find_first_not_of(" \t\r");
  // Without this return, substr would throw for a text of blanks only.
  if (begin == std::string::npos) return std::string();
  return text.substr(begin, text.find_last_not_of(" \t\r") - begin + 1);
}

std::string FilePath() {
  if (const char* named = getenv("VANTREL_CRM_SETTINGS"); named != nullptr && *named != '\0') return named;
  std::wstring exe(4096, L'\0');
  const DWORD n = GetModuleFileNameW(nullptr, exe.data(), static_cast<DWORD>(exe.size()));
  // A result as large as the buffer means the path was cut. The empty name then opens no file, and
  // the defaults stay.
  if (n == 0 || n >= exe.size()) return std::string();
  exe.resize(n);
  return platform::NativePath(exe.substr(0, exe.rfind(L'\\') + 1) + L"Tolvane.settings");
}

class Store {
 public:
  static Store& Instance() {
    // Never destroyed: the service client's workers outlive static destructors.
    static Store* store = new Store();
    return *store;
  }
  std::string Get(const char* key) {
    std::lock_guard<std::mutex> lock(mutex_);
    // Returns a copy, so the caller holds nothing of the map once the lock is gone. An unknown key
    // would add an empty entry, so pass only keys of kDefaults.
    return values_[key];
  }
  void Load() {
    std::map<std::string, std::string> values;
    for (const Defaults& d : kDefaults) values[d.key] = d.value;
    std::ifstream file(FilePath());
    std::string line;
    while (std::getline(file, line)) {
      const std::string trimmed = Trimmed(line);
      // Only the first "=" separates, so a value may itself contain "=": "key=a=b" gives "a=b".
      const size_t equals = trimmed.find('=');
      if (trimmed.empty() || trimmed[0] == '#' || equals == std::string::npos) continue;
      auto it = values.find(Trimmed(trimmed.substr(0, equals)));
      if (it != values.end()) it->second = Trimmed(trimmed.substr(equals + 1));
    }
    // The file is read before the lock is taken, so getters wait for no more than the swap.
    std::lock_guard<std::mutex> lock(mutex_);
    values_.swap(values);
  }

 private:
  Store() { Load(); }
  std::mutex mutex_;
  std::map<std::string, std::string> values_;
};

}  // namespace

std::string ServiceHost() { return Store::Instance().Get("CrmServiceHost"); }
std::string SignToken() { return Store::Instance().Get("CrmSignToken"); }
int ServicePort() {
  // atoi stops at the first non-digit, so "8080x" gives 8080, while "", "0" and "70000" end up as
  // 80.
  const int port = atoi(Store::Instance().Get("CrmServicePort").c_str());
  return port > 0 && port < 65536 ? port : 80;
}
size_t MaxAnswerBytes() {
  return static_cast<size_t>(Positive(Store::Instance().Get("CrmMaxAnswerBytes"), 8388608));
}
unsigned long long RequestDeadlineMs() {
  return Positive(Store::Instance().Get("CrmRequestDeadlineSeconds"), 120) * 1000;
}
void Reload() { Store::Instance().Load(); }

}  // namespace CrmSettings
