/*
 * Plays the tray of an X desktop for a test: a thread owns the tray selection and a panel window,
 * and lines up in it the icon windows that ask to dock. The thread alone uses the X connection;
 * callers share icons_, started_ and failed_ with it under lock_ and are woken through changed_.
 * Start returns once the thread has reported success or failure or ten seconds have passed, and
 * Stop wakes it through a pipe.
 */
#include "TrayManager.h"

#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <fcntl.h>
#include <poll.h>
#include <unistd.h>

#include <algorithm>

namespace testsupport {

bool TrayManager::Start() {
  if (thread_.joinable()) return true;
  if (pipe2(stopPipe_, O_CLOEXEC) != 0) return false;
  started_ = failed_ = false;
  thread_ = std::thread([this] { Run(); });
  std::unique_lock<std::mutex> guard(lock_);
  changed_.wait_for(guard, std::chrono::seconds(10), [this] { return started_ || failed_; });
  bool ok = started_;
  // Stop takes lock_ itself, so holding it here would deadlock.
  guard.unlock();
  if (!ok) Stop();
  return ok;
}

void TrayManager::Stop() {
  if (!thread_.joinable()) return;
  char byte = 1;
  (void)!write(stopPipe_[1], &byte, 1);
  // The thread may still be polling the pipe, so it is joined before the ends are closed. One that
  // already failed stays joinable and is cleaned up the same way.
  thread_.join();
  close(stopPipe_[0]);
  close(stopPipe_[1]);
  std::lock_guard<std::mutex> guard(lock_);
  icons_.clear();
}

std::vector<unsigned long> TrayManager::Icons() {
  std::lock_guard<std::mutex> guard(lock_);
  return icons_;
}

bool TrayManager::WaitForIcons(size_t count, std::chrono::milliseconds timeout) {
  std::unique_lock<std::mutex> guard(lock_);
  return changed_.wait_for(guard, timeout, [&] { return icons_.size() >= count; });
}

bool TrayManager::IconCentre(unsigned long icon, int* x, int* y) {
  std::lock_guard<std::mutex> guard(lock_);
  auto it = std::find(icons_.begin(), icons_.end(), icon);
  if (it == icons_.end()) return false;
  *x = int(it - icons_.begin()) * kIconSize + kIconSize / 2;
  *y = kIconSize / 2;
  return true;
}

void TrayManager::Run() {
  Display* display = XOpenDisplay(display_.c_str());
  auto fail = [&] {
    std::lock_guard<std::mutex> guard(lock_);
    failed_ = true;
    changed_.notify_all();
  };
  if (!display) return fail();
  Window root = DefaultRootWindow(display);
  Atom selection = XInternAtom(display, "_NET_SYSTEM_TRAY_S0", False);
  Atom opcode = XInternAtom(display, "_NET_SYSTEM_TRAY_OPCODE", False);
  Atom manager = XInternAtom(display, "MANAGER", False);
  Atom xembed = XInternAtom(display, "_XEMBED", False);
  // Another tray already holds the selection; it is left alone and Start fails.
  if (XGetSelectionOwner(display, selection) != None) {
    XCloseDisplay(display);
    return fail();
  }
  XSetWindowAttributes attributes{};
  attributes.override_redirect = True;
  attributes.background_pixel = 0x336699;
  // On the panel this mask reports icons being destroyed or moved to another parent.
  attributes.event_mask = SubstructureNotifyMask;
  Window panel = XCreateWindow(display, root, 0, 0, 8 * kIconSize, kIconSize, 0, CopyFromParent, InputOutput,
                               CopyFromParent, CWOverrideRedirect | CWBackPixel | CWEventMask, &attributes);
  XMapRaised(display, panel);
  // The selection is taken before the announcement, as clients that hear it look up the owner.
  XSetSelectionOwner(display, selection, panel, CurrentTime);
  XEvent announce{};
  announce.xclient.type = ClientMessage;
  announce.xclient.window = root;
  announce.xclient.message_type = manager;
  announce.xclient.format = 32;
  announce.xclient.data.l[0] = CurrentTime;
  announce.xclient.data.l[1] = long(selection);
  announce.xclient.data.l[2] = long(panel);
  XSendEvent(display, root, False, StructureNotifyMask, &announce);
  XSync(display, False);
  {
    std::lock_guard<std::mutex> guard(lock_);
    started_ = true;
    changed_.notify_all();
  }
  const int xfd = ConnectionNumber(display);
  for (;;) {
    // Emptied before poll, because Xlib may already have read events into its own queue, and the
    // socket would then stay quiet.
    while (XPending(display)) {
      XEvent event;
      XNextEvent(display, &event);
      if (event.type == ClientMessage && event.xclient.message_type == opcode && event.xclient.data.l[1] == 0) {
        Window icon = Window(event.xclient.data.l[2]);
        size_t slot;
        {
          // Only this thread adds or removes icons while it runs, so slot still holds after the
          // lock is released for the X calls.
          std::lock_guard<std::mutex> guard(lock_);
          slot = icons_.size();
        }
        XAddToSaveSet(display, icon);
        XReparentWindow(display, icon, panel, int(slot) * kIconSize, 0);
        XResizeWindow(display, icon, kIconSize, kIconSize);
        XEvent embedded{};
        embedded.xclient.type = ClientMessage;
        embedded.xclient.window = icon;
        embedded.xclient.message_type = xembed;
        embedded.xclient.format = 32;
        embedded.xclient.data.l[0] = CurrentTime;
        embedded.xclient.data.l[1] = 0;  // XEMBED_EMBEDDED_NOTIFY
        embedded.xclient.data.l[3] = long(panel);
        XSendEvent(display, icon, False, NoEventMask, &embedded);
        XMapRaised(display, icon);
        // The server has handled the requests above before the icon is listed, so WaitForIcons
        // does not count it too early.
        XSync(display, False);
        std::lock_guard<std::mutex> guard(lock_);
        icons_.push_back(icon);
        changed_.notify_all();
      } else if (event.type == DestroyNotify || (event.type == ReparentNotify && event.xreparent.parent != panel)) {
        // Docking itself raises a ReparentNotify with panel as the parent, which the condition
        // leaves out. Erasing a window that is not listed changes nothing.
        Window gone = event.type == DestroyNotify ? event.xdestroywindow.window : event.xreparent.window;
        std::lock_guard<std::mutex> guard(lock_);
        icons_.erase(std::remove(icons_.begin(), icons_.end(), gone), icons_.end());
        changed_.notify_all();
      }
    }
    pollfd fds[2] = {{stopPipe_[0], POLLIN, 0}, {xfd, POLLIN, 0}};
    poll(fds, 2, 1000);
    if (fds[0].revents & POLLIN) break;
  }
  // As a panel that quits: the icons go back to the root window (save set).
  XDestroyWindow(display, panel);
  XCloseDisplay(display);
}

}  // namespace testsupport
