// The about box: the version it shows, its buttons, and one window however
// often it is opened.
#include <gtest/gtest.h>

#include "TestSupport.h"
#include "UiHarness.h"
#include "app/StringConvert.h"
#include "ui/main/DlgAbout.h"

using namespace Trostel;
using trostel_test::UiHarness;

namespace {

// Drives the real about box through the harness. Open asks for the box on the UI thread and waits
// for its window class, Count tells how many such windows exist, and the tests click buttons by
// name and wait for CDlgAbout::Current() to become null.
class AboutBox : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    CPaintManagerUI::SetInstancePath(Utf8ToWide(testsupport::SourceDir() + "/").c_str());
  }
  CPaintManagerUI* Open() {
    ui.Post([] { ShowAboutBox(); });
    // The request is only posted, so the window may not exist yet; callers check the result for
    // null before using it.
    CPaintManagerUI* pm = ui.WaitForWindow(L"AboutDlg");
    ui.RunUntilIdle();
    return pm;
  }
  int Count() {
    return ui.Get<int>([] {
      int n = 0;
      for (CPaintManagerUI* pm : CPaintManagerUI::GetWindowManagers()) {
        wchar_t name[64] = {};
        GetClassNameW(pm->GetPaintWindow(), name, 64);
        // The comparison adds 1 or 0, so windows of other classes leave the count as it is.
        n += std::wstring(name) == L"AboutDlg";
      }
      return n;
    });
  }

  // Declared before the closer, so the closer is destroyed first and still has a harness to close
  // windows with.
  UiHarness ui;
  trostel_test::WindowsClosedAtScopeEnd closer{ui};
};

TEST_F(AboutBox, ShowsTheVersionInOneWindow) {
  CPaintManagerUI* pm = Open();
  ASSERT_NE(pm, nullptr);
  // The text is copied into a std::wstring on the UI thread, so no pointer into the control
  // crosses threads.
  EXPECT_STREQ(ui.Get<std::wstring>([pm] { return std::wstring(pm->FindControl(L"version")->GetText().GetData()); }).c_str(),
               L"4.5.13240");
  HWND first = pm->GetPaintWindow();
  EXPECT_EQ(ui.Get<std::wstring>([first] {
    wchar_t title[32] = {};
    GetWindowTextW(first, title, 32);
    return std::wstring(title);
  }),
            L"关于");
  // Moved away, then opened again: the same window, centred once more.
  ui.Run([first] { SetWindowPos(first, nullptr, 0, 0, 0, 0, SWP_NOSIZE | SWP_NOZORDER); });
  CPaintManagerUI* again = Open();
  EXPECT_EQ(again, pm);
  EXPECT_EQ(Count(), 1);
  RECT rc = ui.Get<RECT>([first] {
    RECT r;
    GetWindowRect(first, &r);
    return r;
  });
  // The box was put at 0, 0 above, so positive coordinates show that the second opening moved it.
  EXPECT_GT(rc.left, 0);
  EXPECT_GT(rc.top, 0);

  ASSERT_TRUE(ui.Click(pm, L"ok"));
  EXPECT_TRUE(ui.WaitFor([] { return CDlgAbout::Current() == nullptr; }));
  EXPECT_EQ(Count(), 0);

  // Closed, it is made anew.
  CPaintManagerUI* fresh = Open();
  ASSERT_NE(fresh, nullptr);
  EXPECT_EQ(Count(), 1);
  ASSERT_TRUE(ui.Click(fresh, L"closebtn"));
  EXPECT_TRUE(ui.WaitFor([] { return CDlgAbout::Current() == nullptr; }));
}

TEST_F(AboutBox, TitleButtonsMinimiseMaximiseAndRestore) {
  CPaintManagerUI* pm = Open();
  ASSERT_NE(pm, nullptr);
  HWND hwnd = pm->GetPaintWindow();
  ASSERT_TRUE(ui.Click(pm, L"maxbtn"));
  EXPECT_TRUE(ui.Get<bool>([hwnd] { return IsZoomed(hwnd) != FALSE; }));
  // Shown by hand, so the click does not depend on the box swapping its two buttons.
  ui.Run([pm] { pm->FindControl(L"restorebtn")->SetVisible(true); });
  ASSERT_TRUE(ui.Click(pm, L"restorebtn"));
  EXPECT_FALSE(ui.Get<bool>([hwnd] { return IsZoomed(hwnd) != FALSE; }));
  ASSERT_TRUE(ui.Click(pm, L"minbtn"));
  EXPECT_TRUE(ui.Get<bool>([hwnd] { return IsIconic(hwnd) != FALSE; }));
  // Escape is consumed and leaves the box open.
  ui.PressKey(pm, VK_ESCAPE);
  EXPECT_NE(ui.Get<CDlgAbout*>([] { return CDlgAbout::Current(); }), nullptr);
}

}  // namespace
