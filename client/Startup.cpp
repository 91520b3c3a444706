#include "client/Startup.h"

#include <cstdlib>
#include <string>

#include <trostel/UIlib.h>

#include "app/Cipher.h"
#include "app/CrashDump.h"
#include "app/IniConfig.h"
#include "app/LocalFileManage.h"
#include "app/RunLog.h"
#include "app/StringConvert.h"
#include "app/UpdateHandOver.h"
#include "app/UsageStatistics.h"
#include "client/ProgramWindows.h"
#include "datacenter/DataCenter.h"
#include "localdb/DBBuilder.h"
#include "model/EmoticonTable.h"
#include "ui/main/DlgLogin.h"
#include "win/exception.h"

namespace {

const char kLoginPrefix[] = "login?param=";
const char kPointPrefix[] = "point?param=";
constexpr size_t kPrefixLength = 12;

// A new UserData.db gets the message categories of the logged-in account's
// type, which the data centre's account record holds from the login answer on.
int SessionAccountType() { return CDataCenter::Instance().accountType.load(); }

bool MainWindowExists() {
  CDataCenter& center = CDataCenter::Instance();
  HWND main = center.GetMainWindow();
  if (main && IsWindow(main)) return true;
  HWND registered = center.FindWindowById(WID_MAIN);
  return registered && IsWindow(registered);
}

// The login window is the program's only window until it opens the main
// window; when it goes away without having done so (closed from the title
// bar or the window manager), nothing visible is left and the loop ends.
class LoginWindowWatch : public Trostel::IMessageFilterUI {
 public:
  LRESULT MessageHandler(UINT uMsg, WPARAM, LPARAM, bool& bHandled) override {
    bHandled = false;
    if (uMsg == WM_DESTROY && !MainWindowExists()) PostQuitMessage(0);
    return 0;
  }
};

LoginWindowWatch g_loginWatch;
ProgramWindows g_programWindows;

int SetupEventType(const std::string& kind) {
  if (kind == "install") return 0;
  if (kind == "unstall") return 1;
  if (kind == "update") return 2;
  return -1;
}

struct GuardedRun {
  HINSTANCE instance;
  const char* commandLine;
};

void RunGuarded(void* argument) {
  auto* run = static_cast<GuardedRun*>(argument);
  RunApplication(run->instance, run->commandLine);
}

}  // namespace

void InitProgramGlobals() {
  GetCommonConfigIniPath();
  BuildEmoticonTable();
}

CDataCenter& StartDataCentre() {
  CDataCenter& center = CDataCenter::Instance();
  LocalDAL::CDBBuilder::SetAccountTypeSource(&SessionAccountType);
  center.InitBrixaConfig();
  return center;
}

bool ParseCommandLine(std::wstring& password, const char* commandLine, std::wstring& account) {
  const std::string line = commandLine ? commandLine : "";
  if (line.compare(0, kPrefixLength, kLoginPrefix) == 0) {
    const size_t ampersand = line.find('&');
    if (ampersand == std::string::npos) return false;
    account = AnsiToWide(line.substr(kPrefixLength, ampersand - kPrefixLength));
    std::string encrypted, plain;
    DecodeBase64(encrypted, line.substr(ampersand + 1));
    AesDecrypt(encrypted, plain);
    password = AnsiToWide(plain);
    return false;
  }
  if (line.compare(0, kPrefixLength, kPointPrefix) == 0) {
    const int type = SetupEventType(line.substr(kPrefixLength));
    if (type < 0) return false;
    CUsageStatistics::GetInstance()->ReportSetupEvent(kClientVersion, type);
    return true;
  }
  return false;
}

int RunApplication(HINSTANCE instance, const char* commandLine) {
  (void)instance;
  // Dropping files between programs needs no permission on this desktop, so
  // there are no message filters to open; the animated pictures, the rich
  // edit and COM have no libraries of their own to load here either: the UI
  // library draws them.
  std::wstring account, password;
  if (ParseCommandLine(password, commandLine, account)) return 0;

  Trostel::CPaintManagerUI::SetInstancePath(GetModuleFolder().c_str());
  Trostel::CPaintManagerUI::SetResourcePath(Trostel::CPaintManagerUI::GetInstancePath());

  StartDataCentre();
  SetClientWindows(&g_programWindows);

  CRunLog& log = CRunLog::Instance();
  log.Open(GetLogFolder().c_str());
  log.WriteLine("Vantrel", 234, LOG_CRITICAL, "Vantrel Start...");

  if (RunDownloadedUpdate()) return 0;

  auto* login = new CDlgLogin;
  if (!login->Create(nullptr, L"Kwellan在线客服", WS_OVERLAPPEDWINDOW | WS_VISIBLE,
                     WS_EX_APPWINDOW | WS_EX_STATICEDGE | WS_EX_TOPMOST, 0, 0, 350, 306)) {
    delete login;
    return 0;
  }
  login->GetPaintManager().AddMessageFilter(&g_loginWatch);
  login->CenterWindow();
  login->m_account = account;
  login->m_password = password;
  login->ShowWindow(true);
  Trostel::CPaintManagerUI::MessageLoop();
  // A second quit request (the login window's own and the watch's) must not
  // end the modal loop of an installer offered on the way out.
  MSG stray;
  PeekMessageW(&stray, nullptr, WM_QUIT, WM_QUIT, PM_REMOVE);

  log.WriteLine("Vantrel", 258, LOG_CRITICAL, "Vantrel Exit.");
  return 0;
}

int WINAPI WinMain(HINSTANCE instance, HINSTANCE, char* commandLine, int) {
  SetUnhandledExceptionFilter(&WriteCrashDump);
  GuardedRun run{instance, commandLine};
  const bool finished = platform::TryExcept(&RunGuarded, &run, &WriteCrashDump);
  // Also after a crash or a setup event: an installer waiting from an
  // earlier run is offered on the way out.
  RunDownloadedUpdate();
  return finished ? 0 : EXIT_FAILURE;
}
