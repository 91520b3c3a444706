// The chat service's HTTP endpoints (role chat_http of tests/peers) for the
// network tests: deployment settings pointing every web host at loopback,
// scripting the role's answers and reading what it received.
#pragma once

#include <cstdlib>
#include <string>
#include <vector>

#include "TestSupport.h"
#include "app/BuildSettings.h"
#include "app/HttpClient.h"
#include "model/JsonAdapter.h"

namespace nettest {

// Writes a settings file naming `chatHost` as the chat host and `webHost` as
// the shop, support and tracker host, and loads it.
inline void PointSettingsAt(const testsupport::TempDir& dir, const std::string& chatHost, const std::string& webHost,
                            const std::string& serverList) {
  const std::string file = dir.file("Vantrel.settings");
  testsupport::WriteFile(file, "DefaultChatHost=" + chatHost + "\nShopWebHost=" + webHost + "\nSupportWebHost=" +
                                   webHost + "\nTrackerHost=" + webHost + "\nDefaultServerHostList=" + serverList +
                                   "\n");
  setenv("VANTREL_SETTINGS", file.c_str(), 1);
  BuildSettings::Reload();
}

inline bool StartHttpRole(testsupport::ChildProcess& child, const std::string& address,
                          const std::vector<std::string>& extra = {}) {
  std::vector<std::string> args = {"--lifetime", "280"};
  args.insert(args.end(), extra.begin(), extra.end());
  return testsupport::StartPeer(child, "chat_http", address, 80, args);
}

// Replaces the answer of one path; an empty path restores every default.
inline void Script(const std::string& address, const std::string& path, int status, const std::string& body,
                   double delay = 0) {
  Json::Value changes(Json::objectValue);
  if (!path.empty()) {
    Json::Value& answer = changes[path];
    answer["status"] = status;
    answer["body"] = body;
    answer["delay"] = delay;
  }
  HttpPostW("http://" + address + "/__script", JsonRule::Write(changes));
}

// Every request the role received, oldest first.
inline Json::Value Requests(const std::string& address) {
  Json::Value list;
  JsonRule::Parse(HttpPostA("http://" + address + "/__requests"), list);
  return list;
}

// The newest request for a path (null when none).
inline Json::Value LastRequest(const std::string& address, const std::string& path) {
  const Json::Value list = Requests(address);
  for (int i = int(list.size()) - 1; i >= 0; --i) {
    if (list[i]["path"].asString() == path) return list[i];
  }
  return Json::Value();
}

inline int CountRequests(const std::string& address, const std::string& path) {
  int count = 0;
  for (const Json::Value& request : Requests(address)) count += request["path"].asString() == path;
  return count;
}

}  // namespace nettest
