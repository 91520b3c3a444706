// The personal card, the profile editor, the colour palette and the about
// box on a real display (a private Xvfb): their pictures against goldens, and
// real pointer and keyboard input through XTest.
#include <gtest/gtest.h>

#include <atomic>

#include "PersonalCardData.h"
#include "Snapshot.h"
#include "TestSupport.h"
#include "UiHarness.h"
#include "XvfbEnvironment.h"
#include "app/StringConvert.h"
#include "datacenter/DataCenter.h"
#include "ui/main/ColorPicker.h"
#include "ui/main/DlgAbout.h"
#include "ui/main/PersonalCard.h"

// After gtest: Xlib defines None, Bool and Status as macros.
#include <X11/Xlib.h>

using namespace Trostel;

namespace {

// Opens the real windows on a private X display and checks them as a user would meet them, by
// picture and by pointer and keyboard. A window is opened by a call posted to the UI harness and
// found by its class name; once the UI is idle, its picture is compared with a golden. Input goes
// the other way: a control's centre is turned into a screen point, the X client clicks or types
// there, and the test waits for the effect. This initialiser runs before the tests start, so the
// display is requested ahead of the first fixture.
testsupport::XvfbEnvironment* const theDisplay = testsupport::UseXvfb();

std::string Golden(const std::string& name) { return testsupport::SourceDir() + "/tests/ui_main/goldens/" + name; }

class Target : public ISetOption {
 public:
  void SetOption(DWORD value) override { last = value; }
  // Atomic because the test polls it while the UI delivers the value. Zero can mean "nothing
  // picked" since the colour expected from a swatch has FF in its top byte.
  std::atomic<DWORD> last{0};
};

class CardOnDisplay : public ::testing::Test {
 protected:
  void SetUp() override {
    // A machine without Xvfb skips the tests, while an installed Xvfb whose environment is not ok
    // fails them.
    if (!testsupport::XvfbServer::Installed()) GTEST_SKIP() << "Xvfb is not installed";
    ASSERT_TRUE(theDisplay->ok);
    CPaintManagerUI::SetInstancePath(Utf8ToWide(testsupport::SourceDir() + "/").c_str());
    SignInForCard(0);
  }
  // Shows what `open` opens, waits for the window of `className`, saves its
  // picture and compares it with the golden of that name.
  CPaintManagerUI* Snap(const std::function<void()>& open, LPCTSTR className, const std::string& golden) {
    ui.Post(open);
    CPaintManagerUI* pm = ui.WaitForWindow(className);
    // Callers must check for null before they use the manager. A picture that differs is reported
    // without ending the test, so the manager is still returned.
    if (!pm) return nullptr;
    // Lets pending work finish, so the picture does not catch a half-drawn window.
    ui.RunUntilIdle();
    const std::string png = dir.file(golden);
    EXPECT_TRUE(ui.Get<bool>([&] { return platform::SaveWindowSnapshot(pm->GetPaintWindow(), png); }));
    EXPECT_TRUE(testsupport::MatchesGolden(png, Golden(golden)));
    return pm;
  }
  // The centre of a control on the screen.
  POINT ScreenPoint(CPaintManagerUI* pm, const std::function<CControlUI*()>& find) {
    return ui.Get<POINT>([&] {
      // Control positions are relative to the window, so its screen origin is added: a window at
      // left 100 with a control from 20 to 60 gives x = 140. The lookup must find a control.
      RECT window, rc = find()->GetPos();
      GetWindowRect(pm->GetPaintWindow(), &window);
      return POINT{window.left + (rc.left + rc.right) / 2, window.top + (rc.top + rc.bottom) / 2};
    });
  }
  void ClickOn(POINT pt) {
    x.MoveTo(pt.x, pt.y);
    x.Click();
    // The input has to reach the X server before the wait for an idle UI, or that wait could end
    // before the click arrives.
    x.Sync();
    ui.RunUntilIdle();
  }

