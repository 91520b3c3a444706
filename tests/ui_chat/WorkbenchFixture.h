// The workbench in a test: a user folder of its own with real per-user
// stores, a stand-in main window that records what the workbench tells it,
// a recording message prompt, and the window on the harness's UI thread.
// Customer messages reach it as the data centre sends them: a
// WM_DATACENTER_NOTIFY sent from another thread.
#pragma once

#include <gtest/gtest.h>

#include <atomic>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "SkinWindow.h"
#include "UiHarness.h"
#include "app/LocalFileManage.h"
#include "app/StringConvert.h"
#include "datacenter/DataCenter.h"
#include "model/ChatMessages.h"
#include "tests/localdb/LocalDbTestSupport.h"
#include "tests/support/TestSupport.h"
#include "ui/chat/DlgWorkbench.h"
#include "ui/chat/WorkbenchWorker.h"
#include "ui/main/UiMessages.h"

namespace workbenchtest {

// The fixture drives one hidden CDlgWorkbench that lives on the harness's UI thread while the test
// body runs on its own thread. SetUp resets the shared CDataCenter and starts the harness; a test
// then calls Open, which must come before the helpers because `wb`, `hwnd` and `pm` are null until
// then. Push delivers a message and returns once the window has gone idle, so the helpers, which
// go to the UI thread through `ui`, see its result. What the workbench reports outwards collects
// in `prompt`, `onlineChanges` and `closedTold`.
constexpr wchar_t kOwnAccount[] = L"waiter001";

// Keeps the kinds in call order, duplicates included, so a test can compare a whole sequence. The
// remaining overrides do nothing, and Mode gives a constant.
class RecordingPrompt : public IMessagePrompt {
 public:
  void SetMainWindow(HWND) override {}
  void SetOwnStatus(int) override {}
  int Mode() const override { return 3; }
  void Prompt(int kind) override { prompts.push_back(kind); }
  void OnTimer(Trostel::TNotifyUI&) override {}
  void ReloadSetting() override {}
  void StopFlash() override {}
  void PopNewChatMessage(int kind) override { newMessages.push_back(kind); }
  std::vector<int> prompts;
  std::vector<int> newMessages;
};

// Today's date (local time) with `time`: always within the last day's
// messages the conversation view loads.
inline std::string Today(const std::string& time) { return GetTodayString() + " " + time; }

struct Message {
  std::string sid;
  std::string from;
  std::string text;
  int command = 0;
  // Evaluated for each Message built without its own datetime, so the date is that of the moment
  // of construction, not of program start.
  std::string datetime = Today("09:30:15");
  int referNum = 0;
};

class WorkbenchTest : public localdbtest::UserDbTest {
 protected:
  void SetUp() override {
    UserDbTest::SetUp();
    CDataCenter& center = CDataCenter::Instance();
    {
      // The data centre is a singleton that outlives each test, so whatever the previous test left
      // in these fields is overwritten before a window can read it.
      std::lock_guard<std::mutex> guard(center.dataLock);
      center.accountPin = kOwnAccount;
      center.blackList.clear();
      center.welcomeFlag = false;
      center.autoReplyFlag = false;
    }
    // Copied once, here. A derived fixture that needs another type has to set its member before
    // SetUp runs; a change in the test body no longer reaches the data centre.
    center.accountType = accountType;
    center.closing = false;
    // Set before the harness exists, so that windows opened on it find their skin files. The path
    // is the source folder and ends in a slash.
    Trostel::CPaintManagerUI::SetInstancePath(
        Trostel::CDuiString((Utf8ToWide(testsupport::SourceDir()) + L"/").c_str()));
    ui = std::make_unique<trostel_test::UiHarness>();
  }

  // The order matters: the worker stops while the workbench still exists, then the windows go,
  // then the UI thread's harness. The null checks cover a test that never called Open.
  void TearDown() override {
    if (wb && wb->Worker()) wb->Worker()->Stop();
    if (ui) ui->DestroyAllWindows();
    ui.reset();
    // Open put `hwnd` into this map, and the singleton would carry the dead handle into the next
    // test.
    CDataCenter::Instance().windowMap.clear();
    UserDbTest::TearDown();
  }

  // The workbench created hidden, as the main window creates it.
  bool Open() {
    ui->Run([this] {
      owner = trostel_test::SkinWindow::Open(L"<Window size=\"300,200\"><VerticalLayout/></Window>", nullptr, false,
                                            L"MainStandIn");
      owner->onMessage = [this](UINT message, WPARAM wParam, LPARAM lParam) {
        if (message == WM_DATACENTER_NOTIFY && wParam == DCN_CUSTOMER_ONLINE_CHANGED && lParam) {
          // The text behind lParam is copied into a wstring during the call, so the test doesn't
          // depend on how long the sender keeps its buffer. The null check above is needed because
          // a wstring can't be built from a null pointer.
          onlineChanges.push_back(reinterpret_cast<LPCWSTR>(lParam));
        }
        if (message == WM_CHAT_CLOSED) ++closedTold;
        return false;
      };
      HotKeySetting showRight{1, MOD_CONTROL | MOD_SHIFT, 68};
      wb = new CDlgWorkbench(showRight, &prompt);
      hwnd = wb->CreateHidden(owner->GetHWND(), nullptr);
      CDataCenter::Instance().RegisterWindow(WID_WORKBENCH, hwnd);
      pm = &wb->GetPaintManager();
    });
    ui->RunUntilIdle();
    return hwnd != nullptr;
  }

