// The clipboard. Without a display it lives in
// the process; with one, a copy becomes the CLIPBOARD selection of our
// services' window, served for as long as no other program takes it, and a
// paste reads whatever program owns the selection.
#include "DesktopInternal.h"
#include "DisplayInternal.h"
#include "WindowsInternal.h"

#include "win/utf8.h"

#include <cairo.h>

#include <algorithm>
#include <cstring>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

using namespace platform::detail;

// ---- pictures -------------------------------------------------------------------------------
namespace {

// 256 MiB, the limit for one property and for the sum of the pieces of a gradual transfer.
constexpr size_t kMaxTransfer = size_t(256) << 20;

using Surface = std::unique_ptr<cairo_surface_t, decltype(&cairo_surface_destroy)>;
Surface NoSurface() { return Surface(nullptr, cairo_surface_destroy); }
// Takes over one reference. A surface that someone else still releases must not be passed here, or
// it would be destroyed twice.
Surface Owned(cairo_surface_t* surface) { return Surface(surface, cairo_surface_destroy); }
Surface CopySurface(cairo_surface_t* source) { return Owned(desktop::CopyImage(source)); }
Surface SurfaceFromDib(const BYTE* dib, size_t size) { return Owned(desktop::SurfaceFromDib(dib, size)); }
Surface DecodePng(const std::string& png) { return Owned(desktop::DecodePng(png)); }
using desktop::DibFromSurface;
using desktop::EncodePng;

}  // namespace

// ---- text ---------------------------------------------------------------------------------
namespace {

std::wstring TextOfUnicodeBlock(HGLOBAL memory) {
  SIZE_T size = GlobalSize(memory);
  auto* text = static_cast<const wchar_t*>(GlobalLock(memory));
  if (!text) return {};
  // The search for the terminator is bounded by the block's size, so a block without one is taken
  // whole. Leftover bytes that do not fill a character are dropped by the division.
  size_t count = size / sizeof(wchar_t);
  std::wstring result(text, std::find(text, text + count, L'\0'));
  GlobalUnlock(memory);
  return result;
}

std::wstring TextOfAnsiBlock(HGLOBAL memory) {
  SIZE_T size = GlobalSize(memory);
  auto* text = static_cast<const char*>(GlobalLock(memory));
  if (!text) return {};
  std::string bytes(text, std::find(text, text + size, '\0'));
  GlobalUnlock(memory);
  // MultiByteToWideChar rejects a length of zero, so empty text ends here. Otherwise it is called
  // twice, first for the size and then for the characters, with CP_ACP standing for GBK.
  if (bytes.empty()) return {};
  int count = MultiByteToWideChar(CP_ACP, 0, bytes.data(), int(bytes.size()), nullptr, 0);
  std::wstring wide(size_t(std::max(count, 0)), L'\0');
  if (count > 0) MultiByteToWideChar(CP_ACP, 0, bytes.data(), int(bytes.size()), wide.data(), count);
  return wide;
}

HGLOBAL UnicodeBlock(const std::wstring& text) {
  // The extra character is the terminator, which c_str() supplies to the copy. The caller owns the
  // block.
  HGLOBAL memory = GlobalAlloc(GMEM_MOVEABLE, (text.size() + 1) * sizeof(wchar_t));
  if (!memory) return nullptr;
  std::memcpy(GlobalLock(memory), text.c_str(), (text.size() + 1) * sizeof(wchar_t));
  GlobalUnlock(memory);
  return memory;
}

HGLOBAL AnsiBlock(const std::wstring& text) {
  // Empty text is not passed on, because WideCharToMultiByte treats a length of zero as an error.
  int count = text.empty() ? 0 : WideCharToMultiByte(CP_ACP, 0, text.data(), int(text.size()), nullptr, 0, nullptr, nullptr);
  HGLOBAL memory = GlobalAlloc(GMEM_MOVEABLE, SIZE_T(std::max(count, 0)) + 1);
  if (!memory) return nullptr;
  auto* bytes = static_cast<char*>(GlobalLock(memory));
  if (count > 0) WideCharToMultiByte(CP_ACP, 0, text.data(), int(text.size()), bytes, count, nullptr, nullptr);
  GlobalUnlock(memory);
  return memory;
}

// The desktop's text uses "\n"; the clipboard's "\r\n".
std::string ToDesktopText(const std::wstring& text) {
  std::wstring lines;
  lines.reserve(text.size());
  for (size_t i = 0; i < text.size(); ++i) {
    // Drops the "\r" of a pair: "a\r\nb" becomes "a\nb". A "\r" that stands alone is kept.
    if (text[i] == L'\r' && i + 1 < text.size() && text[i + 1] == L'\n') continue;
    lines += text[i];
  }
  return platform::WideToUtf8(lines);
}

std::wstring FromDesktopText(const std::wstring& text) {
  std::wstring lines;
  lines.reserve(text.size() + text.size() / 16);
  for (size_t i = 0; i < text.size(); ++i) {
    // Looks back in the source text, not in the result, so "a\nb" becomes "a\r\nb" while an
    // existing "\r\n" is not doubled.
    if (text[i] == L'\n' && (i == 0 || text[i - 1] != L'\r')) lines += L'\r';
    lines += text[i];
  }
  return lines;
}

}  // namespace

