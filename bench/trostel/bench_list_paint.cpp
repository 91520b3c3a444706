// Scrolling a 10,000-row list one wheel notch at a time in a 1280x800
// window: the library's frame (the wheel's scroll, the layout and the
// painting of what is visible) against drawing the same visible rows with
// cairo and pango directly (template rows with their logo, nickname and
// sign where the template puts them), measured in the same run; and the
// resident memory the list costs.
//
// Counters: trostel_ms and direct_ms are the medians of the thread CPU time
// per frame, ratio their quotient (goals: text rows within 1.2, template
// rows within 1.25, under 4 ms); list_MiB is the resident memory the built,
// laid-out and painted list added (goal: under 20 MB for 10,000 rows, under
// 200 MB for 100,000).
#include <benchmark/benchmark.h>

#include <cairo/cairo.h>
#include <pango/pangocairo.h>

#include <malloc.h>
#include <time.h>

#include <algorithm>
#include <chrono>
#include <fstream>
#include <string>
#include <vector>

#include <trostel/UIlib.h>
#include <win/utf8.h>

using namespace Trostel;

namespace {

constexpr int kRows = 10000;
constexpr int kWidth = 1280;
constexpr int kHeight = 800;
constexpr int kRowHeight = 22;
constexpr int kFirstColumn = 300;  // the header's first item
constexpr DWORD kItemBk = 0xFFF5F8FC;
constexpr DWORD kLine = 0xFFE0E0E0;
constexpr DWORD kText = 0xFF333333;

const wchar_t kSkin[] =
    L"<Window><List name=\"list\" header=\"hidden\" bkcolor=\"#FFFFFFFF\" vscrollbar=\"true\" itembkcolor=\"#FFF5F8FC\" "
    L"itemaltbk=\"true\" itemlinecolor=\"#FFE0E0E0\" itemtextcolor=\"#FF333333\" itemtextpadding=\"6,0,0,0\" "
    L"vscrollbarstyle=\"showbutton1=&quot;false&quot; showbutton2=&quot;false&quot; "
    L"thumbcolor=&quot;#FFB0B0B0&quot; bkcolor=&quot;#FFF0F0F0&quot;\">"
    L"<ListHeader><ListHeaderItem width=\"300\"/><ListHeaderItem/></ListHeader>"
    L"</List></Window>";

// The rows of the layout benchmark (bench_list.cpp), built from their template.
const wchar_t kRowTemplate[] =
    L"<ListContainerElement height=\"22\"><HorizontalLayout childpadding=\"4\">"
    L"<Label name=\"logo\" width=\"24\" bkimage=\"file='male_0.png' dest='0,4,15,20'\"/>"
    L"<Label name=\"nickname\" showhtml=\"true\" textcolor=\"#FF333333\"/>"
    L"<Label name=\"sign\" width=\"80\" textcolor=\"#FF808080\"/>"
    L"<Button name=\"del\" width=\"20\" visible=\"false\" normalimage=\"del.png\"/>"
    L"</HorizontalLayout></ListContainerElement>";

std::wstring Nickname(int i) { return L"客户 " + std::to_wstring(i) + L" 王小明"; }
std::wstring Sign(int i) { return L"order " + std::to_wstring(100000 + i * 7) + L" waiting for an answer"; }

double ResidentMiB() {
  std::ifstream status("/proc/self/status");
  std::string line;
  while (std::getline(status, line))
    if (line.rfind("VmRSS:", 0) == 0) return double(std::stol(line.substr(6))) / 1024.0;
  return 0;
}

double Median(std::vector<double> values) {
  if (values.empty()) return 0;
  std::sort(values.begin(), values.end());
  return values[values.size() / 2];
}

// A window-sized 32-bit DIB section selected into a memory DC.
struct Canvas {
  HDC dc = nullptr;
  HBITMAP bitmap = nullptr;
  HGDIOBJ old = nullptr;
  Canvas() {
    BITMAPINFO info{};
    info.bmiHeader.biSize = sizeof(BITMAPINFOHEADER);
    info.bmiHeader.biWidth = kWidth;
    info.bmiHeader.biHeight = -kHeight;
    info.bmiHeader.biPlanes = 1;
    info.bmiHeader.biBitCount = 32;
    info.bmiHeader.biCompression = BI_RGB;
    void* bits = nullptr;
    dc = CreateCompatibleDC(nullptr);
    bitmap = CreateDIBSection(dc, &info, DIB_RGB_COLORS, &bits, nullptr, 0);
    old = SelectObject(dc, bitmap);
  }
  ~Canvas() {
    SelectObject(dc, old);
    DeleteObject(bitmap);
    DeleteDC(dc);
  }
};

// The list in a window-less paint manager, laid out at 1280x800.
struct ListScreen {
  CPaintManagerUI pm;
  CDialogBuilder builder;
  CListUI* list = nullptr;
  explicit ListScreen(bool templateRows, int rows = kRows) {
    CControlUI* root = builder.Create(STRINGorID(kSkin), nullptr, nullptr, &pm);
    pm.AttachDialog(root);
    list = static_cast<CListUI*>(pm.FindControl(L"list"));
    CDialogBuilder rowBuilder;
    if (templateRows) delete rowBuilder.Create(STRINGorID(kRowTemplate), nullptr, nullptr, &pm);  // parsed once
    for (int i = 0; i < rows; ++i) {
      if (templateRows) {
        auto* row = static_cast<CContainerUI*>(rowBuilder.Create(nullptr, &pm));
        list->Add(row);
        pm.FindSubControlByName(row, L"nickname")->SetText(Nickname(i).c_str());
        pm.FindSubControlByName(row, L"sign")->SetText(Sign(i).c_str());
      } else {
        auto* row = new CListTextElementUI;
        row->SetFixedHeight(kRowHeight);
        list->Add(row);
        row->SetText(0, Nickname(i).c_str());
        row->SetText(1, Sign(i).c_str());
      }
    }
    pm.SetClientSize({kWidth, kHeight});
    pm.UpdateLayout();
  }
  // One notch of the wheel over the list, then what a WM_PAINT does for
  // the area it invalidated.
  void Notch(HDC dc, bool down) {
    TEventUI wheel;
    wheel.Type = UIEVENT_SCROLLWHEEL;
    wheel.pSender = list;
    wheel.wParam = MAKEWPARAM(down ? 1 : 0, 0);
    list->DoEvent(wheel);
    pm.UpdateLayout();
    pm.GetRoot()->DoPaint(dc, list->GetPos());
  }
};

// The same rows drawn straight onto a cairo image surface with pango: text
// rows as two cells under the header's columns; template rows as what the
// template shows (logo, nickname, sign).
struct DirectScreen {
  cairo_surface_t* surface = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, kWidth, kHeight);
  cairo_t* cr = cairo_create(surface);
  PangoLayout* layout = pango_cairo_create_layout(cr);
  cairo_surface_t* logo = nullptr;
  std::vector<std::string> nicknames, signs;
  explicit DirectScreen(bool templateRows) {
    PangoFontDescription* font = pango_font_description_from_string("Noto Sans CJK SC");
    pango_font_description_set_absolute_size(font, 12 * PANGO_SCALE);
    pango_layout_set_font_description(layout, font);
    pango_font_description_free(font);
    for (int i = 0; i < kRows; ++i) {
      nicknames.push_back(platform::WideToUtf8(Nickname(i)));
      signs.push_back(platform::WideToUtf8(Sign(i)));
    }
    if (templateRows) {
      logo = cairo_image_surface_create_from_png(CPaintManagerUI::ResolveResourceFile(L"male_0.png").c_str());
      if (cairo_surface_status(logo) != CAIRO_STATUS_SUCCESS) {
        cairo_surface_destroy(logo);
        logo = nullptr;
      }
    }
  }
  ~DirectScreen() {
    if (logo) cairo_surface_destroy(logo);
    g_object_unref(layout);
    cairo_destroy(cr);
    cairo_surface_destroy(surface);
  }
  static void Colour(cairo_t* cr, DWORD argb) {
    cairo_set_source_rgb(cr, ((argb >> 16) & 0xFF) / 255.0, ((argb >> 8) & 0xFF) / 255.0, (argb & 0xFF) / 255.0);
  }
  void Cell(const std::string& text, int left, int right, int top, int indent) {
    cairo_save(cr);
    cairo_rectangle(cr, left, top, right - left, kRowHeight);
    cairo_clip(cr);
    pango_layout_set_text(layout, text.c_str(), static_cast<int>(text.size()));
    int w = 0, h = 0;
    pango_layout_get_pixel_size(layout, &w, &h);
    cairo_move_to(cr, left + indent, top + (kRowHeight - h) / 2);
    pango_cairo_show_layout(cr, layout);
    cairo_restore(cr);
  }
  // The template's row: logo 24, nickname the rest, sign 80, 4 between.
  void TemplateCells(int i, int top, int listWidth) {
    if (logo) {
      cairo_save(cr);
      cairo_translate(cr, 0, top + 4);
      cairo_scale(cr, 15.0 / cairo_image_surface_get_width(logo), 16.0 / cairo_image_surface_get_height(logo));
      cairo_set_source_surface(cr, logo, 0, 0);
      cairo_paint(cr);
      cairo_restore(cr);
    }
    Colour(cr, kText);
    Cell(nicknames[static_cast<size_t>(i)], 28, listWidth - 84, top, 0);
    Colour(cr, 0xFF808080);
    Cell(signs[static_cast<size_t>(i)], listWidth - 80, listWidth, top, 0);
  }
  void Frame(int scroll, int range) {
    const int listWidth = kWidth - 9;
    Colour(cr, 0xFFFFFFFF);
    cairo_rectangle(cr, 0, 0, kWidth, kHeight);
    cairo_fill(cr);
    for (int i = scroll / kRowHeight; i < kRows && i * kRowHeight - scroll < kHeight; ++i) {
      const int top = i * kRowHeight - scroll;
      if (i % 2 == 0) {
        Colour(cr, kItemBk);
        cairo_rectangle(cr, 0, top, listWidth, kRowHeight);
        cairo_fill(cr);
      }
      Colour(cr, kLine);
      cairo_rectangle(cr, 0, top + kRowHeight - 1, listWidth, 1);
      cairo_fill(cr);
      if (logo) {
        TemplateCells(i, top, listWidth);
        continue;
      }
      Colour(cr, kText);
      Cell(nicknames[static_cast<size_t>(i)], 0, kFirstColumn, top, 6);
      Cell(signs[static_cast<size_t>(i)], kFirstColumn, listWidth, top, 6);
    }
    Colour(cr, 0xFFF0F0F0);
    cairo_rectangle(cr, listWidth, 0, 9, kHeight);
    cairo_fill(cr);
    const int thumb = std::max(9, kHeight * kHeight / (kHeight + range));
    Colour(cr, 0xFFB0B0B0);
    cairo_rectangle(cr, listWidth, (kHeight - thumb) * double(scroll) / range, 9, thumb);
    cairo_fill(cr);
    cairo_surface_flush(surface);
  }
};