  // Sends one customer message from another thread, as the data centre
  // does, and waits until the window has handled it.
  void Push(const Message& m, WPARAM code = DCN_CONVERSATION_MESSAGE) {
    // Lives on this stack frame, and the window gets only its address. That holds because
    // SendMessage returns after the handler has finished and join waits for the sending thread.
    CChat_Msg message;
    message.envSid = m.sid;
    message.envFrom = m.from;
    message.envDatetime = m.datetime;
    message.json.D = m.text;
    message.json.flags = m.command;
    message.referNum = m.referNum;
    message.pid = 7;
    message.panelInfo.level = "金牌会员";
    message.panelInfo.address = "北京";
    HWND target = hwnd;
    // Must not be called from the UI thread: join would block that thread while the sender waits
    // for it to handle the message, and neither would go on.
    std::thread([&] { ::SendMessageW(target, WM_DATACENTER_NOTIFY, code, reinterpret_cast<LPARAM>(&message)); })
        .join();
    ui->RunUntilIdle();
  }

  // T has to be named by the caller, as in OnUi<int>(...), since it can't be deduced from a lambda
  // through std::function.
  template <class T>
  T OnUi(const std::function<T()>& fn) {
    return ui->Get<T>(fn);
  }
  bool Visible() {
    return ui->Get<bool>([this] { return ::IsWindowVisible(hwnd) != FALSE; });
  }
  int RowCount() {
    return ui->Get<int>([this] { return wb->ConsultingList()->GetCount(); });
  }
  // The index must lie between 0 and RowCount() - 1, as the item is dereferenced directly. The
  // node is the one the row's tag points to, not a copy.
  CustomerNode* NodeAt(int index) {
    return ui->Get<CustomerNode*>([this, index] {
      return reinterpret_cast<CustomerNode*>(wb->ConsultingList()->GetItemAt(index)->GetTag());
    });
  }
  // Null when the sid has no entry, which lets a test check that a conversation has left the list.
  CustomerNode* Consulting(const std::string& sid) {
    return ui->Get<CustomerNode*>([this, sid] {
      auto found = wb->ConsultingMap().find(Utf8ToWide(sid));
      return found == wb->ConsultingMap().end() ? nullptr : found->second;
    });
  }
  std::wstring ViewText() {
    return ui->Get<std::wstring>([this] {
      auto* view = static_cast<Trostel::CRichEditUI*>(pm->FindControl(L"view_richedit"));
      return view ? view->GetText().str() : std::wstring();
    });
  }
  // Waits for the text instead of reading once, for content that arrives after the window has gone
  // idle; false if it hasn't appeared when the wait ends.
  bool ViewShows(const std::wstring& text) {
    return ui->WaitFor([&] {
      auto* view = static_cast<Trostel::CRichEditUI*>(pm->FindControl(L"view_richedit"));
      return view && view->GetText().str().find(text) != std::wstring::npos;
    });
  }
  // The part `name` of a row, on the UI thread.
  Trostel::CControlUI* Part(CustomerNode* node, LPCTSTR name) {
    return ui->Get<Trostel::CControlUI*>([&] { return pm->FindSubControlByName(node->row(), name); });
  }
  // False both for a hidden part and for one that doesn't exist.
  bool PartVisible(CustomerNode* node, LPCTSTR name) {
    return ui->Get<bool>([&] {
      Trostel::CControlUI* part = pm->FindSubControlByName(node->row(), name);
      return part && part->IsVisible();
    });
  }
  std::wstring PartText(CustomerNode* node, LPCTSTR name) {
    return ui->Get<std::wstring>([&] {
      Trostel::CControlUI* part = pm->FindSubControlByName(node->row(), name);
      return part ? part->GetText().str() : std::wstring(L"<none>");
    });
  }
  std::wstring Text(LPCTSTR name) {
    return ui->Get<std::wstring>([&] {
      Trostel::CControlUI* control = pm->FindControl(name);
      return control ? control->GetText().str() : std::wstring(L"<none>");
    });
  }

  int accountType = 1;
  std::unique_ptr<trostel_test::UiHarness> ui;
  trostel_test::SkinWindow* owner = nullptr;
  CDlgWorkbench* wb = nullptr;
  HWND hwnd = nullptr;
  Trostel::CPaintManagerUI* pm = nullptr;
  // The workbench holds this object's address. Members are destroyed only after TearDown has taken
  // the windows down, so it outlives its user.
  RecordingPrompt prompt;
  std::vector<std::wstring> onlineChanges;
  int closedTold = 0;
};

}  // namespace workbenchtest
