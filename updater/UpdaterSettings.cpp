/*
 * Serves the updater's deployment settings from one map. Load starts with built-in defaults and
 * lets the settings file replace only the keys already there, so unknown keys are dropped and a
 * missing file leaves the defaults. The first accessor call fills the static map; later changes to
 * the file or the environment go unseen, and returned references stay valid while the program
 * runs.
 */
#include "updater/UpdaterSettings.h"

#include <cstdlib>
#include <map>

#include "app/LocalFileManage.h"
#include "app/StringConvert.h"
#include "win/file.h"

namespace UpdaterSettings {
namespace {

std::string Trimmed(const std::string& text) {
  const size_t begin = text.find_first_not_of(" \t\r\n");
  if (begin == std::string::npos) return std::string();
  return text.substr(begin, text.find_last_not_of(" \t\r\n") - begin + 1);
}

std::map<std::string, std::string> Load() {
  std::map<std::string, std::string> values = {{"InstallerPublicKey", ""},
                                               {"DownloadPageUrl", "http://www.kwellan.com/download/"},
                                               {"InstallerMaxBytes", "536870912"}};
  const char* named = getenv("VANTREL_SETTINGS");
  FILE* file = named && *named ? platform::FOpen(std::string_view(named), "r")
                               : platform::FOpen(GetModuleFolder() + L"Vantrel.settings", "r");
  if (!file) return values;
  char line[8192];
  while (fgets(line, sizeof line, file)) {
    const std::string text = Trimmed(line);
    // Splits at the first "=" only, so the padding of a Base64 value survives: "k=ab==" gives
    // "ab==".
    const size_t equals = text.find('=');
    if (text.empty() || text[0] == '#' || equals == std::string::npos) continue;
    auto known = values.find(Trimmed(text.substr(0, equals)));
    if (known != values.end()) known->second = Trimmed(text.substr(equals + 1));
  }
  platform::FClose(file);
  return values;
}

const std::map<std::string, std::string>& Values() {
  static const std::map<std::string, std::string> values = Load();
  return values;
}

}  // namespace

const std::string& InstallerPublicKey() { return Values().at("InstallerPublicKey"); }
const std::string& DownloadPageUrl() { return Values().at("DownloadPageUrl"); }

unsigned long long InstallerMaxBytes() {
  const std::string& text = Values().at("InstallerMaxBytes");
  char* end = nullptr;
  const unsigned long long value = strtoull(text.c_str(), &end, 10);
  // The whole text must be a number: "1048576" is taken, while "512M" stops at the "M" and falls
  // back to the default. The minus sign is refused because strtoull would wrap "-1" to the largest
  // value.
  return !text.empty() && text[0] != '-' && end && *end == '\0' ? value : 536870912ULL;
}

}  // namespace UpdaterSettings
