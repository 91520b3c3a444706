// One 1920 x 1080 frame as a chat window paints it: a background, 500
// pictures with their own alpha (avatars, emoticons) and 2,000 runs of
// Chinese and mixed text in three fonts, drawn through our GDI (FillRect,
// AlphaBlend, TextOutW into a memory DC). Baseline in the same run: the same
// cairo and pango calls made directly on an image surface of the same size.
// Counters: gdi_ms and cairo_ms per frame, ratio = gdi / cairo (goal <= 1.3),
// differing = the share of pixels in which the two frames differ.
#include <benchmark/benchmark.h>

#include <cairo.h>
#include <pango/pangocairo.h>

#include <windows.h>

#include <chrono>
#include <string>
#include <vector>

#include "DisplayInternal.h"
#include "win/utf8.h"

namespace {

// Scene builds the input once, and GdiFrame and CairoFrame each draw it into a target of their
// own, reading it by const reference. BM_Frame draws one frame on each side, compares the two
// targets pixel by pixel, then times both sides in turn in every iteration. The order of its
// locals matters: the frames are declared after the scene, so they are destroyed first, and
// GdiFrame takes the scene's bitmap out of its source DC before ~Scene deletes it.
constexpr int kWidth = 1920, kHeight = 1080;
constexpr int kImages = 500, kRuns = 2000, kPictures = 25, kSide = 40;

using Clock = std::chrono::steady_clock;

// Holds the text in both encodings, so the direct side's conversion to UTF-8 happens during setup
// and not in the timed drawing.
struct Run {
  std::wstring wide;
  std::string utf8;
  int font;
  int x, y;
  COLORREF colour;
};

struct Scene {
  std::vector<cairo_surface_t*> pictures;  // premultiplied ARGB
  std::vector<HBITMAP> bitmaps;            // the same pixels as bitmaps
  std::vector<POINT> places;
  std::vector<Run> runs;
  // A negative height asks GDI for a character height in pixels rather than a cell height.
  // CairoFrame negates it for pango, so both sides share this table.
  struct Face { const wchar_t* name; int height; int weight; } faces[3] = {
      {L"宋体", -12, FW_NORMAL}, {L"微软雅黑", -14, FW_NORMAL}, {L"宋体", -13, FW_BOLD}};

  Scene() {
    for (int i = 0; i < kPictures; ++i) {
      cairo_surface_t* s = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, kSide, kSide);
      cairo_t* cr = cairo_create(s);
      cairo_set_source_rgba(cr, (i * 37 % 255) / 255.0, (i * 91 % 255) / 255.0, 0.6, 0.85);
      // The radius of 19 leaves the corners fully transparent, while the disc itself has alpha
      // 0.85, so the blend meets both empty and partly covered pixels.
      cairo_arc(cr, kSide / 2.0, kSide / 2.0, kSide / 2.0 - 1, 0, 6.2832);
      cairo_fill(cr);
      cairo_destroy(cr);
      pictures.push_back(s);
      bitmaps.push_back(platform::detail::CreateBitmapFromSurface(s));
    }
    // The modulus keeps each picture wholly inside the frame: picture 20 goes to x = 1940 % 1880 =
    // 60 and y = 1060 % 1040 = 20.
    for (int i = 0; i < kImages; ++i) places.push_back(POINT{(i * 97) % (kWidth - kSide), (i * 53) % (kHeight - kSide)});
    const wchar_t* texts[] = {L"您好，欢迎光临本店！", L"客服小王 10:42:17", L"订单 #8213 已发货，请注意查收",
                              L"Vantrel 2.3 OK", L"请问这款有现货吗？今天能发吗", L"好的，谢谢😀"};
    for (int i = 0; i < kRuns; ++i) {
      Run run;
      run.wide = texts[i % 6];
      run.utf8 = platform::WideToUtf8(run.wide);
      // As 3 divides 6, a text always meets the same font: texts 0 and 3 use face 0. There are six
      // text and font pairs, each in up to seven colours.
      run.font = i % 3;
      run.x = (i * 131) % (kWidth - 200);
      run.y = (i * 17) % (kHeight - 20);
      run.colour = RGB(i % 7 * 30, 40, 90);
      runs.push_back(std::move(run));
    }
  }
  ~Scene() {
    for (cairo_surface_t* s : pictures) cairo_surface_destroy(s);
    for (HBITMAP b : bitmaps) DeleteObject(b);
  }
};

