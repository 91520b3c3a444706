// The chat window's input: one key press typed into an input box that
// holds 2,000 characters and 20 pictures, until the window is painted
// again, against the same press into an empty box of a like window in the
// same run.
//
// BM_KeyPressInAFullInput: full_ms_median and full_ms_max (goal: under 16),
//   empty_ms_median, ratio of the medians (goal: at most 1.5). Each press
//   is the key's down, character and up messages as the window receives
//   them, then the paint they caused, timed from the test thread.
//
// BM_EnterToTheSocket: Enter on a 600-character message in a one-to-one
//   window connected to the chat peer on 127.0.31.104, until the message is
//   stored, shown and written to the socket (enter_ms_median, enter_ms_max;
//   goal under 16), against the same record stored through
//   LocalDAL::CChatRecord::AddMessage and sent through
//   CDataCenter::SendChatMessageList alone (base_ms_median); ratio of the
//   medians (goal at most 1.5); first_enter_ms is the first Enter of the
//   run, which opens the store. Run it in a network namespace of its own.
//
// Headless (VANTREL_HEADLESS=1) the window paints into an image surface;
// with a display it paints to the X server as well.
#include <benchmark/benchmark.h>

#include <wininet.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <string>
#include <vector>

#include "ChatInputFixture.h"
#include "ChatPeer.h"
#include "TestSupport.h"
#include "UiHarness.h"
#include "app/LocalFileManage.h"
#include "datacenter/DataCenter.h"
#include "localdb/ChatRecord.h"
#include "net/NetLayerInterface.h"
#include "model/LoginMessages.h"
#include "net/NetworkMgmt.h"
#include "app/IniConfig.h"
#include "tests/trostel/RichEditFixtures.h"

