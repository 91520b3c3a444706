// The capture tests' common ground: a private Xvfb whose root window shows a
// known pattern, the library loaded as the client loads it, an owner window
// that records what the library sends, PNG and BMP files read back, and a
// driver thread that plays the user through XTest while the capture runs.
#pragma once

#include <windows.h>

#include <gtest/gtest.h>
#include <png.h>

#include <algorithm>
#include <atomic>
#include <filesystem>
#include <chrono>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "TestSupport.h"
#include "Xvfb.h"

// After gtest: Xlib defines None, Bool and Status as macros.
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/keysym.h>

namespace capturetest {

using testsupport::XClient;

constexpr UINT kInsertImage = 0x8066;
constexpr UINT kInsertText = 0x806A;

// The pattern on the screen: every pixel tells where it is.
inline uint32_t Pattern(int x, int y) {
  return (uint32_t((x * 7 + y) & 0xFF) << 16) | (uint32_t((y * 5 + x / 3) & 0xFF) << 8) | uint32_t((x + y * 3) & 0xFF);
}
inline uint32_t Darkened(uint32_t rgb) {
  auto half = [](uint32_t c) { return c * 128 / 255; };
  return (half(rgb >> 16 & 0xFF) << 16) | (half(rgb >> 8 & 0xFF) << 8) | half(rgb & 0xFF);
}
inline bool Near(uint32_t a, uint32_t b, int tolerance = 2) {
  for (int shift : {0, 8, 16}) {
    int d = int(a >> shift & 0xFF) - int(b >> shift & 0xFF);
    if (d > tolerance || d < -tolerance) return false;
  }
  return true;
}

// Starts the program's Xvfb (one screen of the given size) and paints the
// pattern on its root window.
struct CaptureDisplay : ::testing::Environment {
  CaptureDisplay(int width, int height) : width(width), height(height) {}
  int width, height;
  bool ok = false;
  void SetUp() override {
    static testsupport::XvfbServer server;
    if (!testsupport::XvfbServer::Installed()) return;
    ok = server.Start(width, height, 24);
    if (!ok) return;
    XClient client;
    Display* d = client.display();
    Window root = DefaultRootWindow(d);
    Pixmap pixmap = XCreatePixmap(d, root, unsigned(width), unsigned(height), 24);
    std::vector<uint32_t> pixels(size_t(width) * height);
    for (int y = 0; y < height; ++y)
      for (int x = 0; x < width; ++x) pixels[size_t(y) * width + x] = Pattern(x, y);
    XImage* image = XCreateImage(d, DefaultVisual(d, 0), 24, ZPixmap, 0, reinterpret_cast<char*>(pixels.data()),
                                 unsigned(width), unsigned(height), 32, 0);
    GC gc = XCreateGC(d, pixmap, 0, nullptr);
    XPutImage(d, pixmap, gc, image, 0, 0, 0, 0, unsigned(width), unsigned(height));
    image->data = nullptr;  // ours
    XDestroyImage(image);
    XFreeGC(d, gc);
    XSetWindowBackgroundPixmap(d, root, pixmap);
    XClearWindow(d, root);
    XFreePixmap(d, pixmap);
    XSync(d, False);
  }
};

CaptureDisplay* Display_();

// The library, loaded as the client loads it: `Capvik` by its C++ name,
// `GetClipBoardData` by its plain name.
struct Library {
  using CapvikFn = void (*)(HWND, LPCWSTR);
  using ReaderFn = BOOL (*)(HWND, LPCWSTR);
  CapvikFn capvik = nullptr;
  ReaderFn reader = nullptr;
  static const Library& Get() {
    static Library library = [] {
      Library l;
      HMODULE module = LoadLibraryW(L"Capvik.dll");
      if (!module) return l;
      l.capvik = reinterpret_cast<CapvikFn>(reinterpret_cast<void*>(GetProcAddress(module, "_Z6CapvikP6HWND__PKw")));
      l.reader = reinterpret_cast<ReaderFn>(reinterpret_cast<void*>(GetProcAddress(module, "GetClipBoardData")));
      return l;
    }();
    return library;
  }
};

// What the owner window received.
struct Received {
  UINT message;
  WPARAM wParam;
  std::wstring text;
  std::chrono::steady_clock::time_point at;
};

class Owner {
 public:
  Owner() {
    static ATOM atom = [] {
      WNDCLASSEXW info{};
      info.cbSize = sizeof info;
      info.lpfnWndProc = Proc;
      info.lpszClassName = L"CapvikTestOwner";
      return RegisterClassExW(&info);
    }();
    (void)atom;
    hwnd_ = CreateWindowExW(0, L"CapvikTestOwner", L"owner", WS_POPUP, 0, 0, 10, 10, nullptr, nullptr, nullptr, this);
  }
  ~Owner() { DestroyWindow(hwnd_); }
  HWND hwnd() const { return hwnd_; }
  std::vector<Received> received() {
    std::lock_guard<std::mutex> guard(lock_);
    return received_;
  }
  // Runs on the owner's thread when the owner is sent `message` (WM_APP + n).
  std::function<void()> onApp;

