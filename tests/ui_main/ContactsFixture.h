// The main window with its contact tabs on a UI thread, over fresh per-user
// stores and a data centre whose maps the tests fill; the windows it opens
// are recorded.
#pragma once

#include <filesystem>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include <trostel/UIlib.h>
#include <win/utf8.h>

#include "../localdb/ChatStoreTestSupport.h"
#include "UiHarness.h"
#include "datacenter/DataCenter.h"
#include "localdb/ChatRecord.h"
#include "ui/main/ClientWindows.h"
#include "ui/main/MainFrame.h"

namespace contactstest {

// Tests fill the data centre with PutUser and PutDepartment, call Open to start the window, then
// read and drive it through TabsTest's helpers. Those helpers use the pointers Open leaves in
// frame and pm, so Open comes first, and lookups in the control tree run on the UI thread through
// the harness. Requests for other windows end in RecordingWindows, which keeps them as text for
// the test to compare.
inline std::filesystem::path SourceRoot() {
  return std::filesystem::path(__FILE__).parent_path().parent_path().parent_path();
}

// What the main window asked of the other folders' windows.
class RecordingWindows : public IClientWindows {
 public:
  struct Toast {
    std::wstring text;
    // Stays at -1,-1 for a toast without a position; ShowReminder passes the same pair.
    POINT at{-1, -1};
  };
  std::unique_ptr<IMessagePrompt> CreateMessagePrompt(Trostel::CPaintManagerUI*, const PromptTray&) override { return nullptr; }
  IWorkbench* CreateWorkbench(const HotKeySetting&, IMessagePrompt*, HWND, IGetOption*) override { return nullptr; }
  // The request is logged although no window results: the caller gets a null handle, and the test
  // looks for "chat:" plus the peer.
  HWND CreateChatDialog(const std::wstring& peer, const std::wstring&, IMessagePrompt*, IGetOption*, HWND) override {
    Record(L"chat:" + peer);
    return nullptr;
  }
  HWND CreateTeamChatDialog(const std::string& teamId, const std::wstring& name, IMessagePrompt*, IGetOption*,
                            HWND) override {
    Record(L"team:" + platform::Utf8ToWide(teamId) + L":" + name);
    return nullptr;
  }
  HWND ShowCreateGroupDialog(IGetOption*) override { return nullptr; }
  void OpenMsgManager(const std::wstring&, int, int) override {}
  void ShowMessageAssist(HWND) override {}
  void ShowSysSettingDlg(int, HWND) override {}
  void ShowSuggestionDlg() override {}
  void ShowReminder(HWND, const std::wstring& text) override { ShowReminderAt(nullptr, text, POINT{-1, -1}); }
  void ShowReminderAt(HWND, const std::wstring& text, POINT at) override {
    std::lock_guard<std::mutex> guard(lock);
    toasts.push_back(Toast{text, at});
  }
  // Logs the text as it was before the edit, so a limit of 20 and the text "old" end the entry
  // with "|20|old". An empty phraseAnswer acts as a cancelled dialog: false is returned and the
  // caller's text stays untouched.
  bool EditPhrase(HWND, const std::wstring& caption, const std::wstring& label, int limit,
                  std::wstring& text) override {
    Record(L"edit:" + caption + L"|" + label + L"|" + std::to_wstring(limit) + L"|" + text);
    if (phraseAnswer.empty()) return false;
    text = phraseAnswer;
    return true;
  }

  void Record(const std::wstring& what) {
    std::lock_guard<std::mutex> guard(lock);
    opened.push_back(what);
  }
  // Returns a copy made under the lock, so the test can go through it while the window records
  // more.
  std::vector<std::wstring> Opened() {
    std::lock_guard<std::mutex> guard(lock);
    return opened;
  }
  std::vector<Toast> Toasts() {
    std::lock_guard<std::mutex> guard(lock);
    return toasts;
  }

  std::wstring phraseAnswer;

 private:
  std::mutex lock;
  std::vector<std::wstring> opened;
  std::vector<Toast> toasts;
};

// The data centre's maps and account record back to a known state.
inline void ResetCenter(int accountType = 1, const std::wstring& own = L"me") {
  CDataCenter& center = CDataCenter::Instance();
  {
    std::lock_guard<std::mutex> guard(center.dataLock);
    center.userMap.clear();
    center.orgMap.clear();
    center.blackList.clear();
    center.blackListAdded.clear();
    center.blackListRemoved.clear();
    center.groupRequestTimes.clear();
    center.cardMap.clear();
    center.customerSessions.clear();
    center.accountPin = own;
  }
  center.accountType = accountType;
  center.staffOrganisation = false;
  // A main window's end marks the data centre as closing.
  center.closing = false;
  // The nickname cache lies outside the maps cleared above and needs its own clearing.
  CLocalManager::ClearNickNameCache();
}

inline COrgUserEntry User(const std::wstring& pin, const std::wstring& nickname, int state, bool male = true,
                          const std::string& kind = "waiter", int type = 0) {
  COrgUserEntry user;
  user.pin = pin;
  user.nickname = nickname;
  user.state = state;
  user.bMale = male;
  user.userType = kind;
  user.type = type;
  return user;
}

inline void PutUser(const COrgUserEntry& user) {
  CDataCenter& center = CDataCenter::Instance();
  // Called before dataLock is taken: the mutex is not recursive, so a callee that locks it too
  // would deadlock inside the guard. An empty nickname registers nothing.
  if (!user.nickname.empty()) center.SetNickName(user.nickname, user.pin);
  std::lock_guard<std::mutex> guard(center.dataLock);
  center.userMap[platform::WideToUtf8(user.pin)] = user;
}

inline void PutDepartment(int id, const std::wstring& name, int father, const std::vector<std::wstring>& members) {
  CDataCenter& center = CDataCenter::Instance();
  std::lock_guard<std::mutex> guard(center.dataLock);
  // Creates the department or reuses the one with this id, whose four fields are then overwritten.
  // The father is not looked up, so departments can be added in any order.
  COrgGroupEntry& group = center.orgMap[id];
  group.id = id;
  group.GroupName = name;
  group.FatherGroup = father;
  group.members = members;
}

// A fresh user folder per test, the skin of the tree, recorded windows and
// a UI thread.
class TabsTest : public localdbtest::UserDbTest {
 protected:
  void SetUp() override {
    UserDbTest::SetUp();
    Create(DB_BASE);
    Create(DB_MESSAGE);
    Create(DB_DISCUSSGROUP);
    Trostel::CPaintManagerUI::SetInstancePath(platform::Utf8ToWide(SourceRoot().string() + "/").c_str());
    ResetCenter();
    // Must precede Open, so that the main window finds the recorder from its first request on.
    SetClientWindows(&windows);
    ui = std::make_unique<trostel_test::UiHarness>(20.0);
  }
  // Windows go first, while the harness thread and the recorder still exist. The recorder is a
  // member of the test, so its registration is withdrawn before the test object dies.
  void TearDown() override {
    if (ui) ui->DestroyAllWindows();
    ui.reset();
    SetClientWindows(nullptr);
    ResetCenter();
    UserDbTest::TearDown();
  }

