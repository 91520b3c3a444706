// A 1280 x 800 window full of labels and buttons (40 rows of 8 cells: a
// label, then a button with a border and round corners, Chinese and Latin
// text) painted through Trostel into a memory DC, against the same frame
// drawn with cairo and pango called directly (baseline, same run). The two
// sides take turns at drawing first.
// Counters: trostel_ms and cairo_ms, the medians of the thread CPU time per
// frame, ratio =
// trostel / cairo (goal: at most 1.15).
#include <benchmark/benchmark.h>

#include <cairo.h>
#include <pango/pangocairo.h>

#include <algorithm>
#include <time.h>

#include <chrono>
#include <string>
#include <vector>

#include <trostel/UIlib.h>
#include <win/utf8.h>

using namespace Trostel;

namespace {

// A cell is 1280 / 8 = 160 wide and 800 / 40 = 20 high. Both divisions leave no remainder, so the
// grid fills the window exactly.
constexpr int kWidth = 1280, kHeight = 800, kRows = 40, kCells = 8;
constexpr int kCellWidth = kWidth / kCells, kRowHeight = kHeight / kRows;
const wchar_t* const kTexts[] = {L"客服小王", L"订单 #8213 已发货", L"Vantrel 2.3", L"请问有现货吗？"};

// The drawing thread's own CPU time: the machine's load does not enter it.
double ThreadMillis() {
  timespec now{};
  clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
  return double(now.tv_sec) * 1e3 + double(now.tv_nsec) / 1e6;
}

// Builds the skin in memory, so no skin file is read. Cell (r, c) takes text (r + c) % 4, the
// index CairoFrame::Draw also uses, so both sides shape the same strings in the same places. Even
// columns are labels, odd ones buttons.
std::wstring Skin() {
  std::wstring xml = L"<Window size=\"1280,800\"><Font name=\"宋体\" size=\"12\" default=\"true\"/>"
                     L"<VerticalLayout bkcolor=\"#FFF5F5F5\">";
  for (int r = 0; r < kRows; ++r) {
    xml += L"<HorizontalLayout>";
    for (int c = 0; c < kCells; ++c) {
      const wchar_t* text = kTexts[(r + c) % 4];
      if (c % 2 == 0) {
        xml += L"<Label textcolor=\"#FF333333\" textpadding=\"4,0,4,0\" text=\"";
      } else {
        xml += L"<Button bkcolor=\"#FFE6F1FD\" bordersize=\"1\" bordercolor=\"#FF3C8CE7\" borderround=\"4,4\" "
               L"textcolor=\"#FF1E5A9E\" text=\"";
      }
      xml += text;
      xml += L"\"/>";
    }
    xml += L"</HorizontalLayout>";
  }
  return xml + L"</VerticalLayout></Window>";
}

struct TrostelFrame {
  CPaintManagerUI pm;
  CDialogBuilder builder;
  CControlUI* root;
  HDC dc = CreateCompatibleDC(nullptr);
  HBITMAP target;
  HGDIOBJ old;

  TrostelFrame() {
    // Set before the layout and painting below, which need text sizes.
    SetTextMeasurer(&CGdiTextMeasurer::Instance());
    const std::wstring skin = Skin();
    root = builder.Create(STRINGorID(skin.c_str()), nullptr, nullptr, &pm);
    pm.AttachDialog(root);
    pm.SetClientSize({kWidth, kHeight});
    pm.UpdateLayout();
    BITMAPINFO bmi{};
    bmi.bmiHeader.biSize = sizeof(BITMAPINFOHEADER);
    bmi.bmiHeader.biWidth = kWidth;
    // A negative height makes the bitmap top-down, with row 0 at the top.
    bmi.bmiHeader.biHeight = -kHeight;
    bmi.bmiHeader.biPlanes = 1;
    bmi.bmiHeader.biBitCount = 32;
    bmi.bmiHeader.biCompression = BI_RGB;
    void* bits = nullptr;
    target = CreateDIBSection(dc, &bmi, DIB_RGB_COLORS, &bits, nullptr, 0);
    // The DC's former bitmap is kept because the destructor must select it back: a bitmap still
    // selected into a DC can't be deleted.
    old = SelectObject(dc, target);
  }
  ~TrostelFrame() {
    SelectObject(dc, old);
    DeleteObject(target);
    DeleteDC(dc);
  }
  void Draw() { root->DoPaint(dc, RECT{0, 0, kWidth, kHeight}); }
};

// Members initialise in declaration order, and cr, then layout, each need the one before. The one
// layout serves all cells.
struct CairoFrame {
  cairo_surface_t* target = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, kWidth, kHeight);
  cairo_t* cr = cairo_create(target);
  PangoLayout* layout = pango_cairo_create_layout(cr);
  PangoFontDescription* font = pango_font_description_from_string("Noto Serif CJK SC");
  std::string texts[4];