// ---- what this process offers the desktop ----------------------------------------------------
namespace {

// Made when a change of the clipboard is closed; read by the services' thread
// while other programs ask for it.
struct Offer {
  std::optional<std::string> text;  // UTF-8
  Surface image = NoSurface();
  // Guards `png` alone. The text and the image are set before the offer is shared and are not
  // changed afterwards, so they are read without it.
  std::mutex lock;
  std::shared_ptr<const std::string> png;  // encoded on the first request
};

struct Selection {
  std::mutex lock;
  std::shared_ptr<Offer> offer;  // null while another program owns the selection
  // Server time of our claim; requests with an older time stamp are refused.
  xcb_timestamp_t since = XCB_CURRENT_TIME;
};

Selection& Served() {
  static auto* selection = new Selection;
  return *selection;
}

// A reply to a request too large for one property, sent piece by piece as
// the requestor deletes what it has read.
struct Transfer {
  xcb_window_t requestor;
  xcb_atom_t property;
  xcb_atom_t type;
  // Shared with the offer where possible, so the bytes stay alive when the clipboard changes in
  // mid-transfer.
  std::shared_ptr<const std::string> data;
  size_t sent = 0;
  // Set when the transfer starts and with each piece; after ten seconds without progress the
  // transfer may be dropped.
  std::chrono::steady_clock::time_point lastMove;
};
std::vector<Transfer>& Transfers() {
  static auto* transfers = new std::vector<Transfer>;  // services' thread only
  return *transfers;
}

size_t ChunkSize() {
  uint32_t words = xcb_get_maximum_request_length(desktop::Connection());
  // The server states its limit in units of four bytes, and 64 units are left for the request
  // itself. A limit of 65535 gives (65535 - 64) * 4 = 261884 bytes; larger limits are capped at
  // 256 KiB, and a limit of 64 or less falls back to 4096.
  return std::min<size_t>(size_t(256) << 10, words > 64 ? (words - 64) * 4 : 4096);
}

std::vector<xcb_atom_t> OfferedTargets(const Offer& offer) {
  using desktop::Atom;
  std::vector<xcb_atom_t> targets = {Atom("TARGETS"), Atom("TIMESTAMP")};
  if (offer.text) {
    // These names must match those DataFor answers, or a program would be offered a target and
    // then refused. TARGETS and TIMESTAMP are answered by AnswerRequest itself.
    for (const char* name : {"UTF8_STRING", "text/plain;charset=utf-8", "STRING", "TEXT", "text/plain"})
      targets.push_back(Atom(name));
  }
  if (offer.image) targets.push_back(Atom("image/png"));
  return targets;
}

// The data for one target, or nothing when it is not offered.
bool DataFor(Offer& offer, xcb_atom_t target, xcb_atom_t* type, int* format, std::shared_ptr<const std::string>* data) {
  using desktop::Atom;
  const std::string name = desktop::AtomName(target);
  *format = 8;
  // TEXT leaves the choice of encoding to the owner, so the reply is labelled UTF8_STRING; the
  // other targets here serve as their own type.
  if (offer.text && (name == "UTF8_STRING" || name == "TEXT" || name == "text/plain;charset=utf-8" || name == "text/plain")) {
    *type = name == "TEXT" ? Atom("UTF8_STRING") : target;
    *data = std::make_shared<std::string>(*offer.text);
    return true;
  }
  if (offer.text && name == "STRING") {
    std::wstring wide = platform::Utf8ToWide(*offer.text);
    auto latin = std::make_shared<std::string>();
    // STRING means Latin-1: U+00E9 is sent as the byte E9, and a character from U+0100 up becomes
    // "?".
    for (wchar_t c : wide) latin->push_back(c < 0x100 ? char(c) : '?');
    *type = XCB_ATOM_STRING;
    *data = latin;
    return true;
  }
  if (offer.image && name == "image/png") {
    std::lock_guard<std::mutex> guard(offer.lock);
    // The picture is encoded at most once per offer. A failed encoding is remembered as an empty
    // string and refused on later requests too.
    if (!offer.png) offer.png = std::make_shared<const std::string>(EncodePng(offer.image.get()));
    if (offer.png->empty()) return false;
    *type = target;
    *data = offer.png;
    return true;
  }
  return false;
}

bool AnswerRequest(Offer& offer, xcb_timestamp_t since, const xcb_selection_request_event_t& request) {
  using desktop::Atom;
  xcb_connection_t* c = desktop::Connection();
  // Obsolete requestors name no property: the target is the property then.
  xcb_atom_t property = request.property == XCB_ATOM_NONE ? request.target : request.property;
  const std::string target = desktop::AtomName(request.target);
  if (target == "TARGETS") {
    auto targets = OfferedTargets(offer);
    xcb_change_property(c, XCB_PROP_MODE_REPLACE, request.requestor, property, XCB_ATOM_ATOM, 32,
                        uint32_t(targets.size()), targets.data());
    return true;
  }
  if (target == "TIMESTAMP") {
    xcb_change_property(c, XCB_PROP_MODE_REPLACE, request.requestor, property, XCB_ATOM_INTEGER, 32, 1, &since);
    return true;
  }
  xcb_atom_t type;
  int format;
  std::shared_ptr<const std::string> data;
  if (!DataFor(offer, request.target, &type, &format, &data)) return false;
  // What fits one request is written at once; anything larger takes the gradual INCR path below.
  if (data->size() <= ChunkSize()) {
    xcb_change_property(c, XCB_PROP_MODE_REPLACE, request.requestor, property, type, 8, uint32_t(data->size()),
                        data->data());
    return true;
  }
  // Property changes on the requestor's window must be selected before the INCR property is
  // written. Otherwise its deletion, the signal to send the first piece, could be missed.
  uint32_t events = XCB_EVENT_MASK_PROPERTY_CHANGE;
  xcb_change_window_attributes(c, request.requestor, XCB_CW_EVENT_MASK, &events);
  uint32_t total = uint32_t(std::min<size_t>(data->size(), UINT32_MAX));
  xcb_change_property(c, XCB_PROP_MODE_REPLACE, request.requestor, property, Atom("INCR"), 32, 1, &total);
  // From here ContinueTransfers does the sending, driven by the requestor's deletions.
  Transfers().push_back({request.requestor, property, type, data, 0, std::chrono::steady_clock::now()});
  return true;
}

// The next piece of a transfer after the requestor deleted the last one; an
// empty piece ends it.
void ContinueTransfers(const xcb_property_notify_event_t& notify) {
  auto& transfers = Transfers();
  auto now = std::chrono::steady_clock::now();
  for (auto it = transfers.begin(); it != transfers.end();) {
    // There is no timer: stale transfers are noticed when some property event arrives.
    if (now - it->lastMove > std::chrono::seconds(10)) {  // the requestor went away
      it = transfers.erase(it);
      continue;
    }
    if (it->requestor != notify.window || it->property != notify.atom || notify.state != XCB_PROPERTY_DELETE) {
      ++it;
      continue;
    }
    // With a chunk of 261884, 600000 bytes go out as 261884, 261884, 76232 and finally 0. The zero
    // comes up by itself once `sent` reaches the size, and tells the requestor that the data is
    // complete.
    size_t piece = std::min(ChunkSize(), it->data->size() - it->sent);
    xcb_change_property(desktop::Connection(), XCB_PROP_MODE_REPLACE, it->requestor, it->property, it->type, 8,
                        uint32_t(piece), it->data->data() + it->sent);
    it->lastMove = now;
    if (piece == 0) {
      it = transfers.erase(it);
    } else {
      it->sent += piece;
      ++it;
    }
  }
}

bool HandleSelectionEvent(xcb_generic_event_t* event) {
  using desktop::Atom;
  // The top bit marks events sent by another client rather than by the server, so it is masked off
  // before comparing.
  const uint8_t kind = event->response_type & 0x7f;
  if (kind == XCB_SELECTION_REQUEST) {
    auto* request = reinterpret_cast<xcb_selection_request_event_t*>(event);
    if (request->owner != desktop::HelperWindow() || request->selection != Atom("CLIPBOARD")) return false;
    std::shared_ptr<Offer> offer;
    xcb_timestamp_t since;
    {
      // Copied under the lock and used without it. The shared pointer keeps the offer alive during
      // a long encoding, even if a new copy replaces it.
      std::lock_guard<std::mutex> guard(Served().lock);
      offer = Served().offer;
      since = Served().since;
    }
    bool answered = false;
    if (offer && (request->time == XCB_CURRENT_TIME || request->time >= since)) answered = AnswerRequest(*offer, since, *request);
    // The reply goes out whether or not the request was answered. A property of NONE means
    // refusal; without any reply the requestor would wait until it gave up.
    xcb_selection_notify_event_t notify{};
    notify.response_type = XCB_SELECTION_NOTIFY;
    notify.time = request->time;
    notify.requestor = request->requestor;
    notify.selection = request->selection;
    notify.target = request->target;
    notify.property = answered ? (request->property == XCB_ATOM_NONE ? request->target : request->property) : xcb_atom_t(XCB_ATOM_NONE);
    xcb_send_event(desktop::Connection(), 0, request->requestor, XCB_EVENT_MASK_NO_EVENT, reinterpret_cast<const char*>(&notify));
    xcb_flush(desktop::Connection());
    return true;
  }
  if (kind == XCB_SELECTION_CLEAR) {
    auto* clear = reinterpret_cast<xcb_selection_clear_event_t*>(event);
    if (clear->owner != desktop::HelperWindow() || clear->selection != Atom("CLIPBOARD")) return false;
    std::lock_guard<std::mutex> guard(Served().lock);
    // Another program has taken the selection. Transfers already running go on, since they hold
    // their data themselves.
    Served().offer.reset();
    return true;
  }
  if (kind == XCB_PROPERTY_NOTIFY && !Transfers().empty()) {
    ContinueTransfers(*reinterpret_cast<xcb_property_notify_event_t*>(event));
    return false;  // others may wait on the same window
  }
  return false;
}

void EnsureSelectionHandler() {
  static bool added = false;  // services' thread only
  if (added) return;
  added = true;
  desktop::AddHandler(HandleSelectionEvent);
}

// Makes the offer the desktop's clipboard. On the services' thread.
void Claim(std::shared_ptr<Offer> offer) {
  using desktop::Atom;
  EnsureSelectionHandler();
  xcb_connection_t* c = desktop::Connection();
  // The same server time goes into the ownership request and into `since`, so later requests are
  // compared on the server's own clock.
  xcb_timestamp_t time = desktop::ServerTime();
  {
    std::lock_guard<std::mutex> guard(Served().lock);
    // The offer is stored before ownership is requested, so that a request following at once finds
    // the new contents.
    Served().offer = std::move(offer);
    Served().since = time;
  }
  xcb_set_selection_owner(c, desktop::HelperWindow(), Atom("CLIPBOARD"), time);
  // A round trip: other programs see the new contents once CloseClipboard returns.
  free(xcb_get_input_focus_reply(c, xcb_get_input_focus(c), nullptr));
}

// Whether the desktop's clipboard is our own offer. On the services' thread.
bool OwnSelection() {
  xcb_connection_t* c = desktop::Connection();
  xcb_get_selection_owner_reply_t* reply =
      xcb_get_selection_owner_reply(c, xcb_get_selection_owner(c, desktop::Atom("CLIPBOARD")), nullptr);
  bool own = reply && reply->owner == desktop::HelperWindow();
  free(reply);
  std::lock_guard<std::mutex> guard(Served().lock);
  // Both conditions are needed. The server's answer shows a loss of ownership even before its
  // event is handled, and the offer shows that there is something to serve.
  return own && Served().offer;
}

// Reads the clipboard for one target from the program that owns it. On the
// services' thread.
std::optional<std::string> ReadSelection(xcb_atom_t target) {
  using desktop::Atom;
  EnsureSelectionHandler();
  xcb_connection_t* c = desktop::Connection();
  const xcb_window_t window = desktop::HelperWindow();
  const xcb_atom_t property = Atom("VANTREL_CLIPBOARD");
  const xcb_atom_t incr = Atom("INCR");
  // Removes leftovers of an earlier read that was given up, which could otherwise be taken for the
  // new answer.
  xcb_delete_property(c, window, property);
  xcb_convert_selection(c, window, Atom("CLIPBOARD"), target, property, XCB_CURRENT_TIME);
  auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(3);
  // Waits for the owner's reply, at most three seconds, since the owner may hang or be gone. The
  // returned event is ours to free.
  xcb_generic_event_t* event = desktop::WaitForEvent(
      [&](xcb_generic_event_t* e) {
        if ((e->response_type & 0x7f) != XCB_SELECTION_NOTIFY) return false;
        auto* n = reinterpret_cast<xcb_selection_notify_event_t*>(e);
        return n->requestor == window && n->selection == Atom("CLIPBOARD");
      },
      deadline);
  if (!event) return std::nullopt;
  bool refused = reinterpret_cast<xcb_selection_notify_event_t*>(event)->property == XCB_ATOM_NONE;
  free(event);
  if (refused) return std::nullopt;

  auto take = [&](xcb_atom_t* type) -> std::optional<std::string> {
    xcb_get_property_reply_t* reply =
        xcb_get_property_reply(c, xcb_get_property(c, 1, window, property, XCB_GET_PROPERTY_TYPE_ANY, 0, kMaxTransfer / 4), nullptr);
    if (!reply) return std::nullopt;
    *type = reply->type;
    std::string bytes(static_cast<const char*>(xcb_get_property_value(reply)),
                      size_t(xcb_get_property_value_length(reply)));  // in bytes
    // Bytes left over mean the property exceeds kMaxTransfer; the read is then given up instead of
    // returning a cut-off value.
    bool whole = reply->bytes_after == 0;
    free(reply);
    if (!whole) return std::nullopt;
    return bytes;
  };
  xcb_atom_t type = XCB_ATOM_NONE;
  // If the owner chose the gradual way, this read also deletes the INCR property, which starts the
  // transfer.
  std::optional<std::string> data = take(&type);
  if (!data || type != incr) return data;

  // Piece by piece: each deletion of ours asks for the next piece.
  std::string whole;
  for (;;) {
    xcb_generic_event_t* piece = desktop::WaitForEvent(
        [&](xcb_generic_event_t* e) {
          if ((e->response_type & 0x7f) != XCB_PROPERTY_NOTIFY) return false;
          auto* p = reinterpret_cast<xcb_property_notify_event_t*>(e);
          // Deleting a property raises an event as well, so the state is checked to pick out new
          // data and not our own deletions. The three seconds apply to each piece, not to the
          // whole transfer.
          return p->window == window && p->atom == property && p->state == XCB_PROPERTY_NEW_VALUE;
        },
        std::chrono::steady_clock::now() + std::chrono::seconds(3));
    if (!piece) return std::nullopt;
    free(piece);
    std::optional<std::string> bytes = take(&type);
    if (!bytes) return std::nullopt;
    // An empty piece marks the regular end. Failed reads and time-outs return nothing, so a
    // partial text or picture is never delivered.
    if (bytes->empty()) return whole;
    if (whole.size() + bytes->size() > kMaxTransfer) return std::nullopt;
    whole += *bytes;
  }
}

std::vector<std::string> ReadTargets() {
  std::vector<std::string> names;
  std::optional<std::string> data = ReadSelection(desktop::Atom("TARGETS"));
  if (!data) return names;
  // The reply is an array of four-byte atoms; an incomplete one at the end is ignored. memcpy is
  // used because the string's bytes need not be aligned for an atom.
  for (size_t i = 0; i + 4 <= data->size(); i += 4) {
    xcb_atom_t atom;
    std::memcpy(&atom, data->data() + i, 4);
    names.push_back(desktop::AtomName(atom));
  }
  return names;
}

}  // namespace

