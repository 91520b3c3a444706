// The prompt and the toast in a test: a user folder with real stores, a
// stand-in main window with its "bg" timer host that records what it is
// told, the main window's tray icon in the layer, and the UI thread.
#pragma once

#include <gtest/gtest.h>

#include <mmsystem.h>
#include <shellapi.h>

#include "SkinWindow.h"
#include "UiHarness.h"
#include "app/IniConfig.h"
#include "app/StringConvert.h"
#include "localdb/ChatRecord.h"
#include "localdb/SysMessage.h"
#include "tests/localdb/ChatStoreTestSupport.h"
#include "tests/localdb/LocalDbTestSupport.h"
#include "tests/support/TestSupport.h"
#include "ui/main/UiMessages.h"
#include "ui/replies/MessagePopDlg.h"
#include "ui/replies/MessagePrompt.h"
#include "ui/replies/MessageToast.h"

namespace notifytest {

// Puts a CMessagePrompt between real stores and a recording main window, then reads back what it
// did to the tray, the sounds and the toast. SetUp prepares the window and the tray icon but no
// prompt; Prompt() creates that on first use, so a test can store settings and unread items
// beforehand. Timers reach the prompt either through the main window after ForwardTimers() or
// directly through FireTimer(). The prompt holds pointers to the main window's paint manager and
// to the tray data, so it has to go before either of them.
class NotifyTest : public localdbtest::UserDbTest {
 protected:
  explicit NotifyTest(double timeScale = 1.0) : scale(timeScale) {}

  void SetUp() override {
    UserDbTest::SetUp();
    Trostel::CPaintManagerUI::SetInstancePath(
        Trostel::CDuiString((Utf8ToWide(testsupport::SourceDir()) + L"/").c_str()));
    ui = std::make_unique<trostel_test::UiHarness>(scale);
    ui->Run([this] {
      main = trostel_test::SkinWindow::Open(L"<Window size=\"300,200\"><VerticalLayout name=\"bg\"/></Window>",
                                            nullptr, false, L"MainStandIn");
      main->onMessage = [this](UINT message, WPARAM wParam, LPARAM lParam) {
        if (message == WM_UNREAD_CHANGED) ++unreadChanged;
        if (message == WM_ASSIST_OPEN_CHAT) opened.push_back({*reinterpret_cast<std::wstring*>(wParam), int(lParam)});
        return false;
      };
      tray.cbSize = sizeof tray;
      tray.hWnd = main->GetHWND();
      // TrayIcon() and TrayTip() look the icon up by this id, so the number has to stay the same
      // in all three places.
      tray.uID = 100;
      tray.uFlags = NIF_MESSAGE | NIF_ICON | NIF_TIP;
      tray.uCallbackMessage = 0x46E;
      const std::wstring skin = Utf8ToWide(testsupport::SourceDir()) + L"/skin/";
      // Icons loaded from a file are not shared, so the fixture owns both handles and destroys
      // them in TearDown.
      normal = static_cast<HICON>(LoadImageW(nullptr, (skin + L"tray_online.png").c_str(), IMAGE_ICON, 0, 0, LR_LOADFROMFILE));
      offline = static_cast<HICON>(LoadImageW(nullptr, (skin + L"tray_offline.png").c_str(), IMAGE_ICON, 0, 0, LR_LOADFROMFILE));
      tray.hIcon = normal;
      wcscpy(tray.szTip, L"用户:waiter001");
      Shell_NotifyIconW(NIM_ADD, &tray);
    });
    // The request list lives outside the fixture. Clearing it keeps sounds of an earlier test out
    // of Sounds().
    platform::ClearSoundRequests();
  }
  void TearDown() override {
    ui->Run([this] {
      // The prompt goes first, on the UI thread, while the tray data and the window it points to
      // still exist.
      prompt.reset();
      // The icon leaves the tray before its handles are destroyed, so the tray does not refer to a
      // destroyed icon.
      Shell_NotifyIconW(NIM_DELETE, &tray);
      DestroyIcon(normal);
      DestroyIcon(offline);
    });
    ui->DestroyAllWindows();
    ui.reset();
    UserDbTest::TearDown();
  }

