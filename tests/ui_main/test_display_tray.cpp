// The main window's tray icon docked in a real system tray (the test tray
// manager) on a private Xvfb, its pictures per status, its menu opened by a
// real right click and the status menu; the pictures are kept in
// $VANTREL_SHOTS (or the build's test output) for a look.
#include <gtest/gtest.h>

#include <shellapi.h>

#include <sys/stat.h>

#include "TrayFrame.h"
#include "app/IniConfig.h"
#include "model/NoticeMessages.h"
#include "TrayManager.h"
#include "XvfbEnvironment.h"

// After gtest: Xlib defines None, Bool and Status as macros.
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/keysym.h>

using namespace Trostel;
using trostel_test::UiHarness;
using traytest::TrayFrame;

namespace {

testsupport::XvfbEnvironment* const theDisplay = testsupport::UseXvfb();

std::string ShotPath(const std::string& name) {
  const char* folder = getenv("VANTREL_SHOTS");
  std::string dir = folder && *folder ? folder : testsupport::BinaryDir() + "/shots";
  mkdir(dir.c_str(), 0755);
  return dir + "/" + name;
}

// What the server shows of a window, as a PNG.
bool SaveNativeWindow(Display* display, unsigned long window, const std::string& png) {
  XWindowAttributes attributes{};
  if (!XGetWindowAttributes(display, window, &attributes)) return false;
  XImage* image = XGetImage(display, window, 0, 0, attributes.width, attributes.height, AllPlanes, ZPixmap);
  if (!image) return false;
  platform::ImageFrame frame;
  frame.width = attributes.width;
  frame.height = attributes.height;
  for (int y = 0; y < frame.height; ++y)
    for (int x = 0; x < frame.width; ++x) frame.pixels.push_back(0xFF000000u | (XGetPixel(image, x, y) & 0xFFFFFF));
  XDestroyImage(image);
  return platform::SaveImageFile(platform::WindowsPath(png), frame);
}

// How many pixels of the docked icon are neither the tray's background nor
// plain grey: the status picture shows.
int ColouredPixels(testsupport::XClient& x, unsigned long icon) {
  int coloured = 0;
  for (int py = 0; py < testsupport::TrayManager::kIconSize; py += 2) {
    for (int px = 0; px < testsupport::TrayManager::kIconSize; px += 2) {
      unsigned long p = x.Pixel(icon, px, py);
      int r = (p >> 16) & 0xFF, g = (p >> 8) & 0xFF, b = p & 0xFF;
      if (std::max({r, g, b}) - std::min({r, g, b}) > 40) ++coloured;
    }
  }
  return coloured;
}

TEST(TrayOnDisplay, DocksShowsItsStatusAndOpensItsMenus) {
  if (!testsupport::XvfbServer::Installed()) GTEST_SKIP() << "Xvfb is not installed";
  ASSERT_TRUE(theDisplay->ok);
  testsupport::TrayManager manager(getenv("DISPLAY"));
  ASSERT_TRUE(manager.Start());
  UiHarness ui{1.0};
  CDataCenter::Instance().loggedIn = true;
  CDataCenter::Instance().accountType = 1;
  TrayFrame* frame = traytest::OpenFrame(ui);
  ASSERT_NE(frame, nullptr);
  traytest::FrameClosedAtScopeEnd closer(ui);
  ASSERT_TRUE(manager.WaitForIcons(1, std::chrono::seconds(5)));
  unsigned long icon = manager.Icons().at(0);
  testsupport::XClient x;
  ASSERT_TRUE(x.ok());

  platform::TrayIconState state{};
  ASSERT_TRUE(platform::GetTrayIcon(frame->GetHWND(), 100, &state));
  EXPECT_TRUE(state.docked);
  EXPECT_EQ(state.tip, L"用户:waiter.01\nKwellan在线客服");

  // Each status draws its own picture into the docked icon.
  std::set<std::vector<unsigned long>> pictures;
  for (int status : {1, 2, 3, 0}) {
    ui.Run([&] { frame->SetTrayStatus(status); });
    ui.RunUntilIdle();
    x.Sync();
    usleep(100 * 1000);
    if (status != 0) {
      EXPECT_GT(ColouredPixels(x, icon), 10) << status;  // offline is grey
    }
    std::vector<unsigned long> picture;
    for (int p = 0; p < testsupport::TrayManager::kIconSize; ++p) picture.push_back(x.Pixel(icon, p, p));
    pictures.insert(picture);
    SaveNativeWindow(x.display(), icon, ShotPath("tray_icon_" + std::to_string(status) + ".png"));
  }
  EXPECT_EQ(pictures.size(), 4u);
  ui.Run([&] { frame->SetTrayStatus(1); });

  // A real right click on the icon opens the tray menu above the pointer.
  int cx = 0, cy = 0;
  ASSERT_TRUE(manager.IconCentre(icon, &cx, &cy));
  x.MoveTo(cx, cy);
  x.Click(3);
  CMenuWnd* menu = ui.WaitForMenu();
  ASSERT_NE(menu, nullptr);
  ui.RunUntilIdle();
  EXPECT_EQ(ui.Get<size_t>([&] { return menu->GetItems().size(); }), 5u);
  EXPECT_TRUE(ui.Get<bool>([&] { return platform::SaveWindowSnapshot(menu->GetHWND(), ShotPath("tray_menu.png")); }));
  ui.Run([&] { PostMessageW(menu->GetHWND(), WM_KEYDOWN, VK_ESCAPE, 0); });
  ui.RunUntilIdle();

  // The status menu below its button, with the presence pictures.
  ASSERT_TRUE(ui.Click(&frame->GetPaintManager(), L"status_set"));
  menu = ui.WaitForMenu();
  ASSERT_NE(menu, nullptr);
  ui.RunUntilIdle();
  EXPECT_TRUE(ui.Get<bool>([&] { return platform::SaveWindowSnapshot(menu->GetHWND(), ShotPath("status_menu.png")); }));
  ui.Run([&] { PostMessageW(menu->GetHWND(), WM_KEYDOWN, VK_ESCAPE, 0); });
  ui.RunUntilIdle();
  EXPECT_TRUE(
      ui.Get<bool>([&] { return platform::SaveWindowSnapshot(frame->GetHWND(), ShotPath("main_frame_tray.png")); }));

  // A server's search answer in the result panel.
  ASSERT_TRUE(ui.Click(&frame->GetPaintManager(), L"search_tip"));
  ASSERT_TRUE(ui.Type(&frame->GetPaintManager(), L"search_edit", L"kefu"));
  ui.PressKey(&frame->GetPaintManager(), 'U');
  CSearchResult result;
  for (int i = 1; i <= 3; ++i) {
    CSearchWaiter waiter;
    waiter.userName = "kefu0" + std::to_string(i);
    waiter.nickName = "客服" + std::to_string(i) + "号";
    result.waiters.push_back(waiter);
  }
  CSearchVender shop;
  shop.name = "Kefu旗舰店";
  shop.venderId = 77;
  result.venders.push_back(shop);
  ui.Run([&] { SendMessageW(frame->GetHWND(), WM_SEARCH_RESULT, 1, reinterpret_cast<LPARAM>(&result)); });
  ui.RunUntilIdle();
  EXPECT_TRUE(
      ui.Get<bool>([&] { return platform::SaveWindowSnapshot(frame->GetHWND(), ShotPath("search_panel.png")); }));
  ASSERT_TRUE(ui.Click(&frame->GetPaintManager(), L"btnCloseSearch"));

  // The main window's hot key, pressed on the real keyboard, brings it back.
  SetUserConfigInt(L"OpenMainDlg", L"FLAG", 1);
  ui.Run([&] {
    frame->UnregisterHotKeys();
    frame->RegisterHotKeys();
    ShowWindow(frame->GetHWND(), SW_HIDE);
  });
  // The key grab reaches the server on the layer's own connection: press
  // again until it has.
  bool shown = false;
  for (int attempt = 0; attempt < 10 && !shown; ++attempt) {
    x.Key(XK_a, {XK_Control_L, XK_Shift_L});
    shown = ui.WaitFor([&] { return IsWindowVisible(frame->GetHWND()) != FALSE; }, 500);
  }
  EXPECT_TRUE(shown);
  ui.Run([&] { frame->UnregisterHotKeys(); });
}

}  // namespace