// ---- the clipboard ---------------------------------------------------------------------------
namespace {

bool IsText(UINT format) { return format == CF_TEXT || format == CF_UNICODETEXT; }
bool IsPicture(UINT format) { return format == CF_BITMAP || format == CF_DIB; }

void FreeData(UINT format, HANDLE data) {
  if (!data) return;
  // A bitmap is a drawing object and needs DeleteObject; data in other formats is treated as a
  // global memory block.
  if (format == CF_BITMAP) {
    DeleteObject(data);
  } else {
    GlobalFree(data);
  }
}

// The process's clipboard, guarded by `lock`. It owns the handles in both maps and frees them when
// the contents are replaced. Functions ending in Locked expect the lock to be held.
struct Clipboard {
  std::mutex lock;
  bool open = false;
  HWND openWindow = nullptr;
  DWORD openTid = 0;
  bool changed = false;  // emptied or set since it was opened
  HWND owner = nullptr;
  std::map<UINT, HANDLE> data;  // set by SetClipboardData
  std::map<UINT, HANDLE> made;  // converted from `data`, or read from another program
  // The contents belong to another program of the desktop (this open only).
  bool foreign = false;
  // Unset until first asked for. An empty list is a valid answer and is kept, so an owner that
  // does not reply costs the waiting time once per open.
  std::optional<std::vector<std::string>> foreignTargets;

