// The data centre's session requests: the account record and the requests
// the windows hand to the network layer. Every request returns once it is
// handed over; answers come back later as notices.
#pragma once

#include <atomic>
#include <string>
#include <vector>

class CReplySettings;

class CNetRequest {
 public:
  // Saves the changed reply settings: the sections through the profile-sync
  // web service on a thread of its own, the reception limit and the
  // leave-message acceptance on the chat socket. False when an earlier save
  // still runs; the socket values are sent either way.
  bool CommitSysSetting(const CReplySettings& settings);
  bool RequestWaiterPersonalInfo(const std::vector<std::string>& pins);
  // Sends nothing before the network layer knows its pin and session id.
  bool RequestQueuingNum();
  void RequestPresence(const std::wstring& list);
  bool SearchUser(const std::wstring& text);
  bool SearchGroup(const std::wstring& groupName, int groupCode);
  bool RequestActiveSessionList(const std::wstring& pin, const std::wstring& cid);

  // ---- the account record. Written by the login (UI thread) and the login
  // answer (network thread), read by the windows: the texts under the data
  // centre's dataLock.
  std::atomic<int> accountType{0};  // serviceType of the login answer; 0 is a staff account
  std::wstring accountPin;
  std::wstring accountPassword;  // in memory only
  std::wstring headImageUrl;
  std::wstring currentMessage;  // last error, version or status text
  std::wstring clientVersion;
  std::atomic<bool> loggedIn{false};
  std::wstring sessionId;
  std::atomic<bool> leader{false};
  std::atomic<bool> staffOrganisation{false};

 protected:
  CNetRequest() = default;
  ~CNetRequest() = default;
};
