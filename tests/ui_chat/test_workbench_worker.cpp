// Received messages stored first in a real per-user SQLCipher store, then
// read back by the worker into a window's view: marked read, only the last
// of quick selection changes shown, delivered while a modal box is open,
// and a worker that outlives its window.
#include <gtest/gtest.h>

#include <mutex>

#include "../localdb/LocalDbTestSupport.h"
#include "SkinWindow.h"
#include "UiHarness.h"
#include "datacenter/LocalManager.h"
#include "model/ChatMessages.h"
#include "ui/chat/ChatRender.h"
#include "datacenter/IncomingRecord.h"
#include "ui/chat/WorkbenchWorker.h"
#include "ui/main/MessageBox.h"

using namespace Trostel;

namespace {

struct ChatStore : CLocalManager {};

CChat_Msg Message(const std::string& sid, const std::string& text) {
  CChat_Msg message;
  message.envSid = sid;
  message.envFrom = "cust-" + sid;
  message.envDatetime = "2026-12-18 09:00:00";
  message.json.D = text;
  return message;
}

// What the window was handed, in order: "clear" and the texts of each list.
struct Delivery {
  std::mutex lock;
  std::vector<std::string> log;
  void Add(const std::string& entry) {
    std::lock_guard<std::mutex> guard(lock);
    log.push_back(entry);
  }
  std::vector<std::string> Log() {
    std::lock_guard<std::mutex> guard(lock);
    return log;
  }
};

class WorkbenchWorkerTest : public localdbtest::UserDbTest {
 protected:
  void SetUp() override {
    UserDbTest::SetUp();
    window = ui.Get<trostel_test::SkinWindow*>([] {
      return trostel_test::SkinWindow::Open(
          L"<Window size=\"300,200\"><VerticalLayout><RichEdit name=\"view\" readonly=\"true\" />"
          L"</VerticalLayout></Window>");
    });
    window->onMessage = [this](UINT message, WPARAM wParam, LPARAM lParam) {
      return message == WM_WORKBENCH_TASK_DONE && OnTaskDone(wParam, lParam);
    };
    worker = CWorkbenchWorker::Create(window->GetHWND(), &store);
  }
  void TearDown() override {
    EXPECT_TRUE(worker->Stop());
    ui.DestroyAllWindows();
    UserDbTest::TearDown();
  }
  bool OnTaskDone(WPARAM code, LPARAM lParam) {
    auto* view = static_cast<CRichEditUI*>(window->Find(L"view"));
    if (code == WTD_CLEAR_VIEW) {
      if (lParam) ClearRichEdit(view);
      delivered.Add(lParam ? "clear" : "keep");
    } else if (code == WTD_SHOW_MESSAGES) {
      auto* records = reinterpret_cast<std::vector<CChatMsgRecord>*>(lParam);
      std::string texts;
      for (CChatMsgRecord& record : *records)
        for (Element* element : record.elements) texts += (texts.empty() ? "" : "|") + element->content;
      delivered.Add(texts);
      ShowRecords(view, *records, ChatViewContext{});
      if (onShow) onShow();
    }
    return true;
  }
  void Store(const std::string& sid, const std::string& text) {
    EXPECT_EQ(StoreIncomingMessage(Message(sid, text), kIncomingCustomer, 0, window->GetHWND()), -1);
  }
  // Selects the session and loads it, as a click on its row does.
  void Select(const std::string& sid, bool clear = true) {
    const std::wstring wide(sid.begin(), sid.end());
    worker->SetCurrentSession(wide);
    worker->QueueSessionLoad(clear, false, wide);
  }
  std::wstring ViewText() {
    return ui.Get<std::wstring>([&] { return static_cast<CRichEditUI*>(window->Find(L"view"))->GetTextRange(0, -1).str(); });
  }
  std::string Flags(const std::string& sid) {
    return Rows(DB_MESSAGE, "SELECT group_concat(m.Flag, '') FROM Message m JOIN SidInfo s ON s.id = m.sidID "
                            "WHERE s.sid = '" + sid + "' ORDER BY m.id;");
  }

  trostel_test::UiHarness ui;
  trostel_test::SkinWindow* window = nullptr;
  ChatStore store;
  std::shared_ptr<CWorkbenchWorker> worker;
  Delivery delivered;
  std::function<void()> onShow;
};

}  // namespace

