// The client's program folder of one test: copies of the updater and of the
// client's hand-over beside each other, with CommonConfig.ini, the temporary
// folder (TMPDIR) and the cache folder (XDG_CACHE_HOME, where the private
// download folder lies) their own.
#pragma once

#include <sys/stat.h>

#include <filesystem>
#include <map>
#include <string>

#include "InstallerPeer.h"

class UpdaterFolder {
 public:
  explicit UpdaterFolder(const InstallerPeer& peer) : settings_(peer.SettingsFile()) {
    namespace fs = std::filesystem;
    fs::copy_file(testsupport::BinDir() + "/updater", dir.file("updater"));
    fs::copy_file(testsupport::BinDir() + "/updater_helper_client", dir.file("Vantrel"));
    fs::create_directory(dir.file("tmp"));
    fs::create_directory(dir.file("cache"));
  }

  // Named mutexes live in the runtime folder (XDG_RUNTIME_DIR): a test that
  // holds one names the folder it made it in.
  std::map<std::string, std::string> Environment() const {
    std::map<std::string, std::string> env = {
        {"TMPDIR", dir.file("tmp")}, {"XDG_CACHE_HOME", dir.file("cache")}, {"VANTREL_SETTINGS", settings_}};
    if (!runtime.empty()) env["XDG_RUNTIME_DIR"] = runtime;
    return env;
  }
  // Runs one of the copies and returns its exit status.
  int Run(const std::string& program, const std::vector<std::string>& arguments) {
    std::vector<std::string> argv = {dir.file(program)};
    argv.insert(argv.end(), arguments.begin(), arguments.end());
    testsupport::ChildProcess child;
    EXPECT_TRUE(child.Start(argv, Environment(), dir.file(program + ".output")));
    return child.Wait(std::chrono::seconds(60));
  }
  std::string Ini() const { return testsupport::ReadFile(dir.file("CommonConfig.ini")); }
  // The files the updater left in its download folder.
  std::vector<std::string> Downloads() const {
    std::vector<std::string> names;
    if (!std::filesystem::exists(DownloadFolder())) return names;
    for (const auto& entry : std::filesystem::directory_iterator(DownloadFolder()))
      if (entry.is_regular_file()) names.push_back(entry.path().filename().string());
    return names;
  }
  std::string DownloadFolder() const { return dir.file("cache/vantrel/downloads"); }
  // The download folder as the layer names it to the program.
  std::string LayerDownloads() const {
    std::string path = DownloadFolder() + "/";
    for (char& c : path)
      if (c == '/') c = '\\';
    return path;
  }
  // The hand-back the updater writes for a download of `name`.
  std::string HandBack(const std::string& name, const std::string& isForce, const std::string& version) const {
    struct stat info {};
    stat((DownloadFolder() + "/" + name).c_str(), &info);
    const long long time = static_cast<long long>(info.st_mtim.tv_sec) * 1000000000LL + info.st_mtim.tv_nsec;
    return "[UpdateInfo]\r\nUpdateFile=" + LayerDownloads() + name + "\r\nIsForce=" + isForce + "\r\nVersion=" +
           version + "\r\nFileSize=" + std::to_string(info.st_size) + "\r\nFileTime=" + std::to_string(time) +
           "\r\n";
  }

  testsupport::TempDir dir;
  std::string runtime;

 private:
  std::string settings_;
};
