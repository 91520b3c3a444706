// The main window's search over a directory far longer than its result
// panel, on a private Xvfb: the first rows after typing, the rows the real
// mouse wheel brings in, and the last ones at the end of the scroll range.
// The pictures are kept in $VANTREL_SHOTS (or the build's test output).
#include <gtest/gtest.h>

#include <unistd.h>

#include <algorithm>
#include <filesystem>

#include "SearchPanelView.h"
#include "TrayFrame.h"
#include "XvfbEnvironment.h"

// After gtest: Xlib defines None, Bool and Status as macros.
#include <X11/keysym.h>

using namespace Trostel;
using trostel_test::UiHarness;
using traytest::TrayFrame;

namespace {

testsupport::XvfbEnvironment* const theDisplay = testsupport::UseXvfb();

// Kept for a look: $VANTREL_SHOTS, else the build's test output.
std::string ShotPath(const std::string& name) {
  const char* folder = getenv("VANTREL_SHOTS");
  const std::filesystem::path dir = folder && *folder ? std::filesystem::path(folder)
                                                      : std::filesystem::path(testsupport::BinaryDir()) / "shots";
  std::filesystem::create_directories(dir);
  return (dir / name).string();
}

TEST(SearchOnDisplay, TheThumbDraggedDownShowsTheLastHits) {
  if (!testsupport::XvfbServer::Installed()) GTEST_SKIP() << "Xvfb is not installed";
  ASSERT_TRUE(theDisplay->ok);
  UiHarness ui{1.0};
  traytest::Environment();
  searchview::FillLongDirectory();
  CDataCenter::Instance().accountType = 3;
  TrayFrame* frame = traytest::OpenFrame(ui);
  ASSERT_NE(frame, nullptr);
  traytest::FrameClosedAtScopeEnd closer(ui);
  CPaintManagerUI* pm = &frame->GetPaintManager();
  auto* panel = dynamic_cast<CKWSearchPanelUI*>(frame->Find(L"SearchPanel"));
  ASSERT_NE(panel, nullptr);
  testsupport::XClient x;
  ASSERT_TRUE(x.ok());

  ASSERT_TRUE(ui.Click(pm, L"search_tip"));
  ASSERT_TRUE(ui.Type(pm, L"search_edit", L"p"));
  ui.PressKey(pm, 'P');
  ASSERT_TRUE(ui.WaitFor([&] { return frame->SearchResultIds().size() == searchview::kLongDirectory; }));
  ui.RunUntilIdle();
  const std::vector<std::wstring> expected = searchview::Expected("p");
  std::vector<std::wstring> seen = ui.Get<std::vector<std::wstring>>([&] { return searchview::InView(panel); });
  ASSERT_FALSE(seen.empty());
  EXPECT_EQ(seen.front(), expected.front());
  EXPECT_TRUE(ui.Get<bool>([&] { return platform::SaveWindowSnapshot(frame->GetHWND(), ShotPath("search_long_top.png")); }));

  // The wheel turned over the panel until the rows shown lie far below the
  // first screenful: they follow on from it, none missing.
  POINT centre{};
  const LONG rowsExtent = ui.Get<LONG>([&] {
    const RECT view = panel->GetList()->GetPos();
    centre = {(view.left + view.right) / 2, (view.top + view.bottom) / 2};
    ClientToScreen(frame->GetHWND(), &centre);
    return 3 * (view.bottom - view.top);
  });
  x.MoveTo(centre.x, centre.y);
  for (int notch = 0; notch < 400 && ui.Get<LONG>([&] { return panel->GetScrollPos().cy; }) < rowsExtent; ++notch) {
    x.Click(5);
    x.Sync();
    usleep(20 * 1000);
  }
  ASSERT_TRUE(ui.WaitFor([&] { return panel->GetScrollPos().cy >= rowsExtent; }));
  ui.AdvanceClock(600);  // the smooth scroll comes to rest
  ui.RunUntilIdle();
  seen = ui.Get<std::vector<std::wstring>>([&] { return searchview::InView(panel); });
  ASSERT_GT(seen.size(), 5u);
  const auto at = std::find(expected.begin(), expected.end(), seen.front());
  ASSERT_NE(at, expected.end());
  EXPECT_GT(at - expected.begin(), 40);
  EXPECT_EQ(seen, std::vector<std::wstring>(at, at + static_cast<long>(seen.size())));
  EXPECT_TRUE(ui.Get<bool>([&] { return platform::SaveWindowSnapshot(frame->GetHWND(), ShotPath("search_long_wheel.png")); }));

  // The end of the range, where a scroll bar's thumb would take the list.
  ui.Run([&] { panel->SetScrollPos({0, panel->GetScrollRange().cy}); });
  ui.RunUntilIdle();
  seen = ui.Get<std::vector<std::wstring>>([&] { return searchview::InView(panel); });
  ASSERT_FALSE(seen.empty());
  EXPECT_EQ(seen.back(), expected.back());
  EXPECT_EQ(seen, std::vector<std::wstring>(expected.end() - static_cast<long>(seen.size()), expected.end()));
  EXPECT_TRUE(ui.Get<bool>([&] { return platform::SaveWindowSnapshot(frame->GetHWND(), ShotPath("search_long_end.png")); }));

  // Back at the top, Up on the real keyboard wraps to the last hit, which
  // shows selected at the bottom of the panel.
  ui.Run([&] { panel->SetScrollPos({0, 0}); });
  ui.RunUntilIdle();
  ASSERT_EQ(frame->SearchIndex(), 0);
  x.Key(XK_Up);
  x.Sync();
  ASSERT_TRUE(ui.WaitFor([&] { return frame->SearchIndex() == searchview::kLongDirectory - 1; }));
  ui.RunUntilIdle();
  seen = ui.Get<std::vector<std::wstring>>([&] { return searchview::InView(panel); });
  ASSERT_FALSE(seen.empty());
  EXPECT_EQ(seen.back(), expected.back());
  EXPECT_TRUE(ui.Get<bool>([&] {
    CControlUI* row = panel->GetItemAt(panel->GetCurSel());
    auto* node = row ? reinterpret_cast<CListNode*>(row->GetTag()) : nullptr;
    return node && node->data().text1 == expected.back();
  }));
  EXPECT_TRUE(ui.Get<bool>([&] { return platform::SaveWindowSnapshot(frame->GetHWND(), ShotPath("search_long_wrap.png")); }));
}

}  // namespace