  void DropMade() {
    for (auto& [format, handle] : made) FreeData(format, handle);
    made.clear();
  }
  void DropAll() {
    for (auto& [format, handle] : data) FreeData(format, handle);
    data.clear();
    DropMade();
  }
  // Opening is tied to a thread, so another thread of the same process cannot use or close the
  // clipboard.
  bool OpenedHere() const { return open && openTid == CurrentThread().tid; }
};

Clipboard& Board() {
  static auto* board = new Clipboard;  // leaked: its data may be asked for during exit
  return *board;
}

// Brings the contents up to date with the desktop when another program
// copied since our last change. Called with the clipboard's lock held.
void SyncWithDesktopLocked(Clipboard& board) {
  // Without a display there is no other owner, so the process's own contents stand.
  if (!desktop::Available()) return;
  bool own = true;
  // The calling thread holds the clipboard's lock while this runs on the services' thread, so code
  // called there must not take that lock. OwnSelection, ReadTargets, ReadSelection and Claim use
  // Served's lock at most.
  desktop::Call([&] { own = OwnSelection(); });
  board.foreignTargets.reset();
  board.foreign = !own;
  if (!own) {
    // What we held is out of date now. Handles that GetClipboardData returned earlier become
    // invalid here.
    board.DropAll();
    board.owner = nullptr;
  }
}

const std::vector<std::string>& ForeignTargetsLocked(Clipboard& board) {
  if (!board.foreignTargets) {
    std::vector<std::string> targets;
    desktop::Call([&] { targets = ReadTargets(); });
    board.foreignTargets = std::move(targets);
  }
  return *board.foreignTargets;
}

bool Offers(const std::vector<std::string>& targets, const char* name) {
  return std::find(targets.begin(), targets.end(), name) != targets.end();
}

bool ForeignHasLocked(Clipboard& board, UINT format) {
  const auto& targets = ForeignTargetsLocked(board);
  // The names must agree with those TextLocked tries, or a format would be reported that cannot be
  // read.
  if (IsText(format))
    return Offers(targets, "UTF8_STRING") || Offers(targets, "text/plain;charset=utf-8") || Offers(targets, "STRING") ||
           Offers(targets, "text/plain");
  if (IsPicture(format)) return Offers(targets, "image/png");
  return false;
}

bool HasLocked(Clipboard& board, UINT format) {
  if (board.foreign) return ForeignHasLocked(board, format);
  if (board.data.count(format)) return true;
  // Either text format can be made from the other, and likewise the two picture formats; other
  // formats must match exactly.
  if (IsText(format)) return board.data.count(CF_TEXT) || board.data.count(CF_UNICODETEXT);
  if (IsPicture(format)) return board.data.count(CF_BITMAP) || board.data.count(CF_DIB);
  return false;
}

// The picture on the clipboard as an image surface.
Surface PictureLocked(Clipboard& board) {
  if (board.foreign) {
    std::optional<std::string> png;
    desktop::Call([&] { png = ReadSelection(desktop::Atom("image/png")); });
    return png ? DecodePng(*png) : NoSurface();
  }
  auto bitmap = board.data.find(CF_BITMAP);
  // A bitmap is preferred to a DIB when both are present. The result is a copy, so it does not
  // depend on the clipboard's handle, and the reference BitmapSurface returned is released here.
  if (bitmap != board.data.end()) {
    cairo_surface_t* pixels = BitmapSurface(static_cast<HBITMAP>(bitmap->second));
    Surface copy = CopySurface(pixels);
    if (pixels) cairo_surface_destroy(pixels);
    return copy;
  }
  auto dib = board.data.find(CF_DIB);
  if (dib == board.data.end()) return NoSurface();
  SIZE_T size = GlobalSize(dib->second);
  auto* bytes = static_cast<const BYTE*>(GlobalLock(dib->second));
  Surface surface = bytes ? SurfaceFromDib(bytes, size) : NoSurface();
  if (bytes) GlobalUnlock(dib->second);
  return surface;
}

std::optional<std::wstring> TextLocked(Clipboard& board) {
  if (board.foreign) {
    const auto& targets = ForeignTargetsLocked(board);
    // In order of preference: UTF-8 can hold any character, while STRING is limited to Latin-1.
    // When the owner announces a target but fails to deliver it, the next one is tried.
    for (const char* name : {"UTF8_STRING", "text/plain;charset=utf-8", "STRING", "text/plain"}) {
      if (!Offers(targets, name)) continue;
      std::optional<std::string> bytes;
      desktop::Call([&] { bytes = ReadSelection(desktop::Atom(name)); });
      if (!bytes) continue;
      std::wstring text;
      if (std::strcmp(name, "STRING") == 0) {
        // The unsigned type matters: byte E9 must become U+00E9 and not a negative value. Latin-1
        // values are the same as their Unicode code points.
        for (unsigned char c : *bytes) text += wchar_t(c);
      } else {
        text = platform::Utf8ToWide(*bytes);
      }
      // Some programs send a terminator along with the text; the text ends at the first one.
      text.erase(std::find(text.begin(), text.end(), L'\0'), text.end());
      return FromDesktopText(text);
    }
    return std::nullopt;
  }
  auto unicode = board.data.find(CF_UNICODETEXT);
  // The wide text comes first because the GBK version may have lost characters.
  if (unicode != board.data.end()) return TextOfUnicodeBlock(unicode->second);
  auto ansi = board.data.find(CF_TEXT);
  if (ansi != board.data.end()) return TextOfAnsiBlock(ansi->second);
  return std::nullopt;
}

HANDLE MakeLocked(Clipboard& board, UINT format) {
  if (IsText(format)) {
    // Conversions go through a common form, wide text here and an image surface below, so source
    // and target formats need not know each other. The caller stores the new handle in `made`,
    // which then owns it.
    std::optional<std::wstring> text = TextLocked(board);
    if (!text) return nullptr;
    return format == CF_UNICODETEXT ? UnicodeBlock(*text) : AnsiBlock(*text);
  }
  if (IsPicture(format)) {
    Surface picture = PictureLocked(board);
    if (!picture) return nullptr;
    return format == CF_DIB ? static_cast<HANDLE>(DibFromSurface(picture.get()))
                            : static_cast<HANDLE>(CreateBitmapFromSurface(picture.get()));
  }
  return nullptr;
}

std::shared_ptr<Offer> OfferLocked(Clipboard& board) {
  auto offer = std::make_shared<Offer>();
  // The line endings are converted once, here, and not for each request.
  if (std::optional<std::wstring> text = TextLocked(board)) offer->text = ToDesktopText(*text);
  // The bitmap is the clipboard's and drawn on no more: the offer reads its
  // pixels where they are rather than copying a screenful of them.
  auto bitmap = board.data.find(CF_BITMAP);
  if (bitmap != board.data.end())
    offer->image = Owned(BitmapPixelsView(static_cast<HBITMAP>(bitmap->second), nullptr));
  if (!offer->image && (board.data.count(CF_BITMAP) || board.data.count(CF_DIB))) offer->image = PictureLocked(board);
  return offer;
}

}  // namespace

