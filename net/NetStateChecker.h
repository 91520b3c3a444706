// The background reachability check of the chat hosts: test connections with
// one line each, counted per host and day in an XML file under Documents.
#pragma once

#include <string>
#include <vector>

#include <winsock2.h>

// The result file "ServerStateCheckResult.xml".
class CNetCheckResult {
 public:
  // Writes the file anew; false when it cannot be written.
  bool Save() const;
  // False when the file cannot be read or parsed (the record stays empty).
  // The root's first two attributes are UpdateTime and IsSend, by position.
  bool Load();

  std::vector<std::string> hosts;
  std::vector<int> attempts;
  std::vector<int> successes;
  std::string UpdateTime;
  std::string IsSend;
};

// Documents + "\Kwellan\Vantrel\NetStateCheckFile", created when missing.
std::wstring GetNetStateCheckFolder();

class CNetStateChecker {
 public:
  // The built-in chat hosts with zero counts.
  CNetStateChecker();
  ~CNetStateChecker();
  CNetStateChecker(const CNetStateChecker&) = delete;
  CNetStateChecker& operator=(const CNetStateChecker&) = delete;

  void InitHosts();
  // Connects to the host's plain chat port within 15 s.
  bool TestConnect(const std::string& host);
  // True when at least one byte arrives within 15 s.
  bool ReadReply();
  // One attempt per host, in order.
  void RunCheck();
  // Today's counts, IsSend "false".
  void SaveResult();
  // Continues a stored day's counts; without stored hosts, starts from zero.
  void Restore(const CNetCheckResult& stored);

  void SetTestLine(const std::string& line) { testLine = line; }
  const std::vector<std::string>& Hosts() const { return hosts; }
  const std::vector<int>& Attempts() const { return attempts; }
  const std::vector<int>& Successes() const { return successes; }

 private:
  void CloseTestSocket();

  SOCKET socket = 0;  // 0: none open
  std::vector<std::string> hosts;
  std::vector<int> attempts;
  std::vector<int> successes;
  std::string testLine;
};

// The line sent to every host: a server-family "reconnect" envelope of a
// made-up client, timed `datetime`.
std::string BuildNetCheckLine(const std::string& datetime);
