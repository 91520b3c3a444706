// The workbench of a logged-in client: the data centre logs in to the chat
// peer and its HTTP endpoints on 127.0.0.61, the main window is shown on a
// UI thread of its own, the workbench is created hidden beside it as the
// main window creates it, and the peer pushes what customers write. Each measure stands beside a baseline taken
// in the same run.
//
// BM_TwentyCustomersResident (first: "before" is the client before any
//   customer): 20 customers of 100 messages each. rss_before_MiB,
//   rss_after_MiB (every message stored and the worker idle), rss_ratio
//   (goal at most 1.4) and rss_extra_MiB (goal under 25).
// BM_FloodStored: 1,000 messages from 20 customers pushed by the peer in one
//   write, one conversation on screen, until all are in the chat store
//   (flood_ms), against the same records stored through
//   LocalDAL::CChatRecord::AddMessage alone (store_ms); ratio (goal at most
//   1.3). A probe posted to the UI thread every 2 ms: probe_late_max_ms
//   during the flood (goal at most 16) and idle_late_max_ms over a like span
//   with nothing going on, each with its 99th percentile (_p99_), which one
//   descheduling of a loaded machine does not move.
// BM_OpenRecentSession: a recent session of 2,000 messages (text, an
//   emoticon in every fifth, a picture in every fiftieth) opened by a click
//   on its row, until the last message is painted (open_ms, goal under
//   100), against the store's read of the session plus the same text
//   appended to a bare rich edit and painted (bare_ms); ratio (goal at most
//   1.5); then wheel scrolling through it: wheel_frame_max_ms (goal under 16)
//   and wheel_moved_px (how far the view moved, so a wheel that did nothing
//   shows).
//
// BENCH_VIEW_UNLIMITED=1 lifts the conversation view's character limit before
// the click, for as long as the skin's limit cuts a long session short.
//
// Run it inside a network namespace of its own (fixed ports, see
// tests/README.md), from the build tree (the skins and tests/peers of the
// source tree are found from the program's path, or VANTREL_SOURCE_DIR).
#include <benchmark/benchmark.h>

#include <malloc.h>
#include <unistd.h>
#include <wininet.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#define SQLITE_HAS_CODEC
#include <sqlcipher/sqlite3.h>

#include "BenchSides.h"
#include "ChatPeer.h"
#include "HttpPeer.h"
#include "UiHarness.h"
#include "app/LocalFileManage.h"
#include "app/StringConvert.h"
#include "datacenter/DataCenter.h"
#include "localdb/ChatRecord.h"
#include "localdb/DBBuilder.h"
#include "localdb/SQLiteDBPool.h"
#include "model/ChatMessages.h"
#include "net/NetLayerInterface.h"
#include "trostel/RichEdit.h"
#include "ui/chat/DlgWorkbench.h"
#include "ui/chat/WorkbenchWorker.h"
#include "ui/main/MainFrame.h"

namespace {

using Clock = std::chrono::steady_clock;

const std::string kServer = "127.0.0.61";
const std::string kSpare = "127.0.0.62";
constexpr char kAccount[] = "waiter001";
constexpr char kPassword[] = "bench pass";
constexpr int kFloodMessages = 1000;
constexpr int kFloodCustomers = 20;
constexpr int kResidentCustomers = 20;
constexpr int kResidentEach = 100;
constexpr int kRecentMessages = 2000;
const std::string kRecentSid = "recent-session-0001";
constexpr UINT WM_PROBE = WM_APP + 71;

double Ms(Clock::duration d) { return std::chrono::duration<double, std::milli>(d).count(); }

double RssMiB() {
  std::ifstream status("/proc/self/status");
  std::string line;
  while (std::getline(status, line))
    if (line.rfind("VmRSS:", 0) == 0) return double(std::stol(line.substr(6))) / 1024.0;
  return 0;
}

bool WaitFor(const std::function<bool()>& condition, std::chrono::seconds limit = std::chrono::seconds(120)) {
  const auto end = Clock::now() + limit;
  while (!condition()) {
    if (Clock::now() > end) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
  }
  return true;
}

class QuietPrompt : public IMessagePrompt {
 public:
  void SetMainWindow(HWND) override {}
  void SetOwnStatus(int) override {}
  int Mode() const override { return 3; }
  void Prompt(int) override {}
  void OnTimer(Trostel::TNotifyUI&) override {}
  void ReloadSetting() override {}
  void StopFlash() override {}
  void PopNewChatMessage(int) override {}
};

// A window made from a skin given as text.
class XmlWindow : public Trostel::WindowImplBase {
 public:
  XmlWindow(LPCTSTR className, LPCTSTR skin) : m_class(className), m_skin(skin) {}
  LPCTSTR GetWindowClassName() const override { return m_class; }
  Trostel::CDuiString GetSkinFolder() override { return L""; }
  Trostel::CDuiString GetSkinFile() override { return m_skin; }

