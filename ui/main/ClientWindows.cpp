#include "ui/main/ClientWindows.h"

namespace {

// What the main window gets before the windows' own folders fill the
// interface in: nothing opens.
class StandInWindows : public IClientWindows {
 public:
  std::unique_ptr<IMessagePrompt> CreateMessagePrompt(Trostel::CPaintManagerUI*, const PromptTray&) override { return nullptr; }
  IWorkbench* CreateWorkbench(const HotKeySetting&, IMessagePrompt*, HWND, IGetOption*) override {
    return nullptr;
  }
  HWND CreateChatDialog(const std::wstring&, const std::wstring&, IMessagePrompt*, IGetOption*, HWND) override {
    return nullptr;
  }
  HWND CreateTeamChatDialog(const std::string&, const std::wstring&, IMessagePrompt*, IGetOption*, HWND) override {
    return nullptr;
  }
  HWND ShowCreateGroupDialog(IGetOption*) override { return nullptr; }
  void OpenMsgManager(const std::wstring&, int, int) override {}
  void ShowMessageAssist(HWND) override {}
  void ShowSysSettingDlg(int, HWND) override {}
  void ShowSuggestionDlg() override {}
  void ShowReminder(HWND, const std::wstring&) override {}
};

StandInWindows g_standIns;
IClientWindows* g_windows = nullptr;

}  // namespace

IClientWindows& ClientWindows() { return g_windows ? *g_windows : g_standIns; }

void SetClientWindows(IClientWindows* windows) { g_windows = windows; }
