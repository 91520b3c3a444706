// The clipboard and global memory. Without a display the clipboard lives in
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
#include <unordered_map>
#include <vector>

using namespace platform::detail;

// The GDI frees bitmaps; until it is part of the layer, bitmaps handed to the
// clipboard are kept.
BOOL WINAPI DeleteObject(HGDIOBJ object);
#pragma weak DeleteObject

// ---- global memory -----------------------------------------------------------------
namespace {

struct GlobalBlock {
  std::unique_ptr<BYTE[]> bytes;
  SIZE_T size = 0;
  int locks = 0;
};

struct GlobalTable {
  std::mutex lock;
  std::unordered_map<HGLOBAL, std::unique_ptr<GlobalBlock>> blocks;
};

GlobalTable& Globals() {
  static auto* table = new GlobalTable;  // leaked: clipboard data may outlive statics
  return *table;
}

GlobalBlock* FindBlockLocked(HGLOBAL memory) {
  auto it = Globals().blocks.find(memory);
  return it == Globals().blocks.end() ? nullptr : it->second.get();
}

}  // namespace

HGLOBAL WINAPI GlobalAlloc(UINT flags, SIZE_T bytes) {
  if (flags & ~UINT(GMEM_MOVEABLE | GMEM_ZEROINIT)) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return nullptr;
  }
  auto block = std::make_unique<GlobalBlock>();
  block->bytes.reset(new (std::nothrow) BYTE[std::max<SIZE_T>(bytes, 1)]());
  if (!block->bytes) {
    SetLastError(ERROR_NOT_ENOUGH_MEMORY);
    return nullptr;
  }
  block->size = bytes;
  HGLOBAL handle = block.get();
  std::lock_guard<std::mutex> guard(Globals().lock);
  Globals().blocks.emplace(handle, std::move(block));
  return handle;
}

LPVOID WINAPI GlobalLock(HGLOBAL memory) {
  std::lock_guard<std::mutex> guard(Globals().lock);
  GlobalBlock* block = FindBlockLocked(memory);
  if (!block) {
    SetLastError(ERROR_INVALID_HANDLE);
    return nullptr;
  }
  ++block->locks;
  return block->bytes.get();
}

BOOL WINAPI GlobalUnlock(HGLOBAL memory) {
  std::lock_guard<std::mutex> guard(Globals().lock);
  GlobalBlock* block = FindBlockLocked(memory);
  if (!block) {
    SetLastError(ERROR_INVALID_HANDLE);
    return FALSE;
  }
  if (block->locks > 0) --block->locks;
  SetLastError(ERROR_SUCCESS);
  return block->locks > 0 ? TRUE : FALSE;
}

SIZE_T WINAPI GlobalSize(HGLOBAL memory) {
  std::lock_guard<std::mutex> guard(Globals().lock);
  GlobalBlock* block = FindBlockLocked(memory);
  if (!block) {
    SetLastError(ERROR_INVALID_HANDLE);
    return 0;
  }
  return block->size;
}

HGLOBAL WINAPI GlobalFree(HGLOBAL memory) {
  if (!memory) return nullptr;
  std::unique_ptr<GlobalBlock> block;
  std::lock_guard<std::mutex> guard(Globals().lock);
  auto it = Globals().blocks.find(memory);
  if (it == Globals().blocks.end()) {
    SetLastError(ERROR_INVALID_HANDLE);
    return memory;
  }
  block = std::move(it->second);
  Globals().blocks.erase(it);
  return nullptr;
}

// ---- pictures: DIBs, PNG and image surfaces -----------------------------------------------
cairo_surface_t* platform::detail::desktop::CopyImage(cairo_surface_t* source) {
  if (!source || cairo_surface_status(source) != CAIRO_STATUS_SUCCESS ||
      cairo_surface_get_type(source) != CAIRO_SURFACE_TYPE_IMAGE)
    return nullptr;
  int width = cairo_image_surface_get_width(source);
  int height = cairo_image_surface_get_height(source);
  if (width <= 0 || height <= 0) return nullptr;
  cairo_surface_t* copy = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, width, height);
  cairo_t* cr = cairo_create(copy);
  cairo_set_operator(cr, CAIRO_OPERATOR_SOURCE);
  cairo_set_source_surface(cr, source, 0, 0);
  cairo_paint(cr);
  cairo_destroy(cr);
  cairo_surface_flush(copy);
  return copy;
}

