// 20,000 customer messages from the receive path to the chat store: each
// protocol line is parsed into its notice (message model), handed to the
// data centre (dispatch and the cross-thread SendMessageW), and stored by a
// workbench window on its own UI thread (chat store), as the client does.
// The baseline, in the same run, stores the same messages straight into the
// chat store on one thread. Times are wall-clock: the path crosses threads.
// The store's files go to /dev/shm when there is one.
// Counters: messages per second, each layer's share of the path's time, and
// "vs_raw_store" = path rate / raw store rate.
#include <benchmark/benchmark.h>

#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <future>
#include <memory>
#include <string>
#include <thread>

#include "app/LocalFileManage.h"
#include "datacenter/DataCenter.h"
#include "localdb/ChatRecord.h"
#include "model/ChatMessages.h"
#include "model/ChatMsgRecord.h"
#include "model/InteractiveData.h"
#include "model/JsonAdapter.h"
#include "model/NoticeFactory.h"

namespace {

constexpr int kMessages = 20000;
using Clock = std::chrono::steady_clock;

double Seconds(Clock::duration d) { return std::chrono::duration<double>(d).count(); }

std::string LineOf(int i) {
  const std::string customer = "cust" + std::to_string(i % 50);
  return R"({"msg_id":"m)" + std::to_string(i) + R"(","type":"send_web_msg","from":")" + customer +
         R"(","to":"waiter01","sid":"s)" + std::to_string(i % 50) +
         R"(","datetime":"2026-01-02 03:04:05","data":{"msgtext":"{\"D\":\"hello )" + std::to_string(i) +
         R"( about order 1234\"}"}})";
}

// What the workbench stores for one customer message.
void StoreCustomerMessage(const CChat_Msg& message) {
  CChatMsgRecord record;
  record.sid = message.envSid;
  record.stamp = message.envDatetime;
  record.pin = message.envFrom;
  record.ownsElements = true;
  auto* text = new TextEle;
  text->content = message.json.D;
  record.elements.push_back(text);
  LocalDAL::CChatRecord::AddMessage(record);
}

// The workbench: a window on a UI thread of its own.
class Workbench {
 public:
  Workbench() {
    std::promise<HWND> created;
    auto ready = created.get_future();
    thread_ = std::thread([&created] {
      WNDCLASSEXW wc{};
      wc.cbSize = sizeof wc;
      wc.lpfnWndProc = Proc;
      wc.lpszClassName = L"BenchWorkbench";
      RegisterClassExW(&wc);
      created.set_value(CreateWindowExW(0, wc.lpszClassName, L"", 0, 0, 0, 0, 0, nullptr, nullptr, nullptr, nullptr));
      MSG msg;
      while (GetMessageW(&msg, nullptr, 0, 0) > 0) DispatchMessageW(&msg);
    });
    handle_ = ready.get();
  }
  ~Workbench() {
    PostMessageW(handle_, WM_CLOSE, 0, 0);
    thread_.join();
  }
  HWND handle() const { return handle_; }
  static Clock::duration storeTime;
  static int stored;

 private:
  static LRESULT CALLBACK Proc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
    if (message == WM_DATACENTER_NOTIFY && wParam == DCN_CONVERSATION_MESSAGE) {
      const Clock::time_point start = Clock::now();
      StoreCustomerMessage(*reinterpret_cast<CChat_Msg*>(lParam));
      storeTime += Clock::now() - start;
      ++stored;
      return 0;
    }
    if (message == WM_CLOSE) {
      DestroyWindow(hwnd);
      PostQuitMessage(0);
      return 0;
    }
    return DefWindowProcW(hwnd, message, wParam, lParam);
  }
  HWND handle_ = nullptr;
  std::thread thread_;
};
Clock::duration Workbench::storeTime{};
int Workbench::stored = 0;

