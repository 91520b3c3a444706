// A capture of a 3840 x 1080 screen (two monitors side by side) under a
// private Xvfb, played through XTest:
//  - ready_ms: from the Capvik call to the frozen, darkened screen painted
//    in the capture window (waiting off screen for its placement timer);
//  - shown_ms: from the call to the darkened screen seen on the display,
//    which includes the 450 ms placement timer;
//  - png_ms: from the press that makes the double-click on a whole-screen
//    selection to the PNG on disk (the owner's WM_INSERT_IMAGE), clipboard
//    hand-over included; gesture_ms the same from the double-click's first
//    press, whose repaint of the frame it includes;
//  - libpng_ms: the same picture written with libpng directly, in the same
//    run, and png_ratio = png_ms / libpng_ms.
// Medians over the runs, and the first run of the process on its own.
#include <benchmark/benchmark.h>

#include <win/utf8.h>

#include <cairo.h>

#include <algorithm>

#include "CaptureTestSupport.h"

using namespace capturetest;
using Clock = std::chrono::steady_clock;

namespace {

constexpr int kWidth = 3840, kHeight = 1080, kRuns = 5;

double Ms(Clock::duration d) { return std::chrono::duration<double, std::milli>(d).count(); }

double Median(std::vector<double> v) {
  std::sort(v.begin(), v.end());
  return v[v.size() / 2];
}

double LibpngMs(const Picture& picture, const std::string& path) {
  std::vector<uint8_t> bgr(size_t(picture.width) * picture.height * 3);
  for (size_t i = 0; i < picture.rgb.size(); ++i) {
    bgr[3 * i] = uint8_t(picture.rgb[i]);
    bgr[3 * i + 1] = uint8_t(picture.rgb[i] >> 8);
    bgr[3 * i + 2] = uint8_t(picture.rgb[i] >> 16);
  }
  auto start = Clock::now();
  png_image image{};
  image.version = PNG_IMAGE_VERSION;
  image.width = png_uint_32(picture.width);
  image.height = png_uint_32(picture.height);
  image.format = PNG_FORMAT_BGR;
  png_image_write_to_file(&image, path.c_str(), 0, bgr.data(), 0, nullptr);
  return Ms(Clock::now() - start);
}

void BM_Capture(benchmark::State& state) {
  static bool display = [] {
    auto* environment = new CaptureDisplay(kWidth, kHeight);  // its server lives as long as the process
    environment->SetUp();
    return environment->ok;
  }();
  if (!display || !Library::Get().capvik) {
    state.SkipWithError("Xvfb or Capvik.dll is not available");
    return;
  }
  std::vector<double> ready, shown, png, gesture, direct;
  for (auto _ : state) {
    for (int run = 0; run < kRuns; ++run) {
      testsupport::TempDir dir;
      Owner owner;
      Clock::time_point called, painted, seen, firstClick, clicked;
      std::atomic<bool> done{false};
      std::thread player([&] {
        XClient x;
        const Window root = DefaultRootWindow(x.display());
        // Painted off screen: the capture window's own picture is darkened.
        WaitFor([&] {
          HWND w = FindCaptureWindow(owner.hwnd());
          cairo_surface_t* buffer = w ? platform::WindowBackBuffer(w) : nullptr;
          if (!buffer) return false;
          cairo_surface_flush(buffer);
          auto* data = reinterpret_cast<const uint32_t*>(cairo_image_surface_get_data(buffer));
          bool dark = data && Near(data[3 * (cairo_image_surface_get_stride(buffer) / 4) + 3] & 0xFFFFFF,
                                   Darkened(Pattern(3, 3)));
          cairo_surface_destroy(buffer);
          return dark;
        });
        painted = Clock::now();
        WaitFor([&] { return Near(x.Pixel(root, 3, 3), Darkened(Pattern(3, 3))); });
        seen = Clock::now();
        x.MoveTo(0, 0);
        x.Press(1);
        x.MoveTo(kWidth / 2, kHeight / 2);
        x.MoveTo(kWidth - 1, kHeight - 1);
        x.Release(1);
        if (HWND w = FindCaptureWindow(owner.hwnd())) SendMessageW(w, WM_NULL, 0, 0);
        std::this_thread::sleep_for(std::chrono::milliseconds(200));
        x.MoveTo(kWidth / 2, kHeight / 2);
        firstClick = Clock::now();
        x.Click(1);
        // The first press repaints the frame (the toolbar hides): let it
        // finish, so the PNG step starts at the press that makes the
        // double-click.
        std::this_thread::sleep_for(std::chrono::milliseconds(60));
        if (HWND w = FindCaptureWindow(owner.hwnd())) SendMessageW(w, WM_NULL, 0, 0);
        clicked = Clock::now();
        x.Click(1);
        WaitFor([&] { return done.load(); });
      });
      called = Clock::now();
      Library::Get().capvik(owner.hwnd(), platform::Utf8ToWide(dir.path()).c_str());
      done = true;
      player.join();
      ready.push_back(Ms(painted - called));
      shown.push_back(Ms(seen - called));
      auto got = owner.received();
      if (got.empty()) {
        state.SkipWithError("the owner heard nothing");
        return;
      }
      png.push_back(Ms(got.back().at - clicked));
      gesture.push_back(Ms(got.back().at - firstClick));
      auto files = FilesIn(dir.path());
      Picture picture;
      if (files.size() != 1 || !ReadPng(testsupport::ReadFile(dir.file(files[0])), &picture)) {
        state.SkipWithError("the capture wrote no picture");
        return;
      }
      direct.push_back(LibpngMs(picture, dir.file("direct.png")));
    }
  }
  // The process's first capture pays for memory the later ones reuse.
  state.counters["first_ready_ms"] = ready.front();
  state.counters["first_shown_ms"] = shown.front();
  state.counters["first_png_ms"] = png.front();
  state.counters["ready_ms"] = Median(ready);
  state.counters["shown_ms"] = Median(shown);
  state.counters["png_ms"] = Median(png);
  state.counters["gesture_ms"] = Median(gesture);
  state.counters["libpng_ms"] = Median(direct);
  state.counters["png_ratio"] = Median(png) / Median(direct);
}
BENCHMARK(BM_Capture)->Iterations(1)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