 private:
  LPCTSTR m_class;
  LPCTSTR m_skin;
};

// A window of the UI thread that notes how late each probe arrives.
class ProbeWindow : public XmlWindow {
 public:
  ProbeWindow() : XmlWindow(L"BenchProbe", L"<Window size=\"40,40\"><VerticalLayout /></Window>") {}
  LRESULT HandleMessage(UINT message, WPARAM wParam, LPARAM lParam) override {
    if (message != WM_PROBE) return WindowImplBase::HandleMessage(message, wParam, lParam);
    const auto posted = Clock::time_point(Clock::duration(static_cast<Clock::rep>(lParam)));
    lates.push_back(Ms(Clock::now() - posted));
    return 0;
  }
  std::vector<double> lates;  // UI thread only
};

struct Lateness {
  double max = 0;
  double p99 = 0;
};

// Posts a probe every 2 ms while it lives.
class Probe {
 public:
  Probe(trostel_test::UiHarness& ui, ProbeWindow* window) : m_window(window) {
    ui.Run([window] { window->lates.clear(); });
    m_thread = std::thread([this] {
      auto next = Clock::now();
      while (!m_stop) {
        next += std::chrono::milliseconds(2);
        std::this_thread::sleep_until(next);
        PostMessageW(m_window->GetHWND(), WM_PROBE, 0, static_cast<LPARAM>(Clock::now().time_since_epoch().count()));
      }
    });
  }
  // The worst lateness and the 99th percentile, once the last probe was handled.
  Lateness Stop(trostel_test::UiHarness& ui) {
    m_stop = true;
    m_thread.join();
    Lateness result;
    ui.Run([&] {
      std::vector<double> lates = m_window->lates;
      if (lates.empty()) return;
      std::sort(lates.begin(), lates.end());
      result.max = lates.back();
      result.p99 = lates[lates.size() * 99 / 100];
    });
    return result;
  }

 private:
  ProbeWindow* m_window;
  std::thread m_thread;
  std::atomic<bool> m_stop{false};
};

// A rich edit alone, no larger than the workbench's view.
XmlWindow* BareView() {
  return new XmlWindow(L"BenchBareView",
                       L"<Window size=\"600,400\"><VerticalLayout><RichEdit name=\"view\" multiline=\"true\" "
                       L"vscrollbar=\"true\" readonly=\"true\" maxchar=\"2147483647\" /></VerticalLayout></Window>");
}

std::string SourceDir() {
  if (const char* source = getenv("VANTREL_SOURCE_DIR")) return source;
  std::filesystem::path root = std::filesystem::read_symlink("/proc/self/exe").parent_path() / "../../..";
  return std::filesystem::weakly_canonical(root).string();
}

// Everything a run shares: folders, peers, the logged-in data centre, the
// UI thread with the workbench and the probe window, a raw reader of the
// chat store.
struct Bench {
  testsupport::TempDir dir;
  nettest::TestCa ca;
  testsupport::ChildProcess chat, http;
  std::unique_ptr<trostel_test::UiHarness> ui;
  QuietPrompt prompt;
  CDlgWorkbench* wb = nullptr;
  HWND hwnd = nullptr;
  ProbeWindow* probe = nullptr;
  sqlite3* raw = nullptr;
  bool ok = false;

