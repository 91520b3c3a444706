// The page's changes reaching the server: the SOAP role on 127.0.34.1:80
// records each finishSync. A quiet minute after the last change one request
// carries every entry with its action word; a refused commit marks the
// changes again and the next one resends them; once accepted nothing is sent
// again, and the server's next list replaces the page.
#include <gtest/gtest.h>

#include "ReplyWorkbench.h"
#include "model/JsonAdapter.h"
#include "net/NetLayerInterface.h"
#include "tests/support/TestSupport.h"

using namespace replytest;

namespace {

// Runs the workbench page against a local SOAP peer and reads back what the peer recorded, so the
// checks see the commits as they went over the wire. Each test edits the page on the UI thread,
// moves the tick count past the quiet minute, calls CommitChanges and then parses the record file.
// The control file decides how the peer answers, so an answer must be written before the commit it
// is meant for. The network layer is a singleton shared with other tests, which is why the fixture
// detaches its listener and resets the tick offset at the end.
const std::string kAddr = "127.0.34.1";

class ReplySync : public ReplyWorkbenchTest {
 protected:
  // If StartPeer fails, the ASSERT skips the test body, but TearDown still runs.
  void SetUp() override {
    ReplyWorkbenchTest::SetUp();
    record_ = dir_.file("requests.jsonl");
    control_ = dir_.file("control");
    // The empty file exists before the first request, so Commits returns an empty list rather than
    // depending on the peer to create it.
    testsupport::WriteFile(record_, "");
    Answer(1);
    ASSERT_TRUE(testsupport::StartPeer(soap_, "soap_service", kAddr, 80,
                                       {"--record", record_, "--control", control_, "--lifetime", "120"},
                                       dir_.file("soap.log")));
    CNetLayerInterface& layer = CNetLayerInterface::Instance();
    layer.profileSync.endpoint = "http://" + kAddr + "/services/profileSyncService";
    layer.SetPin("waiter001");
    layer.SetSid("sid-0001");
    layer.listener = &CDataCenter::Instance();
  }
  // The wait needs the UI thread and therefore comes before the base TearDown. The listener is
  // cleared only once no commit is running.
  void TearDown() override {
    EXPECT_TRUE(ui->WaitFor([] { return !CommitRunning(); }, 40000));
    CNetLayerInterface::Instance().listener = nullptr;
    platform::SetTickOffset(0);
    ReplyWorkbenchTest::TearDown();
  }
  static bool CommitRunning() {
    CNetLayerInterface& layer = CNetLayerInterface::Instance();
    // The flag is read under the layer's own lock, because the commit runs alongside the thread
    // that polls here.
    std::lock_guard<std::mutex> guard(layer.replyLock);
    return layer.replyCommitRunning;
  }
  void Answer(int resultCode) {
    // The value of data is itself JSON in a string, hence the double escaping. Answer(0) yields a
    // resultCode of 0, which the page takes as a refusal; 1 means accepted.
    testsupport::WriteFile(control_, "answer\n{\"data\":\"{\\\"message\\\":\\\"结果\\\",\\\"resultCode\\\":" +
                                         std::to_string(resultCode) + "}\"}");
  }
  // Lets the quiet minute pass, ticks timer 200 and waits for the answer.
  void QuietMinuteThenTick() {
    // The offset only grows within a test: after a change at 50000 the next calls give 111000,
    // 172000 and 233000, each more than 60000 past the one before.
    offset_ += 61000;
    platform::SetTickOffset(offset_);
    ui->Run([this] { Page()->CommitChanges(); });
    ASSERT_TRUE(ui->WaitFor([] { return !CommitRunning(); }, 40000));
    ui->RunUntilIdle();
  }
  // Each recorded commit as "ACTION name[ACTION phrase,...]" per group.
  std::vector<std::string> Commits() {
    std::vector<std::string> commits;
    std::string text = testsupport::ReadFile(record_);
    // Only lines ended by a newline are read, so a record still being written is left for the next
    // call.
    for (size_t at = 0, end; (end = text.find('\n', at)) != std::string::npos; at = end + 1) {
      Json::Value request, envelope, groups;
      if (!JsonRule::Parse(text.substr(at, end - at), request)) continue;
      // JSON is nested three deep as strings: the recorded line holds arg0, which holds the
      // envelope, whose itemSequence holds the array of groups. A line that fails at one of these
      // levels is skipped and not counted.
      if (!JsonRule::Parse(request["arg0"].asString(), envelope)) continue;
      const Json::Value& section = envelope["data"]["syncList"][0];
      if (!JsonRule::Parse(section["itemSequence"].asString(), groups)) continue;
      std::string commit;
      for (const Json::Value& group : groups) {
        commit += group["action"].asString() + " " + group["item"].asString() + "[";
        for (const Json::Value& phrase : group["childrenActions"])
          commit += phrase["action"].asString() + " " + phrase["item"].asString() + ",";
        commit += "] ";
      }
      commits.push_back(commit);
    }
    return commits;
  }

