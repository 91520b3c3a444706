// The main window in a test: a fresh copy of the test program per test (its
// own CommonConfig.ini, user folder and data centre), stand-ins for the
// windows of the chat, replies and settings folders that record what the main
// window asks of them, and the window itself running its own message loop on
// the harness's UI thread, as the client's loop runs it.
#pragma once

#include <gtest/gtest.h>

#include <atomic>
#include <cstdlib>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "SkinWindow.h"
#include "UiHarness.h"
#include "app/IniConfig.h"
#include "app/LocalFileManage.h"
#include "datacenter/DataCenter.h"
#include "net/NetLayerInterface.h"
#include "tests/app/OwnFolder.h"
#include "tests/support/TestSupport.h"
#include "ui/main/MainFrame.h"

namespace mainframetest {

constexpr wchar_t kOwnAccount[] = L"waiter001";

// What the stand-ins were asked, read on the UI thread.
struct Requests {
  std::vector<std::wstring> chatsCreated;
  std::vector<std::string> teamsCreated;
  std::vector<std::wstring> customersSelected;
  std::vector<int> prompts;
  int pendingOfflineApplied = 0;
  int settingsShown = 0;
  int messageManagers = 0;
  int assistShown = 0;
  int showRightKey = 0;
};

class StandInWorkbench : public IWorkbench {
 public:
  explicit StandInWorkbench(Requests& requests) : m_requests(requests) {
    m_window = trostel_test::SkinWindow::Open(L"<Window size=\"567,600\"><VerticalLayout/></Window>", nullptr, false,
                                             L"WorkbenchStandIn");
  }
  HWND GetHWND() const override { return m_window ? m_window->GetHWND() : nullptr; }
  void SelectCustomer(const std::wstring& account) override { m_requests.customersSelected.push_back(account); }
  void ApplyPendingOffline() override { ++m_requests.pendingOfflineApplied; }
  void SetShowRightHotKey(const HotKeySetting& showRight) override { m_requests.showRightKey = showRight.virtualKey; }

 private:
  Requests& m_requests;
  trostel_test::SkinWindow* m_window;
};

class StandInPrompt : public IMessagePrompt {
 public:
  explicit StandInPrompt(Requests& requests) : m_requests(requests) {}
  void SetMainWindow(HWND) override {}
  void SetOwnStatus(int) override {}
  int Mode() const override { return 3; }
  void Prompt(int kind) override { m_requests.prompts.push_back(kind); }
  void OnTimer(Trostel::TNotifyUI&) override {}
  void ReloadSetting() override {}
  void StopFlash() override {}

 private:
  Requests& m_requests;
};

class StandInWindows : public IClientWindows {
 public:
  Requests requests;
  std::vector<std::unique_ptr<StandInWorkbench>> workbenches;

  std::unique_ptr<IMessagePrompt> CreateMessagePrompt(Trostel::CPaintManagerUI*, const PromptTray&) override {
    return std::make_unique<StandInPrompt>(requests);
  }
  IWorkbench* CreateWorkbench(const HotKeySetting&, IMessagePrompt*, HWND, IGetOption*) override {
    workbenches.push_back(std::make_unique<StandInWorkbench>(requests));
    return workbenches.back().get();
  }
  HWND CreateChatDialog(const std::wstring& peer, const std::wstring&, IMessagePrompt*, IGetOption*,
                        HWND owner) override {
    requests.chatsCreated.push_back(peer);
    return ChatWindow(owner);
  }
  HWND CreateTeamChatDialog(const std::string& teamId, const std::wstring&, IMessagePrompt*, IGetOption*,
                            HWND owner) override {
    requests.teamsCreated.push_back(teamId);
    return ChatWindow(owner);
  }
  HWND ShowCreateGroupDialog(IGetOption*) override { return nullptr; }
  void OpenMsgManager(const std::wstring&, int, int) override { ++requests.messageManagers; }
  void ShowMessageAssist(HWND) override { ++requests.assistShown; }
  void ShowSysSettingDlg(int, HWND) override { ++requests.settingsShown; }
  void ShowSuggestionDlg() override {}
  void ShowReminder(HWND, const std::wstring&) override {}