struct Environment {
  Environment() {
    // In memory when the machine offers it: on a shared disk the fsync of
    // each stored message swamps every other cost and varies tenfold.
    std::string pattern = access("/dev/shm", W_OK) == 0 ? "/dev/shm/vantrel-dcbench-XXXXXX"
                                                        : "/tmp/vantrel-dcbench-XXXXXX";
    dir = mkdtemp(&pattern[0]);
    setenv("VANTREL_DOCUMENTS", dir.c_str(), 1);
    setenv("VANTREL_PROTECT_KEY_FILE", (dir + "/protect.key").c_str(), 1);
  }
  ~Environment() { std::system(("rm -rf '" + dir + "'").c_str()); }
  std::string dir;
};

Environment& Env() {
  static Environment environment;
  return environment;
}

double rawRate = 0;

// The notices, parsed ahead: the baseline stores exactly what the path stores.
std::vector<std::unique_ptr<CChat_Msg>> ParsedMessages() {
  BuildTypeKindMap();
  std::vector<std::unique_ptr<CChat_Msg>> messages;
  for (int i = 0; i < kMessages; ++i) {
    Json::Value value;
    JsonRule::Parse(LineOf(i), value);
    CInteractiveData envelope;
    envelope.FromJson(std::move(value));
    CNetNotice* notice = LookupNoticeKind(envelope.type, envelope);
    messages.emplace_back(static_cast<CChat_Msg*>(notice->payload));
  }
  return messages;
}

void BM_RawChatStoreInsert(benchmark::State& state) {
  Env();
  SetUserFolderName(L"bench_raw");
  auto messages = ParsedMessages();
  StoreCustomerMessage(*messages[0]);  // the file and its tables exist before timing
  for (auto _ : state) {
    const Clock::time_point start = Clock::now();
    for (int i = 1; i < kMessages; ++i) StoreCustomerMessage(*messages[i]);
    const double seconds = Seconds(Clock::now() - start);
    state.SetIterationTime(seconds);
    rawRate = (kMessages - 1) / seconds;
  }
  state.counters["msgs_per_s"] = rawRate;
}

void BM_CustomerMessagesThroughDataCenter(benchmark::State& state) {
  Env();
  SetUserFolderName(L"bench_path");
  BuildTypeKindMap();
  std::vector<std::string> lines;
  for (int i = 0; i < kMessages; ++i) lines.push_back(LineOf(i));
  Workbench workbench;
  CDataCenter dc;
  dc.RegisterWindow(WID_WORKBENCH, workbench.handle());
  StoreCustomerMessage(CChat_Msg());  // the file and its tables exist before timing

  double rate = 0, parseShare = 0, centreShare = 0, storeShare = 0;
  for (auto _ : state) {
    Workbench::storeTime = {};
    Workbench::stored = 0;
    Clock::duration parseTime{}, deliverTime{};
    const Clock::time_point start = Clock::now();
    for (const std::string& line : lines) {
      const Clock::time_point t0 = Clock::now();
      Json::Value value;
      JsonRule::Parse(line, value);
      CInteractiveData envelope;
      envelope.FromJson(std::move(value));
      CNetNotice* notice = LookupNoticeKind(envelope.type, envelope);
      std::unique_ptr<CSubData> payload(notice->payload);
      const Clock::time_point t1 = Clock::now();
      dc.OnData(*notice);
      deliverTime += Clock::now() - t1;
      parseTime += t1 - t0;
    }
    const double total = Seconds(Clock::now() - start);
    state.SetIterationTime(total);
    if (Workbench::stored != kMessages) state.SkipWithError("not every message reached the workbench");
    rate = kMessages / total;
    const double store = Seconds(Workbench::storeTime);
    parseShare = Seconds(parseTime) / total;
    storeShare = store / total;
    centreShare = (Seconds(deliverTime) - store) / total;
  }
  state.counters["msgs_per_s"] = rate;
  state.counters["share_model"] = parseShare;
  state.counters["share_datacenter"] = centreShare;
  state.counters["share_store"] = storeShare;
  if (rawRate > 0) state.counters["vs_raw_store"] = rate / rawRate;
}

}  // namespace

BENCHMARK(BM_RawChatStoreInsert)->Iterations(1)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_CustomerMessagesThroughDataCenter)->Iterations(1)->UseManualTime()->Unit(benchmark::kMillisecond);

BENCHMARK_MAIN();