namespace {

constexpr uint64_t kMaxPixels = uint64_t(1) << 25;  // 32 M pixels: an 8K screen, with room
constexpr size_t kMaxTransfer = size_t(256) << 20;

using Surface = std::unique_ptr<cairo_surface_t, decltype(&cairo_surface_destroy)>;
Surface NoSurface() { return Surface(nullptr, cairo_surface_destroy); }

uint32_t Read32(const BYTE* p) { return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24; }
uint16_t Read16(const BYTE* p) { return uint16_t(p[0] | p[1] << 8); }
void Write32(BYTE* p, uint32_t v) {
  for (int i = 0; i < 4; ++i) p[i] = BYTE(v >> (8 * i));
}

Surface CopySurface(cairo_surface_t* source) { return Surface(desktop::CopyImage(source), cairo_surface_destroy); }

// A packed DIB (BITMAPINFOHEADER and pixels) of 24 or 32 bits per pixel.
Surface SurfaceFromDib(const BYTE* dib, size_t size) {
  if (size < 40) return NoSurface();
  uint32_t headerSize = Read32(dib);
  int32_t width = int32_t(Read32(dib + 4));
  int32_t height = int32_t(Read32(dib + 8));
  uint16_t bits = Read16(dib + 14);
  uint32_t compression = Read32(dib + 16);
  uint32_t colours = Read32(dib + 32);
  if (headerSize < 40 || headerSize > size || Read16(dib + 12) != 1 || width <= 0 || height == 0 ||
      height == INT32_MIN || (bits != 24 && bits != 32))
    return NoSurface();
  bool bottomUp = height > 0;
  uint64_t rows = uint64_t(bottomUp ? height : -int64_t(height));
  if (uint64_t(width) * rows > kMaxPixels) return NoSurface();
  uint64_t offset = headerSize;
  if (compression == 3) {  // BI_BITFIELDS: only the usual byte order
    if (bits != 32) return NoSurface();
    const BYTE* masks = dib + 40;
    if (headerSize == 40) {
      if (size < 52) return NoSurface();
      offset += 12;
    }
    if (Read32(masks) != 0x00FF0000 || Read32(masks + 4) != 0x0000FF00 || Read32(masks + 8) != 0x000000FF)
      return NoSurface();
  } else if (compression != 0) {
    return NoSurface();
  }
  offset += uint64_t(colours) * 4;
  uint64_t stride = (uint64_t(width) * bits + 31) / 32 * 4;
  if (offset + stride * rows > size) return NoSurface();
  const BYTE* pixels = dib + offset;
  bool anyAlpha = false;
  if (bits == 32) {
    for (uint64_t y = 0; y < rows && !anyAlpha; ++y) {
      const BYTE* row = pixels + y * stride;
      for (int32_t x = 0; x < width; ++x) {
        if (row[x * 4 + 3]) {
          anyAlpha = true;
          break;
        }
      }
    }
  }
  Surface surface(cairo_image_surface_create(CAIRO_FORMAT_ARGB32, width, int(rows)), cairo_surface_destroy);
  if (cairo_surface_status(surface.get()) != CAIRO_STATUS_SUCCESS) return NoSurface();
  BYTE* out = cairo_image_surface_get_data(surface.get());
  int outStride = cairo_image_surface_get_stride(surface.get());
  for (uint64_t y = 0; y < rows; ++y) {
    const BYTE* row = pixels + (bottomUp ? rows - 1 - y : y) * stride;
    auto* target = reinterpret_cast<uint32_t*>(out + y * outStride);
    for (int32_t x = 0; x < width; ++x) {
      const BYTE* p = row + x * (bits / 8);
      uint32_t b = p[0], g = p[1], r = p[2];
      uint32_t a = (bits == 32 && anyAlpha) ? p[3] : 255;
      if (a != 255) {
        r = (r * a + 127) / 255;
        g = (g * a + 127) / 255;
        b = (b * a + 127) / 255;
      }
      target[x] = a << 24 | r << 16 | g << 8 | b;
    }
  }
  cairo_surface_mark_dirty(surface.get());
  return surface;
}

// A bottom-up 32-bit DIB with straight alpha.
HGLOBAL DibFromSurface(cairo_surface_t* surface) {
  cairo_surface_flush(surface);
  int width = cairo_image_surface_get_width(surface);
  int height = cairo_image_surface_get_height(surface);
  int stride = cairo_image_surface_get_stride(surface);
  const BYTE* data = cairo_image_surface_get_data(surface);
  bool opaque = cairo_image_surface_get_format(surface) == CAIRO_FORMAT_RGB24;
  SIZE_T imageBytes = SIZE_T(width) * SIZE_T(height) * 4;
  HGLOBAL memory = GlobalAlloc(GMEM_MOVEABLE, 40 + imageBytes);
  if (!memory) return nullptr;
  auto* dib = static_cast<BYTE*>(GlobalLock(memory));
  Write32(dib, 40);
  Write32(dib + 4, uint32_t(width));
  Write32(dib + 8, uint32_t(height));
  dib[12] = 1;
  dib[14] = 32;
  Write32(dib + 20, uint32_t(imageBytes));
  Write32(dib + 24, 3780);  // 96 dpi
  Write32(dib + 28, 3780);
  for (int y = 0; y < height; ++y) {
    auto* source = reinterpret_cast<const uint32_t*>(data + SIZE_T(y) * stride);
    BYTE* row = dib + 40 + SIZE_T(height - 1 - y) * width * 4;
    for (int x = 0; x < width; ++x) {
      uint32_t pixel = source[x];
      uint32_t a = opaque ? 255 : pixel >> 24, r = (pixel >> 16) & 255, g = (pixel >> 8) & 255, b = pixel & 255;
      if (a && a != 255) {
        r = std::min<uint32_t>(255, (r * 255 + a / 2) / a);
        g = std::min<uint32_t>(255, (g * 255 + a / 2) / a);
        b = std::min<uint32_t>(255, (b * 255 + a / 2) / a);
      }
      BYTE* p = row + x * 4;
      p[0] = BYTE(b);
      p[1] = BYTE(g);
      p[2] = BYTE(r);
      p[3] = BYTE(a);
    }
  }
  GlobalUnlock(memory);
  return memory;
}

cairo_status_t AppendBytes(void* closure, const unsigned char* data, unsigned int length) {
  static_cast<std::string*>(closure)->append(reinterpret_cast<const char*>(data), length);
  return CAIRO_STATUS_SUCCESS;
}

std::string EncodePng(cairo_surface_t* surface) {
  std::string png;
  if (cairo_surface_write_to_png_stream(surface, AppendBytes, &png) != CAIRO_STATUS_SUCCESS) png.clear();
  return png;
}

struct PngReader {
  const std::string* bytes;
  size_t at;
};

cairo_status_t ReadBytes(void* closure, unsigned char* data, unsigned int length) {
  auto* reader = static_cast<PngReader*>(closure);
  if (reader->bytes->size() - reader->at < length) return CAIRO_STATUS_READ_ERROR;
  std::memcpy(data, reader->bytes->data() + reader->at, length);
  reader->at += length;
  return CAIRO_STATUS_SUCCESS;
}

// Refuses what is not a PNG, or one whose header promises absurd dimensions,
// before anything is allocated for its pixels.
Surface DecodePng(const std::string& png) {
  static const char kSignature[] = "\x89PNG\r\n\x1a\n";
  if (png.size() < 33 || png.compare(0, 8, kSignature, 8) != 0 || png.compare(12, 4, "IHDR") != 0) return NoSurface();
  auto* header = reinterpret_cast<const BYTE*>(png.data()) + 16;
  uint64_t width = uint64_t(header[0]) << 24 | header[1] << 16 | header[2] << 8 | header[3];
  uint64_t height = uint64_t(header[4]) << 24 | header[5] << 16 | header[6] << 8 | header[7];
  if (width == 0 || height == 0 || width > 32767 || height > 32767 || width * height > kMaxPixels) return NoSurface();
  PngReader reader{&png, 0};
  Surface surface(cairo_image_surface_create_from_png_stream(ReadBytes, &reader), cairo_surface_destroy);
  if (cairo_surface_status(surface.get()) != CAIRO_STATUS_SUCCESS) return NoSurface();
  return CopySurface(surface.get());
}

}  // namespace

