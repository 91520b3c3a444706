// A 10,000-row list built from a cached row template and laid out, against
// the same rows constructed directly in C++ (the baseline, same run).
#include <benchmark/benchmark.h>

#include <trostel/UIlib.h>

using namespace Trostel;

namespace {

// Both benchmarks run the same loop, BuildAndLayOut, and differ only in the callable that makes a
// row. Each iteration creates a paint manager and a list, adds kRows rows with their nickname set,
// and lays them out once. The two row makers must yield the same tree, because the loop finds the
// nickname by its position.
constexpr int kRows = 10000;

const wchar_t kRowTemplate[] =
    L"<ListContainerElement height=\"22\"><HorizontalLayout childpadding=\"4\">"
    L"<Label name=\"logo\" width=\"24\" bkimage=\"file='male_0.png' dest='0,4,15,20'\"/>"
    L"<Label name=\"nickname\" showhtml=\"true\" textcolor=\"#FF333333\"/>"
    L"<Label name=\"sign\" width=\"80\" textcolor=\"#FF808080\"/>"
    L"<Button name=\"del\" width=\"20\" visible=\"false\" normalimage=\"del.png\"/>"
    L"</HorizontalLayout></ListContainerElement>";

// Mirrors kRowTemplate control by control, with the same order and values; a change to one belongs
// in the other too, or the two timings no longer compare.
CListContainerElementUI* RowInCode() {
  auto* row = new CListContainerElementUI;
  row->SetFixedHeight(22);
  auto* layout = new CHorizontalLayoutUI;
  layout->SetChildPadding(4);
  auto* logo = new CLabelUI;
  logo->SetName(L"logo");
  logo->SetFixedWidth(24);
  logo->SetBkImage(L"file='male_0.png' dest='0,4,15,20'");
  auto* nickname = new CLabelUI;
  nickname->SetName(L"nickname");
  nickname->SetShowHtml(true);
  nickname->SetTextColor(0xFF333333);
  auto* sign = new CLabelUI;
  sign->SetName(L"sign");
  sign->SetFixedWidth(80);
  sign->SetTextColor(0xFF808080);
  auto* del = new CButtonUI;
  del->SetName(L"del");
  del->SetFixedWidth(20);
  del->SetVisible(false);
  del->SetNormalImage(L"del.png");
  layout->Add(logo);
  layout->Add(nickname);
  layout->Add(sign);
  layout->Add(del);
  row->Add(layout);
  return row;
}

template <class MakeRow>
void BuildAndLayOut(benchmark::State& state, MakeRow makeRow) {
  for (auto _ : state) {
    // The manager lives inside the loop body, so its destruction is timed along with the building
    // and the layout.
    CPaintManagerUI pm;
    auto* list = new CListUI;
    pm.AttachDialog(list);
    pm.SetClientSize({300, 600});
    for (int i = 0; i < kRows; ++i) {
      CControlUI* row = makeRow(pm);
      // Item 0 of the row is the horizontal layout and item 1 of that is the nickname, after the
      // logo. Reordering the children would send the text to another control.
      static_cast<CContainerUI*>(static_cast<CContainerUI*>(row)->GetItemAt(0))->GetItemAt(1)->SetText(L"<b>name</b>");
      list->Add(row);
    }
    pm.UpdateLayout();
    benchmark::DoNotOptimize(list->GetScrollRange());
  }
  // Turns the time into rows per second: 3 iterations count as 30,000 items.
  state.SetItemsProcessed(state.iterations() * kRows);
}

void BM_RowsInCode(benchmark::State& state) {
  BuildAndLayOut(state, [](CPaintManagerUI&) { return RowInCode(); });
}

void BM_RowsFromCachedTemplate(benchmark::State& state) {
  CDialogBuilder builder;
  CPaintManagerUI parsePm;
  // This runs before the timed loop, and the control tree it returns is deleted at once. The
  // lambda below calls the same builder without markup, so the builder has to outlive the loop.
  delete builder.Create(STRINGorID(kRowTemplate), nullptr, nullptr, &parsePm);  // parse once
  BuildAndLayOut(state, [&](CPaintManagerUI& pm) { return builder.Create(nullptr, &pm); });
}

BENCHMARK(BM_RowsInCode)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_RowsFromCachedTemplate)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
