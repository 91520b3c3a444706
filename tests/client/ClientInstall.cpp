/*
 * Lays out a private folder as a runnable installation, starts the program from it and reads back
 * what the run wrote. The constructor fills the folder in steps and sets ok_ at its end, so check
 * ok() before Start. AddSetting and WriteCommonConfig change files in that folder, and Start
 * passes its paths to the child through the environment. EncryptAsTheOtherProgram stands apart and
 * yields the secret for the login argument.
 */
#include "ClientInstall.h"

#include <algorithm>
#include <filesystem>

#include "app/BuildSettings.h"

namespace fs = std::filesystem;

namespace clienttest {

ClientInstall::ClientInstall(const std::string& address) {
  std::error_code error;
  fs::copy_file(testsupport::BinDir() + "/Vantrel", file("Vantrel"), error);
  if (error) return;
  fs::create_directory_symlink(testsupport::SourceDir() + "/skin", file("skin"), error);
  if (error) return;
  // The capture library is loaded from beside the program.
  fs::create_symlink(testsupport::BinDir() + "/libCapvik.so", file("libCapvik.so"), error);
  if (error) return;
  for (const char* folder : {"Emoticons", "Sound"}) {
    fs::create_directory_symlink(testsupport::SourceDir() + "/resources/" + folder, file(folder), error);
    if (error) return;
  }
  for (const char* folder : {"docs", "tmp", "run"}) fs::create_directory(file(folder), error);
  // XDG_RUNTIME_DIR must be accessible to its owner alone, so group and other rights are dropped.
  fs::permissions(file("run"), fs::perms::owner_all, error);
  // Created empty first, because AddSetting rewrites the file from its present text plus one line.
  testsupport::WriteFile(file("Vantrel.settings"), "");
  for (const char* key : {"DefaultChatHost", "ShopWebHost", "SupportWebHost", "TrackerHost", "StatisticsHost",
                          "DefaultServerHostList", "ServerDomain", "GroupServerDomain"})
    AddSetting(key, address);
  AddSetting("StorageHostName", "http://" + address);
  ok_ = true;
}

void ClientInstall::AddSetting(const std::string& key, const std::string& value) {
  testsupport::WriteFile(file("Vantrel.settings"),
                         testsupport::ReadFile(file("Vantrel.settings")) + key + "=" + value + "\n");
}

void ClientInstall::WriteCommonConfig(const std::string& text) { testsupport::WriteFile(file("CommonConfig.ini"), text); }

bool ClientInstall::Start(testsupport::ChildProcess& child, const std::vector<std::string>& arguments,
                          const std::map<std::string, std::string>& extraEnvironment) {
  std::vector<std::string> argv = {file("Vantrel")};
  argv.insert(argv.end(), arguments.begin(), arguments.end());
  std::map<std::string, std::string> env = {
      {"LD_LIBRARY_PATH", testsupport::BinDir()},
      {"VANTREL_SETTINGS", file("Vantrel.settings")},
      {"VANTREL_DOCUMENTS", file("docs")},
      {"VANTREL_PROTECT_KEY_FILE", file("protect.key")},
      {"TMPDIR", TempFolder()},
      {"XDG_RUNTIME_DIR", file("run")},
  };
  // Applied last, so a caller's entry replaces a default of the same name.
  for (const auto& entry : extraEnvironment) env[entry.first] = entry.second;
  return child.Start(argv, env, file("client.out"));
}

std::string ClientInstall::RunLogText() const {
  std::vector<std::string> logs;
  std::error_code error;
  // With the error code overload a missing folder gives an empty loop, hence empty text, instead
  // of an exception.
  for (const auto& entry : fs::directory_iterator(file("log"), error))
    if (entry.path().extension() == ".log") logs.push_back(entry.path().string());
  // Directory order is unspecified; sorting by path gives oldest first as long as the file names
  // sort by time.
  std::sort(logs.begin(), logs.end());
  std::string text;
  for (const std::string& log : logs) text += testsupport::ReadFile(log);
  return text;
}

std::string EncryptAsTheOtherProgram(const std::string& password) {
  static const char digits[] = "0123456789abcdef";
  std::string key;
  // High half first, so byte 0xAF becomes "af"; unsigned char keeps the shift from going negative.
  for (unsigned char c : BuildSettings::StorageKey()) key += {digits[c >> 4], digits[c & 15]};
  std::string padded = password;
  // Rounds up to whole 16-byte blocks, as -nopad requires, with at least one zero byte: 11
  // characters become 16, and 16 become 32.
  padded.resize((password.size() / 16 + 1) * 16, '\0');
  std::string cipher, base64;
  if (testsupport::RunCommand({"openssl", "enc", "-aes-256-cbc", "-nosalt", "-nopad", "-K", key, "-iv",
                               std::string(32, '0')},
                              &cipher, padded) != 0 ||
      testsupport::RunCommand({"openssl", "base64", "-A"}, &base64, cipher) != 0)
    return "";
  return base64;
}

bool ClientInstall::HasRunLogFolder() const { return fs::exists(file("log")); }

}  // namespace clienttest