BOOL WINAPI OpenClipboard(HWND owner) {
  // A null owner is allowed; the clipboard is then open for the thread without a window.
  if (owner && !IsWindow(owner)) {
    SetLastError(ERROR_INVALID_WINDOW_HANDLE);
    return FALSE;
  }
  Clipboard& board = Board();
  std::lock_guard<std::mutex> guard(board.lock);
  if (board.open) {
    // Opening again with the same thread and window succeeds but is not counted: a single
    // CloseClipboard ends it.
    if (board.OpenedHere() && board.openWindow == owner) return TRUE;
    SetLastError(ERROR_ACCESS_DENIED);
    return FALSE;
  }
  board.open = true;
  board.openWindow = owner;
  board.openTid = CurrentThread().tid;
  board.changed = false;
  // Compares with the desktop once per open, so the contents stay the same for the caller until it
  // closes.
  SyncWithDesktopLocked(board);
  return TRUE;
}

BOOL WINAPI CloseClipboard() {
  Clipboard& board = Board();
  std::lock_guard<std::mutex> guard(board.lock);
  if (!board.OpenedHere()) {
    SetLastError(ERROR_CLIPBOARD_NOT_OPEN);
    return FALSE;
  }
  // Without a change nothing is claimed; merely reading must not take the selection away from the
  // program that owns it.
  if (board.changed && desktop::Available()) {
    std::shared_ptr<Offer> offer = OfferLocked(board);
    desktop::Call([&] { Claim(offer); });
  }
  // Conversions of our own data are kept for the next open, because SetClipboardData and
  // EmptyClipboard drop them when the data changes.
  if (board.foreign) board.DropMade();  // read from another program for this open only
  board.foreign = false;
  board.foreignTargets.reset();
  board.open = false;
  board.openWindow = nullptr;
  board.openTid = 0;
  return TRUE;
}

