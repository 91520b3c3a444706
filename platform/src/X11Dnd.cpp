// Files dropped from other programs: the receiving side of XDND (version 5)
// on windows that accept files, ending in WM_DROPFILES with an HDROP.
#include "X11Native.h"

#include <shellapi.h>

#include "win/utf8.h"

#include <X11/Xatom.h>

#include <algorithm>
#include <string>
#include <vector>

namespace {

// What an HDROP points at.
struct DroppedFiles {
  // Full paths, already unescaped and converted to wide characters. The object is created in
  // HandleDndSelection, travels in the WPARAM of WM_DROPFILES and belongs to the receiver, which
  // frees it with DragFinish.
  std::vector<std::wstring> files;
  // In client coordinates of the window that gets the message, not of the screen.
  POINT point{};
};

int HexValue(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// A URI's %-escapes decoded; false for a broken escape or a NUL.
bool Unescape(const std::string& text, std::string& out) {
  out.clear();
  for (size_t i = 0; i < text.size(); ++i) {
    if (text[i] != '%') {
      out.push_back(text[i]);
      continue;
    }
    // Both digits must lie inside the text, so a string ending in "%4" is refused. "%2F" gives 2
    // and 15, hence 2 * 16 + 15 = 47, the slash.
    const int high = i + 2 < text.size() ? HexValue(text[i + 1]) : -1;
    const int low = i + 2 < text.size() ? HexValue(text[i + 2]) : -1;
    if (high < 0 || low < 0 || high * 16 + low == 0) return false;
    out.push_back(char(high * 16 + low));
    i += 2;
  }
  return true;
}

// The path of a file: URI on this machine, still escaped; empty for any
// other URI.
std::string LocalFilePart(const std::string& line) {
  if (line.compare(0, 5, "file:") != 0) return std::string();
  std::string rest = line.substr(5);
  if (rest.compare(0, 2, "//") == 0) {
    size_t slash = rest.find('/', 2);
    std::string host = rest.substr(2, slash == std::string::npos ? std::string::npos : slash - 2);
    if (!host.empty() && host != "localhost") return std::string();
    rest = slash == std::string::npos ? "" : rest.substr(slash);
  }
  return !rest.empty() && rest[0] == '/' ? rest : std::string();
}

}  // namespace

// Splits a text/uri-list into local paths, in the order given. Lines that are comments, not local
// files or badly escaped are left out without failing the rest, so the result may be empty.
std::vector<std::string> platform::detail::FilesOfUriList(const std::string& list) {
  std::vector<std::string> files;
  size_t start = 0;
  while (start < list.size()) {
    size_t end = list.find('\n', start);
    if (end == std::string::npos) end = list.size();
    std::string line = list.substr(start, end - start);
    // For a last line without a newline this goes one past the size, which ends the loop.
    start = end + 1;
    while (!line.empty() && (line.back() == '\r' || line.back() == '\0')) line.pop_back();
    // A raw zero byte is no part of a URI: the name would end there and name
    // another file than the one dropped.
    if (line.empty() || line[0] == '#' || line.find('\0') != std::string::npos) continue;
    const std::string escaped = LocalFilePart(line);
    std::string path;
    if (!escaped.empty() && Unescape(escaped, path)) files.push_back(path);
  }
  return files;
}

namespace platform::detail {

namespace {

void Reply(Display* d, ::Window source, Atom type, long a0, long a1, long a2 = 0, long a3 = 0, long a4 = 0) {
  // The source is both the receiver of the message and the window named in it; our own window
  // travels in a0.
  SendClientMessage(d, source, NoEventMask, source, type, a0, a1, a2, a3, a4);
}

bool OffersFiles(Display* d, const XClientMessageEvent& e) {
  const Atoms& a = TheAtoms();
  // Bit 0 of the second item tells whether there are more than three types. When it is clear, the
  // types are in items 2 to 4 of the message itself.
  if (!(e.data.l[1] & 1)) {
    for (int i = 2; i < 5; ++i) {
      if (Atom(e.data.l[i]) == a.textUriList) return true;
    }
    return false;
  }
  // More than three types: the source lists them on its window.
  Atom type;
  int format;
  unsigned long count, after;
  unsigned char* data = nullptr;
  bool found = false;
  if (XGetWindowProperty(d, ::Window(e.data.l[0]), a.xdndTypeList, 0, 256, False, XA_ATOM, &type, &format, &count,
                         &after, &data) == Success &&
      data) {
    Atom* types = reinterpret_cast<Atom*>(data);
    // Format 32 items arrive as longs, the size of an Atom, so the data can be searched in place.
    // At most 256 types are read.
    found = std::find(types, types + count, a.textUriList) != types + count;
  }
  if (data) XFree(data);
  return found;
}

// The window (the top-level one or a child) that takes files at `screen`.
HWND DropTarget(HWND top, POINT screen) {
  HWND target = nullptr;
  std::lock_guard<std::mutex> guard(GlobalLock());
  auto window = FindWindowLocked(top);
  // The top-level rectangle is in screen coordinates and a child's is relative to its parent, so
  // the point is shifted at each level. With the top-level window at (100, 50), screen point (180,
  // 120) becomes (80, 70); in a child at (20, 30) it becomes (60, 40).
  POINT point{screen.x - (window ? window->rect.left : 0), screen.y - (window ? window->rect.top : 0)};
  while (window) {
    // The walk goes on below an accepting window, so the deepest accepting one wins. If the
    // innermost window does not accept files, the nearest accepting one above it on the path keeps
    // the drop.
    if (window->exStyle & WS_EX_ACCEPTFILES) target = window->hwnd;
    std::shared_ptr<Window> next;
    // Children are tried from the end of the list, and the first visible one that contains the
    // point is taken.
    for (auto it = window->children.rbegin(); it != window->children.rend() && !next; ++it) {
      auto child = FindWindowLocked(*it);
      if (!child || !(child->style & WS_VISIBLE)) continue;
      const RECT& r = child->rect;
      if (point.x >= r.left && point.x < r.right && point.y >= r.top && point.y < r.bottom) next = child;
    }
    if (next) point = {point.x - next->rect.left, point.y - next->rect.top};
    window = next;
  }
  return target;
}

// Per top-level window: where the drop is, kept between the drop and the data.
struct PendingDrop {
  POINT screen{};
  Time time = CurrentTime;
};
std::map<HWND, PendingDrop>& Pending() {
  // The map is never destroyed, so threads still running at program exit do not meet a dead
  // object.
  static auto* pending = new std::map<HWND, PendingDrop>;  // the windows' threads, under GlobalLock
  return *pending;
}

}  // namespace

// One drag is an enter message, a run of positions, then either a leave or a drop. The enter
// records the source and whether it offers files; the later steps count only when they come from
// that same source. A drop merely asks for the data, and HandleDndSelection finishes the job when
// it arrives.
void HandleDndMessage(Connection& connection, HWND top, NativeWindow& native, const XClientMessageEvent& e) {
  const Atoms& a = TheAtoms();
  Display* d = connection.display;
  ::Window source = ::Window(e.data.l[0]);
  if (e.message_type == a.xdndEnter) {
    native.dragSource = source;
    native.dragHasFiles = OffersFiles(d, e);
  } else if (e.message_type == a.xdndPosition) {
    // Both coordinates share one item, x in the upper 16 bits: 19661000 is 300 * 65536 + 200, so x
    // is 300 and y is 200.
    POINT screen{int(e.data.l[2] >> 16) & 0xFFFF, int(e.data.l[2] & 0xFFFF)};
    // DropTarget takes GlobalLock itself, so it has to run before the block below.
    bool accept = native.dragSource == source && native.dragHasFiles && DropTarget(top, screen);
    {
      std::lock_guard<std::mutex> guard(GlobalLock());
      // The drop message carries no coordinates, so the last position is kept for it, whether it
      // was acceptable or not.
      Pending()[top] = {screen, Time(e.data.l[3])};
    }
    // Bit 1: positions keep coming, so the answer can follow the pointer.
    Reply(d, source, a.xdndStatus, long(native.xid), accept ? 3 : 2, 0, 0, accept ? long(a.xdndActionCopy) : 0);
  } else if (e.message_type == a.xdndLeave) {
    native.dragSource = 0;
    std::lock_guard<std::mutex> guard(GlobalLock());
    Pending().erase(top);
  } else if (e.message_type == a.xdndDrop) {
    bool wanted = native.dragSource == source && native.dragHasFiles;
    PendingDrop drop;
    {
      std::lock_guard<std::mutex> guard(GlobalLock());
      auto it = Pending().find(top);
      wanted = wanted && it != Pending().end();
      if (it != Pending().end()) drop = it->second;
    }
    // The source waits for a finished message in any case, so a refused drop is answered at once
    // with a zero result.
    if (!wanted || !DropTarget(top, drop.screen)) {
      Reply(d, source, a.xdndFinished, long(native.xid), 0, 0);
      native.dragSource = 0;
      return;
    }
    // Asks the source to write the list into the dropTarget property of our window. The answer
    // comes later as SelectionNotify, so dragSource stays set until then.
    XConvertSelection(d, a.xdndSelection, a.textUriList, a.dropTarget, native.xid, Time(e.data.l[2]));
    XFlush(d);
  }
}

void HandleDndSelection(Connection& connection, HWND top, NativeWindow& native, const XSelectionEvent& e) {
  const Atoms& a = TheAtoms();
  // Without a recorded source, no drop is waiting for this data.
  if (e.selection != a.xdndSelection || !native.dragSource) return;
  Display* d = connection.display;
  ::Window source = native.dragSource;
  // Cleared before anything else, so a repeated notification finds nothing to do.
  native.dragSource = 0;
  PendingDrop drop;
  {
    std::lock_guard<std::mutex> guard(GlobalLock());
    auto it = Pending().find(top);
    if (it != Pending().end()) {
      drop = it->second;
      Pending().erase(it);
    }
  }
  std::string list;
  // None means that the source could not deliver. The list then stays empty and the drop is
  // refused below. The read length counts 32-bit units, so 1 << 20 allows 4 MiB; True deletes the
  // property once it has been read to its end.
  if (e.property != None) {
    Atom type;
    int format;
    unsigned long count, after;
    unsigned char* data = nullptr;
    // A bounded read: a list of files is never this long.
    if (XGetWindowProperty(d, native.xid, e.property, 0, 1 << 20, True, AnyPropertyType, &type, &format, &count,
                           &after, &data) == Success &&
        data && format == 8) {
      // Assigned by length, so zero bytes inside the data survive for FilesOfUriList to find.
      list.assign(reinterpret_cast<char*>(data), count);
    }
    if (data) XFree(data);
  }
  std::vector<std::string> files = FilesOfUriList(list);
  // Looked up again, because windows may have moved, closed or stopped accepting files since the
  // drop.
  HWND target = DropTarget(top, drop.screen);
  bool accepted = target && !files.empty();
  // The paths have been copied by now, so the source can be released before the program handles
  // them.
  Reply(d, source, a.xdndFinished, long(native.xid), accepted ? 1 : 0, accepted ? long(a.xdndActionCopy) : 0);
  if (!accepted) return;
  auto* dropped = new DroppedFiles;
  for (const std::string& file : files) dropped->files.push_back(platform::Utf8ToWide(file));
  dropped->point = drop.screen;
  ScreenToClient(target, &dropped->point);
  // A successful post hands the object to the receiving window. Only when posting fails is it
  // still ours to delete.
  if (!PostMessageW(target, WM_DROPFILES, reinterpret_cast<WPARAM>(dropped), 0)) delete dropped;
}

}  // namespace platform::detail

// The extended style bit is the whole registration: DropTarget reads it at each step of a drag.
// The style is written only when the bit changes.
void WINAPI DragAcceptFiles(HWND hwnd, BOOL accept) {
  LONG exStyle = GetWindowLongW(hwnd, GWL_EXSTYLE);
  LONG wanted = accept ? (exStyle | WS_EX_ACCEPTFILES) : (exStyle & ~WS_EX_ACCEPTFILES);
  if (wanted != exStyle) SetWindowLongW(hwnd, GWL_EXSTYLE, wanted);
}

// Answers three questions: index 0xFFFFFFFF gives the number of files, a null or zero-sized buffer
// gives the length of a name without its terminator, and otherwise the name is copied.
UINT WINAPI DragQueryFileW(HDROP drop, UINT index, LPWSTR file, UINT count) {
  auto* dropped = reinterpret_cast<DroppedFiles*>(drop);
  if (!dropped) return 0;
  if (index == 0xFFFFFFFF) return UINT(dropped->files.size());
  if (index >= dropped->files.size()) return 0;
  const std::wstring& name = dropped->files[index];
  if (!file || count == 0) return UINT(name.size());
  // One place is kept for the terminator. A name of 10 characters with a count of 5 gives 4
  // characters and the zero, and the return value is 4.
  UINT copied = std::min<UINT>(UINT(name.size()), count - 1);
  std::copy_n(name.begin(), copied, file);
  file[copied] = L'\0';
  return copied;
}

BOOL WINAPI DragQueryPoint(HDROP drop, LPPOINT point) {
  auto* dropped = reinterpret_cast<DroppedFiles*>(drop);
  if (!dropped || !point) return FALSE;
  *point = dropped->point;
  return TRUE;
}

// Ends the life of the handle: names and point must be read before this call. A null handle does
// nothing.
void WINAPI DragFinish(HDROP drop) { delete reinterpret_cast<DroppedFiles*>(drop); }
