/*
 * Records the messages that windows receive on a UI thread of their own, and builds server notices
 * for feeding to a listener. The constructor returns once the windows exist; from then on
 * WindowProc passes messages to Record, which stores an entry and wakes waiting tests. Take drains
 * the queue, formats the entries and clears them. The notice functions at the end are independent
 * of the windows.
 */
#include "RecordingWindows.h"

#include <chrono>
#include <future>

#include "datacenter/DataCenterMessages.h"
#include "model/InteractiveData.h"
#include "model/JsonAdapter.h"

namespace {

RecordingWindows* g_owner = nullptr;  // one set of windows per test at a time
constexpr UINT kDrain = WM_APP + 1;
constexpr UINT kQuit = WM_APP + 2;

const char* MessageName(UINT message) {
  switch (message) {
    case WM_DATACENTER_NOTIFY: return "notify";
    case WM_PRESENCE_NOTIFY: return "presence";
    case WM_SESSION_NOTIFY: return "session";
    case WM_GROUP_CHANGED: return "group-changed";
    case WM_DATACENTER_CHAT: return "chat";
    case WM_SHOW_PERSONAL_CARD: return "card";
    case WM_SEARCH_RESULT: return "search";
    case WM_SEARCH_GROUP_RESULT: return "search-group";
    case WM_SEARCH_STATUS_RESULT: return "search-status";
    case WM_CLOSE: return "close";
    case 0x8214: return "download";
    default: return "other";
  }
}

}  // namespace

RecordingWindows::RecordingWindows(const std::vector<std::string>& names) {
  g_owner = this;
  std::promise<void> created;
  auto ready = created.get_future();
  // A window's messages go to the thread that created it, so the windows are made here. The
  // captured names stay valid because the constructor waits on ready until they have been used.
  thread_ = std::thread([this, &names, &created] {
    WNDCLASSEXW wc{};
    wc.cbSize = sizeof wc;
    wc.lpfnWndProc = WindowProc;
    wc.lpszClassName = L"DataCenterRecordingWindow";
    RegisterClassExW(&wc);
    for (const std::string& name : names) {
      HWND hwnd = CreateWindowExW(0, wc.lpszClassName, L"recorder", WS_VISIBLE, 0, 0, 0, 0, nullptr, nullptr,
                                  nullptr, nullptr);
      std::lock_guard<std::mutex> guard(lock_);
      handles_[name] = hwnd;
      names_[hwnd] = name;
    }
    created.set_value();
    MSG msg;
    while (GetMessageW(&msg, nullptr, 0, 0) > 0) {
      TranslateMessage(&msg);
      DispatchMessageW(&msg);
    }
  });
  ready.get();
}

RecordingWindows::~RecordingWindows() {
  // Any window will do, as all share one thread's queue, but there must be at least one. The join
  // comes before g_owner is cleared because the kQuit branch still reads it.
  PostMessageW(handles_.begin()->second, kQuit, 0, 0);
  thread_.join();
  g_owner = nullptr;
}

LRESULT CALLBACK RecordingWindows::WindowProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
  // Both private messages lie above WM_USER, so they must be caught before the range check below
  // or they would be recorded.
  if (message == kDrain) {
    {
      std::lock_guard<std::mutex> guard(g_owner->lock_);
      g_owner->drained_ = static_cast<long>(wParam);
    }
    g_owner->changed_.notify_all();
    return 1;
  }
  if (message == kQuit) {
    // Only the thread that owns a window can destroy it, hence a posted message instead of a call
    // from the destructor.
    for (const auto& entry : g_owner->handles_) DestroyWindow(entry.second);
    PostQuitMessage(0);
    return 0;
  }
  // WM_CLOSE lies below WM_USER and is named separately, since DefWindowProcW would destroy the
  // window.
  if (message >= WM_USER || message == WM_CLOSE) {
    if (g_owner) g_owner->Record(hwnd, message, wParam, lParam);
    return 0;
  }
  return DefWindowProcW(hwnd, message, wParam, lParam);
}