BOOL WINAPI EmptyClipboard() {
  Clipboard& board = Board();
  std::lock_guard<std::mutex> guard(board.lock);
  if (!board.OpenedHere()) {
    SetLastError(ERROR_CLIPBOARD_NOT_OPEN);
    return FALSE;
  }
  board.DropAll();
  // Otherwise reads during this open would still go to the other program instead of finding the
  // clipboard empty.
  board.foreign = false;
  board.foreignTargets.reset();
  board.owner = board.openWindow;
  // Emptying counts as a change even if nothing is set afterwards: closing then claims the
  // selection with an offer that has neither text nor picture.
  board.changed = true;
  return TRUE;
}

HANDLE WINAPI SetClipboardData(UINT format, HANDLE data) {
  Clipboard& board = Board();
  std::lock_guard<std::mutex> guard(board.lock);
  if (!board.OpenedHere()) {
    SetLastError(ERROR_CLIPBOARD_NOT_OPEN);
    return nullptr;
  }
  if (!data) {  // rendering on request is not offered
    SetLastError(ERROR_INVALID_PARAMETER);
    return nullptr;
  }
  // Setting data without EmptyClipboard also replaces another program's contents, because the two
  // are never mixed.
  if (board.foreign) {
    board.DropAll();
    board.foreign = false;
    board.foreignTargets.reset();
  }
  auto old = board.data.find(format);
  // Setting the same handle again must not free it, since it stays in use. On success the handle
  // belongs to the clipboard, and the caller must not free it.
  if (old != board.data.end() && old->second != data) FreeData(format, old->second);
  board.data[format] = data;
  // For example, a CF_TEXT block made from the previous CF_UNICODETEXT would otherwise still be
  // returned.
  board.DropMade();  // conversions of the old contents
  board.changed = true;
  return data;
}