  testsupport::TempDir dir_;
  // Declared after dir_, so it is destroyed before the directory that holds the peer's files.
  testsupport::ChildProcess soap_;
  std::string record_;
  std::string control_;
  DWORD offset_ = 0;
};

TEST_F(ReplySync, ACommitCarriesTheActionWordsAndARefusalSendsThemAgain) {
  ASSERT_TRUE(OpenWithReplies());
  ui->Run([this] {
    CQuickReplySettingPage* page = Page();
    page->DeleteRow(Node(L"Hello, how can I help?"));
    page->MoveRowDown(Node(L"问候"));
  });
  // Fifty seconds later: the minute runs from this change.
  offset_ = 50000;
  // The clock moves before the second deletion, so that change is stamped at 50000 and the commit
  // right after it finds almost no quiet time.
  platform::SetTickOffset(offset_);
  ui->Run([this] { Page()->DeleteRow(Node(L"say HELLO to the courier")); });
  ui->Run([this] { Page()->CommitChanges(); });
  EXPECT_TRUE(Commits().empty()) << "too soon after the last change";
  Answer(0);
  QuietMinuteThenTick();
  // 问候 was moved down and so comes second. Deleted phrases still travel, marked DEL, beside
  // untouched ones marked NONE, and a group with a changed phrase is marked UPD.
  const std::string first =
      "UPD 物流[NONE 今天下单明天发货,DEL say HELLO to the courier,] UPD 问候[NONE 您好，请问有什么可以帮您？,DEL "
      "Hello, how can I help?,] ";
  ASSERT_EQ(Commits(), std::vector<std::string>{first});
  // The refusal came back: the same changes go again.
  EXPECT_TRUE(ui->WaitFor([this] { return Page()->Model().Pending(); }));
  Answer(1);
  QuietMinuteThenTick();
  EXPECT_EQ(Commits(), (std::vector<std::string>{first, first}));
  QuietMinuteThenTick();
  EXPECT_EQ(Commits().size(), 2u) << "an accepted commit is not sent again";
}

TEST_F(ReplySync, TheServersNextListReplacesThePage) {
  ASSERT_TRUE(OpenWithReplies());
  CListNode* logistics = Node(L"物流");
  ui->Run([this, logistics] {
    Page()->List()->SetNodeText(logistics, L"快递");
    Page()->RenameInModel(logistics);
  });
  // The rename has to be accepted first; a change still pending would keep the new list off the
  // page.
  QuietMinuteThenTick();
  ASSERT_EQ(Commits().size(), 1u);
  // The server stores its new list and tells the workbench.
  ASSERT_EQ(0, LocalDAL::CFastReply::AddFastReplyGroup({{5, L"新分组", {{0, 51, L"服务器的短语"}}}}));
  ui->Run([this] { ::SendMessageW(hwnd, WM_DATACENTER_NOTIFY, DCN_QUICK_REPLIES_READY, 0); });
  EXPECT_EQ(Rows(), (std::vector<std::wstring>{L"新分组", L"  服务器的短语 (hidden)"}));
  EXPECT_EQ(Model(), "新分组:0[服务器的短语:0]");
}

TEST_F(ReplySync, AListArrivingWhileChangesArePendingWaitsForTheirCommit) {
  ASSERT_TRUE(OpenWithReplies());
  ui->Run([this] { Page()->DeleteRow(Node(L"问候")); });
  ASSERT_EQ(0, LocalDAL::CFastReply::AddFastReplyGroup({{5, L"新分组", {}}}));
  ui->Run([this] { ::SendMessageW(hwnd, WM_DATACENTER_NOTIFY, DCN_QUICK_REPLIES_READY, 0); });
  EXPECT_EQ(Rows()[0], L"物流") << "the deletion stays on the page";
  Answer(1);
  QuietMinuteThenTick();
  ASSERT_EQ(Commits().size(), 1u);
  // Ten bytes are four for "DEL " and three for each of the two characters in UTF-8.
  EXPECT_EQ(Commits()[0].substr(0, 10), "DEL 问候");
  // The same notification was held back earlier; with the deletion accepted, it now loads the
  // stored list.
  ui->Run([this] { ::SendMessageW(hwnd, WM_DATACENTER_NOTIFY, DCN_QUICK_REPLIES_READY, 0); });
  EXPECT_EQ(Rows(), (std::vector<std::wstring>{L"新分组"}));
}

}  // namespace