// The thread CPU time `fn` takes: the machine's load does not enter it.
double MillisecondsOf(const std::function<void()>& fn) {
  auto now = [] {
    timespec t{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return double(t.tv_sec) * 1e3 + double(t.tv_nsec) / 1e6;
  };
  const double start = now();
  fn();
  return now() - start;
}

// Frames of both sides alternate, and which side goes first alternates too,
// so both see the same machine load.
void ScrollOneNotch(benchmark::State& state, bool templateRows) {
  ListScreen screen(templateRows);
  DirectScreen direct(templateRows);
  Canvas canvas;
  const int range = screen.list->GetScrollRange().cy;
  const int line = screen.list->GetList()->GetScrollLineSize();
  bool down = true;
  int directScroll = 0;
  std::vector<double> ours, theirs;
  for (auto _ : state) {
    const int before = screen.list->GetScrollPos().cy;
    const int next = std::max(0, std::min(range, directScroll + (down ? line : -line)));
    const bool oursFirst = ours.size() % 2 == 0;
    double theirsMs = 0;
    if (!oursFirst) theirsMs = MillisecondsOf([&] { direct.Frame(next, range); });
    ours.push_back(MillisecondsOf([&] { screen.Notch(canvas.dc, down); }));
    if (screen.list->GetScrollPos().cy == before) {
      down = !down;  // at an end: back the other way
      ours.pop_back();
      continue;
    }
    if (oursFirst) theirsMs = MillisecondsOf([&] { direct.Frame(next, range); });
    directScroll = next;
    theirs.push_back(theirsMs);
  }
  const double trostel = Median(ours), cairoPango = Median(theirs);
  state.counters["trostel_ms"] = trostel;
  state.counters["direct_ms"] = cairoPango;
  state.counters["ratio"] = cairoPango > 0 ? trostel / cairoPango : 0;
}

void BM_ScrollTextRows(benchmark::State& state) { ScrollOneNotch(state, false); }
void BM_ScrollTemplateRows(benchmark::State& state) { ScrollOneNotch(state, true); }

void BM_ListResidentMemory(benchmark::State& state) {
  for (auto _ : state) {
    malloc_trim(0);  // what an earlier list gave back is not counted again
    double before = ResidentMiB();
    {
      ListScreen screen(true, int(state.range(0)));
      state.counters["list_MiB"] = ResidentMiB() - before;
      Canvas canvas;
      screen.pm.GetRoot()->DoPaint(canvas.dc, screen.list->GetPos());
      // Painting adds the fonts and the canvas, not the list.
      state.counters["painted_MiB"] = ResidentMiB() - before;
      state.counters["process_MiB"] = ResidentMiB();
    }
  }
}

// Memory first, before other lists have grown the heap.
BENCHMARK(BM_ListResidentMemory)->Arg(kRows)->Arg(10 * kRows)->Iterations(1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ScrollTextRows)->Iterations(400)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ScrollTemplateRows)->Iterations(400)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