void RecordingWindows::Record(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
  Entry entry{names_.count(hwnd) ? names_[hwnd] : "?", message, wParam, lParam, ""};
  // The callbacks are copied under the lock but run without it, so they may call Entries or
  // SetReaction without deadlock.
  Describer describer;
  Reaction reaction;
  {
    std::lock_guard<std::mutex> guard(lock_);
    describer = describer_;
    reaction = reaction_;
  }
  if (describer) entry.detail = describer(entry);
  {
    std::lock_guard<std::mutex> guard(lock_);
    entries_.push_back(entry);
  }
  changed_.notify_all();
  if (reaction) reaction(entry);
}

void RecordingWindows::SetDescriber(Describer describer) {
  std::lock_guard<std::mutex> guard(lock_);
  describer_ = std::move(describer);
}

void RecordingWindows::SetReaction(Reaction reaction) {
  std::lock_guard<std::mutex> guard(lock_);
  reaction_ = std::move(reaction);
}

std::vector<RecordingWindows::Entry> RecordingWindows::Entries() {
  std::lock_guard<std::mutex> guard(lock_);
  return entries_;
}

std::vector<std::string> RecordingWindows::Lines() {
  std::vector<std::string> lines;
  // Pointers differ per run: only small values are shown.
  auto shown = [](long long value) {
    // For example, 4294967295 is printed, 4294967296 becomes ptr, and an lParam of -1 shows as -1.
    return value > -65536 && value < (1LL << 32) ? std::to_string(value) : std::string("ptr");
  };
  for (const Entry& e : Entries()) {
    std::string line = e.window + ":" + MessageName(e.message) + ":" + shown(static_cast<long long>(e.wParam)) + ":" +
                       shown(static_cast<long long>(e.lParam));
    if (!e.detail.empty()) line += ":" + e.detail;
    lines.push_back(line);
  }
  return lines;
}

void RecordingWindows::Clear() {
  std::lock_guard<std::mutex> guard(lock_);
  entries_.clear();
}

bool RecordingWindows::WaitFor(size_t count, int milliseconds) {
  std::unique_lock<std::mutex> guard(lock_);
  return changed_.wait_for(guard, std::chrono::milliseconds(milliseconds), [&] { return entries_.size() >= count; });
}

std::vector<std::string> RecordingWindows::Take() {
  Drain();
  std::vector<std::string> lines = Lines();
  Clear();
  return lines;
}

// Must not be called from a describer or reaction: the UI thread cannot reach the marker while it
// waits, so the five seconds would run out.
void RecordingWindows::Drain() {
  long marker;
  {
    std::lock_guard<std::mutex> guard(lock_);
    marker = ++drainRequests_;
  }
  PostMessageW(handles_.begin()->second, kDrain, static_cast<WPARAM>(marker), 0);
  std::unique_lock<std::mutex> guard(lock_);
  // At least, not equal, because a later drain may already have raised drained_.
  changed_.wait_for(guard, std::chrono::seconds(5), [&] { return drained_ >= marker; });
}

OwnedNotice NoticeFromLine(const std::string& line) {
  BuildTypeKindMap();
  OwnedNotice owned;
  Json::Value value;
  if (!JsonRule::Parse(line, value)) return owned;
  CInteractiveData envelope;
  envelope.FromJson(value);
  CNetNotice* notice = LookupNoticeKind(envelope.type, envelope);
  if (!notice || !notice->payload) return owned;
  // The notice and the owner point at the same payload, so the notice may be used only while the
  // owner lives.
  owned.notice = *notice;
  owned.payload.reset(notice->payload);
  owned.valid = true;
  return owned;
}

bool FeedLine(IDataLisener& listener, const std::string& line) {
  OwnedNotice notice = NoticeFromLine(line);
  if (notice.valid) listener.OnData(notice.notice);
  return notice.valid;
}

// Takes over the payload, which the caller must not delete. Unlike NoticeFromLine, this marks the
// result valid even when the payload is null.
OwnedNotice MakeNotice(int kind, CSubData* payload, const std::wstring& label) {
  OwnedNotice owned;
  owned.notice.kind = kind;
  owned.notice.payload = payload;
  owned.notice.label = label;
  owned.payload.reset(payload);
  owned.valid = true;
  return owned;
}