  // The main window, shown, running its own message loop on the UI thread as
  // the client's loop runs it: the window's end posts the quit message, which
  // ends that loop and not the harness's, so a test may open another window.
  MainFrame* Open() {
    // Clears the pointer of an earlier window, which would otherwise end the wait below at once.
    frame = nullptr;
    // Posted without waiting for its end, because the task stays inside MessageLoop for as long as
    // the window lives.
    ui->Post([this] {
      auto* window = new MainFrame;
      const bool created = window->Create(nullptr, L"Kwellan在线客服", WS_POPUP | WS_VISIBLE, 0, 0, 0, 290, 696);
      // Set only after Create has returned, and also when it failed, so the wait ends either way;
      // the loop is entered only on success.
      frame = window;
      if (created) Trostel::CPaintManagerUI::MessageLoop();
    });
    ui->WaitFor([this] { return frame != nullptr; });
    pm = ui->WaitForWindow(L"KWGuiWindow");
    return frame;
  }
  void ShowTab(int page) {
    ui->Run([&] { dynamic_cast<Trostel::CTabLayoutUI*>(pm->FindControl(L"tabs"))->SelectItem(page); });
  }
  // Null when no control has this name or it is of another type.
  template <class List>
  List* ListOf(LPCTSTR name) {
    return ui->Get<List*>([&] { return dynamic_cast<List*>(pm->FindControl(name)); });
  }
  // Every row as "kind:key" (indented by depth), in list order.
  std::vector<std::wstring> ListRows(LPCTSTR listName, bool visibleOnly = false) {
    return ui->Get<std::vector<std::wstring>>([&] {
      std::vector<std::wstring> rows;
      auto* list = dynamic_cast<Trostel::CListUI*>(pm->FindControl(listName));
      // A missing list gives an empty result, the same as a list without rows.
      for (int i = 0; list && i < list->GetCount(); ++i) {
        Trostel::CControlUI* row = list->GetItemAt(i);
        if (visibleOnly && !row->IsVisible()) continue;
        auto* node = reinterpret_cast<CListNode*>(row->GetTag());
        // Two spaces per level: level 2, num3 1 and text1 "ann" give "    1:ann".
        rows.push_back(std::wstring(2 * node->data().level, L' ') + std::to_wstring(node->data().num3) + L":" +
                       node->data().text1);
      }
      return rows;
    });
  }
  CListNode* Row(LPCTSTR listName, const std::wstring& key, int nth = 0) {
    return ui->Get<CListNode*>([&]() -> CListNode* {
      auto* list = dynamic_cast<Trostel::CListUI*>(pm->FindControl(listName));
      for (int i = 0; list && i < list->GetCount(); ++i) {
        auto* node = reinterpret_cast<CListNode*>(list->GetItemAt(i)->GetTag());
        // The count drops only on a matching key. With keys a, b, a and nth 1, the first a lowers
        // nth to 0 and the third row is returned; too few matches give null.
        if (node->data().text1 == key && nth-- == 0) return node;
      }
      return nullptr;
    });
  }
  std::wstring Label(CListNode* node, LPCTSTR name) {
    return ui->Get<std::wstring>([&] {
      Trostel::CControlUI* label = pm->FindSubControlByName(node->row(), name);
      return label ? std::wstring(label->GetText().GetData()) : std::wstring(L"<none>");
    });
  }
  void Notify(CListNode* node, LPCTSTR type) {
    ui->Run([&] { pm->SendNotify(node->row(), type); });
    // Lets work queued by the handlers finish before the test checks the outcome.
    ui->RunUntilIdle();
  }
  void Post(UINT message, WPARAM wParam, LPARAM lParam) {
    PostMessageW(frame->GetHWND(), message, wParam, lParam);
    ui->RunUntilIdle();
  }

  // Declared before ui: members are destroyed in reverse order, so the harness is gone before the
  // recorder.
  RecordingWindows windows;
  std::unique_ptr<trostel_test::UiHarness> ui;
  // Not owned here; Open replaces both pointers, and they must not be used once their window has
  // ended.
  MainFrame* frame = nullptr;
  Trostel::CPaintManagerUI* pm = nullptr;
};

}  // namespace contactstest
