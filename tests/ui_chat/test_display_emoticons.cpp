// The emoticon strip and picker of the workbench on a real display (a
// private Xvfb with openbox) under real pointer motion through XTest: the
// strip's hover frame and click, each set of the picker with its preview,
// a choice landing in the input box and playing there, Alt+F4 and a click
// elsewhere. Pictures are compared with the goldens in goldens/.
#include <algorithm>
#include <chrono>
#include <thread>

#include "Snapshot.h"
#include "Xvfb.h"
#include "WorkbenchFixture.h"
#include "model/EmoticonTable.h"
#include "ui/chat/DlgFace.h"
#include "ui/chat/EmotionButton.h"
#include "ui/chat/HotEmotion.h"

// After gtest: Xlib defines None, Bool and Status as macros.
#include <X11/Xlib.h>
#include <X11/keysym.h>

using namespace workbenchtest;

namespace {

struct DisplayWithManager : ::testing::Environment {
  bool ok = false;
  void SetUp() override { ok = testsupport::XvfbServer::Installed() && testsupport::StartProgramDisplay(true); }
};
DisplayWithManager* const theDisplay =
    static_cast<DisplayWithManager*>(::testing::AddGlobalTestEnvironment(new DisplayWithManager));

std::string Golden(const std::string& name) { return testsupport::SourceDir() + "/tests/ui_chat/goldens/" + name; }

class EmoticonsOnDisplay : public WorkbenchTest {
 protected:
  void SetUp() override {
    if (!testsupport::XvfbServer::Installed()) GTEST_SKIP() << "Xvfb is not installed";
    ASSERT_TRUE(theDisplay->ok);
    setenv("TZ", "UTC", 1);
    SetCommonConfigInt(L"CustomList", L"showsimple", 0);
    WorkbenchTest::SetUp();
    x = std::make_unique<testsupport::XClient>();
    ASSERT_TRUE(x->ok());
    ASSERT_TRUE(Open());
    Push({"sid-1", "buyer_a", "有表情吗？"});
    ui->Run([this] { ::SetWindowPos(hwnd, nullptr, 40, 40, 0, 0, SWP_NOSIZE | SWP_NOZORDER); });
    ui->RunUntilIdle();
    strip = ui->Get<CHotEmotion*>([this] { return static_cast<CHotEmotion*>(pm->FindControl(L"hotemotion")); });
    ASSERT_TRUE(strip);
  }

  POINT ScreenOf(HWND window, POINT client) {
    return ui->Get<POINT>([&] {
      RECT r{};
      ::GetWindowRect(window, &r);
      return POINT{r.left + client.x, r.top + client.y};
    });
  }
  void MoveTo(POINT p) {
    x->MoveTo(p.x, p.y);
    x->Sync();
    ui->RunUntilIdle();
  }
  void ClickAt(POINT p) {
    MoveTo(p);
    x->Click();
    x->Sync();
    ui->RunUntilIdle();
  }
  // The centre of strip cell `index` on the screen.
  POINT StripCell(int index) {
    RECT pos = ui->Get<RECT>([this] { return strip->GetPos(); });
    return ScreenOf(hwnd, {pos.left + index * 26 + 13, pos.top + 13});
  }
  // Opens the picker with a click on the emoticon button.
  HWND OpenPicker() {
    RECT button = ui->Get<RECT>([this] { return pm->FindControl(L"emotionbtn")->GetPos(); });
    ClickAt(ScreenOf(hwnd, {(button.left + button.right) / 2, (button.top + button.bottom) / 2}));
    Trostel::CPaintManagerUI* picker = ui->WaitForWindow(L"emotion");
    if (!picker) return nullptr;
    face = ui->Get<CDlgFace*>([picker] {
      return static_cast<CDlgFace*>(
          reinterpret_cast<Trostel::CWindowWnd*>(GetWindowLongPtrW(picker->GetPaintWindow(), GWLP_USERDATA)));
    });
    return ui->Get<HWND>([picker] { return picker->GetPaintWindow(); });
  }
  void Snap(HWND window, const std::string& name) {
    // The title's counts as the 5-second timer writes them.
    ui->Run([this] { wb->RefreshCounts(); });
    ui->RunUntilIdle();
    const std::string png = shots.file(name);
    EXPECT_TRUE(ui->Get<bool>([&] { return platform::SaveWindowSnapshot(window, png); }));
    EXPECT_TRUE(testsupport::MatchesGolden(png, Golden(name)));
  }
  int Pictures() {
    const std::wstring text = Text(L"input_richedit");
    return static_cast<int>(std::count(text.begin(), text.end(), wchar_t(0xFFFC)));
  }
  // The pixels of a square of the screen.
  std::vector<unsigned long> Square(POINT at, int side) {
    std::vector<unsigned long> pixels;
    Window root = DefaultRootWindow(x->display());
    for (int dy = 0; dy < side; ++dy)
      for (int dx = 0; dx < side; ++dx) pixels.push_back(x->Pixel(root, at.x + dx, at.y + dy));
    return pixels;
  }