HANDLE WINAPI GetClipboardData(UINT format) {
  Clipboard& board = Board();
  std::lock_guard<std::mutex> guard(board.lock);
  if (!board.OpenedHere()) {
    SetLastError(ERROR_CLIPBOARD_NOT_OPEN);
    return nullptr;
  }
  // A format that was set is returned as it is; a missing one is converted or fetched below. The
  // handle stays the clipboard's in either case, so the caller must not free it.
  if (!board.foreign) {
    auto it = board.data.find(format);
    if (it != board.data.end()) return it->second;
  }
  // Asking again returns the same handle, without a second conversion or another read from the
  // other program.
  auto made = board.made.find(format);
  if (made != board.made.end()) return made->second;
  if (!HasLocked(board, format)) return nullptr;
  HANDLE handle = MakeLocked(board, format);
  if (handle) board.made[format] = handle;
  return handle;
}

BOOL WINAPI IsClipboardFormatAvailable(UINT format) {
  Clipboard& board = Board();
  std::lock_guard<std::mutex> guard(board.lock);
  if (board.OpenedHere()) return HasLocked(board, format) ? TRUE : FALSE;
  if (board.open) {  // the holder's view stands until it closes
    return (board.foreign ? ForeignHasLocked(board, format) : HasLocked(board, format)) ? TRUE : FALSE;
  }
  // Nobody has it open, so the desktop is asked just for this call. The foreign state is reset
  // afterwards because it is valid during an open only; the next OpenClipboard checks again.
  SyncWithDesktopLocked(board);
  BOOL has = HasLocked(board, format) ? TRUE : FALSE;
  board.foreign = false;
  board.foreignTargets.reset();
  return has;
}

HWND WINAPI GetClipboardOwner() {
  std::lock_guard<std::mutex> guard(Board().lock);
  // Null after an open without a window, and after a check has found another program's contents.
  return Board().owner;
}

HWND WINAPI GetOpenClipboardWindow() {
  std::lock_guard<std::mutex> guard(Board().lock);
  // Null can also mean that the clipboard is open but was opened without a window.
  return Board().open ? Board().openWindow : nullptr;
}
