// The client's program folder of one test: copies of the updater and of the
// client's hand-over beside each other, with CommonConfig.ini and the
// temporary folder (TMPDIR) their own.
#pragma once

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
  }

  // Named mutexes live in the runtime folder (XDG_RUNTIME_DIR): a test that
  // holds one names the folder it made it in.
  std::map<std::string, std::string> Environment() const {
    std::map<std::string, std::string> env = {{"TMPDIR", dir.file("tmp")}, {"VANTREL_SETTINGS", settings_}};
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
  // The files the updater left in the temporary folder.
  std::vector<std::string> Downloads() const {
    std::vector<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(dir.file("tmp")))
      if (entry.is_regular_file()) names.push_back(entry.path().filename().string());
    return names;
  }
  // The temporary folder as the layer names it to the program.
  std::string LayerTemp() const {
    std::string path = dir.file("tmp/");
    for (char& c : path)
      if (c == '/') c = '\\';
    return path;
  }

  testsupport::TempDir dir;
  std::string runtime;

 private:
  std::string settings_;
};