// The frame through our GDI.
struct GdiFrame {
  // The initialisers run in declaration order: the bitmap needs dc, and oldTarget needs both, so
  // these members can't be reordered freely.
  HDC dc = CreateCompatibleDC(nullptr);
  HDC source = CreateCompatibleDC(nullptr);
  HBITMAP target = CreateCompatibleBitmap(dc, kWidth, kHeight);
  HGDIOBJ oldTarget = SelectObject(dc, target);
  HGDIOBJ oldSource = nullptr;
  HFONT fonts[3];
  HBRUSH background = CreateSolidBrush(RGB(245, 245, 245));

  explicit GdiFrame(const Scene& scene) {
    for (int i = 0; i < 3; ++i)
      fonts[i] = CreateFontW(scene.faces[i].height, 0, 0, 0, scene.faces[i].weight, 0, 0, 0, GB2312_CHARSET, 0, 0, 0,
                             0, scene.faces[i].name);
  }
  ~GdiFrame() {
    // Selecting a stock font first means none of fonts[] is still selected in dc when it is
    // deleted. The old bitmaps go back for the same reason.
    SelectObject(dc, GetStockObject(SYSTEM_FONT));
    SelectObject(dc, oldTarget);
    if (oldSource) SelectObject(source, oldSource);
    for (HFONT f : fonts) DeleteObject(f);
    DeleteObject(target);
    DeleteObject(background);
    DeleteDC(dc);
    DeleteDC(source);
  }
  void Draw(const Scene& scene) {
    const RECT all{0, 0, kWidth, kHeight};
    FillRect(dc, &all, background);
    // Constant alpha 255 leaves the blending to each pixel's own alpha, and AC_SRC_ALPHA expects
    // the colours to be premultiplied, as cairo's ARGB32 stores them.
    const BLENDFUNCTION blend{AC_SRC_OVER, 0, 255, AC_SRC_ALPHA};
    for (int i = 0; i < kImages; ++i) {
      HGDIOBJ previous = SelectObject(source, scene.bitmaps[i % kPictures]);
      // Only the first selection returns the DC's original bitmap; later ones return a scene
      // picture, which must not replace the saved handle.
      if (!oldSource) oldSource = previous;
      AlphaBlend(dc, scene.places[i].x, scene.places[i].y, kSide, kSide, source, 0, 0, kSide, kSide, blend);
    }
    // In opaque mode TextOutW would also fill the box behind each text and cover the pictures
    // under it.
    SetBkMode(dc, TRANSPARENT);
    for (const Run& run : scene.runs) {
      SelectObject(dc, fonts[run.font]);
      SetTextColor(dc, run.colour);
      TextOutW(dc, run.x, run.y, run.wide.c_str(), static_cast<int>(run.wide.size()));
    }
  }
};