 private:
  static LRESULT CALLBACK Proc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
    if (message == WM_NCCREATE)
      SetWindowLongPtrW(hwnd, GWLP_USERDATA, LONG_PTR(reinterpret_cast<CREATESTRUCTW*>(lParam)->lpCreateParams));
    auto* self = reinterpret_cast<Owner*>(GetWindowLongPtrW(hwnd, GWLP_USERDATA));
    if (self && (message == kInsertImage || message == kInsertText)) {
      std::lock_guard<std::mutex> guard(self->lock_);
      self->received_.push_back({message, wParam, reinterpret_cast<LPCWSTR>(lParam), std::chrono::steady_clock::now()});
      return 0;
    }
    if (self && message == WM_APP && self->onApp) self->onApp();
    return DefWindowProcW(hwnd, message, wParam, lParam);
  }
  HWND hwnd_;
  std::mutex lock_;
  std::vector<Received> received_;
};

struct Picture {
  int width = 0, height = 0;
  std::vector<uint32_t> rgb;  // 0xRRGGBB, rows top-down
  uint32_t at(int x, int y) const { return rgb[size_t(y) * width + x]; }
};

inline bool ReadPng(const std::string& bytes, Picture* picture) {
  png_image image{};
  image.version = PNG_IMAGE_VERSION;
  if (!png_image_begin_read_from_memory(&image, bytes.data(), bytes.size())) return false;
  image.format = PNG_FORMAT_BGRA;
  std::vector<uint32_t> pixels(size_t(image.width) * image.height);
  if (!png_image_finish_read(&image, nullptr, pixels.data(), 0, nullptr)) return false;
  picture->width = int(image.width);
  picture->height = int(image.height);
  picture->rgb.resize(pixels.size());
  for (size_t i = 0; i < pixels.size(); ++i) picture->rgb[i] = pixels[i] & 0xFFFFFF;
  return true;
}

// 24 or 32 bits per pixel, uncompressed.
inline bool ReadBmp(const std::string& b, Picture* picture) {
  auto u32 = [&](size_t at) { return uint32_t(uint8_t(b[at])) | uint32_t(uint8_t(b[at + 1])) << 8 |
                                     uint32_t(uint8_t(b[at + 2])) << 16 | uint32_t(uint8_t(b[at + 3])) << 24; };
  if (b.size() < 54 || b[0] != 'B' || b[1] != 'M') return false;
  const uint32_t offset = u32(10);
  const int width = int32_t(u32(18)), rawHeight = int32_t(u32(22));
  const int bpp = uint8_t(b[28]) | uint8_t(b[29]) << 8;
  if (bpp != 24 && bpp != 32) return false;
  const int height = rawHeight < 0 ? -rawHeight : rawHeight;
  const size_t stride = (size_t(width) * bpp / 8 + 3) & ~size_t(3);
  if (b.size() < offset + stride * height) return false;
  picture->width = width;
  picture->height = height;
  picture->rgb.assign(size_t(width) * height, 0);
  for (int row = 0; row < height; ++row) {
    const int y = rawHeight < 0 ? row : height - 1 - row;
    const char* line = b.data() + offset + stride * row;
    for (int x = 0; x < width; ++x) {
      const auto* p = reinterpret_cast<const uint8_t*>(line + x * bpp / 8);
      picture->rgb[size_t(y) * width + x] = uint32_t(p[2]) << 16 | uint32_t(p[1]) << 8 | p[0];
    }
  }
  return true;
}

// Files of a folder, by name.
inline std::vector<std::string> FilesIn(const std::string& folder) {
  std::vector<std::string> names;
  for (const auto& entry : std::filesystem::directory_iterator(folder)) names.push_back(entry.path().filename().string());
  std::sort(names.begin(), names.end());
  return names;
}

// Finds the capture window among the process's top-level windows.
inline HWND FindCaptureWindow(HWND any) {
  for (HWND w = GetWindow(any, GW_HWNDFIRST); w; w = GetWindow(w, GW_HWNDNEXT)) {
    wchar_t name[64] = L"";
    if (GetClassNameW(w, name, 64) && std::wstring(name) == L"CaptureScreen" && IsWindowVisible(w)) return w;
  }
  return nullptr;
}