  Bench() {
    setenv("VANTREL_SOURCE_DIR", SourceDir().c_str(), 0);
    nettest::PointSettingsAt(dir, kServer, kServer, kSpare);
    testsupport::WriteFile(dir.file("Vantrel.settings"),
                           testsupport::ReadFile(dir.file("Vantrel.settings")) + "StatisticsHost=" + kServer + "\n");
    BuildSettings::Reload();
    setenv("VANTREL_DOCUMENTS", dir.path().c_str(), 1);
    setenv("XDG_RUNTIME_DIR", dir.path().c_str(), 1);
    setenv("VANTREL_PROTECT_KEY_FILE", dir.file("protect.key").c_str(), 1);
    if (!ca.Make(dir, kServer)) return;
    setenv("SSL_CERT_FILE", ca.caCert.c_str(), 1);
    if (!testsupport::StartPeer(chat, "chat_server", kServer, nettest::kPlainPort,
                                {"--control-port", std::to_string(nettest::kControlPort), "--lifetime", "1800",
                                 "--tls-port", std::to_string(nettest::kTlsPort), "--cert", ca.serverCert, "--key",
                                 ca.serverKey, "--account", std::string(kAccount) + ":" + kPassword}) ||
        !testsupport::StartPeer(http, "chat_http", kServer, 80, {"--lifetime", "1800", "--hosts", kSpare}))
      return;
    platform::SetConnectedStateOverride(1);
    Trostel::CPaintManagerUI::SetInstancePath((Utf8ToWide(SourceDir()) + L"/").c_str());
    ok = Step("login", LogIn()) && Step("recent session", StoreRecentSession()) &&
         Step("workbench", OpenWorkbench()) && Step("store reader", OpenRaw());
  }
  static bool Step(const char* name, bool done) {
    if (!done) fprintf(stderr, "bench: %s failed\n", name);
    return done;
  }
  ~Bench() {
    if (raw) sqlite3_close(raw);
  }

  bool LogIn() {
    CDataCenter& center = CDataCenter::Instance();
    CNetLayerInterface::Instance().currentHost = BuildSettings::DefaultChatHost();
    HANDLE thread = reinterpret_cast<HANDLE>(
        center.Login(L"4.5.13240", nullptr, Utf8ToWide(kAccount), Utf8ToWide(kPassword), true, 1));
    if (!thread) return false;
    CloseHandle(thread);
    const bool done = WaitFor([] {
      const Json::Value counts = nettest::State(kServer)["counts"];
      return counts["login_new"].asInt() == 1;
    }, std::chrono::seconds(60)) && WaitFor([&] { return center.loggedIn.load(); });
    if (!done) fprintf(stderr, "bench: the chat peer saw %s\n", JsonRule::Write(nettest::State(kServer)).c_str());
    return done;
  }

  static std::string Stamp(int i) {
    char text[16];
    snprintf(text, sizeof text, " %02d:%02d:%02d", 8 + i / 3600, i / 60 % 60, i % 60);
    return GetTodayString() + text;
  }

  // The recent session: stored before the workbench reads its recent list.
  bool StoreRecentSession() {
    const std::string photo = SourceDir() + "/skin/about_logo.png";
    const std::string emoticon = SourceDir() + "/skin/custom_repeat.png";
    for (int i = 0; i < kRecentMessages; ++i) {
      CChatMsgRecord message;
      message.ownsElements = true;
      message.sid = kRecentSid;
      message.pin = "buyer_recent";
      message.stamp = Stamp(i);
      message.fromUserType = i % 3 == 0 ? 1 : 0;
      message.msgHaveFlag = 1;
      auto* text = new TextEle;
      text->content = "第" + std::to_string(i) + "条：这件商品的尺码偏大还是偏小？我平时穿 L 码。";
      message.elements.push_back(text);
      if (i % 5 == 0) {
        auto* face = new ImageEle;
        face->isEmoticon = true;
        face->isAbsolutePath = true;
        face->content = emoticon;
        message.elements.push_back(face);
      }
      if (i % 50 == 49) {
        auto* picture = new ImageEle;
        picture->content = photo;
        message.elements.push_back(picture);
      }
      if (LocalDAL::CChatRecord::AddMessage(message) != 0) return false;
    }
    return true;
  }