// ---- text ---------------------------------------------------------------------------------
namespace {

std::wstring TextOfUnicodeBlock(HGLOBAL memory) {
  SIZE_T size = GlobalSize(memory);
  auto* text = static_cast<const wchar_t*>(GlobalLock(memory));
  if (!text) return {};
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
  if (bytes.empty()) return {};
  int count = MultiByteToWideChar(CP_ACP, 0, bytes.data(), int(bytes.size()), nullptr, 0);
  std::wstring wide(size_t(std::max(count, 0)), L'\0');
  if (count > 0) MultiByteToWideChar(CP_ACP, 0, bytes.data(), int(bytes.size()), wide.data(), count);
  return wide;
}

HGLOBAL UnicodeBlock(const std::wstring& text) {
  HGLOBAL memory = GlobalAlloc(GMEM_MOVEABLE, (text.size() + 1) * sizeof(wchar_t));
  if (!memory) return nullptr;
  std::memcpy(GlobalLock(memory), text.c_str(), (text.size() + 1) * sizeof(wchar_t));
  GlobalUnlock(memory);
  return memory;
}

HGLOBAL AnsiBlock(const std::wstring& text) {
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
    if (text[i] == L'\r' && i + 1 < text.size() && text[i + 1] == L'\n') continue;
    lines += text[i];
  }
  return platform::WideToUtf8(lines);
}

