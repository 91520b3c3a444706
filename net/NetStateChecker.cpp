/*
 * Probes a list of hosts over TCP and keeps running attempt and success counts for them in an XML
 * file. A pass takes the hosts one after another on the calling thread: it connects, sends one
 * prepared line, waits for some reply and closes the socket. The lists of hosts, attempts and
 * successes are parallel and matched by index. The test line has to be set before a pass, stored
 * counts are restored before it, and saving is a separate step after it.
 */
#include "net/NetStateChecker.h"

#include <tinyxml.h>

#include "app/BuildSettings.h"
#include "app/LocalFileManage.h"
#include "app/StringConvert.h"
#include "model/InteractiveData.h"
#include "model/JsonAdapter.h"
#include "win/file.h"

namespace {

constexpr int kPlainChatPort = 6180;
constexpr long kWaitSeconds = 15;

std::string ResultFilePath() {
  return platform::NativePath(GetNetStateCheckFolder() + L"\\ServerStateCheckResult.xml");
}

void AddTextElement(TiXmlElement& parent, const char* name, const std::string& text) {
  TiXmlElement element(name);
  element.InsertEndChild(TiXmlText(text.c_str()));
  parent.InsertEndChild(element);
}

// Waits on one socket in test time; true when it became ready.
bool WaitReady(SOCKET socket, bool forWrite) {
  // Dividing by the time scale shortens the wait when test time runs faster: at scale 2 the 15 s
  // become 7500 ms, split into 7 s and 500000 microseconds.
  const long ms = long(double(kWaitSeconds) * 1000.0 / platform::TimeScale());
  fd_set set;
  FD_ZERO(&set);
  FD_SET(socket, &set);
  TIMEVAL limit{ms / 1000, (ms % 1000) * 1000};
  return select(0, forWrite ? nullptr : &set, forWrite ? &set : nullptr, nullptr, &limit) > 0;
}

void SetBlocking(SOCKET socket, bool blocking) {
  u_long nonBlocking = blocking ? 0 : 1;
  ioctlsocket(socket, FIONBIO, &nonBlocking);
}

// getaddrinfo: the check resolves while connect threads may resolve too.
bool ResolveFirstIPv4(const std::string& host, in_addr& address) {
  addrinfo hints{};
  hints.ai_family = AF_INET;
  hints.ai_socktype = SOCK_STREAM;
  addrinfo* result = nullptr;
  if (getaddrinfo(host.c_str(), nullptr, &hints, &result) != 0 || !result) return false;
  address = reinterpret_cast<sockaddr_in*>(result->ai_addr)->sin_addr;
  freeaddrinfo(result);
  return true;
}

}  // namespace

std::wstring GetNetStateCheckFolder() {
  const std::wstring folder = GetDocumentsFolder() + L"\\Kwellan\\Vantrel\\NetStateCheckFile";
  CreateFolder(folder);
  return folder;
}

bool CNetCheckResult::Save() const {
  TiXmlDocument document;
  TiXmlElement root("ServerConnectCheckResult");
  // Load reads these two by position, so UpdateTime has to be set before IsSend.
  root.SetAttribute("UpdateTime", UpdateTime.c_str());
  root.SetAttribute("IsSend", "false");
  for (size_t i = 0; i < hosts.size(); ++i) {
    TiXmlElement host("ServerHost");
    AddTextElement(host, "Host", hosts[i]);
    AddTextElement(host, "TotaleCount", IntToStr(i < attempts.size() ? attempts[i] : 0));
    AddTextElement(host, "SuccessCount", IntToStr(i < successes.size() ? successes[i] : 0));
    // TinyXML inserts a copy, so the element has to be complete before this call; the same holds
    // for root below.
    root.InsertEndChild(host);
  }
  document.InsertEndChild(root);
  FILE* file = platform::FOpen(std::string_view(ResultFilePath()), "w");
  if (!file) return false;
  const bool printed = document.SaveFile(file);
  // Closing comes first so the file is released even when printing failed. It also flushes
  // buffered data, so a write error may first surface here.
  return platform::FClose(file) == 0 && printed;
}

bool CNetCheckResult::Load() {
  TiXmlDocument document;
  if (!document.LoadFile(ResultFilePath().c_str())) return false;
  const TiXmlElement* root = document.FirstChildElement();
  if (!root) return false;
  const TiXmlAttribute* first = root->FirstAttribute();
  const TiXmlAttribute* second = first ? first->Next() : nullptr;
  if (first) UpdateTime = first->Value();
  if (second) IsSend = second->Value();
  for (const TiXmlElement* group = root->FirstChildElement(); group; group = group->NextSiblingElement()) {
    for (const TiXmlElement* item = group->FirstChildElement(); item; item = item->NextSiblingElement()) {
      const std::string name = item->Value();
      // GetText returns null for an element without text, and a std::string must not be built from
      // null.
      const std::string text = item->GetText() ? item->GetText() : "";
      if (name == "Host") {
        hosts.push_back(text);
      } else if (name == "TotaleCount") {
        attempts.push_back(StringToInt(text));
      } else if (name == "SuccessCount") {
        successes.push_back(StringToInt(text));
      }
    }
  }
  return true;
}