  bool OpenWorkbench() {
    ui = std::make_unique<trostel_test::UiHarness>();
    ui->Run([this] {
      auto* main = new MainFrame;
      main->Create(nullptr, L"Kwellan在线客服", WS_POPUP, 0, 0, 0, 0, 0);
      main->ShowWindow();
      UpdateWindow(main->GetHWND());
      HotKeySetting showRight{1, MOD_CONTROL | MOD_SHIFT, 68};
      wb = new CDlgWorkbench(showRight, &prompt);
      hwnd = wb->CreateHidden(main->GetHWND(), nullptr);
      CDataCenter::Instance().RegisterWindow(WID_WORKBENCH, hwnd);
      probe = new ProbeWindow;
      probe->Create(nullptr, L"probe", WS_POPUP, 0, 0, 0, 0, 0);
    });
    ui->RunUntilIdle();
    return hwnd != nullptr && probe->GetHWND() != nullptr;
  }

  bool OpenRaw() {
    SQLite::CSQLiteDB* db = CSQLiteDBPool::GetInstance().GetDB(DB_MESSAGE);
    const std::string path = db->Path();
    CSQLiteDBPool::GetInstance().GiveBack(DB_MESSAGE, db);
    raw = benchside::OpenRaw(path, LocalDAL::CDBBuilder::DeriveKey(Utf8ToWide(kAccount)));
    return raw != nullptr;
  }

  // Stored messages, read beside the client's own connections.
  long StoredMessages() {
    sqlite3_stmt* stmt = nullptr;
    long count = -1;
    if (sqlite3_prepare_v2(raw, "SELECT count(*) FROM Message;", -1, &stmt, nullptr) == SQLITE_OK &&
        sqlite3_step(stmt) == SQLITE_ROW)
      count = sqlite3_column_int64(stmt, 0);
    sqlite3_finalize(stmt);
    return count;
  }

  // Pushes `count` messages from `customers` customers in one write and
  // waits until the store holds them all; the time from the push.
  double Flood(const std::string& prefix, int count, int customers) {
    const long before = StoredMessages();
    const auto start = Clock::now();
    nettest::Control(kServer, R"({"cmd":"flood","count":)" + std::to_string(count) + R"(,"customers":)" +
                                  std::to_string(customers) + R"(,"prefix":")" + prefix +
                                  R"(","text":"您好，请问第{n}号商品今天能发货吗？"})");
    if (!WaitFor([&] { return StoredMessages() >= before + count; })) return -1;
    return Ms(Clock::now() - start);
  }

  // Until the conversation worker has nothing left to show.
  void Settle() {
    for (int quiet = 0; quiet < 5;) {
      const long before = StoredMessages();
      std::this_thread::sleep_for(std::chrono::milliseconds(200));
      ui->RunUntilIdle();
      quiet = StoredMessages() == before ? quiet + 1 : 0;
    }
  }
};

Bench& Shared() {
  static Bench* bench = new Bench;  // lives to the exit: the network layer calls it until then
  return *bench;
}

void BM_TwentyCustomersResident(benchmark::State& state) {
  Bench& bench = Shared();
  if (!bench.ok) return state.SkipWithError("no logged-in workbench");
  double before = 0, after = 0;
  for (auto _ : state) {
    bench.Settle();
    before = RssMiB();
    if (bench.Flood("resident", kResidentCustomers * kResidentEach, kResidentCustomers) < 0)
      return state.SkipWithError("not every message was stored");
    bench.Settle();
    after = RssMiB();
  }
  state.counters["rss_before_MiB"] = before;
  state.counters["rss_after_MiB"] = after;
  state.counters["rss_ratio"] = after / before;
  state.counters["rss_extra_MiB"] = after - before;
}
BENCHMARK(BM_TwentyCustomersResident)->Iterations(1)->Unit(benchmark::kMillisecond);

