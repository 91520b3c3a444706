// The desktop services' own X connection and the thread that serves it.
#include "DesktopInternal.h"

#include "DisplayInternal.h"

#include <fcntl.h>
#include <poll.h>
#include <unistd.h>

#include <algorithm>
#include <condition_variable>
#include <cstdlib>
#include <deque>
#include <map>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

namespace platform::detail::desktop {
namespace {

// Lends one private X connection to the desktop services by serving it on a single detached
// thread. Other threads hand over closures through Call, which waits until the closure has run, or
// Post, which does not; both queue under `lock` and write a byte to the `wake` pipe to end the
// poll in RunServices. That loop takes tasks, X events and due timers in turn. Atoms, handlers,
// timers and the connection accessors take no lock, so they belong in code running on that thread.
// S() dereferences what TheServices returns, so it needs a display that could be opened.
struct Pending {
  std::function<void()> task;
  bool done = false;
};

struct Services {
  // Tasks from other threads, under `lock`.
  std::mutex lock;
  // Serves two waits, the thread publishing its id and a Call's task being done, so it is
  // signalled with notify_all and each waiter tests its own condition.
  std::condition_variable finished;
  std::deque<std::shared_ptr<Pending>> tasks;
  // Read end, then write end. Both are non-blocking: a write to a full pipe fails at once, and the
  // bytes already in it wake the thread anyway.
  int wake[2] = {-1, -1};
  std::thread::id thread;