TEST_F(WorkbenchWorkerTest, StoredMessagesAreReadBackMarkedReadAndOnlyNewOnesFollow) {
  Store("sid-1", "你好");
  Store("sid-1", "在吗");
  EXPECT_EQ(Flags("sid-1"), "00\n");
  ui.Run([&] { Select("sid-1"); });
  ASSERT_TRUE(ui.WaitFor([&] { return delivered.Log().size() == 2; }));
  EXPECT_EQ(delivered.Log(), (std::vector<std::string>{"clear", "你好|在吗"}));
  EXPECT_EQ(Flags("sid-1"), "11\n");
  EXPECT_NE(ViewText().find(L"在吗"), std::wstring::npos);

  // A new message for the session on screen: only it is read and appended.
  Store("sid-1", "第三条");
  ui.Run([&] { worker->QueueSessionLoad(false, false, L"sid-1"); });
  ASSERT_TRUE(ui.WaitFor([&] { return delivered.Log().size() == 4; }));
  EXPECT_EQ(delivered.Log()[2], "keep");
  EXPECT_EQ(delivered.Log()[3], "第三条");
  EXPECT_EQ(Flags("sid-1"), "111\n");
  const std::wstring text = ViewText();
  EXPECT_NE(text.find(L"你好"), std::wstring::npos);
  EXPECT_NE(text.find(L"第三条"), std::wstring::npos);

  // A message for another session stays unread.
  Store("sid-2", "别的客户");
  EXPECT_EQ(Flags("sid-2"), "0\n");
}

TEST_F(WorkbenchWorkerTest, QuickSelectionChangesShowOnlyTheLastSession) {
  for (const char* sid : {"sid-0", "sid-1", "sid-2", "sid-3"}) Store(sid, std::string("text of ") + sid);
  // While the worker hands over the first session, three more are selected.
  onShow = [&] {
    onShow = nullptr;
    for (const char* sid : {"sid-1", "sid-2", "sid-3"}) Select(sid);
  };
  ui.Run([&] { Select("sid-0"); });
  ASSERT_TRUE(ui.WaitFor([&] { return delivered.Log().size() == 4; }));
  ui.RunUntilIdle();
  EXPECT_EQ(delivered.Log(), (std::vector<std::string>{"clear", "text of sid-0", "clear", "text of sid-3"}));
  const std::wstring text = ViewText();
  EXPECT_NE(text.find(L"text of sid-3"), std::wstring::npos);
  EXPECT_EQ(text.find(L"text of sid-0"), std::wstring::npos);
  // The skipped sessions were not even read.
  EXPECT_EQ(Flags("sid-1"), "0\n");
  EXPECT_EQ(Flags("sid-2"), "0\n");
  EXPECT_EQ(Flags("sid-3"), "1\n");
}

TEST_F(WorkbenchWorkerTest, ClearingTheCurrentCustomerDropsItsPendingLoad) {
  for (const char* sid : {"sid-0", "sid-1", "sid-2"}) Store(sid, std::string("text of ") + sid);
  onShow = [&] {
    onShow = nullptr;
    Select("sid-1");
    worker->SetCurrentSession(L"");
  };
  ui.Run([&] { Select("sid-0"); });
  ASSERT_TRUE(ui.WaitFor([&] { return delivered.Log().size() == 2; }));
  // Loads run in order: once sid-2 is shown, sid-1's turn has passed.
  ui.Run([&] { Select("sid-2"); });
  ASSERT_TRUE(ui.WaitFor([&] { return delivered.Log().size() == 4; }));
  EXPECT_EQ(delivered.Log(), (std::vector<std::string>{"clear", "text of sid-0", "clear", "text of sid-2"}));
  EXPECT_EQ(Flags("sid-1"), "0\n");
}

TEST_F(WorkbenchWorkerTest, MessagesArriveWhileAModalBoxIsOpen) {
  CPaintManagerUI::SetResourcePath(platform::Utf8ToWide(testsupport::SourceDir() + "/skin/").c_str());
  Store("sid-1", "during the box");
  ui.Post([&] { ShowMessageBox(window->GetHWND(), L"确定要隐藏客服工作平台吗？", 1); });
  ASSERT_NE(ui.WaitForWindow(L"CKwMessageBox"), nullptr);
  // The worker's sends are served by the box's loop.
  Select("sid-1");
  ASSERT_TRUE(ui.WaitFor([&] { return delivered.Log().size() == 2; }));
  EXPECT_NE(ViewText().find(L"during the box"), std::wstring::npos);
  EXPECT_TRUE(ui.AnswerModal(L"CKwMessageBox", L"btnOne"));
}

TEST_F(WorkbenchWorkerTest, TheWorkerOutlivesItsWindow) {
  Store("sid-1", "for nobody");
  worker->SetCurrentSession(L"sid-1");
  ui.Run([&] { ::DestroyWindow(window->GetHWND()); });
  ui.RunUntilIdle();
  window = nullptr;
  std::weak_ptr<CWorkbenchWorker> kept = worker;
  worker->QueueSessionLoad(true, false, L"sid-1");
  std::shared_ptr<CWorkbenchWorker> last = worker;
  worker.reset();
  last.reset();
  // Only the thread holds it now; it reads, finds nobody to tell and goes on.
  std::shared_ptr<CWorkbenchWorker> alive = kept.lock();
  ASSERT_NE(alive, nullptr);
  ASSERT_TRUE(ui.WaitFor([&] { return Flags("sid-1") == "1\n"; }));
  EXPECT_TRUE(alive->IsRunning());
  EXPECT_TRUE(delivered.Log().empty());
  worker = alive;  // stopped by TearDown
}