// The same records as the flood's, through the store alone.
double StoreAlone(int round) {
  std::vector<std::unique_ptr<CChatMsgRecord>> records;
  for (int n = 0; n < kFloodMessages; ++n) {
    CMessageJson body;
    body.D = "您好，请问第" + std::to_string(n) + "号商品今天能发货吗？";
    ChatMsgHeader header;
    header.sid = "store-" + std::to_string(round) + "-" + std::to_string(n % kFloodCustomers);
    header.pin = "store" + std::to_string(n % kFloodCustomers);
    header.stamp = GetCurrentTimeStr();
    auto record = std::make_unique<CChatMsgRecord>(CChatMsgRecord::InitFromHeader(header));
    record->fromUserType = 0;
    CChatMsgRecord::ParseHtml(body, *record, 0, false);
    records.push_back(std::move(record));
  }
  const auto start = Clock::now();
  for (const auto& record : records) LocalDAL::CChatRecord::AddMessage(*record);
  return Ms(Clock::now() - start);
}

void BM_FloodStored(benchmark::State& state) {
  Bench& bench = Shared();
  if (!bench.ok) return state.SkipWithError("no logged-in workbench");
  static int round = 0;
  double flood = 0, store = 0;
  Lateness late, idleLate;
  for (auto _ : state) {
    ++round;
    bench.Settle();
    store = StoreAlone(round);
    {
      Probe idle(*bench.ui, bench.probe);
      std::this_thread::sleep_for(std::chrono::duration<double, std::milli>(std::max(store, 200.0)));
      idleLate = idle.Stop(*bench.ui);
    }
    Probe probe(*bench.ui, bench.probe);
    flood = bench.Flood("flood" + std::to_string(round) + "c", kFloodMessages, kFloodCustomers);
    late = probe.Stop(*bench.ui);
    if (flood < 0) return state.SkipWithError("not every message was stored");
  }
  state.counters["flood_ms"] = flood;
  state.counters["store_ms"] = store;
  state.counters["ratio"] = flood / store;
  state.counters["probe_late_max_ms"] = late.max;
  state.counters["probe_late_p99_ms"] = late.p99;
  state.counters["idle_late_max_ms"] = idleLate.max;
  state.counters["idle_late_p99_ms"] = idleLate.p99;
}
BENCHMARK(BM_FloodStored)->Iterations(1)->Unit(benchmark::kMillisecond);

// The store's read plus the same text in a bare rich edit, painted.
double BareOpen(trostel_test::UiHarness& ui) {
  const auto start = Clock::now();
  std::vector<CChatMsgRecord> records;
  LocalDAL::CChatRecord::GetAllMessage(kRecentSid, &records);
  XmlWindow* window = nullptr;
  ui.Run([&] {
    window = BareView();
    window->Create(nullptr, L"bare", WS_POPUP, 0, 0, 600, 400, 0);
    window->ShowWindow();
    auto* view = static_cast<Trostel::CRichEditUI*>(window->GetPaintManager().FindControl(L"view"));
    for (const CChatMsgRecord& record : records) {
      view->AppendText(Utf8ToWide("\n" + record.pin + "\t" + record.stamp + " \n").c_str());
      for (const Element* element : record.elements)
        if (element->GetType() == ELEMENT_TEXT) view->AppendText(Utf8ToWide(element->content).c_str());
      view->AppendText(L"\n");
    }
    view->EndDown();
    UpdateWindow(window->GetHWND());
  });
  const double elapsed = Ms(Clock::now() - start);
  ui.Run([&] { DestroyWindow(window->GetHWND()); });
  for (CChatMsgRecord& record : records) DeleteElements(record);
  return elapsed;
}

Trostel::CRichEditUI* View(CDlgWorkbench* wb) {
  return static_cast<Trostel::CRichEditUI*>(wb->GetPaintManager().FindControl(L"view_richedit"));
}