  // The services' thread only.
  xcb_connection_t* connection = nullptr;
  xcb_screen_t* screen = nullptr;
  int screenNumber = 0;
  xcb_window_t helper = XCB_NONE;
  std::map<std::string, xcb_atom_t> atoms;
  // Tried in the order they were added; the first to return true keeps the event from the rest.
  std::vector<Handler> handlers;
  struct Timer {
    unsigned id;
    std::chrono::steady_clock::time_point due;
    std::function<void()> task;
  };
  std::vector<Timer> timers;
  unsigned nextTimer = 1;
};

void RunServices(Services* s);

// The static's initializer runs once, with concurrent first callers waiting for it. A failure is
// remembered as null, so later calls do not try to connect again.
Services* TheServices() {
  // Leaked: the thread serves until the process ends.
  static Services* services = []() -> Services* {
    if (!HasDisplay()) return nullptr;
    int screenNumber = 0;
    xcb_connection_t* connection = xcb_connect(nullptr, &screenNumber);
    // xcb_connect reports failure through a connection in an error state, and even that one has to
    // be disconnected to release it.
    if (!connection || xcb_connection_has_error(connection)) {
      if (connection) xcb_disconnect(connection);
      return nullptr;
    }
    auto* s = new Services;
    s->connection = connection;
    s->screenNumber = screenNumber;
    xcb_screen_iterator_t it = xcb_setup_roots_iterator(xcb_get_setup(connection));
    for (int i = 0; i < screenNumber && it.rem; ++i) xcb_screen_next(&it);
    s->screen = it.data;
    if (pipe2(s->wake, O_CLOEXEC | O_NONBLOCK) != 0) {
      xcb_disconnect(connection);
      delete s;
      return nullptr;
    }
    s->helper = xcb_generate_id(connection);
    // The values follow the mask bits from low to high: override-redirect first, then the event
    // mask. Property changes are selected because ServerTime waits for one on this window.
    uint32_t values[] = {1, XCB_EVENT_MASK_PROPERTY_CHANGE};
    xcb_create_window(connection, XCB_COPY_FROM_PARENT, s->helper, s->screen->root, -10, -10, 1, 1, 0,
                      XCB_WINDOW_CLASS_INPUT_OUTPUT, s->screen->root_visual,
                      XCB_CW_OVERRIDE_REDIRECT | XCB_CW_EVENT_MASK, values);
    // Tray managers announce themselves to the root window's structure listeners.
    uint32_t rootMask = XCB_EVENT_MASK_STRUCTURE_NOTIFY;
    xcb_change_window_attributes(connection, s->screen->root, XCB_CW_EVENT_MASK, &rootMask);
    xcb_flush(connection);
    // Started last, so the thread finds every field above already filled in without taking the
    // lock.
    std::thread(RunServices, s).detach();
    return s;
  }();
  return services;
}

Services& S() { return *TheServices(); }

// The event stays the caller's to free. A handler must not call AddHandler from here, because
// growing the vector would invalidate this loop's iterators.
void Dispatch(xcb_generic_event_t* event) {
  for (auto& handler : S().handlers) {
    if (handler(event)) return;
  }
}

void RunTasks(Services* s) {
  std::deque<std::shared_ptr<Pending>> tasks;
  {
    std::lock_guard<std::mutex> guard(s->lock);
    // The batch is taken under the lock but run without it, so a task can itself use Post or Call.
    // What it posts waits for the next round.
    tasks.swap(s->tasks);
  }
  if (tasks.empty()) return;
  for (auto& pending : tasks) {
    pending->task();
    std::lock_guard<std::mutex> guard(s->lock);
    pending->done = true;
  }
  s->finished.notify_all();
}

// Runs the timers that are due; returns the wait until the next one (-1: none).
int RunTimers(Services* s) {
  auto now = std::chrono::steady_clock::now();
  // Due tasks are moved out before any of them runs, since a task may change `timers` through
  // After or Cancel.
  std::vector<std::function<void()>> due;
  for (auto it = s->timers.begin(); it != s->timers.end();) {
    if (it->due <= now) {
      due.push_back(std::move(it->task));
      it = s->timers.erase(it);
    } else {
      ++it;
    }
  }
  for (auto& task : due) task();
  int wait = -1;
  now = std::chrono::steady_clock::now();
  for (auto& timer : s->timers) {
    // The cast drops the fraction and the added one makes up for it: 4.3 ms left gives 4 + 1 = 5,
    // so poll does not wake shortly before the timer is due.
    auto left = std::chrono::duration_cast<std::chrono::milliseconds>(timer.due - now).count() + 1;
    wait = wait < 0 ? int(left) : std::min(wait, int(left));
  }
  return wait < 0 ? -1 : std::max(wait, 0);
}

void RunServices(Services* s) {
  {
    std::lock_guard<std::mutex> guard(s->lock);
    s->thread = std::this_thread::get_id();
  }
  s->finished.notify_all();
  const int xfd = xcb_get_file_descriptor(s->connection);
  for (;;) {
    RunTasks(s);
    xcb_flush(s->connection);
    while (xcb_generic_event_t* event = xcb_poll_for_event(s->connection)) {
      Dispatch(event);
      free(event);
    }
    int wait = RunTimers(s);
    // Timers may have queued requests, which would otherwise sit in xcb's buffer while the thread
    // sleeps.
    xcb_flush(s->connection);
    if (xcb_generic_event_t* queued = xcb_poll_for_queued_event(s->connection)) {
      // A timer read events while it waited for a reply: serve them before sleeping.
      Dispatch(queued);
      free(queued);
      continue;
    }
    // A broken connection's socket could keep poll returning at once, so only the pipe is watched
    // then; tasks and timers still run.
    bool broken = xcb_connection_has_error(s->connection) != 0;
    pollfd fds[2] = {{s->wake[0], POLLIN, 0}, {xfd, POLLIN, 0}};
    if (poll(fds, broken ? 1 : 2, wait) < 0) continue;
    if (fds[0].revents & POLLIN) {
      char buffer[64];
      while (read(s->wake[0], buffer, sizeof buffer) > 0) {
      }
    }
  }
}

}  // namespace

bool Available() { return TheServices() != nullptr; }

// On the services' thread the task runs right here, since queueing it and waiting would block the
// only thread able to run it. False means there are no services and the task did not run.
bool Call(const std::function<void()>& task) {
  Services* s = TheServices();
  if (!s) return false;
  auto pending = std::make_shared<Pending>();
  {
    std::unique_lock<std::mutex> guard(s->lock);
    // Until the thread has said who it is, no task can be running on it.
    s->finished.wait(guard, [&] { return s->thread != std::thread::id(); });
    if (s->thread == std::this_thread::get_id()) {
      guard.unlock();
      task();
      return true;
    }
    pending->task = task;
    s->tasks.push_back(pending);
  }
  char byte = 1;
  (void)!write(s->wake[1], &byte, 1);
  std::unique_lock<std::mutex> guard(s->lock);
  s->finished.wait(guard, [&] { return pending->done; });
  return true;
}

// Queues even when called on the services' thread, so the task does not run inside Post. Without
// services it is dropped silently.
void Post(std::function<void()> task) {
  Services* s = TheServices();
  if (!s) return;
  auto pending = std::make_shared<Pending>();
  pending->task = std::move(task);
  {
    std::lock_guard<std::mutex> guard(s->lock);
    s->tasks.push_back(pending);
  }
  char byte = 1;
  (void)!write(s->wake[1], &byte, 1);
}

xcb_connection_t* Connection() { return S().connection; }
xcb_screen_t* Screen() { return S().screen; }
int ScreenNumber() { return S().screenNumber; }
xcb_window_t HelperWindow() { return S().helper; }

// A miss costs a round trip to the server, which creates the atom if needed. Failures are not
// cached, so the next call asks again.
xcb_atom_t Atom(const std::string& name) {
  auto& atoms = S().atoms;
  auto it = atoms.find(name);
  if (it != atoms.end()) return it->second;
  xcb_intern_atom_reply_t* reply =
      xcb_intern_atom_reply(Connection(), xcb_intern_atom(Connection(), 0, uint16_t(name.size()), name.data()), nullptr);
  xcb_atom_t atom = reply ? reply->atom : xcb_atom_t(XCB_ATOM_NONE);
  free(reply);
  if (atom != XCB_ATOM_NONE) atoms.emplace(name, atom);
  return atom;
}

std::string AtomName(xcb_atom_t atom) {
  for (auto& [name, value] : S().atoms) {
    if (value == atom) return name;
  }
  xcb_get_atom_name_reply_t* reply = xcb_get_atom_name_reply(Connection(), xcb_get_atom_name(Connection(), atom), nullptr);
  if (!reply) return {};
  std::string name(xcb_get_atom_name_name(reply), size_t(xcb_get_atom_name_name_length(reply)));
  free(reply);
  S().atoms.emplace(name, atom);
  return name;
}

void AddHandler(Handler handler) { S().handlers.push_back(std::move(handler)); }

// Fires once. A timer added by another timer's task waits for a later round even with no delay,
// because RunTimers has already picked its batch.
unsigned After(std::chrono::milliseconds delay, std::function<void()> task) {
  unsigned id = S().nextTimer++;
  S().timers.push_back({id, std::chrono::steady_clock::now() + delay, std::move(task)});
  return id;
}

void Cancel(unsigned timer) {
  auto& timers = S().timers;
  timers.erase(std::remove_if(timers.begin(), timers.end(), [&](const Services::Timer& t) { return t.id == timer; }),
               timers.end());
}

// The caller frees the returned event; null means the deadline passed or the connection broke.
// Events that do not match still go to the handlers, but queued tasks and timers stand still
// meanwhile.
xcb_generic_event_t* WaitForEvent(const std::function<bool(xcb_generic_event_t*)>& match,
                                  std::chrono::steady_clock::time_point deadline) {
  xcb_connection_t* c = Connection();
  const int xfd = xcb_get_file_descriptor(c);
  for (;;) {
    xcb_flush(c);
    while (xcb_generic_event_t* event = xcb_poll_for_event(c)) {
      if (match(event)) return event;
      Dispatch(event);
      free(event);
    }
    if (xcb_connection_has_error(c)) return nullptr;
    auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
    if (left.count() <= 0) return nullptr;
    pollfd fd = {xfd, POLLIN, 0};
    poll(&fd, 1, int(std::min<long long>(left.count(), 1000)));
  }
}

xcb_timestamp_t ServerTime() {
  xcb_connection_t* c = Connection();
  xcb_atom_t marker = Atom("VANTREL_TIMESTAMP");
  // Appending zero bytes leaves the property's content alone, yet the server still announces a
  // change, and that event carries its current time.
  xcb_change_property(c, XCB_PROP_MODE_APPEND, HelperWindow(), marker, XCB_ATOM_STRING, 8, 0, nullptr);
  xcb_generic_event_t* event = WaitForEvent(
      [&](xcb_generic_event_t* e) {
        if ((e->response_type & 0x7f) != XCB_PROPERTY_NOTIFY) return false;
        auto* p = reinterpret_cast<xcb_property_notify_event_t*>(e);
        return p->window == HelperWindow() && p->atom == marker;
      },
      std::chrono::steady_clock::now() + std::chrono::seconds(2));
  if (!event) return XCB_CURRENT_TIME;
  xcb_timestamp_t time = reinterpret_cast<xcb_property_notify_event_t*>(event)->time;
  free(event);
  return time;
}

}  // namespace platform::detail::desktop
