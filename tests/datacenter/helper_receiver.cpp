// A receiving client without windows, for the kill rounds of
// test_kill_rounds.cpp: logs in at the chat-server role, lets the data centre
// store what arrives, writes "ready" to a file once logged in, and runs until
// it is killed.
//   datacenter_helper_receiver <account> <password> <user folder> <ready file>
// The environment names the settings (VANTREL_SETTINGS), Documents and the
// runtime folder.
#include <atomic>
#include <cstdio>
#include <cstring>
#include <thread>

#include "app/BuildSettings.h"
#include "app/LocalFileManage.h"
#include "app/RunLog.h"
#include "app/StringConvert.h"
#include "datacenter/DataCenter.h"
#include "model/LoginMessages.h"
#include "model/NoticeMessages.h"
#include "net/NetLayerInterface.h"
#include "wininet.h"

namespace {

// Hears of the login first, then hands every notice to the data centre.
class Relay : public IDataLisener {
 public:
  Relay(CDataCenter& center, const char* readyFile) : center_(center), readyFile_(readyFile) {}
  void OnData(CNetNotice& notice) override {
    center_.OnData(notice);
    // Ready once the data centre has taken the login (and the account's
    // folder) and the session is connected.
    if (notice.kind == DT_LOGIN_RESULT)
      if (auto* login = dynamic_cast<CLoginBackInfo*>(notice.payload); login && login->code == 1) loggedIn_ = true;
    if (notice.kind == DT_CONNECT_STATUS && loggedIn_)
      if (auto* status = dynamic_cast<CErrData*>(notice.payload); status && status->code == 0) MarkReady();
  }
  void OnGroupData(CNetNotice& notice) override { center_.OnGroupData(notice); }

 private:
  void MarkReady() {
    if (FILE* file = std::fopen(readyFile_, "w")) {
      std::fputs("ready", file);
      std::fclose(file);
    }
  }
  CDataCenter& center_;
  const char* readyFile_;
  std::atomic<bool> loggedIn_{false};
};

}  // namespace

int main(int argc, char** argv) {
  if (argc != 5) return 2;
  platform::SetConnectedStateOverride(1);
  SetUserFolderName(Utf8ToWide(argv[3]));
  // Its run log beside the ready file: what it could not store shows there.
  const std::string ready = argv[4];
  CRunLog::Instance().Open(ready.substr(0, ready.rfind('/') + 1).c_str());
  // Both live until the process is killed: the session's threads use them.
  static CDataCenter& center = *new CDataCenter;
  static Relay& relay = *new Relay(center, argv[4]);
  CNetLayerInterface& layer = CNetLayerInterface::Instance();
  layer.listener = &relay;
  layer.currentHost = BuildSettings::DefaultChatHost();
  CloseHandle(reinterpret_cast<HANDLE>(layer.Login(argv[1], argv[2], 1, "4.5.13240", true, false)));
  for (;;) std::this_thread::sleep_for(std::chrono::seconds(1));
}
