// The colleague chat window (headless, a user folder of its own), each
// measure beside a baseline taken in the same run.
//
// BM_HistoryLastPage: a conversation of 5,000 stored messages; the history
//   panel shows its last page of 60 and the window is painted (page_ms
//   median and max; goal under 100), against the store's read of that page
//   plus the same 60 records' text written into a bare rich edit of the same
//   size and painted (bare_ms median); ratio of the medians (goal at most
//   1.5).
// BM_ColleagueBurst: 1,000 colleague messages sent to an open window from
//   another thread, as the data centre's receive thread sends them, until
//   all are shown and stored (burst_ms), against the same records stored
//   through LocalDAL::CChatRecord::AddMessage alone (store_ms); ratio (goal
//   at most 1.3). Each send blocks the UI thread while it is handled:
//   handle_ms_max and handle_ms_p99 (goal at most 16).
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <string>
#include <thread>
#include <vector>

#include "SkinWindow.h"
#include "TestSupport.h"
#include "UiHarness.h"
#include "app/LocalFileManage.h"
#include "app/StringConvert.h"
#include "datacenter/DataCenter.h"
#include "localdb/ChatRecord.h"
#include "model/ChatMessages.h"
#include "ui/chat/ChatDialog.h"

namespace {

using Clock = std::chrono::steady_clock;

double Ms(Clock::time_point start) { return std::chrono::duration<double, std::milli>(Clock::now() - start).count(); }

class NoPrompt : public IMessagePrompt {
 public:
  void SetMainWindow(HWND) override {}
  void SetOwnStatus(int) override {}
  int Mode() const override { return 3; }
  void Prompt(int) override {}
  void OnTimer(Trostel::TNotifyUI&) override {}
  void ReloadSetting() override {}
  void StopFlash() override {}
};

class AllOnline : public IGetOption {
 public:
  int GetOption(LPCWSTR) override { return 1; }
};

// A user folder of its own and the skins of the source tree.
struct Session {
  testsupport::TempDir documents;
  Session(const wchar_t* folder) {
    setenv("VANTREL_DOCUMENTS", documents.path().c_str(), 1);
    SetUserFolderName(folder);
    CDataCenter& center = CDataCenter::Instance();
    {
      std::lock_guard<std::mutex> guard(center.dataLock);
      center.accountPin = L"waiter001";
    }
    Trostel::CPaintManagerUI::SetInstancePath(
        Trostel::CDuiString((Utf8ToWide(testsupport::SourceDir()) + L"/").c_str()));
  }
  ~Session() { SetUserFolderName(L""); }
};

CChatMsgRecord Line(int n, const std::string& peer) {
  ChatMsgHeader header;
  header.sid = header.pin = peer;
  char stamp[32];
  std::snprintf(stamp, sizeof stamp, "2026-%02d-%02d %02d:%02d:%02d", 1 + n / 20000 % 12, 1 + n / 720 % 28,
                n / 60 % 12 + 8, n % 60, n * 7 % 60);
  header.stamp = stamp;
  header.flag = 1;
  header.msgHaveFlag = n % 3 == 0 ? 1 : 0;
  CChatMsgRecord record(header);
  auto* text = new TextEle;
  text->content = "第" + std::to_string(n) + "条：客户说订单还没有发货，麻烦帮忙查一下物流，谢谢！";
  record.elements.push_back(text);
  return record;
}

ChatDialog* OpenChat(trostel_test::UiHarness& ui, NoPrompt& prompt, AllOnline& online) {
  ChatDialog* chat = ui.Get<ChatDialog*>([&] {
    auto* window = new ChatDialog(std::wstring(L"colleague_li"), &prompt, &online);
    window->CreateChat(nullptr, L"小李");
    ::ShowWindow(window->GetHWND(), SW_SHOW);
    return window;
  });
  ui.AdvanceClock(600);
  return chat;
}

double Median(std::vector<double> values) {
  std::sort(values.begin(), values.end());
  return values[values.size() / 2];
}

const wchar_t kBareSkin[] = LR"(<Window size="375,360"><VerticalLayout>
  <RichEdit name="view" readonly="true" multiline="true" maxchar="16777216" textpadding="6,4,6,4"/>
</VerticalLayout></Window>)";

