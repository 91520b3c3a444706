// A colleague or team chat window in a test: a user folder of its own with
// real per-user stores, a stand-in main window that records what the chat
// window tells it, a recording prompt and presence, and the window on the
// harness's UI thread. Messages reach it as the data centre sends them: a
// WM_DATACENTER_NOTIFY sent from another thread.
#pragma once

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <thread>
#include <vector>

#include <trostel/RichEdit.h>

#include "SkinWindow.h"
#include "UiHarness.h"
#include "app/LocalFileManage.h"
#include "app/StringConvert.h"
#include "datacenter/DataCenter.h"
#include "model/ChatMessages.h"
#include "model/GroupMessages.h"
#include "tests/localdb/LocalDbTestSupport.h"
#include "tests/support/TestSupport.h"
#include "ui/chat/ChatDialog.h"
#include "ui/main/UiMessages.h"

namespace chatdialogtest {

constexpr wchar_t kOwnAccount[] = L"waiter001";
constexpr wchar_t kPeer[] = L"colleague_li";
const std::string kTeam = "team-77";

class RecordingPrompt : public IMessagePrompt {
 public:
  void SetMainWindow(HWND) override {}
  void SetOwnStatus(int) override {}
  int Mode() const override { return 3; }
  void Prompt(int) override {}
  void OnTimer(Trostel::TNotifyUI&) override {}
  void ReloadSetting() override {}
  void StopFlash() override {}
  void PopNewChatMessage(int kind) override { newMessages.push_back(kind); }
  std::vector<int> newMessages;
};

class Presence : public IGetOption {
 public:
  int GetOption(LPCWSTR) override { return online; }
  int online = 1;
};

// What the stand-in main window was told.
struct OwnerLog {
  std::vector<std::pair<WPARAM, std::string>> updated;  // WM_CONVERSATION_UPDATED
  int activated = 0;                                     // WM_CHAT_ACTIVATED
  int closed = 0;                                        // WM_CHAT_CLOSED
};

// The edit's text with '\n' for each line end.
inline std::wstring Lines(Trostel::CRichEditUI* edit) {
  std::wstring text = edit->GetTextRange(0, -1).str();
  for (wchar_t& c : text)
    if (c == L'\r') c = L'\n';
  return text;
}

inline std::string Today(const std::string& time) { return GetTodayString() + " " + time; }

class ChatDialogTest : public localdbtest::UserDbTest {
 protected:
  void SetUp() override {
    UserDbTest::SetUp();
    CDataCenter& center = CDataCenter::Instance();
    {
      std::lock_guard<std::mutex> guard(center.dataLock);
      center.accountPin = kOwnAccount;
      center.cardMap.clear();
    }
    center.accountType = 1;
    center.closing = false;
    Trostel::CPaintManagerUI::SetInstancePath(
        Trostel::CDuiString((Utf8ToWide(testsupport::SourceDir()) + L"/").c_str()));
    ui = std::make_unique<trostel_test::UiHarness>();
    ui->Run([this] {
      owner = trostel_test::SkinWindow::Open(L"<Window size=\"300,200\"><VerticalLayout/></Window>", nullptr, false,
                                            L"MainStandIn");
      owner->onMessage = [this](UINT message, WPARAM wParam, LPARAM lParam) {
        if (message == WM_CONVERSATION_UPDATED) log.updated.emplace_back(wParam, reinterpret_cast<const char*>(lParam));
        if (message == WM_CHAT_ACTIVATED) ++log.activated;
        if (message == WM_CHAT_CLOSED) ++log.closed;
        return false;
      };
    });
  }

  void TearDown() override {
    if (ui) ui->DestroyAllWindows();
    ui.reset();
    CDataCenter& center = CDataCenter::Instance();
    center.chatWindows.clear();
    center.keyedWindows.clear();
    ChatDialog::CascadeCounter() = 0;
    UserDbTest::TearDown();
  }

  // A window created as the program creates it, not yet shown.
  HWND Create(bool team) {
    ui->Run([&] {
      chat = team ? new ChatDialog(kTeam, L"售后小队", &prompt, &presence) : new ChatDialog(kPeer, &prompt, &presence);
      hwnd = chat->CreateChat(owner->GetHWND(), team ? L"售后小队" : L"小李");
      pm = &chat->GetPaintManager();
    });
    return hwnd;
  }
  void Show() {
    ui->Run([this] { ::ShowWindow(hwnd, SW_SHOW); });
    ui->RunUntilIdle();
  }
  // Created and shown, with the unread loading of the first show done.
  void Open(bool team = false) {
    ASSERT_NE(nullptr, Create(team));
    Show();
    ui->AdvanceClock(600);
  }

  // One colleague message from another thread, as the data centre sends it.
  void PushColleague(const std::string& text, const std::string& time = Today("09:30:15"),
                     const std::string& from = "colleague_li") {
    CMessageInfo message;
    message.FromUserName = from;
    message.SendDataTime = time;
    message.json.D = text;
    message.json.F = "宋体";
    message.json.S = "12";
    Send(DCN_CONVERSATION_MESSAGE, &message);
  }
  void PushTeam(const std::string& text, const std::string& sender, const std::string& time = Today("09:30:15")) {
    CGroupChatMsg message;
    message.gid = kTeam;
    message.sender = sender;
    message.datetime = time;
    message.json.D = text;
    message.json.F = "宋体";
    message.json.S = "12";
    Send(DCN_GROUP_CHAT_MESSAGE, &message);
  }
  void Send(WPARAM code, void* payload) {
    HWND target = hwnd;
    std::thread([&] { ::SendMessageW(target, WM_DATACENTER_NOTIFY, code, reinterpret_cast<LPARAM>(payload)); })
        .join();
    ui->RunUntilIdle();
  }

  std::wstring ViewText() {
    return ui->Get<std::wstring>([this] { return Lines(chat->MessageView()); });
  }
  std::wstring Text(LPCTSTR name) {
    return ui->Get<std::wstring>([&] {
      Trostel::CControlUI* control = pm->FindControl(name);
      return control ? control->GetText().str() : std::wstring(L"<none>");
    });
  }
  bool Visible(LPCTSTR name) {
    return ui->Get<bool>([&] {
      Trostel::CControlUI* control = pm->FindControl(name);
      return control && control->IsVisible();
    });
  }
  RECT WindowRect() {
    return ui->Get<RECT>([this] {
      RECT rect{};
      ::GetWindowRect(hwnd, &rect);
      return rect;
    });
  }

  std::unique_ptr<trostel_test::UiHarness> ui;
  trostel_test::SkinWindow* owner = nullptr;
  ChatDialog* chat = nullptr;
  HWND hwnd = nullptr;
  Trostel::CPaintManagerUI* pm = nullptr;
  RecordingPrompt prompt;
  Presence presence;
  OwnerLog log;
};

}  // namespace chatdialogtest