std::wstring FromDesktopText(const std::wstring& text) {
  std::wstring lines;
  lines.reserve(text.size() + text.size() / 16);
  for (size_t i = 0; i < text.size(); ++i) {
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
  std::mutex lock;
  std::optional<std::string> png;  // encoded on the first request
};

struct Selection {
  std::mutex lock;
  std::shared_ptr<Offer> offer;  // null while another program owns the selection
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
  std::shared_ptr<std::string> data;
  size_t sent = 0;
  std::chrono::steady_clock::time_point lastMove;
};
std::vector<Transfer>& Transfers() {
  static auto* transfers = new std::vector<Transfer>;  // services' thread only
  return *transfers;
}

size_t ChunkSize() {
  uint32_t words = xcb_get_maximum_request_length(desktop::Connection());
  return std::min<size_t>(size_t(256) << 10, words > 64 ? (words - 64) * 4 : 4096);
}

std::vector<xcb_atom_t> OfferedTargets(const Offer& offer) {
  using desktop::Atom;
  std::vector<xcb_atom_t> targets = {Atom("TARGETS"), Atom("TIMESTAMP")};
  if (offer.text) {
    for (const char* name : {"UTF8_STRING", "text/plain;charset=utf-8", "STRING", "TEXT", "text/plain"})
      targets.push_back(Atom(name));
  }
  if (offer.image) targets.push_back(Atom("image/png"));
  return targets;
}

// The data for one target, or nothing when it is not offered.
bool DataFor(Offer& offer, xcb_atom_t target, xcb_atom_t* type, int* format, std::shared_ptr<std::string>* data) {
  using desktop::Atom;
  const std::string name = desktop::AtomName(target);
  *format = 8;
  if (offer.text && (name == "UTF8_STRING" || name == "TEXT" || name == "text/plain;charset=utf-8" || name == "text/plain")) {
    *type = name == "TEXT" ? Atom("UTF8_STRING") : target;
    *data = std::make_shared<std::string>(*offer.text);
    return true;
  }
  if (offer.text && name == "STRING") {
    std::wstring wide = platform::Utf8ToWide(*offer.text);
    auto latin = std::make_shared<std::string>();
    for (wchar_t c : wide) latin->push_back(c < 0x100 ? char(c) : '?');
    *type = XCB_ATOM_STRING;
    *data = latin;
    return true;
  }
  if (offer.image && name == "image/png") {
    std::lock_guard<std::mutex> guard(offer.lock);
    if (!offer.png) offer.png = EncodePng(offer.image.get());
    if (offer.png->empty()) return false;
    *type = target;
    *data = std::make_shared<std::string>(*offer.png);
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
  std::shared_ptr<std::string> data;
  if (!DataFor(offer, request.target, &type, &format, &data)) return false;
  if (data->size() <= ChunkSize()) {
    xcb_change_property(c, XCB_PROP_MODE_REPLACE, request.requestor, property, type, 8, uint32_t(data->size()),
                        data->data());
    return true;
  }
  uint32_t events = XCB_EVENT_MASK_PROPERTY_CHANGE;
  xcb_change_window_attributes(c, request.requestor, XCB_CW_EVENT_MASK, &events);
  uint32_t total = uint32_t(std::min<size_t>(data->size(), UINT32_MAX));
  xcb_change_property(c, XCB_PROP_MODE_REPLACE, request.requestor, property, Atom("INCR"), 32, 1, &total);
  Transfers().push_back({request.requestor, property, type, data, 0, std::chrono::steady_clock::now()});
  return true;
}

// The next piece of a transfer after the requestor deleted the last one; an
// empty piece ends it.
void ContinueTransfers(const xcb_property_notify_event_t& notify) {
  auto& transfers = Transfers();
  auto now = std::chrono::steady_clock::now();
  for (auto it = transfers.begin(); it != transfers.end();) {
    if (now - it->lastMove > std::chrono::seconds(10)) {  // the requestor went away
      it = transfers.erase(it);
      continue;
    }
    if (it->requestor != notify.window || it->property != notify.atom || notify.state != XCB_PROPERTY_DELETE) {
      ++it;
      continue;
    }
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
  const uint8_t kind = event->response_type & 0x7f;
  if (kind == XCB_SELECTION_REQUEST) {
    auto* request = reinterpret_cast<xcb_selection_request_event_t*>(event);
    if (request->owner != desktop::HelperWindow() || request->selection != Atom("CLIPBOARD")) return false;
    std::shared_ptr<Offer> offer;
    xcb_timestamp_t since;
    {
      std::lock_guard<std::mutex> guard(Served().lock);
      offer = Served().offer;
      since = Served().since;
    }
    bool answered = false;
    if (offer && (request->time == XCB_CURRENT_TIME || request->time >= since)) answered = AnswerRequest(*offer, since, *request);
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
  xcb_timestamp_t time = desktop::ServerTime();
  {
    std::lock_guard<std::mutex> guard(Served().lock);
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
  xcb_delete_property(c, window, property);
  xcb_convert_selection(c, window, Atom("CLIPBOARD"), target, property, XCB_CURRENT_TIME);
  auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(3);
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
    bool whole = reply->bytes_after == 0;
    free(reply);
    if (!whole) return std::nullopt;
    return bytes;
  };
  xcb_atom_t type = XCB_ATOM_NONE;
  std::optional<std::string> data = take(&type);
  if (!data || type != incr) return data;

  // Piece by piece: each deletion of ours asks for the next piece.
  std::string whole;
  for (;;) {
    xcb_generic_event_t* piece = desktop::WaitForEvent(
        [&](xcb_generic_event_t* e) {
          if ((e->response_type & 0x7f) != XCB_PROPERTY_NOTIFY) return false;
          auto* p = reinterpret_cast<xcb_property_notify_event_t*>(e);
          return p->window == window && p->atom == property && p->state == XCB_PROPERTY_NEW_VALUE;
        },
        std::chrono::steady_clock::now() + std::chrono::seconds(3));
    if (!piece) return std::nullopt;
    free(piece);
    std::optional<std::string> bytes = take(&type);
    if (!bytes) return std::nullopt;
    if (bytes->empty()) return whole;
    if (whole.size() + bytes->size() > kMaxTransfer) return std::nullopt;
    whole += *bytes;
  }
}

std::vector<std::string> ReadTargets() {
  std::vector<std::string> names;
  std::optional<std::string> data = ReadSelection(desktop::Atom("TARGETS"));
  if (!data) return names;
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
  if (format == CF_BITMAP) {
    if (DeleteObject) DeleteObject(data);
  } else {
    GlobalFree(data);
  }
}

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
  bool OpenedHere() const { return open && openTid == CurrentThread().tid; }
};

Clipboard& Board() {
  static auto* board = new Clipboard;  // leaked: its data may be asked for during exit
  return *board;
}

// Brings the contents up to date with the desktop when another program
// copied since our last change. Called with the clipboard's lock held.
void SyncWithDesktopLocked(Clipboard& board) {
  if (!desktop::Available()) return;
  bool own = true;
  desktop::Call([&] { own = OwnSelection(); });
  board.foreignTargets.reset();
  board.foreign = !own;
  if (!own) {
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
  if (IsText(format))
    return Offers(targets, "UTF8_STRING") || Offers(targets, "text/plain;charset=utf-8") || Offers(targets, "STRING") ||
           Offers(targets, "text/plain");
  if (IsPicture(format)) return Offers(targets, "image/png");
  return false;
}

bool HasLocked(Clipboard& board, UINT format) {
  if (board.foreign) return ForeignHasLocked(board, format);
  if (board.data.count(format)) return true;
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
    for (const char* name : {"UTF8_STRING", "text/plain;charset=utf-8", "STRING", "text/plain"}) {
      if (!Offers(targets, name)) continue;
      std::optional<std::string> bytes;
      desktop::Call([&] { bytes = ReadSelection(desktop::Atom(name)); });
      if (!bytes) continue;
      std::wstring text;
      if (std::strcmp(name, "STRING") == 0) {
        for (unsigned char c : *bytes) text += wchar_t(c);
      } else {
        text = platform::Utf8ToWide(*bytes);
      }
      text.erase(std::find(text.begin(), text.end(), L'\0'), text.end());
      return FromDesktopText(text);
    }
    return std::nullopt;
  }
  auto unicode = board.data.find(CF_UNICODETEXT);
  if (unicode != board.data.end()) return TextOfUnicodeBlock(unicode->second);
  auto ansi = board.data.find(CF_TEXT);
  if (ansi != board.data.end()) return TextOfAnsiBlock(ansi->second);
  return std::nullopt;
}

HANDLE MakeLocked(Clipboard& board, UINT format) {
  if (IsText(format)) {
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
  if (std::optional<std::wstring> text = TextLocked(board)) offer->text = ToDesktopText(*text);
  if (board.data.count(CF_BITMAP) || board.data.count(CF_DIB)) offer->image = PictureLocked(board);
  return offer;
}

}  // namespace

BOOL WINAPI OpenClipboard(HWND owner) {
  if (owner && !IsWindow(owner)) {
    SetLastError(ERROR_INVALID_WINDOW_HANDLE);
    return FALSE;
  }
  Clipboard& board = Board();
  std::lock_guard<std::mutex> guard(board.lock);
  if (board.open) {
    if (board.OpenedHere() && board.openWindow == owner) return TRUE;
    SetLastError(ERROR_ACCESS_DENIED);
    return FALSE;
  }
  board.open = true;
  board.openWindow = owner;
  board.openTid = CurrentThread().tid;
  board.changed = false;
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
  if (board.changed && desktop::Available()) {
    std::shared_ptr<Offer> offer = OfferLocked(board);
    desktop::Call([&] { Claim(offer); });
  }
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
  board.foreign = false;
  board.foreignTargets.reset();
  board.owner = board.openWindow;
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
  if (board.foreign) {
    board.DropAll();
    board.foreign = false;
    board.foreignTargets.reset();
  }
  auto old = board.data.find(format);
  if (old != board.data.end() && old->second != data) FreeData(format, old->second);
  board.data[format] = data;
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
  if (!board.foreign) {
    auto it = board.data.find(format);
    if (it != board.data.end()) return it->second;
  }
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
  SyncWithDesktopLocked(board);
  BOOL has = HasLocked(board, format) ? TRUE : FALSE;
  board.foreign = false;
  board.foreignTargets.reset();
  return has;
}

HWND WINAPI GetClipboardOwner() {
  std::lock_guard<std::mutex> guard(Board().lock);
  return Board().owner;
}

HWND WINAPI GetOpenClipboardWindow() {
  std::lock_guard<std::mutex> guard(Board().lock);
  return Board().open ? Board().openWindow : nullptr;
}
