// The CRM service of tests/peers for one test program: started on its own
// loopback address on port 80, with the plug-in's settings pointed at it,
// its scripted answers and the record of every request it received.
#pragma once

#include <json/value.h>

#include <functional>
#include <string>
#include <vector>

#include "TestSupport.h"

namespace crm_test {

class CrmPeer {
 public:
  // Starts the peer at `addr`:80, writes the plug-in's settings file and
  // points VANTREL_CRM_SETTINGS (and VANTREL_DOCUMENTS) into the temporary
  // folder.
  explicit CrmPeer(const std::string& addr);
  ~CrmPeer();
  bool Started() const { return m_started; }

  // Replaces the scripted answers (see tests/peers/crm.py).
  void Script(const std::string& json);
  // Every request received so far, one JSON object each.
  std::vector<Json::Value> Requests();
  std::vector<Json::Value> Requests(const std::string& action);
  // Polls until `count` requests of the action (every action when empty)
  // arrived; false on time-out.
  bool WaitForRequests(const std::string& action, size_t count, int timeoutMs = 10000);

  const testsupport::TempDir& Dir() const { return m_dir; }
  std::string DocumentsFolder() const { return m_dir.file("Documents"); }

 private:
  testsupport::TempDir m_dir;
  testsupport::ChildProcess m_peer;
  bool m_started = false;
};

// Polls `condition` until it holds; false after `timeoutMs`.
bool WaitUntil(const std::function<bool()>& condition, int timeoutMs = 10000);

// The sign token the plug-in uses in tests, with characters that must be
// encoded.
extern const char kTestToken[];

}  // namespace crm_test