void BM_HistoryLastPage(benchmark::State& state) {
  Session session(L"bench_history");
  for (int n = 0; n < 5000; ++n) LocalDAL::CChatRecord::AddMessage(Line(n, "colleague_li"));
  trostel_test::UiHarness ui;
  NoPrompt prompt;
  AllOnline online;
  for (auto _ : state) {
    ChatDialog* chat = OpenChat(ui, prompt, online);
    ui.Run([chat] { chat->ToggleHistoryPanel(); });
    ui.AdvanceClock(300);
    std::vector<double> page, bare;
    for (int i = 0; i < 15; ++i) {
      const Clock::time_point start = Clock::now();
      ui.Run([chat] {
        chat->ShowHistoryPage(HISTORY_LAST);
        ::UpdateWindow(chat->GetHWND());
      });
      page.push_back(Ms(start));
    }
    auto* window = ui.Get<trostel_test::SkinWindow*>([] { return trostel_test::SkinWindow::Open(kBareSkin); });
    ui.RunUntilIdle();
    for (int i = 0; i < 15; ++i) {
      const Clock::time_point start = Clock::now();
      ui.Run([window] {
        LocalDAL::HistoryQuery query;
        query.pageSize = 60;
        query.page = 0;
        std::vector<CChatMsgRecord> records;
        LocalDAL::CChatRecord::GetHistoryMsg("colleague_li", query, &records);
        TakeElements(records);
        auto* view = static_cast<Trostel::CRichEditUI*>(window->Find(L"view"));
        view->SetText(L"");
        for (CChatMsgRecord& record : records) {
          view->SetSelNone();
          view->ReplaceSel((Utf8ToWide(record.stamp) + L"\n").c_str());
          for (Element* element : record.elements) view->ReplaceSel(Utf8ToWide(element->content).c_str());
          view->ReplaceSel(L"\n");
        }
        view->EndDown();
        ::UpdateWindow(window->GetHWND());
      });
      bare.push_back(Ms(start));
    }
    state.counters["page_ms_median"] = Median(page);
    state.counters["page_ms_max"] = *std::max_element(page.begin(), page.end());
    state.counters["bare_ms_median"] = Median(bare);
    state.counters["ratio"] = Median(page) / Median(bare);
    state.counters["page_number"] = ui.Get<double>([chat] { return chat->Pager().currentPage; });
  }
  ui.DestroyAllWindows();
}
BENCHMARK(BM_HistoryLastPage)->Iterations(1)->Unit(benchmark::kMillisecond);

void BM_ColleagueBurst(benchmark::State& state) {
  Session session(L"bench_burst");
  trostel_test::UiHarness ui;
  NoPrompt prompt;
  AllOnline online;
  constexpr int kMessages = 1000;
  for (auto _ : state) {
    // Baseline: the store's own rate, in a session of another colleague.
    Clock::time_point start = Clock::now();
    for (int n = 0; n < kMessages; ++n) LocalDAL::CChatRecord::AddMessage(Line(n, "colleague_base"));
    const double storeMs = Ms(start);

    ChatDialog* chat = OpenChat(ui, prompt, online);
    const HWND hwnd = chat->GetHWND();
    std::vector<double> handle;
    handle.reserve(kMessages);
    start = Clock::now();
    std::thread sender([&] {
      CMessageInfo message;
      message.FromUserName = "colleague_li";
      message.json.F = "宋体";
      message.json.S = "12";
      for (int n = 0; n < kMessages; ++n) {
        message.SendDataTime = Line(n, "x").stamp;
        message.json.D = "第" + std::to_string(n) + "条：客户说订单还没有发货，麻烦帮忙查一下物流，谢谢！";
        const Clock::time_point sent = Clock::now();
        ::SendMessageW(hwnd, WM_DATACENTER_NOTIFY, DCN_CONVERSATION_MESSAGE, reinterpret_cast<LPARAM>(&message));
        handle.push_back(Ms(sent));
      }
    });
    sender.join();
    const double burstMs = Ms(start);
    std::sort(handle.begin(), handle.end());
    state.counters["burst_ms"] = burstMs;
    state.counters["store_ms"] = storeMs;
    state.counters["ratio"] = burstMs / storeMs;
    state.counters["handle_ms_max"] = handle.back();
    state.counters["handle_ms_p99"] = handle[handle.size() * 99 / 100];
    state.counters["shown"] = ui.Get<double>([chat] { return chat->Transcript().MessageCount(); });
  }
  ui.DestroyAllWindows();
}
BENCHMARK(BM_ColleagueBurst)->Iterations(1)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