  testsupport::TempDir dir;
  testsupport::XClient x;
  trostel_test::UiHarness ui{1.0};
  // Members are destroyed in reverse order, so this one goes first, while the harness it refers to
  // still exists. Keep it below ui.
  trostel_test::WindowsClosedAtScopeEnd closer{ui};
};

TEST_F(CardOnDisplay, CardAndAboutBoxLookAsDrawn) {
  CPaintManagerUI* card = Snap([] { ShowPersonalCard(L"", 0, nullptr); }, L"PersonalInfo WINDOW", "card_personal.png");
  ASSERT_NE(card, nullptr);
  // The card pointer must not be used after this.
  ui.DestroyAllWindows();
  CPaintManagerUI* about = Snap([] { ShowAboutBox(); }, L"AboutDlg", "card_about.png");
  ASSERT_NE(about, nullptr);
  // The logo is drawn: its blue at the logo's centre row.
  const unsigned long window = platform::NativeWindowId(about->GetPaintWindow());
  // Reads x 28, y 90 straight from the X window, so it checks the display itself and not the saved
  // picture.
  EXPECT_EQ(x.Pixel(window, 24 + 4, 32 + 22 + 36), 0x3A7FC6u);
}

TEST_F(CardOnDisplay, WaiterCardAndEditorShowTheBasicFacts) {
  // Replaces the sign-in from SetUp and has to come before the card opens.
  SignInForCard(3);
  ASSERT_NE(Snap([] { ShowPersonalCard(L"", 0, nullptr); }, L"PersonalInfo WINDOW", "card_personal_waiter.png"), nullptr);
  ui.DestroyAllWindows();
  ASSERT_NE(Snap([] { ShowPersonalInfoEdit(); }, L"PersonalInfoEdit", "card_editor_waiter.png"), nullptr);
}

TEST_F(CardOnDisplay, EditorRefusesTypedDigitsWithItsMessage) {
  CPaintManagerUI* pm = Snap([] { ShowPersonalInfoEdit(); }, L"PersonalInfoEdit", "card_editor.png");
  ASSERT_NE(pm, nullptr);
  // Empties the field so the typed digits become its whole text; the click that follows gives it
  // the keyboard focus.
  ui.Run([pm] { pm->FindControl(L"txtNickName")->SetText(L""); });
  ClickOn(ScreenPoint(pm, [pm] { return pm->FindControl(L"txtNickName"); }));
  ASSERT_TRUE(x.Type(U"12345678"));
  x.Sync();
  // Key events arrive with a delay, so OK is clicked only once all eight digits are in the field.
  ASSERT_TRUE(ui.WaitFor([pm] { return pm->FindControl(L"txtNickName")->GetText() == L"12345678"; }));
  ClickOn(ScreenPoint(pm, [pm] { return pm->FindControl(L"btnOK"); }));
  CPaintManagerUI* box = ui.WaitForWindow(L"CKwMessageBox");
  ASSERT_NE(box, nullptr);
  ui.RunUntilIdle();
  EXPECT_EQ(ui.Get<std::wstring>([box] { return std::wstring(box->FindControl(L"TextUI_Content")->GetText().GetData()); }),
            L"昵称不能设置为手机号等纯数字格式，请您更换哦^^");
  ClickOn(ScreenPoint(box, [box] { return box->FindControl(L"btnOne"); }));
  // Polls until no open window has the message box's class; one match is enough to keep waiting.
  EXPECT_TRUE(ui.WaitFor([] {
    for (CPaintManagerUI* m : CPaintManagerUI::GetWindowManagers()) {
      wchar_t name[64] = {};
      GetClassNameW(m->GetPaintWindow(), name, 64);
      if (std::wstring(name) == L"CKwMessageBox") return false;
    }
    return true;
  }));
  // The refusal closes only the message, and the editor stays open for another try.
  EXPECT_NE(ui.Get<CPersonalInfoEdit*>([] { return CPersonalInfoEdit::Current(); }), nullptr);
}

TEST_F(CardOnDisplay, PaletteHandsOverTheClickedSwatch) {
  Target target;
  CPaintManagerUI* pm = Snap([&target] { CColorPicker::Open(&target, 640, 400, nullptr); }, L"ColorWindow", "card_color.png");
  ASSERT_NE(pm, nullptr);
  // Third row, fifth swatch: aquamarine, framed under the mouse.
  const POINT swatch = ScreenPoint(pm, [pm] {
    auto* palette = static_cast<CContainerUI*>(pm->FindControl(L"color"));
    // Rows count from 0, so 2 is the third. The fifth swatch is child 8 because swatches take the
    // even places 0, 2, 4, 6 and 8.
    return static_cast<CContainerUI*>(palette->GetItemAt(2))->GetItemAt(8);
  });
  x.MoveTo(swatch.x, swatch.y);
  x.Sync();
  // The hover must have taken effect before the second picture, which shows the frame around the
  // swatch.
  ASSERT_TRUE(ui.WaitFor([pm] {
    auto* palette = static_cast<CContainerUI*>(pm->FindControl(L"color"));
    return static_cast<CButtonUI*>(static_cast<CContainerUI*>(palette->GetItemAt(2))->GetItemAt(8))->IsHot();
  }));
  ui.RunUntilIdle();
  const std::string hot = dir.file("card_color_hot.png");
  EXPECT_TRUE(ui.Get<bool>([&] { return platform::SaveWindowSnapshot(pm->GetPaintWindow(), hot); }));
  EXPECT_TRUE(testsupport::MatchesGolden(hot, Golden("card_color_hot.png")));
  ClickOn(swatch);
  EXPECT_TRUE(ui.WaitFor([&target] { return target.last.load() != 0; }));
  // Aquamarine, 7FFFD4, with an opaque alpha byte in front.
  EXPECT_EQ(target.last.load(), 0xFF7FFFD4u);
}

TEST_F(CardOnDisplay, PaletteClosesWithoutAColourOnAClickElsewhere) {
  Target target;
  CPaintManagerUI* about = Snap([] { ShowAboutBox(); }, L"AboutDlg", "card_about.png");
  ASSERT_NE(about, nullptr);
  ui.Post([&target] { CColorPicker::Open(&target, 200, 150, nullptr); });
  ASSERT_NE(ui.WaitForWindow(L"ColorWindow"), nullptr);
  ui.RunUntilIdle();
  // A click into another window of the program takes the focus away.
  RECT rc = ui.Get<RECT>([about] {
    RECT r;
    GetWindowRect(about->GetPaintWindow(), &r);
    return r;
  });
  ClickOn(POINT{rc.left + 200, rc.top + 150});
  // One manager left means the palette is gone and the about box remains. The target is read after
  // that, so a zero shows that closing handed over no colour.
  EXPECT_TRUE(ui.WaitFor([] { return CPaintManagerUI::GetWindowManagers().size() == 1; }));
  EXPECT_EQ(target.last.load(), 0u);
  EXPECT_NE(ui.Get<CDlgAbout*>([] { return CDlgAbout::Current(); }), nullptr);
}

}  // namespace