// Clicks the recent row of `sid` and waits until its last message is painted.
double ClickRecent(Bench& bench, const std::wstring& sid, const std::wstring& lastText) {
  POINT centre{};
  bench.ui->Run([&] {
    auto found = bench.wb->RecentMap().find(sid);
    if (found == bench.wb->RecentMap().end()) return;
    UpdateWindow(bench.hwnd);  // the recent tab laid out
    RECT rc = found->second->row()->GetPos();
    centre = {(rc.left + rc.right) / 2, (rc.top + rc.bottom) / 2};
  });
  if (centre.x == 0) {
    fprintf(stderr, "bench: the recent row has no place on screen\n");
    return -1;
  }
  const auto start = Clock::now();
  bench.ui->Run([&] {
    SendMessageW(bench.hwnd, WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(centre.x, centre.y));
    SendMessageW(bench.hwnd, WM_LBUTTONUP, 0, MAKELPARAM(centre.x, centre.y));
  });
  bool shown = false;
  while (!shown && Clock::now() - start < std::chrono::seconds(180)) {
    bench.ui->Run([&] {
      Trostel::CRichEditUI* view = View(bench.wb);
      const LONG length = view->GetTextLength();
      const std::wstring tail = view->GetTextRange(std::max<LONG>(0, length - 200), length).str();
      shown = tail.find(lastText) != std::wstring::npos;
      if (shown) UpdateWindow(bench.hwnd);
    });
    if (!shown) std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  if (!shown) {
    const std::wstring text = bench.ui->Get<std::wstring>([&] { return View(bench.wb)->GetText().str(); });
    fprintf(stderr, "bench: the view shows %zu characters, ending %s\n", text.size(),
            WideStringToUtf8(text.substr(text.size() > 80 ? text.size() - 80 : 0)).c_str());
    return -1;
  }
  return Ms(Clock::now() - start);
}

// Twenty notches up, twenty down, each painted; the slowest frame and how
// far the view moved in all.
double WheelFrameMax(Bench& bench, int& moved) {
  double worst = 0;
  moved = 0;
  for (int step = 0; step < 40; ++step) {
    bench.ui->Run([&] {
      Trostel::CRichEditUI* view = View(bench.wb);
      const RECT rc = view->GetPos();
      POINT centre{(rc.left + rc.right) / 2, (rc.top + rc.bottom) / 2};
      ClientToScreen(bench.hwnd, &centre);  // wheel positions are on the screen
      const LONG before = view->GetScrollPos().cy;
      const auto start = Clock::now();
      SendMessageW(bench.hwnd, WM_MOUSEWHEEL, MAKEWPARAM(0, step < 20 ? WHEEL_DELTA : -WHEEL_DELTA),
                   MAKELPARAM(centre.x, centre.y));
      UpdateWindow(bench.hwnd);
      worst = std::max(worst, Ms(Clock::now() - start));
      moved += std::abs(view->GetScrollPos().cy - before);
    });
  }
  return worst;
}

void BM_OpenRecentSession(benchmark::State& state) {
  Bench& bench = Shared();
  if (!bench.ok) return state.SkipWithError("no logged-in workbench");
  const std::wstring last = L"第" + std::to_wstring(kRecentMessages - 1) + L"条";
  double open = 0, bare = 0, wheel = 0;
  int moved = 0;
  for (auto _ : state) {
    bench.Settle();
    bench.ui->Run([&] {
      if (!IsWindowVisible(bench.hwnd)) bench.wb->ShowWindow();
      Trostel::CPaintManagerUI& pm = bench.wb->GetPaintManager();
      if (auto* tab = static_cast<Trostel::COptionUI*>(pm.FindControl(L"recenttab"))) tab->Selected(true);
    });
    if (!WaitFor([&] { return bench.ui->Get<bool>([&] { return bench.wb->RecentMap().count(Utf8ToWide(kRecentSid)) > 0; }); }))
      return state.SkipWithError("the recent session is not listed");
    // Another conversation first, so the click opens this one afresh.
    bench.ui->Run([&] {
      bench.wb->ClearCurrentCustomer();
      if (getenv("BENCH_VIEW_UNLIMITED")) View(bench.wb)->SetLimitText(0x7FFFFFFF);
    });
    bare = BareOpen(*bench.ui);
    open = ClickRecent(bench, Utf8ToWide(kRecentSid), last);
    if (open < 0) return state.SkipWithError("the session did not open");
    wheel = WheelFrameMax(bench, moved);
  }
  state.counters["open_ms"] = open;
  state.counters["bare_ms"] = bare;
  state.counters["ratio"] = open / bare;
  state.counters["wheel_frame_max_ms"] = wheel;
  state.counters["wheel_moved_px"] = moved;
}
BENCHMARK(BM_OpenRecentSession)->Iterations(1)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  // The peers stop with the run; the client's threads end with the process.
  Shared().chat.Stop();
  Shared().http.Stop();
  fflush(nullptr);
  _exit(0);
}
