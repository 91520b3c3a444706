// X connections: one per thread that owns windows, watched by a thread of
// its own that wakes the owner's queue, and one shared for everything else.
#include "X11Native.h"

#include "DisplayInternal.h"

#include <X11/XKBlib.h>
#include <X11/Xatom.h>
#include <fcntl.h>
#include <poll.h>
#include <unistd.h>

#include <cstdio>

namespace platform::detail {

namespace {

int IgnoreErrors(Display*, XErrorEvent*) {
  // Requests about windows another client just destroyed fail harmlessly
  // (a drag source that went away, a window manager frame already gone).
  return 0;
}

// Xlib calls this on a fatal I/O error. Returning from it does not keep the process alive: that
// takes the exit handler which Open sets on the display.
int ConnectionLost(Display*) {
  std::fprintf(stderr, "display: the connection to the X server was lost\n");
  return 0;
}

void KeepRunning(Display*, void*) {
  // Without this Xlib ends the process; the layer keeps its windows' state
  // and the program can still end in order.
}

Display* Open() {
  // The static initialiser runs once even if several threads enter Open together. XInitThreads has
  // to precede other Xlib calls, since the shared display is used from more than one thread. Both
  // error handlers are process-wide, so one setting covers the displays opened later.
  static const bool ready = [] {
    XInitThreads();
    XSetErrorHandler(IgnoreErrors);
    XSetIOErrorHandler(ConnectionLost);
    return true;
  }();
  (void)ready;
  Display* display = XOpenDisplay(nullptr);
  if (!display) {
    std::fprintf(stderr, "display: cannot open the display \"%s\"\n", XDisplayName(nullptr));
    return nullptr;
  }
  XSetIOErrorExitHandler(display, KeepRunning, nullptr);
  return display;
}

// Runs on the watcher thread and reads no events itself. It polls the descriptor, sets
// displayPending, wakes the owner's queue and then waits until DrainDisplay clears the flag. It
// works on a plain pointer, so the connection must outlive the thread; CloseDisplayConnection sees
// to that by joining it.
void Watch(Connection* connection) {
  int fd = ConnectionNumber(connection->display);
  for (;;) {
    pollfd fds[2] = {{fd, POLLIN, 0}, {connection->stopPipe[0], POLLIN, 0}};
    // A failed poll, such as one interrupted by a signal, leaves nothing useful in revents, so the
    // loop starts over.
    if (poll(fds, 2, -1) < 0) continue;
    if (fds[1].revents) return;
    if (!(fds[0].revents & (POLLIN | POLLHUP | POLLERR))) continue;
    std::unique_lock<std::mutex> lock(GlobalLock());
    Queue& queue = *connection->queue;
    queue.displayPending = true;
    queue.newBits |= QS_INPUT;
    queue.Wake();
    // The owner reads the connection; until then the descriptor stays ready.
    connection->drained.wait(lock, [&] { return !queue.displayPending || connection->stopping; });
    // The wait ends for two reasons. When stopping is set, the queue may be about to go, so it is
    // not touched again.
    if (connection->stopping) return;
    // A hung-up descriptor stays ready for good, so polling it again would spin. The owner has
    // been woken once by now and can notice the loss.
    if (fds[0].revents & (POLLHUP | POLLERR)) return;
  }
}

}  // namespace

Display* SharedDisplay() {
  // Opened on first use and kept. A failed attempt is remembered as well: later calls return the
  // same null without trying again.
  static Display* display = HasDisplay() ? Open() : nullptr;
  return display;
}

const Atoms& TheAtoms() {
  // Without a display the atoms are all zero, and that result stays for the rest of the run.
  static const Atoms atoms = [] {
    Atoms a{};
    Display* d = SharedDisplay();
    if (!d) return a;
    // The order here must match the order of the members of Atoms, because the struct is filled as
    // if it were an array. The assertion below compares sizes and cannot notice two swapped names.
    const char* names[] = {"WM_PROTOCOLS", "WM_DELETE_WINDOW", "WM_STATE", "WM_CHANGE_STATE", "WM_TRANSIENT_FOR",
                           "_NET_WM_PING", "_NET_WM_PID", "_NET_WM_NAME", "_NET_WM_STATE", "_NET_WM_STATE_ABOVE",
                           "_NET_WM_STATE_SKIP_TASKBAR", "_NET_WM_STATE_SKIP_PAGER", "_NET_WM_STATE_MAXIMIZED_VERT",
                           "_NET_WM_STATE_MAXIMIZED_HORZ", "_NET_WM_STATE_HIDDEN", "_NET_WM_STATE_DEMANDS_ATTENTION",
                           "_NET_WM_WINDOW_TYPE", "_NET_WM_WINDOW_TYPE_NORMAL", "_NET_WM_WINDOW_TYPE_DIALOG",
                           "_NET_WM_WINDOW_TYPE_UTILITY", "_NET_WM_WINDOW_TYPE_POPUP_MENU",
                           "_NET_WM_WINDOW_TYPE_TOOLTIP", "_NET_WM_WINDOW_OPACITY", "_NET_WM_MOVERESIZE",
                           "_NET_ACTIVE_WINDOW", "_NET_RESTACK_WINDOW", "_NET_SUPPORTING_WM_CHECK", "_NET_WORKAREA",
                           "_NET_WM_ICON", "UTF8_STRING", "_MOTIF_WM_HINTS", "XdndAware", "XdndEnter",
                           "XdndPosition", "XdndStatus", "XdndLeave", "XdndDrop", "XdndFinished", "XdndSelection",
                           "XdndActionCopy", "XdndTypeList", "text/uri-list", "VANTREL_DROP"};
    constexpr int count = sizeof names / sizeof names[0];
    static_assert(count * sizeof(Atom) == sizeof(Atoms), "one name per atom");
    // One round trip fetches the whole list. False for only_if_exists makes the server create
    // names it does not know yet, so they do not come back as None.
    XInternAtoms(d, const_cast<char**>(names), count, False, reinterpret_cast<Atom*>(&a));
    return a;
  }();
  return atoms;
}

// Returns the calling thread's connection, creating it on first use, or null when there is no
// display or a step fails. The lock is dropped while connecting, which can block. No second
// connection can slip in meanwhile, as a thread fills in only its own queue.
std::shared_ptr<Connection> ThreadConnection() {
  if (!HasDisplay()) return nullptr;
  ThreadState& me = CurrentThread();
  {
    std::lock_guard<std::mutex> guard(GlobalLock());
    Queue& queue = QueueOf(me);
    if (queue.connection) return queue.connection;
  }
  if (!SharedDisplay()) return nullptr;
  // The result is not needed here; the call gets the atoms interned now, while GlobalLock is not
  // held.
  TheAtoms();
  auto connection = std::make_shared<Connection>();
  connection->display = Open();
  if (!connection->display) return nullptr;
  // Key repeat as on the platform: presses only, no release in between.
  XkbSetDetectableAutoRepeat(connection->display, True, nullptr);
  if (XSupportsLocale() && XSetLocaleModifiers("")) {
    connection->inputMethod = XOpenIM(connection->display, nullptr, nullptr, nullptr);
  }
  if (pipe2(connection->stopPipe, O_CLOEXEC) != 0) {
    XCloseDisplay(connection->display);
    return nullptr;
  }
  std::lock_guard<std::mutex> guard(GlobalLock());
  Queue& queue = QueueOf(me);
  connection->tid = me.tid;
  connection->queue = &queue;
  queue.connection = connection;
  // The watcher starts last because it reads the display, the pipe and the queue pointer without
  // checking them. An event that arrives at once makes it wait for the lock held here.
  connection->watcher = std::thread(Watch, connection.get());
  return connection;
}

// The owner thread uses the window's own connection and other threads use the shared one. The
// server keeps no order between requests sent over two connections, so callers must not count on
// one.
Display* DisplayFor(const NativeWindow& native) {
  return native.connection->tid == CurrentThread().tid ? native.connection->display : SharedDisplay();
}

bool WindowManagerRunning(Display* display) {
  Atom type;
  int format;
  unsigned long count, after;
  unsigned char* data = nullptr;
  bool running = false;
  if (XGetWindowProperty(display, DefaultRootWindow(display), TheAtoms().netSupportingWmCheck, 0, 1, False,
                         XA_WINDOW, &type, &format, &count, &after, &data) == Success &&
      data && count == 1) {
    // Xlib hands back format 32 data as an array of long-sized items, which is why it can be read
    // as a Window directly.
    running = *reinterpret_cast<::Window*>(data) != 0;
  }
  if (data) XFree(data);
  return running;
}

void SendClientMessage(Display* display, ::Window to, long mask, ::Window xid, Atom type, long a0, long a1, long a2,
                       long a3, long a4) {
  XEvent event{};
  event.xclient.type = ClientMessage;
  // This names the window the message is about. It can differ from the window it is sent to:
  // SendRootMessage sends to the root but names the client window here.
  event.xclient.window = xid;
  event.xclient.message_type = type;
  event.xclient.format = 32;
  long data[5] = {a0, a1, a2, a3, a4};
  for (int i = 0; i < 5; ++i) event.xclient.data.l[i] = data[i];
  XSendEvent(display, to, False, mask, &event);
  // Without the flush the message could sit in Xlib's output buffer while the thread sleeps.
  XFlush(display);
}

void SendRootMessage(Display* display, ::Window xid, Atom type, long a0, long a1, long a2, long a3, long a4) {
  // Window managers select these two masks on the root window, so the message reaches them.
  SendClientMessage(display, DefaultRootWindow(display), SubstructureRedirectMask | SubstructureNotifyMask, xid, type,
                    a0, a1, a2, a3, a4);
}

// The shared pointer keeps the native part alive after the lock is released, even if the window is
// destroyed meanwhile. Null means either an unknown window or one without a native part.
std::shared_ptr<NativeWindow> NativeOf(HWND hwnd) {
  std::lock_guard<std::mutex> guard(GlobalLock());
  auto window = FindWindowLocked(hwnd);
  return window ? window->native : nullptr;
}

// The owner's half of the exchange with Watch. Events are handled without GlobalLock, because the
// handlers take it themselves and send messages to window procedures. The local shared pointer
// keeps the connection object alive throughout.
void DrainDisplay() {
  if (!HasDisplay()) return;
  std::shared_ptr<Connection> connection;
  {
    std::lock_guard<std::mutex> guard(GlobalLock());
    Queue* queue = CurrentThread().queue.get();
    if (!queue || !queue->connection) return;
    connection = queue->connection;
  }
  Display* display = connection->display;
  while (XPending(display) > 0) {
    XEvent event;
    XNextEvent(display, &event);
    // The input method takes the key presses it composes from.
    if (XFilterEvent(&event, None)) continue;
    if (event.type == MappingNotify) {
      // Programs that type characters the keyboard lacks map a key for them.
      XRefreshKeyboardMapping(&event.xmapping);
      continue;
    }
    HandleEvent(*connection, event);
  }
  {
    std::lock_guard<std::mutex> guard(GlobalLock());
    // Cleared only after the queue has been emptied. Data that arrives later makes the descriptor
    // ready again, and the watcher reports it on its next poll.
    connection->queue->displayPending = false;
  }
  connection->drained.notify_all();
}

// The caller holds GlobalLock, which guards both fields.
bool DisplayPendingLocked(const Queue& queue) { return queue.connection && queue.displayPending; }

// Stops the watcher first and frees what it uses afterwards. Moving the pointer out of the queue
// makes a second call return early.
void CloseDisplayConnection(Queue& queue) {
  std::shared_ptr<Connection> connection;
  {
    std::lock_guard<std::mutex> guard(GlobalLock());
    connection = std::move(queue.connection);
    if (!connection) return;
    connection->stopping = true;
  }
  // The watcher may be sleeping in either of two places: this call ends the wait for the owner,
  // the byte in the pipe ends the poll.
  connection->drained.notify_all();
  if (write(connection->stopPipe[1], "x", 1) < 0) {
    // The watcher also ends when the connection closes below.
  }
  // GlobalLock must be free here, since the watcher needs it to leave its wait. The input method
  // is closed before the display it belongs to, and the pipe only once nobody polls it.
  if (connection->watcher.joinable()) connection->watcher.join();
  if (connection->inputMethod) XCloseIM(connection->inputMethod);
  XCloseDisplay(connection->display);
  close(connection->stopPipe[0]);
  close(connection->stopPipe[1]);
}

}  // namespace platform::detail