 private:
  static HWND ChatWindow(HWND owner) {
    return trostel_test::SkinWindow::Open(L"<Window size=\"500,400\"><VerticalLayout/></Window>", owner, false,
                                          L"ChatStandIn")
        ->GetHWND();
  }
};

// Programs and pages the window would have started.
struct Started {
  std::wstring file, parameters;
};
inline std::mutex startedLock;
inline std::vector<Started> started;
inline bool RecordStart(const std::wstring& file, const std::wstring& parameters) {
  std::lock_guard<std::mutex> guard(startedLock);
  started.push_back({file, parameters});
  return true;
}
inline std::vector<Started> StartedSoFar() {
  std::lock_guard<std::mutex> guard(startedLock);
  return started;
}

// Takes the network layer's notices in the data centre's place, so that the
// logins the window starts against nothing raise no boxes of their own.
class QuietListener : public IDataLisener {
 public:
  void OnData(CNetNotice&) override {}
  void OnGroupData(CNetNotice&) override {}
};

class MainFrameTest : public ::testing::Test {
 protected:
  // False in the original process, which runs the test in its copy.
  bool InCopy() {
    if (!owntest::InOwnFolder()) return false;
    Prepare();
    return true;
  }

  // The account, folders, stand-ins and UI thread of a test.
  void Prepare() {
    m_documents = std::make_unique<testsupport::TempDir>();
    setenv("VANTREL_DOCUMENTS", m_documents->path().c_str(), 1);
    setenv("XDG_RUNTIME_DIR", m_documents->path().c_str(), 1);
    SetUserFolderName(kOwnAccount);
    CDataCenter& center = CDataCenter::Instance();
    {
      std::lock_guard<std::mutex> guard(center.dataLock);
      center.accountPin = kOwnAccount;
      center.accountPassword = L"secret";
      center.clientVersion = L"4.5.13240";
    }
    CNetLayerInterface::Instance().listener = &m_quiet;
    Trostel::CPaintManagerUI::SetInstancePath(
        Trostel::CDuiString((platform::Utf8ToWide(testsupport::SourceDir()) + L"/").c_str()));
    SetClientWindows(&m_windows);
    MainFrame::SetShellStarter(&RecordStart);
    ui = std::make_unique<trostel_test::UiHarness>(m_timeScale);
  }

  void TearDown() override {
    if (ui) ui->DestroyAllWindows();
    ui.reset();
    SetClientWindows(nullptr);
  }

  // Creates the window as the login window does and runs its loop until the
  // quit message; true once it is shown.
  bool Open() {
    m_loopEnded = false;
    frame = nullptr;
    CDataCenter::Instance().closing = false;
    ui->Post([this] {
      frame = new MainFrame;
      frame->Create(nullptr, L"Kwellan在线客服", WS_POPUP, 0, 0, 0, 0, 0);
      hwnd = frame->GetHWND();
      if (m_afterCreate) m_afterCreate();
      frame->CenterWindow();
      frame->ShowWindow();
      Trostel::CPaintManagerUI::MessageLoop();
      m_loopEnded = true;
    });
    pm = ui->WaitForWindow(L"KWGuiWindow");
    if (pm) ui->RunUntilIdle();
    return pm != nullptr;
  }

  bool LoopEnded() {
    return ui->WaitFor([this] { return m_loopEnded.load(); });
  }
  bool Alive() {
    return ui->Get<bool>([this] { return IsWindow(hwnd) != FALSE; });
  }

  // Sends a message to the window from a thread of its own, as the data
  // centre does from the network threads; the send may wait on a box.
  std::thread SendFromWorker(UINT message, WPARAM wParam, LPARAM lParam) {
    HWND target = hwnd;
    return std::thread([=] { SendMessageW(target, message, wParam, lParam); });
  }

  // The text of the message box open now, waiting for it.
  std::wstring BoxText() {
    Trostel::CPaintManagerUI* box = ui->WaitForWindow(L"CKwMessageBox");
    if (!box) return L"<no box>";
    ui->RunUntilIdle();
    return ui->Get<std::wstring>(
        [box] { return std::wstring(box->FindControl(L"TextUI_Content")->GetText().GetData()); });
  }
  // On the UI thread: whether a message box is shown.
  static bool BoxShown() {
    for (Trostel::CPaintManagerUI* manager : Trostel::CPaintManagerUI::GetWindowManagers()) {
      wchar_t name[64] = {};
      GetClassNameW(manager->GetPaintWindow(), name, 64);
      if (std::wstring(name) == L"CKwMessageBox" && IsWindowVisible(manager->GetPaintWindow())) return true;
    }
    return false;
  }
  bool BoxOpen() { return ui->Get<bool>(&BoxShown); }

  Requests& requests() { return m_windows.requests; }

  std::unique_ptr<trostel_test::UiHarness> ui;
  // Runs on the UI thread once the window is made, before it is first shown.
  std::function<void()> m_afterCreate;
  MainFrame* frame = nullptr;
  HWND hwnd = nullptr;
  Trostel::CPaintManagerUI* pm = nullptr;
  double m_timeScale = 20.0;

 private:
  std::unique_ptr<testsupport::TempDir> m_documents;
  QuietListener m_quiet;
  StandInWindows m_windows;
  std::atomic<bool> m_loopEnded{false};
};

}  // namespace mainframetest