// The first child (or owned top-level window) of a class.
inline HWND FindChild(HWND parent, const wchar_t* className) {
  for (HWND w = GetWindow(parent, GW_CHILD); w; w = GetWindow(w, GW_HWNDNEXT)) {
    wchar_t name[64] = L"";
    if (GetClassNameW(w, name, 64) && std::wstring(name) == className) return w;
  }
  return nullptr;
}
inline HWND FindOwned(HWND owner, const wchar_t* className) {
  for (HWND w = GetWindow(owner, GW_HWNDFIRST); w; w = GetWindow(w, GW_HWNDNEXT)) {
    wchar_t name[64] = L"";
    if (GetWindow(w, GW_OWNER) == owner && GetClassNameW(w, name, 64) && std::wstring(name) == className) return w;
  }
  return nullptr;
}

inline bool WaitFor(const std::function<bool()>& done, std::chrono::milliseconds limit = std::chrono::seconds(10)) {
  auto end = std::chrono::steady_clock::now() + limit;
  while (!done()) {
    if (std::chrono::steady_clock::now() > end) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  return true;
}

// The user: plays `script` on a thread of its own once the darkened screen
// shows, while the calling thread runs the capture. A capture still running
// well after the script is closed, so a failing test ends.
class User {
 public:
  using Script = std::function<void(User&)>;
  // Runs Capvik(owner, folder) on this thread with `script` as the user.
  // The owner window is where the capture window is looked for; with
  // `toOwner` false the capture gets no owner.
  static void Capture(HWND owner, const std::wstring& folder, const Script& script, bool toOwner = true) {
    User user(owner, 3, 3);
    std::thread player([&] {
      XClient x;
      user.x_ = &x;
      if (user.WaitShown()) script(user);
      user.scriptDone_ = true;
      if (!WaitFor([&] { return user.captureDone_.load(); }, std::chrono::seconds(5))) {
        ADD_FAILURE() << "the capture did not end";
        if (HWND w = user.window_) PostMessageW(w, WM_CLOSE, 0, 0);
      }
      user.x_ = nullptr;
    });
    Library::Get().capvik(toOwner ? owner : nullptr, folder.c_str());
    user.captureDone_ = true;
    player.join();
  }

  XClient& x() { return *x_; }
  HWND window() const { return window_; }
  void Drag(POINT from, POINT to, int steps = 4) {
    x_->MoveTo(from.x, from.y);
    x_->Press(1);
    for (int i = 1; i <= steps; ++i) {
      x_->MoveTo(from.x + (to.x - from.x) * i / steps, from.y + (to.y - from.y) * i / steps);
      Settle();
    }
    x_->Release(1);
    Settle();
  }
  void Click(POINT at) {
    x_->MoveTo(at.x, at.y);
    x_->Click(1);
    Settle();
  }
  void DoubleClick(POINT at) {
    x_->MoveTo(at.x, at.y);
    x_->Click(1);
    x_->Click(1);
    Settle();
  }
  // Lets the capture's thread catch up with the input sent so far.
  void Settle() {
    if (window_) SendMessageW(window_, WM_NULL, 0, 0);
    std::this_thread::sleep_for(std::chrono::milliseconds(15));
  }
  // The toolbar's place on the screen; empty while it is hidden.
  RECT Toolbar() {
    RECT r{};
    HWND bar = window_ ? FindChild(window_, L"CapvikDialog") : nullptr;
    if (bar && IsWindowVisible(bar)) GetWindowRect(bar, &r);
    return r;
  }
  // The middle of the toolbar button at `x` of the toolbar's table.
  POINT ToolbarButton(int x) {
    RECT bar = Toolbar();
    return {bar.left + x + 20, bar.top + 4 + 12};
  }
  bool Done() const { return captureDone_; }

 private:
  User(HWND owner, int probeX, int probeY) : owner_(owner), probeX_(probeX), probeY_(probeY) {}
  bool WaitShown() {
    bool shown = WaitFor([&] {
      window_ = FindCaptureWindow(owner_);
      return window_ && Near(x_->Pixel(DefaultRootWindow(x_->display()), probeX_, probeY_),
                             Darkened(Pattern(probeX_, probeY_)));
    });
    RECT r{};
    if (window_) GetWindowRect(window_, &r);
    EXPECT_TRUE(shown) << "the darkened screen never showed: window " << window_.load() << " at " << r.left << ","
                       << r.top << " " << r.right << "," << r.bottom << ", pixel " << std::hex
                       << x_->Pixel(DefaultRootWindow(x_->display()), probeX_, probeY_) << " pattern "
                       << Pattern(probeX_, probeY_);
    return shown;
  }
  HWND owner_;
  int probeX_, probeY_;
  XClient* x_ = nullptr;
  std::atomic<HWND> window_{nullptr};
  std::atomic<bool> scriptDone_{false};
  std::atomic<bool> captureDone_{false};
};

}  // namespace capturetest