namespace {

using Clock = std::chrono::steady_clock;
using chatinput::MiniChatWindow;
using Trostel::CRichEditUI;

constexpr int kPresses = 60;
constexpr int kCharacters = 2000;
constexpr int kPictures = 20;

double PressMs(trostel_test::UiHarness& ui, HWND window) {
  const Clock::time_point start = Clock::now();
  ui.Run([window] {
    ::SendMessageW(window, WM_KEYDOWN, 'A', 0);
    ::SendMessageW(window, WM_CHAR, 'a', 0);
    ::SendMessageW(window, WM_KEYUP, 'A', 0);
    ::UpdateWindow(window);
  });
  return std::chrono::duration<double, std::milli>(Clock::now() - start).count();
}

// Median and largest of `presses` presses, in ms.
std::pair<double, double> Presses(trostel_test::UiHarness& ui, MiniChatWindow* chat) {
  ui.Run([chat] {
    chat->Rich(L"input_richedit")->SetFocus();
    chat->Rich(L"input_richedit")->SetSelNone();
  });
  ui.RunUntilIdle();
  std::vector<double> times;
  for (int i = 0; i < kPresses; ++i) times.push_back(PressMs(ui, chat->GetHWND()));
  std::sort(times.begin(), times.end());
  return {times[times.size() / 2], times.back()};
}

// Lines of 50 characters, Chinese and Latin, a picture after every 100.
void Fill(MiniChatWindow* chat, const std::string& picture) {
  const std::wstring line = L"今天下午三点开会，请大家带上周报和客户反馈。Meeting at three, bring the weekly report!\r";
  CRichEditUI* input = chat->Rich(L"input_richedit");
  const std::wstring path = Utf8ToWide(picture);
  int written = 0, pictures = 0;
  while (written < kCharacters) {
    const std::wstring piece = line.substr(0, std::min<size_t>(line.size(), size_t(kCharacters - written)));
    input->SetSelNone();
    input->ReplaceSel(piece.c_str());
    written += static_cast<int>(piece.size());
    if (pictures < kPictures && written >= (pictures + 1) * kCharacters / kPictures) {
      input->SetSelNone();
      InsertImageObject(input, path.c_str(), chat->GetHWND(), ::GetSysColor(COLOR_WINDOW));
      ++pictures;
    }
  }
}

void BM_KeyPressInAFullInput(benchmark::State& state) {
  testsupport::TempDir documents;
  setenv("VANTREL_DOCUMENTS", documents.path().c_str(), 1);
  SetUserFolderName(L"bench");
  const std::string picture = documents.file("photo.png");
  richedit_test::WritePng(picture, 96, 60, 0xFF3C9A3C);
  trostel_test::UiHarness ui;
  for (auto _ : state) {
    MiniChatWindow* empty = ui.Get<MiniChatWindow*>([] { return MiniChatWindow::Open(); });
    MiniChatWindow* full = ui.Get<MiniChatWindow*>([] { return MiniChatWindow::Open(); });
    ui.Run([&] { Fill(full, picture); });
    const auto emptyTimes = Presses(ui, empty);
    const auto fullTimes = Presses(ui, full);
    state.counters["empty_ms_median"] = emptyTimes.first;
    state.counters["full_ms_median"] = fullTimes.first;
    state.counters["full_ms_max"] = fullTimes.second;
    state.counters["ratio"] = fullTimes.first / emptyTimes.first;
    state.counters["full_chars"] = ui.Get<double>([full] { return full->Rich(L"input_richedit")->GetTextLength(); });
    state.counters["full_pictures"] =
        ui.Get<double>([full] { return full->Rich(L"input_richedit")->GetObjectCount(); });
  }
  ui.DestroyAllWindows();
  SetUserFolderName(L"");
}
BENCHMARK(BM_KeyPressInAFullInput)->Iterations(1)->Unit(benchmark::kMillisecond);

constexpr int kSends = 30;
const std::string kServer = "127.0.31.104";

// The network layer connected to the peer without the login sequence.
bool Connect(nettest::Recorder& recorder) {
  CNetLayerInterface& layer = CNetLayerInterface::Instance();
  platform::SetConnectedStateOverride(1);
  const size_t before = recorder.LineCount();
  auto* session = new CNetworkMgmt(&recorder);
  session->Connection()->SetHostList({kServer});
  layer.ReplaceConnection(session);
  CLoginSuccessInfo login;
  login.pin = "waiter001";
  session->Connection()->StartConnect(login);
  if (!nettest::WaitUntil([&] { return recorder.LineCount() > before; })) return false;
  layer.SetPin("waiter001");
  EnterCriticalSection(&layer.loggedOutLock);
  layer.loggedOut = false;
  LeaveCriticalSection(&layer.loggedOutLock);
  CDataCenter& center = CDataCenter::Instance();
  {
    std::lock_guard<std::mutex> guard(center.dataLock);
    center.accountPin = L"waiter001";
  }
  center.loggedIn = true;
  return true;
}

std::wstring SixHundredCharacters() {
  const std::wstring line = L"订单已经安排今天下午发出，物流单号稍后同步给您。Order ships today! ";
  std::wstring text;
  while (text.size() < 600) text += line;
  return text.substr(0, 600);
}

double Median(std::vector<double> times) {
  std::sort(times.begin(), times.end());
  return times[times.size() / 2];
}

void BM_EnterToTheSocket(benchmark::State& state) {
  testsupport::TempDir documents;
  setenv("VANTREL_DOCUMENTS", documents.path().c_str(), 1);
  SetUserFolderName(L"bench");
  SetUserConfigInt(L"SendSetting", L"SendMode", 0);
  testsupport::ChildProcess server;
  nettest::Recorder recorder;
  if (!nettest::StartChatServer(server, kServer, nullptr) || !Connect(recorder)) {
    state.SkipWithError("no chat peer");
    return;
  }
  trostel_test::UiHarness ui;
  const std::wstring text = SixHundredCharacters();
  for (auto _ : state) {
    MiniChatWindow* chat = ui.Get<MiniChatWindow*>([] { return MiniChatWindow::Open(); });
    std::vector<double> enter, base;
    // Round 0 opens the store (its key derivation) and is reported apart.
    for (int i = 0; i <= kSends; ++i) {
      ui.Run([&] {
        chat->Rich(L"input_richedit")->SetFocus();
        chat->Rich(L"input_richedit")->ReplaceSel(text.c_str());
      });
      Clock::time_point start = Clock::now();
      ui.Run([chat] { ::SendMessageW(chat->GetHWND(), WM_KEYDOWN, VK_RETURN, 0); });
      const double ms = std::chrono::duration<double, std::milli>(Clock::now() - start).count();
      if (i == 0) state.counters["first_enter_ms"] = ms;
      else enter.push_back(ms);

      start = Clock::now();
      ui.Run([&] {
        CChatMsgRecord record;
        chat->input.FillOutgoingHeader(record);
        auto* part = new TextEle;
        part->content = WideStringToUtf8(text);
        record.elements.push_back(part);
        LocalDAL::CChatRecord::AddMessage(record);
        CDataCenter::Instance().SendChatMessageList(record, std::wstring(), 0, 0);
      });
      if (i > 0) base.push_back(std::chrono::duration<double, std::milli>(Clock::now() - start).count());
    }
    state.counters["enter_ms_median"] = Median(enter);
    state.counters["enter_ms_max"] = *std::max_element(enter.begin(), enter.end());
    state.counters["base_ms_median"] = Median(base);
    state.counters["ratio"] = Median(enter) / Median(base);
    state.counters["shown"] = ui.Get<double>([chat] { return double(chat->shown.size()); });
  }
  ui.DestroyAllWindows();
  CDataCenter::Instance().loggedIn = false;
  CNetLayerInterface::Instance().ReplaceConnection(nullptr);
  SetUserFolderName(L"");
}
BENCHMARK(BM_EnterToTheSocket)->Iterations(1)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