  void Settings(int chat, bool workmate, int system, bool tone) {
    SaveMessageSettings({chat, workmate, system, tone});
  }
  CMessagePrompt& Prompt() {
    if (!prompt) {
      ui->Run([this] {
        // The prompt gets the address of the fixture's own tray structure together with both icons
        // it can switch between.
        prompt = std::make_unique<CMessagePrompt>(&main->GetPaintManager(), PromptTray{&tray, normal, offline});
        prompt->SetMainWindow(main->GetHWND());
      });
    }
    return *prompt;
  }
  // The prompt's timers arrive at the main window, which forwards them.
  void ForwardTimers() {
    ui->Run([this] {
      main->onNotify = [this](Trostel::TNotifyUI& msg) {
        // Only ids 204 to 214 are passed on; 203 or 215 is ignored. The handler stays installed
        // after TearDown resets the prompt, hence the null check.
        if (msg.sType == DUI_MSGTYPE_TIMER && prompt && msg.wParam >= 204 && msg.wParam <= 214) prompt->OnTimer(msg);
      };
    });
  }
  // A timer of the prompt as the main window forwards it.
  void FireTimer(UINT id) {
    // Calls OnTimer directly, so a test need not wait for the timer to elapse.
    ui->Run([this, id] {
      Trostel::TNotifyUI msg;
      msg.sType = DUI_MSGTYPE_TIMER;
      msg.wParam = id;
      Prompt().OnTimer(msg);
    });
  }
  std::vector<std::wstring> Sounds() {
    std::vector<std::wstring> names;
    for (const auto& request : platform::SoundRequests()) {
      EXPECT_EQ(DWORD(SND_FILENAME | SND_ASYNC | SND_NODEFAULT), request.flags);
      // Keeps what follows the last backslash: in "a\b.wav" it is at index 1, so the name starts
      // at 2. Without a backslash, npos + 1 wraps to 0 and the whole string is kept.
      names.push_back(request.sound.substr(request.sound.rfind(L'\\') + 1));
    }
    return names;
  }
  HICON TrayIcon() {
    platform::TrayIconState state{};
    // The value -1 stands for no icon in the tray, which differs from an icon entry whose handle
    // is null.
    return platform::GetTrayIcon(tray.hWnd, 100, &state) ? state.icon : reinterpret_cast<HICON>(-1);
  }
  std::wstring TrayTip() {
    platform::TrayIconState state{};
    return platform::GetTrayIcon(tray.hWnd, 100, &state) ? state.tip : std::wstring();
  }
  bool ToastShown() {
    return ui->Get<bool>([] { return g_messageToast && ::IsWindowVisible(g_messageToast->GetHWND()); });
  }
  int ToastKind() {
    // Gives -1 when there is no toast object. A toast that exists but is hidden still reports its
    // kind, so use ToastShown() for visibility.
    return ui->Get<int>([] { return g_messageToast ? g_messageToast->Kind() : -1; });
  }
  std::wstring ToastText(LPCTSTR name) {
    return ui->Get<std::wstring>([name] {
      Trostel::CControlUI* control = g_messageToast ? g_messageToast->GetPaintManager().FindControl(name) : nullptr;
      return control ? control->GetText().str() : std::wstring(L"<none>");
    });
  }
  bool ToastPartVisible(LPCTSTR name) {
    return ui->Get<bool>([name] {
      Trostel::CControlUI* control = g_messageToast ? g_messageToast->GetPaintManager().FindControl(name) : nullptr;
      return control && control->IsVisible();
    });
  }

  // Unread items of each kind.
  static void AddLeave(const std::string& pin, int type = 1) {
    LocalDAL::CChatRecord::AddMessage(chattest::Msg("sid-" + pin, "2026-01-02 08:00:00", {"0:留言"}, type, 0, pin));
  }
  static void AddChat(const std::string& pin, int type = 0) {
    LocalDAL::CChatRecord::AddMessage(chattest::Msg("sid-" + pin, "2026-01-02 08:00:00", {"0:你好"}, type, 0, pin));
  }
  static void AddOrder(const std::wstring& content, int type = 1) {
    COrderMessageRecord order;
    // The id is derived from the content, so orders with different texts also get different ids.
    order.msgId = L"o-" + content;
    order.type = type;
    order.content = content;
    LocalDAL::CSysMessage::AddOrderMessage(order);
  }
  static void AddNotice(const std::wstring& title, const std::wstring& summary) {
    CSysMessageRecord notice;
    notice.title = title;
    notice.summary = summary;
    notice.noticeid = 1;
    LocalDAL::CSysMessage::AddMessage(notice);
  }
  static void AddUnified(const std::wstring& subtype, const std::wstring& subject, const std::wstring& content) {
    CUnifiedSysMsgRecord message;
    message.typeId = 3;
    message.subtypeid = 31;
    message.subtypedesc = subtype;
    message.subject = subject;
    message.content = content;
    message.messageid = L"u-" + subject;
    LocalDAL::CSysMessage::AddSysMessage(message);
  }

  struct Opened {
    std::wstring pin;
    int family;
  };
  double scale;
  std::unique_ptr<trostel_test::UiHarness> ui;
  trostel_test::SkinWindow* main = nullptr;
  NOTIFYICONDATAW tray{};
  HICON normal = nullptr;
  HICON offline = nullptr;
  std::unique_ptr<CMessagePrompt> prompt;
  int unreadChanged = 0;
  std::vector<Opened> opened;
};

}  // namespace notifytest