CNetStateChecker::CNetStateChecker() {
  WSADATA data;
  WSAStartup(MAKEWORD(2, 0), &data);
  InitHosts();
}

CNetStateChecker::~CNetStateChecker() {
  CloseTestSocket();
  WSACleanup();
}

void CNetStateChecker::InitHosts() {
  hosts.clear();
  SplitString(hosts, BuildSettings::DefaultServerHostList(), "|");
  // Sized after the split, so that RunCheck can index all three lists together.
  attempts.assign(hosts.size(), 0);
  successes.assign(hosts.size(), 0);
}

bool CNetStateChecker::TestConnect(const std::string& host) {
  if (socket == 0) {
    SOCKET created = ::socket(AF_INET, SOCK_STREAM, IPPROTO_TCP);
    if (created == INVALID_SOCKET) return false;
    socket = created;
  }
  SetBlocking(socket, false);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_port = htons(kPlainChatPort);
  if (!ResolveFirstIPv4(host, address.sin_addr)) return false;
  // The socket is non-blocking, so this returns before the connection is settled; the outcome is
  // read from the socket after the wait.
  connect(int(socket), reinterpret_cast<sockaddr*>(&address), sizeof(address));
  if (!WaitReady(socket, true)) return false;
  // Writable also means refused: only an established connection counts.
  int error = 0;
  socklen_t size = sizeof(error);
  if (getsockopt(int(socket), SOL_SOCKET, SO_ERROR, &error, &size) != 0 || error != 0) return false;
  SetBlocking(socket, true);
  return true;
}

bool CNetStateChecker::ReadReply() {
  if (!WaitReady(socket, false)) return false;
  char buffer[1024];
  // 0 means the peer closed without sending and a negative value is an error; the content of the
  // reply is not looked at.
  return recv(socket, buffer, sizeof(buffer), 0) > 0;
}

void CNetStateChecker::CloseTestSocket() {
  if (socket == 0) return;
  shutdown(socket, SD_BOTH);
  closesocket(socket);
  socket = 0;
}

void CNetStateChecker::RunCheck() {
  for (size_t i = 0; i < hosts.size(); ++i) {
    // Counted before the test, so a failed host still shows an attempt. With three hosts of which
    // the second stays silent, one pass adds 1, 1, 1 to attempts and 1, 0, 1 to successes.
    ++attempts[i];
    // The steps stop at the first failure. An empty test line sends 0 bytes and so cannot count as
    // a success.
    if (TestConnect(hosts[i]) && send(socket, testLine.data(), int(testLine.size()), 0) > 0 && ReadReply()) {
      ++successes[i];
    }
    // One socket per host: a socket whose connect failed cannot be reused.
    CloseTestSocket();
  }
}

void CNetStateChecker::SaveResult() {
  CNetCheckResult result;
  result.hosts = hosts;
  result.attempts = attempts;
  result.successes = successes;
  result.UpdateTime = GetTodayString();
  result.IsSend = "false";
  result.Save();
}

void CNetStateChecker::Restore(const CNetCheckResult& stored) {
  if (stored.hosts.empty()) {
    attempts.assign(hosts.size(), 0);
    successes.assign(hosts.size(), 0);
    return;
  }
  // The stored list replaces the built-in one, so counts stay matched to the hosts they were taken
  // for.
  hosts = stored.hosts;
  // A file with fewer counts than hosts: the missing ones start at zero.
  attempts.assign(hosts.size(), 0);
  successes.assign(hosts.size(), 0);
  for (size_t i = 0; i < hosts.size(); ++i) {
    if (i < stored.attempts.size()) attempts[i] = stored.attempts[i];
    if (i < stored.successes.size()) successes[i] = stored.successes[i];
  }
}

std::string BuildNetCheckLine(const std::string& datetime) {
  CInteractiveData envelope;
  envelope.type = "reconnect";
  envelope.from = "client_net_check_pin";
  envelope.to = "server";
  envelope.sid = "client_net_check_sid";
  envelope.datetime = datetime;
  Json::Value object;
  envelope.ToJson(object);
  return JsonRule::Write(object);
}