  std::unique_ptr<testsupport::XClient> x;
  testsupport::TempDir shots;
  CHotEmotion* strip = nullptr;
  CDlgFace* face = nullptr;
};

TEST_F(EmoticonsOnDisplay, TheStripSitsAboveTheToolbarAndItsClickInsertsAPlayingPicture) {
  RECT pos = ui->Get<RECT>([this] { return strip->GetPos(); });
  RECT client = ui->Get<RECT>([this] {
    RECT r{};
    ::GetClientRect(hwnd, &r);
    return r;
  });
  EXPECT_EQ(client.bottom - 213, pos.top);
  EXPECT_EQ(client.bottom - 183, pos.bottom);
  MoveTo(StripCell(3));
  EXPECT_TRUE(ui->WaitFor([this] { return strip->HoverIndex() == 3; }));
  Snap(hwnd, "workbench_emoticon_strip.png");
  MoveTo(StripCell(16));
  EXPECT_TRUE(ui->WaitFor([this] { return strip->HoverIndex() == -1; }));
  ClickAt(StripCell(0));
  EXPECT_TRUE(ui->WaitFor([this] { return Pictures() == 1; }));
  // The picture plays in the input box: two looks of its corner differ.
  RECT input = ui->Get<RECT>([this] { return pm->FindControl(L"input_richedit")->GetPos(); });
  POINT corner = ScreenOf(hwnd, {input.left + 8, input.top + 6});
  MoveTo({5, 5});
  const auto first = Square(corner, 24);
  EXPECT_TRUE(ui->WaitFor([&] { return Square(corner, 24) != first; }, 3000));
}

TEST_F(EmoticonsOnDisplay, EachSetOfThePickerShowsItsPreviewAndAChoiceLandsInTheInput) {
  HWND picker = OpenPicker();
  ASSERT_TRUE(picker);
  CEmotionButton* grid = ui->Get<CEmotionButton*>([this] { return face->Grid(); });
  // A cell of column 2: the preview opens in the right box.
  MoveTo(ScreenOf(picker, {2 * 30 + 15, 30 + 15}));
  EXPECT_TRUE(ui->WaitFor([grid] { return grid->Hover() == 14 && grid->PreviewState() == 2; }));
  Snap(picker, "emoticon_picker_classic.png");
  for (const auto& [tab, golden] : {std::pair<LPCTSTR, const char*>{L"zindle", "emoticon_picker_zindle.png"},
                                    {L"vexo", "emoticon_picker_vexo.png"}}) {
    RECT option = ui->Get<RECT>([&] { return face->GetPaintManager().FindControl(tab)->GetPos(); });
    ClickAt(ScreenOf(picker, {(option.left + option.right) / 2, (option.top + option.bottom) / 2}));
    // Column 5: the preview opens in the left box.
    MoveTo(ScreenOf(picker, {5 * 60 + 30, 60 + 30}));
    EXPECT_TRUE(ui->WaitFor([grid] { return grid->Hover() == 11 && grid->PreviewState() == 1; }));
    Snap(picker, golden);
  }
  x->Click();
  x->Sync();
  EXPECT_TRUE(ui->WaitFor([picker] { return !::IsWindow(picker); }));
  EXPECT_TRUE(ui->WaitFor([this] { return Pictures() == 1; }));
}

TEST_F(EmoticonsOnDisplay, AltF4LeavesThePickerOpenAndAClickElsewhereClosesIt) {
  HWND picker = OpenPicker();
  ASSERT_TRUE(picker);
  MoveTo(ScreenOf(picker, {100, 100}));
  x->Key(XK_F4, {XK_Alt_L});
  x->Sync();
  ui->RunUntilIdle();
  std::this_thread::sleep_for(std::chrono::milliseconds(300));
  ui->RunUntilIdle();
  EXPECT_TRUE(ui->Get<bool>([picker] { return ::IsWindow(picker) && ::IsWindowVisible(picker); }));
  RECT view = ui->Get<RECT>([this] { return pm->FindControl(L"view_richedit")->GetPos(); });
  ClickAt(ScreenOf(hwnd, {(view.left + view.right) / 2, view.top + 40}));
  EXPECT_TRUE(ui->WaitFor([picker] { return !::IsWindow(picker); }));
  EXPECT_EQ(0, Pictures());
}

}  // namespace
