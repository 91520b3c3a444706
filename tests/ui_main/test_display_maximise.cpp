// Windows with a maximise button under a window manager (openbox), which
// maximises when it gets round to it: the personal card and the about box
// show the restore button once they are maximised, by their own button or by
// the window manager, and go back to their size with it.
#include <gtest/gtest.h>

#include "PersonalCardData.h"
#include "UiHarness.h"
#include "XvfbEnvironment.h"
#include "ui/main/DlgAbout.h"
#include "ui/main/PersonalCard.h"

// After gtest: Xlib defines None, Bool and Status as macros.
#include <X11/Xlib.h>

using namespace Trostel;

namespace {

testsupport::XvfbWithWindowManager* const theDisplay = testsupport::UseXvfbWithWindowManager();

class MaximiseOnDisplay : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!testsupport::XvfbServer::Installed()) GTEST_SKIP() << "Xvfb is not installed";
    ASSERT_TRUE(theDisplay->ok);
    ASSERT_TRUE(x.ok());
    CPaintManagerUI::SetInstancePath(platform::WindowsPath(testsupport::SourceDir() + "/").c_str());
    SignInForCard(0);
  }
  void TearDown() override { ui.DestroyAllWindows(); }

  CPaintManagerUI* Open(const std::function<void()>& open, LPCTSTR className) {
    ui.Post(open);
    CPaintManagerUI* pm = ui.WaitForWindow(className);
    if (!pm) return nullptr;
    xid = ui.Get<unsigned long>([pm] { return platform::NativeWindowId(pm->GetPaintWindow()); });
    EXPECT_TRUE(ui.WaitFor([&] { return x.Viewable(xid); }));
    ui.RunUntilIdle();
    return pm;
  }
  bool Visible(CPaintManagerUI* pm, LPCTSTR name) {
    return ui.Get<bool>([&] { return pm->FindControl(name)->IsVisible(); });
  }
  void Click(CPaintManagerUI* pm, LPCTSTR name) {
    const POINT pt = ui.Get<POINT>([&] {
      pm->UpdateLayout();
      RECT rc = pm->FindControl(name)->GetPos();
      POINT p{(rc.left + rc.right) / 2, (rc.top + rc.bottom) / 2};
      ClientToScreen(pm->GetPaintWindow(), &p);
      return p;
    });
    x.MoveTo(pt.x, pt.y);
    x.Click();
    x.Sync();
  }
  int ServerWidth() {
    int left, top, width = 0, height;
    x.Geometry(xid, &left, &top, &width, &height);
    return width;
  }
  // Maximises with the window's button, checks the pair of buttons once the
  // window manager has done it, and restores with the other button.
  void MaximiseAndRestore(CPaintManagerUI* pm, LPCTSTR maxName, int width) {
    Click(pm, maxName);
    ASSERT_TRUE(ui.WaitFor([&] { return ServerWidth() == 1280; }, 10000)) << ServerWidth();
    EXPECT_TRUE(ui.WaitFor([&] { return Visible(pm, L"restorebtn") && !Visible(pm, maxName); }, 10000));
    Click(pm, L"restorebtn");
    ASSERT_TRUE(ui.WaitFor([&] { return ServerWidth() == width; }, 10000)) << ServerWidth();
    EXPECT_TRUE(ui.WaitFor([&] { return !Visible(pm, L"restorebtn") && Visible(pm, maxName); }, 10000));
  }

  unsigned long xid = 0;
  testsupport::XClient x;
  trostel_test::UiHarness ui{1.0};
};

TEST_F(MaximiseOnDisplay, PersonalCardMaximisesAndComesBack) {
  CPaintManagerUI* pm = Open([] { ShowPersonalCard(L"", 0, nullptr); }, L"PersonalInfo WINDOW");
  ASSERT_NE(pm, nullptr);
  MaximiseAndRestore(pm, L"BtnMax", 320);
}

TEST_F(MaximiseOnDisplay, AboutBoxFollowsTheWindowManagersMaximise) {
  CPaintManagerUI* pm = Open([] { ShowAboutBox(); }, L"AboutDlg");
  ASSERT_NE(pm, nullptr);
  const int width = ServerWidth();
  MaximiseAndRestore(pm, L"maxbtn", width);
  // Maximised by the window manager (a pager's request), not by the button.
  x.RootMessage(xid, "_NET_WM_STATE", 1, long(XInternAtom(x.display(), "_NET_WM_STATE_MAXIMIZED_VERT", False)),
                long(XInternAtom(x.display(), "_NET_WM_STATE_MAXIMIZED_HORZ", False)), 1);
  x.Sync();
  ASSERT_TRUE(ui.WaitFor([&] { return ServerWidth() == 1280; }, 10000)) << ServerWidth();
  EXPECT_TRUE(ui.WaitFor([&] { return Visible(pm, L"restorebtn") && !Visible(pm, L"maxbtn"); }, 10000));
}

}  // namespace