// The same frame with cairo and pango called directly.
struct CairoFrame {
  cairo_surface_t* target = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, kWidth, kHeight);
  cairo_t* cr = cairo_create(target);
  PangoContext* context;
  PangoLayout* layout;
  PangoFontDescription* fonts[3];
  int ascent[3];

  explicit CairoFrame(const Scene& scene) {
    context = pango_font_map_create_context(pango_cairo_font_map_get_default());
    pango_cairo_context_set_resolution(context, 96);
    pango_context_set_language(context, pango_language_from_string("zh-cn"));
    cairo_font_options_t* options = cairo_font_options_create();
    cairo_font_options_set_antialias(options, CAIRO_ANTIALIAS_GRAY);
    cairo_font_options_set_hint_style(options, CAIRO_HINT_STYLE_SLIGHT);
    cairo_font_options_set_hint_metrics(options, CAIRO_HINT_METRICS_ON);
    pango_cairo_context_set_font_options(context, options);
    cairo_font_options_destroy(options);
    layout = pango_layout_new(context);
    pango_layout_set_single_paragraph_mode(layout, TRUE);
    for (int i = 0; i < 3; ++i) {
      fonts[i] = pango_font_description_new();
      // The families the layer's face aliases resolve to.
      pango_font_description_set_family(fonts[i], i == 1 ? "Noto Sans CJK SC" : "Noto Serif CJK SC");
      pango_font_description_set_weight(fonts[i], static_cast<PangoWeight>(scene.faces[i].weight));
      // Absolute size is in pango units of a pixel, so no point conversion applies: height -14
      // gives 14 * 1024 = 14336.
      pango_font_description_set_absolute_size(fonts[i], -scene.faces[i].height * PANGO_SCALE);
      PangoFontMetrics* m = pango_context_get_metrics(context, fonts[i], pango_language_from_string("zh-cn"));
      // Adding half a unit rounds to the nearest whole pixel: an ascent of 11878 units (11.6
      // pixels) becomes 12390 / 1024 = 12.
      ascent[i] = (pango_font_metrics_get_ascent(m) + PANGO_SCALE / 2) / PANGO_SCALE;
      pango_font_metrics_unref(m);
    }
  }
  ~CairoFrame() {
    for (PangoFontDescription* f : fonts) pango_font_description_free(f);
    g_object_unref(layout);
    g_object_unref(context);
    cairo_destroy(cr);
    cairo_surface_destroy(target);
  }
  void Draw(const Scene& scene) {
    cairo_set_source_rgb(cr, 245 / 255.0, 245 / 255.0, 245 / 255.0);
    cairo_paint(cr);
    for (int i = 0; i < kImages; ++i) {
      // The surface's origin is set to the picture's place; without that offset the rectangle
      // would show the wrong part of it.
      cairo_set_source_surface(cr, scene.pictures[i % kPictures], scene.places[i].x, scene.places[i].y);
      cairo_rectangle(cr, scene.places[i].x, scene.places[i].y, kSide, kSide);
      cairo_fill(cr);
    }
    for (const Run& run : scene.runs) {
      pango_layout_set_font_description(layout, fonts[run.font]);
      pango_layout_set_text(layout, run.utf8.data(), static_cast<int>(run.utf8.size()));
      cairo_set_source_rgb(cr, GetRValue(run.colour) / 255.0, GetGValue(run.colour) / 255.0, GetBValue(run.colour) / 255.0);
      // Pango draws a layout line from its baseline, while TextOutW by default takes y as the top
      // of the text, so the ascent is added.
      cairo_move_to(cr, run.x, run.y + ascent[run.font]);
      pango_cairo_show_layout_line(cr, pango_layout_get_line_readonly(layout, 0));
    }
    cairo_surface_flush(target);
  }
};

double Millis(Clock::duration d) { return std::chrono::duration<double, std::milli>(d).count(); }

// The share of pixels that differ between the two frames: both must draw the
// same picture for the timings to compare.
double DifferingShare(HBITMAP bitmap, cairo_surface_t* direct) {
  cairo_surface_t* ours = platform::detail::BitmapSurface(bitmap);
  cairo_surface_flush(ours);
  cairo_surface_flush(direct);
  const auto* a = reinterpret_cast<const uint32_t*>(cairo_image_surface_get_data(ours));
  const auto* b = reinterpret_cast<const uint32_t*>(cairo_image_surface_get_data(direct));
  size_t differing = 0;
  for (size_t i = 0; i < size_t(kWidth) * kHeight; ++i) differing += a[i] != b[i];
  cairo_surface_destroy(ours);
  return double(differing) / (double(kWidth) * kHeight);
}

void BM_Frame(benchmark::State& state) {
  Scene scene;
  GdiFrame gdi(scene);
  CairoFrame direct(scene);
  // One frame of each first: fonts, glyph caches and pages warm.
  gdi.Draw(scene);
  direct.Draw(scene);
  state.counters["differing"] = DifferingShare(gdi.target, direct.target);
  double gdiMs = 0, cairoMs = 0;
  for (auto _ : state) {
    auto start = Clock::now();
    gdi.Draw(scene);
    const double g = Millis(Clock::now() - start);
    start = Clock::now();
    direct.Draw(scene);
    const double c = Millis(Clock::now() - start);
    // Only the GDI time is reported as the iteration's time, in seconds, so 8 ms is passed as
    // 0.008. The cairo time shows up in the counters alone.
    state.SetIterationTime(g / 1000);
    gdiMs += g;
    cairoMs += c;
  }
  const double runs = double(state.iterations());
  state.counters["gdi_ms"] = gdiMs / runs;
  state.counters["cairo_ms"] = cairoMs / runs;
  // Both sums cover the same iterations, so their quotient equals that of the two means.
  state.counters["ratio"] = gdiMs / cairoMs;
}

// Without manual time the benchmark's own figure would include the cairo frame drawn in the same
// iteration.
BENCHMARK(BM_Frame)->Iterations(20)->UseManualTime()->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