  CairoFrame() {
    // An absolute size is in device units, so 12 means 12 pixels whatever the font resolution.
    pango_font_description_set_absolute_size(font, 12 * PANGO_SCALE);
    pango_layout_set_font_description(layout, font);
    pango_layout_set_single_paragraph_mode(layout, TRUE);
    // Converted once here, which keeps the UTF-8 conversion out of the timed Draw.
    for (int i = 0; i < 4; ++i) texts[i] = platform::WideToUtf8(kTexts[i]);
  }
  ~CairoFrame() {
    pango_font_description_free(font);
    g_object_unref(layout);
    cairo_destroy(cr);
    cairo_surface_destroy(target);
  }
  void RoundRect(double x, double y, double w, double h, double r) {
    // Without a new sub-path, the first arc would be joined by a line to any current point left
    // over. The four arcs run clockwise from the top right, and cairo adds the straight sides
    // between them.
    cairo_new_sub_path(cr);
    cairo_arc(cr, x + w - r, y + r, r, -1.5708, 0);
    cairo_arc(cr, x + w - r, y + h - r, r, 0, 1.5708);
    cairo_arc(cr, x + r, y + h - r, r, 1.5708, 3.1416);
    cairo_arc(cr, x + r, y + r, r, 3.1416, 4.7124);
    cairo_close_path(cr);
  }
  void Draw() {
    cairo_set_source_rgb(cr, 0xF5 / 255.0, 0xF5 / 255.0, 0xF5 / 255.0);
    cairo_paint(cr);
    for (int r = 0; r < kRows; ++r) {
      for (int c = 0; c < kCells; ++c) {
        const double x = c * kCellWidth, y = r * kRowHeight;
        const std::string& text = texts[(r + c) % 4];
        pango_layout_set_text(layout, text.data(), static_cast<int>(text.size()));
        int tw = 0, th = 0;
        pango_layout_get_pixel_size(layout, &tw, &th);
        if (c % 2 == 0) {
          cairo_set_source_rgb(cr, 0x33 / 255.0, 0x33 / 255.0, 0x33 / 255.0);
          cairo_move_to(cr, x + 4, y + (kRowHeight - th) / 2);
        } else {
          // Clips only ever intersect, so without this save and the restore below, the next
          // button's clip would be empty and nothing more would show.
          cairo_save(cr);
          RoundRect(x, y, kCellWidth, kRowHeight, 2);
          cairo_clip(cr);
          cairo_set_source_rgb(cr, 0xE6 / 255.0, 0xF1 / 255.0, 0xFD / 255.0);
          cairo_paint(cr);
          // cairo_clip used up the first path, so the outline is built again. The half-pixel inset
          // puts the 1-wide line on whole pixels: at x = 160 it is centred on 160.5 and covers 160
          // to 161.
          RoundRect(x + 0.5, y + 0.5, kCellWidth - 1, kRowHeight - 1, 2);
          cairo_set_line_width(cr, 1);
          cairo_set_source_rgb(cr, 0x3C / 255.0, 0x8C / 255.0, 0xE7 / 255.0);
          cairo_stroke(cr);
          cairo_restore(cr);
          // Set after the restore, which brings back the earlier source colour.
          cairo_set_source_rgb(cr, 0x1E / 255.0, 0x5A / 255.0, 0x9E / 255.0);
          // Integer division keeps the text on whole pixels: a height of 17 gives (20 - 17) / 2 =
          // 1.
          cairo_move_to(cr, x + (kCellWidth - tw) / 2, y + (kRowHeight - th) / 2);
        }
        pango_cairo_show_layout(cr, layout);
      }
    }
    cairo_surface_flush(target);
  }
};

// Sorts its own copy. For an even count it takes the upper middle value: of 200, index 100. No
// values give 0.
double Median(std::vector<double> values) {
  std::sort(values.begin(), values.end());
  return values.empty() ? 0 : values[values.size() / 2];
}

void BM_WindowOfLabelsAndButtons(benchmark::State& state) {
  TrostelFrame ours;
  CairoFrame direct;
  ours.Draw();  // fonts and glyph caches warm
  direct.Draw();
  std::vector<double> oursMs, cairoMs;
  auto timed = [](auto& frame) {
    const double start = ThreadMillis();
    frame.Draw();
    return ThreadMillis() - start;
  };
  for (auto _ : state) {
    // oursMs grows by one per iteration, so its parity alternates the order.
    const bool oursFirst = oursMs.size() % 2 == 0;
    const double first = oursFirst ? timed(ours) : timed(direct);
    const double second = oursFirst ? timed(direct) : timed(ours);
    oursMs.push_back(oursFirst ? first : second);
    cairoMs.push_back(oursFirst ? second : first);
    // Takes seconds, and reports Trostel's time alone; cairo's appears only in the counters.
    state.SetIterationTime(oursMs.back() / 1000);
  }
  const double t = Median(oursMs), c = Median(cairoMs);
  state.counters["trostel_ms"] = t;
  state.counters["cairo_ms"] = c;
  state.counters["ratio"] = c > 0 ? t / c : 0;
}

// An even 200 iterations let each side go first 100 times.
BENCHMARK(BM_WindowOfLabelsAndButtons)->Iterations(200)->UseManualTime()->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
