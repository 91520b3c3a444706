/*
 * Runs a scripted CRM service as a child process and reads back what it recorded, with scripts,
 * settings and record exchanged as files in one temporary folder. The constructor writes the
 * script and the settings, points the environment variables into the folder and reloads the
 * settings before it starts the process. Tests then swap the script while the peer runs. The
 * record is parsed afresh on every query, so waiting for requests is plain polling of that file.
 */
#include "CrmPeer.h"

#include <json/reader.h>

#include <chrono>
#include <cstdlib>
#include <sstream>
#include <thread>

#include "plugins/crm/CrmSettings.h"

namespace crm_test {

const char kTestToken[] = "Qa7&b=c+d%e f";

CrmPeer::CrmPeer(const std::string& addr) {
  testsupport::WriteFile(m_dir.file("script.json"), "{}");
  testsupport::WriteFile(m_dir.file("Tolvane.settings"),
                         "# test settings\nCrmServiceHost = " + addr + "\nCrmSignToken=" + kTestToken + "\n");
  setenv("VANTREL_CRM_SETTINGS", m_dir.file("Tolvane.settings").c_str(), 1);
  setenv("VANTREL_DOCUMENTS", DocumentsFolder().c_str(), 1);
  CrmSettings::Reload();
  m_started = testsupport::StartPeer(m_peer, "crm", addr, 80,
                                     {"--record", m_dir.file("record.jsonl"), "--script", m_dir.file("script.json"),
                                      "--token", kTestToken, "--lifetime", "300"},
                                     m_dir.file("peer.log"));
}

CrmPeer::~CrmPeer() { m_peer.Stop(); }

void CrmPeer::Script(const std::string& json) {
  // Written aside and renamed, so the peer never reads half a script.
  testsupport::WriteFile(m_dir.file("script.tmp"), json);
  std::rename(m_dir.file("script.tmp").c_str(), m_dir.file("script.json").c_str());
}

std::vector<Json::Value> CrmPeer::Requests() {
  std::vector<Json::Value> out;
  std::istringstream lines(testsupport::ReadFile(m_dir.file("record.jsonl")));
  std::string line;
  Json::CharReaderBuilder builder;
  while (std::getline(lines, line)) {
    Json::Value value;
    std::string errors;
    std::istringstream in(line);
    // A line that does not parse, such as one the peer is still writing, is skipped; the next call
    // reads the whole file again and can pick it up.
    if (Json::parseFromStream(builder, in, &value, &errors)) out.push_back(value);
  }
  return out;
}

std::vector<Json::Value> CrmPeer::Requests(const std::string& action) {
  std::vector<Json::Value> out;
  for (Json::Value& request : Requests()) {
    if (request["action"].asString() == action) out.push_back(request);
  }
  return out;
}

bool CrmPeer::WaitForRequests(const std::string& action, size_t count, int timeoutMs) {
  return WaitUntil([&] { return (action.empty() ? Requests() : Requests(action)).size() >= count; }, timeoutMs);
}

bool WaitUntil(const std::function<bool()>& condition, int timeoutMs) {
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
  // The condition is tested before the clock, so it runs at least once even with a time-out of 0.
  while (!condition()) {
    if (std::chrono::steady_clock::now() > deadline) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  return true;
}

}  // namespace crm_test
