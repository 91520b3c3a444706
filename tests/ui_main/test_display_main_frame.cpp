// The main window on a real display (a private Xvfb): its size, the header,
// tab bar and tool bar drawn where the skin puts them, the home menu opened
// above its button; the pictures are saved for a look (VANTREL_SHOT_DIR, or
// the test's temporary folder).
#include "MainFrameFixture.h"

#include <filesystem>

#include <win/file.h>

#include "Snapshot.h"
#include "XvfbEnvironment.h"

// After gtest: Xlib defines None, Bool and Status as macros.
#include <X11/Xlib.h>

using namespace mainframetest;

namespace {

testsupport::XvfbEnvironment* const theDisplay = testsupport::UseXvfb();

class MainFrameOnDisplay : public MainFrameTest {};

std::string ShotPath(const testsupport::TempDir& dir, const std::string& name) {
  if (const char* folder = getenv("VANTREL_SHOT_DIR")) {
    std::filesystem::create_directories(folder);
    return std::string(folder) + "/" + name;
  }
  return dir.file(name);
}

TEST_F(MainFrameOnDisplay, ShowsTheWindowAndItsHomeMenu) {
  if (!testsupport::XvfbServer::Installed()) GTEST_SKIP() << "Xvfb is not installed";
  ASSERT_TRUE(theDisplay->ok);
  m_timeScale = 1.0;
  Prepare();
  CDataCenter::Instance().SetNickName(L"客服小王", kOwnAccount);
  SetUserConfigString(L"DLG_POSITION", L"MAIN_DLG", L"");
  ASSERT_TRUE(Open());
  testsupport::TempDir dir;
  testsupport::XClient x;
  ASSERT_TRUE(x.ok());
  const unsigned long window = platform::NativeWindowId(hwnd);

  RECT rc = ui->Get<RECT>([this] {
    RECT r{};
    GetWindowRect(hwnd, &r);
    return r;
  });
  EXPECT_EQ(rc.right - rc.left, 290);
  EXPECT_EQ(rc.bottom - rc.top, 696);
  EXPECT_STREQ(ui->Get<std::wstring>([this] { return std::wstring(pm->FindControl(L"userpin")->GetText()); }).c_str(),
               L"客服小王");

  // The header's blue, the white list area, the tool bar's grey-blue, as the
  // server shows them.
  const unsigned long header = x.Pixel(window, 150, 40);
  EXPECT_GT(header & 0xFF, 0xA0u) << std::hex << header;
  EXPECT_LT((header >> 16) & 0xFF, 0x60u) << std::hex << header;
  EXPECT_EQ(x.Pixel(window, 280, 400), 0xFFFFFFu);
  EXPECT_EQ(x.Pixel(window, 200, 680), 0xEEF3F8u);

  // The unread button is shown once the window runs; the controls lie in
  // their rows without overlapping.
  ui->Run([this] {
    EXPECT_TRUE(pm->FindControl(L"msgbox")->IsVisible());
    const RECT tabs = pm->FindControl(L"opRecent")->GetPos();
    const RECT search = pm->FindControl(L"search_tip")->GetPos();
    const RECT menu = pm->FindControl(L"MainMenu")->GetPos();
    const RECT apps = pm->FindControl(L"application")->GetPos();
    EXPECT_EQ(tabs.right, 290 - 1);
    EXPECT_LE(search.bottom, tabs.top);
    EXPECT_LE(apps.bottom, menu.top);
    EXPECT_EQ(menu.bottom, 696 - 1 - 5);
  });

  const std::string shot = ShotPath(dir, "main_frame.png");
  EXPECT_TRUE(ui->Get<bool>([&] { return platform::SaveWindowSnapshot(hwnd, shot); }));

  // The home menu opens above its button and lists its commands.
  ASSERT_TRUE(ui->Click(pm, L"MainMenu"));
  Trostel::CMenuWnd* menu = ui->WaitForMenu();
  ASSERT_NE(menu, nullptr);
  ui->RunUntilIdle();
  ui->Run([&] {
    RECT menuRect{}, buttonRect{};
    GetWindowRect(menu->GetHWND(), &menuRect);
    const RECT button = pm->FindControl(L"MainMenu")->GetPos();
    POINT corner{button.left, button.top};
    ClientToScreen(hwnd, &corner);
    buttonRect = {corner.x, corner.y, corner.x, corner.y};
    EXPECT_LE(menuRect.bottom, buttonRect.top + 2);
    for (const wchar_t* item : {L"chpwd", L"chusr", L"quickreply", L"refresh", L"help", L"about", L"quit"})
      EXPECT_NE(menu->FindItem(item), nullptr) << item;
  });
  const std::string menuShot = ShotPath(dir, "home_menu.png");
  EXPECT_TRUE(ui->Get<bool>([&] { return platform::SaveWindowSnapshot(menu->GetHWND(), menuShot); }));
  ui->PressKey(&menu->GetManager(), VK_ESCAPE);

  ui->Run([this] { frame->ExitClient(); });
  EXPECT_TRUE(LoopEnded());
}

}  // namespace
