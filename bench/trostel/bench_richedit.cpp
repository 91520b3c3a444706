// Appending one chat message to a rich edit that holds 2,000 and repainting
// it, against drawing the same visible lines straight through the layer's
// GDI (the baseline, same run). Goal: under 5 ms per message.
#include <benchmark/benchmark.h>

#include <string>

#include <trostel/UIlib.h>

using namespace Trostel;

namespace {

constexpr int kMessages = 2000;
constexpr SIZE kView{400, 300};

CHARFORMAT2W Format(DWORD mask, COLORREF color, LONG twips = 0) {
  CHARFORMAT2W cf{};
  cf.cbSize = sizeof cf;
  cf.dwMask = mask;
  cf.crTextColor = color;
  cf.yHeight = twips;
  wcscpy(cf.szFaceName, L"宋体");
  return cf;
}

// One record as the chat views write it: a coloured header line, the body
// in the chat font, indented.
void AppendMessage(CRichEditUI* view, int n) {
  LONG start = view->GetTextLength();
  view->AppendText((L"\n客服\t10:20:" + std::to_wstring(n % 60) + L" \n").c_str());
  view->SetSel(start, view->GetTextLength());
  view->SetSelectionCharFormat(Format(CFM_COLOR | CFM_FACE, RGB(48, 160, 201)));
  PARAFORMAT2 pf{};
  pf.cbSize = sizeof pf;
  pf.dwMask = PFM_STARTINDENT;
  view->SetParaFormat(pf);
  LONG body = view->GetTextLength();
  view->AppendText((L"您好，这是第" + std::to_wstring(n) + L"条消息, the parcel left the warehouse today.\n").c_str());
  view->SetSel(body, view->GetTextLength());
  view->SetSelectionCharFormat(Format(CFM_COLOR | CFM_FACE | CFM_SIZE, RGB(0, 0, 0), 200));
  pf.dxStartIndent = 220;
  view->SetParaFormat(pf);
  view->SetSelNone();
  view->EndDown();
}

struct Canvas {
  HDC dc = CreateCompatibleDC(nullptr);
  HBITMAP bitmap = nullptr;
  HGDIOBJ old = nullptr;
  Canvas() {
    BITMAPINFO info{};
    info.bmiHeader.biSize = sizeof info.bmiHeader;
    info.bmiHeader.biWidth = kView.cx;
    info.bmiHeader.biHeight = -kView.cy;
    info.bmiHeader.biPlanes = 1;
    info.bmiHeader.biBitCount = 32;
    void* bits = nullptr;
    bitmap = CreateDIBSection(dc, &info, DIB_RGB_COLORS, &bits, nullptr, 0);
    old = SelectObject(dc, bitmap);
  }
  ~Canvas() {
    SelectObject(dc, old);
    DeleteObject(bitmap);
    DeleteDC(dc);
  }
};

void BM_AppendAndRepaint(benchmark::State& state) {
  CPaintManagerUI pm;
  auto* view = new CRichEditUI;
  view->SetBkColor(0xFFFFFFFF);
  pm.AttachDialog(view);
  pm.SetClientSize(kView);
  pm.UpdateLayout();
  view->SetReadOnly(true);
  // A view of 2,000 messages holds far more than the default limit.
  view->SetLimitText(0x7FFFFFFF);
  for (int i = 0; i < kMessages; ++i) AppendMessage(view, i);
  Canvas canvas;
  RECT all{0, 0, kView.cx, kView.cy};
  view->DoPaint(canvas.dc, all);
  int n = kMessages;
  for (auto _ : state) {
    AppendMessage(view, n++);
    view->DoPaint(canvas.dc, all);
  }
  state.counters["lines"] = view->GetLineCount();
}

// The visible part drawn directly: the same number of lines of the same
// texts in the same font, one TextOut each.
void BM_BaselineDrawVisibleLines(benchmark::State& state) {
  Canvas canvas;
  LOGFONTW lf{};
  lf.lfHeight = -13;
  wcscpy(lf.lfFaceName, L"宋体");
  HFONT font = CreateFontIndirectW(&lf);
  HGDIOBJ old = SelectObject(canvas.dc, font);
  RECT all{0, 0, kView.cx, kView.cy};
  HBRUSH white = CreateSolidBrush(RGB(255, 255, 255));
  int n = 0;
  for (auto _ : state) {
    FillRect(canvas.dc, &all, white);
    SetBkMode(canvas.dc, TRANSPARENT);
    for (int y = 0, line = 0; y < kView.cy; y += 17, ++line) {
      std::wstring text = line % 3 == 0 ? L"" : line % 3 == 1 ? L"客服\t10:20:" + std::to_wstring(n % 60)
                                                     : L"您好，这是第" + std::to_wstring(n) + L"条消息, the parcel left the warehouse today.";
      SetTextColor(canvas.dc, line % 3 == 1 ? RGB(48, 160, 201) : RGB(0, 0, 0));
      TextOutW(canvas.dc, line % 3 == 2 ? 14 : 0, y, text.c_str(), static_cast<int>(text.size()));
    }
    ++n;
  }
  SelectObject(canvas.dc, old);
  DeleteObject(font);
  DeleteObject(white);
}

}  // namespace

BENCHMARK(BM_BaselineDrawVisibleLines)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_AppendAndRepaint)->Unit(benchmark::kMillisecond);
BENCHMARK_MAIN();
