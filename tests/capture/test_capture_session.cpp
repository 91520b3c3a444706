// A whole capture under a real X server: the user's drags, clicks and keys
// come through XTest, the picture comes back as a PNG file, the clipboard
// (read with xclip) and a message to the owner.
#include <commdlg.h>
#include <win/utf8.h>

#include "CaptureTestSupport.h"

using namespace capturetest;
using testsupport::ChildProcess;
using testsupport::RunCommand;

namespace {

// Runs the library's capture function from the user's first drag to its results. A script plays
// the user while the capture runs, and the test then checks the file in the temporary folder, the
// clipboard as an xclip process reads it, and the messages an Owner collected. Pattern gives the
// expected colour of each screen position, so a picture's pixel is compared with the pattern at
// that pixel plus the selection's top-left corner. What can be seen only during a capture, such as
// window places and cursors, is stored in locals by the script and checked after the capture
// returns.
CaptureDisplay* const display = static_cast<CaptureDisplay*>(::testing::AddGlobalTestEnvironment(new CaptureDisplay(1280, 800)));

const uint32_t kRed = 0xFF0000;
const uint32_t kBlue = 0x0000FF;

class CaptureTest : public ::testing::Test {
 protected:
  // A missing tool skips the test, while a display or library that does not come up fails it. The
  // owner window is created last, after the display is known to run.
  void SetUp() override {
    if (!testsupport::XvfbServer::Installed()) GTEST_SKIP() << "Xvfb is not installed";
    if (RunCommand({"sh", "-c", "command -v xclip"}) != 0) GTEST_SKIP() << "xclip is not installed";
    ASSERT_TRUE(display->ok) << "Xvfb did not start";
    ASSERT_TRUE(Library::Get().capvik && Library::Get().reader) << "Capvik.dll or its exports are missing";
    owner_ = std::make_unique<Owner>();
  }
  void TearDown() override {
    owner_.reset();
    xclip_.Stop();
  }

  std::wstring Folder() const { return platform::Utf8ToWide(dir_.path()); }

  // Another program owns the clipboard with this text.
  void ClipboardHolds(const std::string& text) {
    // The file goes beside dir_ and not into it, because the tests expect that folder to hold
    // nothing but what the capture wrote.
    testsupport::WriteFile(dir_.file("../clip.txt"), text);
    ASSERT_TRUE(xclip_.Start({"xclip", "-quiet", "-selection", "clipboard", "-i", dir_.file("../clip.txt")}, {}, "/dev/null"));
    // xclip takes the selection some time after it has started, so the text is read back until it
    // matches.
    ASSERT_TRUE(WaitFor([&] { return Paste("UTF8_STRING") == text; }));
  }
  // The exit code is not looked at: when xclip fails, the caller's comparison sees whatever was
  // printed, which may be nothing.
  static std::string Paste(const std::string& target) {
    std::string out;
    RunCommand({"xclip", "-selection", "clipboard", "-t", target, "-o"}, &out);
    return out;
  }

  // The one PNG the capture wrote, after checking the message that named it.
  Picture SavedPicture() {
    auto got = owner_->received();
    EXPECT_EQ(got.size(), 1u);
    // An empty picture is returned instead of indexing a missing message; the caller's size check
    // then fails too.
    if (got.size() != 1) return {};
    EXPECT_EQ(got[0].message, kInsertImage);
    EXPECT_EQ(got[0].wParam, 0u);
    const std::wstring& path = got[0].text;
    const std::wstring prefix = Folder() + L"\\Vantrel";
    EXPECT_EQ(path.compare(0, prefix.size(), prefix), 0) << platform::WideToUtf8(path);
    // 14 digits of date and time and 4 characters of ".png". A name with a "_1" suffix would fail
    // here, so loops clear the folder before each capture.
    EXPECT_EQ(path.size(), prefix.size() + 14 + 4);
    const std::string name = platform::WideToUtf8(path.substr(Folder().size() + 1));
    EXPECT_EQ(FilesIn(dir_.path()), std::vector<std::string>{name});
    Picture picture;
    EXPECT_TRUE(ReadPng(testsupport::ReadFile(dir_.file(name)), &picture)) << name;
    return picture;
  }

  // The rectangle is in screen pixels, with right and bottom outside it: {100, 120, 300, 260} asks
  // for a 200 x 140 picture whose pixel (0, 0) is Pattern(100, 120).
  static void ExpectPattern(const Picture& picture, RECT where) {
    ASSERT_EQ(picture.width, where.right - where.left);
    ASSERT_EQ(picture.height, where.bottom - where.top);
    // Every wrong pixel is counted but only the first three are reported, so a shifted picture
    // does not flood the log.
    int wrong = 0;
    for (int y = 0; y < picture.height; ++y)
      for (int x = 0; x < picture.width; ++x)
        if (picture.at(x, y) != Pattern(x + where.left, y + where.top) && ++wrong <= 3)
          ADD_FAILURE() << "pixel " << x << "," << y << " is " << std::hex << picture.at(x, y);
    EXPECT_EQ(wrong, 0);
  }

  testsupport::TempDir dir_;
  std::unique_ptr<Owner> owner_;
  ChildProcess xclip_;
};

struct SelectionCase {
  const char* name;
  User::Script script;
  RECT expected;
};

TEST_F(CaptureTest, TheSelectionIsHandedOverPixelForPixel) {
  // In the move case the selection (10, 10) to (110, 60) is dragged from (60, 30) to (560, 430),
  // that is by (500, 400), and lands at (510, 410) to (610, 460). In the widening case only the
  // right edge follows the second drag, from 300 to 350.
  const SelectionCase cases[] = {
      {"drag and double-click", [](User& u) { u.Drag({100, 120}, {300, 260}); u.DoubleClick({200, 190}); },
       {100, 120, 300, 260}},
      {"dragged backwards, widened by its right edge",
       [](User& u) {
         u.Drag({300, 260}, {100, 120});
         u.Drag({300, 190}, {350, 190});
         u.DoubleClick({200, 190});
       },
       {100, 120, 350, 260}},
      {"moved by its inside", [](User& u) { u.Drag({10, 10}, {110, 60}); u.Drag({60, 30}, {560, 430}); u.DoubleClick({600, 450}); },
       {510, 410, 610, 460}},
      {"finished by the OK button",
       [](User& u) {
         u.Drag({400, 300}, {800, 500});
         u.Click(u.ToolbarButton(320));
       },
       {400, 300, 800, 500}},
      {"most of the screen", [](User& u) { u.Drag({10, 20}, {1250, 780}); u.DoubleClick({600, 400}); },
       {10, 20, 1250, 780}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // The previous case's picture must go, since SavedPicture accepts exactly one file and a clash
    // within the same second would change the new name.
    for (const auto& name : FilesIn(dir_.path())) std::filesystem::remove(dir_.file(name));
    owner_ = std::make_unique<Owner>();
    User::Capture(owner_->hwnd(), Folder(), c.script);
    Picture saved = SavedPicture();
    ExpectPattern(saved, c.expected);
    // Read after the capture has ended, and twice: the clipboard keeps the
    // picture after the capture's own bitmaps are gone.
    for (int ask = 0; ask < 2; ++ask) {
      Picture copied;
      ASSERT_TRUE(ReadPng(Paste("image/png"), &copied)) << "request " << ask;
      ExpectPattern(copied, c.expected);
    }
  }
}

TEST_F(CaptureTest, EveryCancelLeavesNothingBehind) {
  const std::pair<const char*, User::Script> cases[] = {
      {"Esc", [](User& u) { u.Drag({100, 100}, {300, 300}); u.x().Key(XK_Escape); }},
      {"Esc before any selection", [](User& u) { u.x().Key(XK_Escape); }},
      {"right button", [](User& u) { u.Drag({100, 100}, {300, 300}); u.x().Click(3); }},
      {"cancel button", [](User& u) { u.Drag({100, 100}, {500, 300}); u.Click(u.ToolbarButton(275)); }},
      {"Esc while typing in the text box",
       [](User& u) {
         // The text box is open and being typed into when Esc comes; the key must still end the
         // whole capture and not just the box.
         u.Drag({100, 100}, {500, 300});
         u.Click(u.ToolbarButton(185));
         u.Click({200, 200});
         u.x().Type(U"x");
         u.x().Key(XK_Escape);
       }},
      {"window closed", [](User& u) { u.Drag({100, 100}, {300, 300}); PostMessageW(u.window(), WM_CLOSE, 0, 0); }},
  };
  // The clipboard is filled once and the owner is kept for all cases, so a trace left by any
  // cancel also shows in the cases after it.
  ClipboardHolds("keep me");
  for (const auto& [name, script] : cases) {
    SCOPED_TRACE(name);
    User::Capture(owner_->hwnd(), Folder(), script);
    EXPECT_TRUE(owner_->received().empty());
    EXPECT_TRUE(FilesIn(dir_.path()).empty());
    EXPECT_EQ(Paste("UTF8_STRING"), "keep me");
  }
}

// Pixels of the picture that differ from the screen's pattern.
std::vector<POINT> Marked(const Picture& p, RECT where, POINT origin) {
  // The positions searched and returned are in the picture; adding origin, the selection's corner,
  // turns them into screen positions for Pattern.
  std::vector<POINT> marked;
  for (int y = where.top; y < where.bottom; ++y)
    for (int x = where.left; x < where.right; ++x)
      if (p.at(x, y) != Pattern(x + origin.x, y + origin.y)) marked.push_back({x, y});
  return marked;
}

// The script runs between the drag that makes the selection and the double-click that finishes it,
// in screen coordinates; check gets the saved picture, in picture coordinates.
struct ToolCase {
  const char* name;
  User::Script script;
  std::function<void(const Picture&)> check;
};

// Toolbar buttons by their x in the toolbar; the colour dialog's swatches.
constexpr int kRectButton = 5, kEllipseButton = 50, kArrowButton = 95, kPenButton = 140, kTextButton = 185;

// A drawing tool must have been chosen first, because that is what brings up the colour dialog.
void PickBlue(User& u) {
  HWND picker = nullptr;
  // The toolbar has the same window class but is a child of the capture window, while the colour
  // dialog is owned by it, hence FindOwned. Visibility is tested as well because the dialog can
  // exist while hidden.
  ASSERT_TRUE(WaitFor([&] { return (picker = FindOwned(u.window(), L"CapvikDialog")) && IsWindowVisible(picker); }));
  RECT r;
  GetWindowRect(picker, &r);
  u.Click({r.left + 68 + 9, r.top + 3 + 9});
}

TEST_F(CaptureTest, EachToolLeavesItsMark) {
  // The selection is (100, 100) to (500, 400): picture = screen - (100, 100).
  const POINT origin{100, 100};
  const RECT all{0, 0, 400, 300};
  const ToolCase cases[] = {
      {"rectangle",
       [](User& u) { u.Click(u.ToolbarButton(kRectButton)); u.Drag({150, 150}, {250, 220}); },
       [&](const Picture& p) {
         // The drag (150, 150) to (250, 220) is (50, 50) to (150, 120) in the picture. Right and
         // bottom lie outside the shape, so those sides are drawn at 149 and 119.
         for (POINT at : {POINT{50, 80}, POINT{149, 80}, POINT{100, 50}, POINT{100, 119}}) EXPECT_EQ(p.at(at.x, at.y), kRed);
         // The rectangle is an outline, so the screen still shows through its middle.
         EXPECT_EQ(p.at(100, 85), Pattern(200, 185));
         EXPECT_TRUE(Marked(p, {0, 0, 400, 40}, origin).empty());
       }},
      {"ellipse",
       [](User& u) { u.Click(u.ToolbarButton(kEllipseButton)); u.Drag({150, 150}, {250, 250}); },
       [&](const Picture& p) {
         // The ellipse fills the box (50, 50) to (150, 150), so it touches the middle of the left
         // and top sides. The last point checked, (53, 53), is about 66 pixels from the centre,
         // outside the radius of 50.
         EXPECT_EQ(p.at(50, 100), kRed);
         EXPECT_EQ(p.at(100, 50), kRed);
         EXPECT_EQ(p.at(100, 100), Pattern(200, 200));
         EXPECT_EQ(p.at(53, 53), Pattern(153, 153));
       }},
      {"arrow",
       [](User& u) { u.Click(u.ToolbarButton(kArrowButton)); u.Drag({150, 300}, {350, 300}); },
       [&](const Picture& p) {
         // The arrow runs from (50, 200) to (250, 200) in the picture. The head is probed 10
         // pixels before the tip: 3 rows off the axis is inside it, 10 rows off is not.
         EXPECT_EQ(p.at(150, 200), kRed);  // the line
         EXPECT_EQ(p.at(240, 203), kRed);  // inside the head
         EXPECT_EQ(p.at(240, 210), Pattern(340, 310));
       }},
      {"zero-length arrow",
       [](User& u) { u.Click(u.ToolbarButton(kArrowButton)); u.Click({300, 300}); },
       [&](const Picture& p) { EXPECT_TRUE(Marked(p, all, origin).empty()); }},
      {"free-hand: a continuous line 2 pixels wide",
       [](User& u) {
         u.Click(u.ToolbarButton(kPenButton));
         u.Drag({150, 150}, {350, 150}, 10);
       },
       [&](const Picture& p) {
         // The stroke goes from x 50 to 250; five columns at each end are left out, so that the
         // shape of the ends does not matter.
         for (int x = 55; x < 245; ++x) {
           std::vector<int> rows;
           for (int y = 40; y < 60; ++y)
             if (p.at(x, y) == kRed) rows.push_back(y);
           // Exactly two rows are asserted first, as the next line reads rows[1].
           ASSERT_EQ(rows.size(), 2u) << "column " << x;
           EXPECT_EQ(rows[1], rows[0] + 1) << "column " << x;
         }
       }},
      {"tool and colour chosen from outside",
       [](User& u) {
         // RGB puts red in the low byte, so this value is 0xFF0000, while the same blue in the
         // picture is 0x0000FF.
         SendMessageW(u.window(), 0x403, RGB(0, 0, 255), 0);
         SendMessageW(u.window(), 0x401, 0, 1);
         u.Drag({150, 150}, {250, 250});
       },
       [&](const Picture& p) { EXPECT_EQ(p.at(50, 100), kBlue); }},
      {"rectangle in the chosen colour",
       [](User& u) {
         u.Click(u.ToolbarButton(kRectButton));
         PickBlue(u);
         u.Drag({150, 150}, {250, 220});
       },
       [&](const Picture& p) { EXPECT_EQ(p.at(50, 80), kBlue); }},
      {"text stays red whatever the colour",
       [](User& u) {
         // The rectangle tool is chosen only to reach the colour dialog, which is hidden while the
         // text tool is active.
         u.Click(u.ToolbarButton(kRectButton));
         PickBlue(u);
         u.Click(u.ToolbarButton(kTextButton));
         u.Click({200, 200});
         u.x().Type(U"Ab");
         u.Settle();
       },
       [&](const Picture& p) {
         auto marked = Marked(p, all, origin);
         EXPECT_GT(marked.size(), 10u);
         for (POINT at : marked) {
           uint32_t c = p.at(at.x, at.y);
           // The click at (200, 200) is (100, 100) in the picture, so both letters must stay
           // within 30 x 16 pixels from there.
           ASSERT_TRUE(at.x >= 100 && at.x < 130 && at.y >= 100 && at.y < 116) << at.x << "," << at.y;
           // Red is compared with blue instead of asking for kRed, because the edge pixels of
           // smoothed letters can be mixed with the picture below.
           ASSERT_GT(c >> 16 & 0xFF, c & 0xFF) << "not red: " << std::hex << c;
         }
       }},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    for (const auto& name : FilesIn(dir_.path())) std::filesystem::remove(dir_.file(name));
    owner_ = std::make_unique<Owner>();
    User::Capture(owner_->hwnd(), Folder(), [&](User& u) {
      u.Drag({100, 100}, {500, 400});
      c.script(u);
      u.DoubleClick({450, 350});
    });
    Picture saved = SavedPicture();
    // The checks read fixed positions inside 400 x 300, so any other size has to stop the test
    // here.
    ASSERT_EQ(saved.width, 400);
    ASSERT_EQ(saved.height, 300);
    c.check(saved);
  }
}

TEST_F(CaptureTest, SaveAsWritesTheFileAndTouchesNothingElse) {
  ClipboardHolds("keep me");
  const std::string bmp = dir_.file("shot.bmp");
  const std::pair<const char*, User::Script> cases[] = {
      {"message from outside",
       [&](User& u) {
         u.Drag({200, 100}, {360, 220});
         const std::wstring path = platform::Utf8ToWide(bmp);
         // SendMessageW returns only after the window has handled the message, so the pointer to
         // the local path stays valid for as long as it is used.
         SendMessageW(u.window(), 0x404, reinterpret_cast<WPARAM>(path.c_str()), 0);
       }},
      {"save button, a name without extension",
       [&](User& u) {
         u.Drag({200, 100}, {360, 220});
         u.Click(u.ToolbarButton(230));
       }},
  };
  // The save button opens a file dialog; this function answers it, so no one has to operate it. It
  // must be set before the captures and is removed afterwards, because it refers to this test's
  // folder.
  platform::SetFileDialogAnswer([&](const platform::FileDialogRequest& request) -> std::optional<std::wstring> {
    EXPECT_EQ(request.kind, platform::FileDialogKind::Save);
    EXPECT_EQ(request.defaultExtension, L"png");
    EXPECT_EQ(request.filters.size(), 3u);
    return platform::Utf8ToWide(dir_.file("named"));
  });
  for (const auto& [name, script] : cases) {
    SCOPED_TRACE(name);
    User::Capture(owner_->hwnd(), Folder(), script);
  }
  platform::SetFileDialogAnswer(nullptr);
  EXPECT_TRUE(owner_->received().empty());
  EXPECT_EQ(Paste("UTF8_STRING"), "keep me");
  // The dialog answered "named", so "named.png" shows that the default extension was added.
  EXPECT_EQ(FilesIn(dir_.path()), (std::vector<std::string>{"named.png", "shot.bmp"}));
  Picture picture;
  ASSERT_TRUE(ReadBmp(testsupport::ReadFile(bmp), &picture));
  ExpectPattern(picture, {200, 100, 360, 220});
  ASSERT_TRUE(ReadPng(testsupport::ReadFile(dir_.file("named.png")), &picture));
  ExpectPattern(picture, {200, 100, 360, 220});
}

TEST_F(CaptureTest, ToolbarStaysOnTheScreen) {
  struct Case {
    const char* name;
    User::Script select;
    RECT toolbar;
  };
  // The toolbar is 365 x 31 and sits 2 pixels below the selection, right-aligned: 500 - 365 = 135
  // and 400 + 2 = 402. With the bottom at 780 it would reach 813 on a screen 800 high, so it goes
  // above. At the left edge 200 - 365 is negative and becomes 0.
  const Case cases[] = {
      {"below", [](User& u) { u.Drag({100, 100}, {500, 400}); }, {135, 402, 500, 433}},
      {"above near the bottom", [](User& u) { u.Drag({100, 500}, {500, 780}); }, {135, 465, 500, 496}},
      {"narrow at the left edge", [](User& u) { u.Drag({10, 100}, {200, 300}); }, {0, 302, 365, 333}},
      {"pushed past the right edge",
       [](User& u) {
         // The second drag moves the selection by 150, to 1150 to 1350, past the screen's 1280.
         // The toolbar then ends at the screen's edge, at 1280 - 365 = 915.
         u.Drag({1000, 100}, {1200, 300});
         u.Drag({1100, 200}, {1250, 200});
       },
       {915, 302, 1280, 333}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    RECT seen{};
    User::Capture(owner_->hwnd(), Folder(), [&](User& u) {
      c.select(u);
      seen = u.Toolbar();
      u.x().Key(XK_Escape);
    });
    EXPECT_EQ(seen.left, c.toolbar.left);
    EXPECT_EQ(seen.top, c.toolbar.top);
    EXPECT_EQ(seen.right, c.toolbar.right);
    EXPECT_EQ(seen.bottom, c.toolbar.bottom);
  }
}

TEST_F(CaptureTest, ColourDialogAndTextBoxFollowTheTools) {
  RECT firstPlace{}, laterPlace{}, selection{};
  bool hiddenForText = false;
  std::vector<LONG> heights;
  User::Capture(owner_->hwnd(), Folder(), [&](User& u) {
    // Dragged from the bottom right to the top left, so the rectangle read back also shows that
    // the corners are put in order.
    u.Drag({500, 300}, {100, 100});
    // The window fills the RECT that wParam points to; the call waits for that, so the script can
    // go on at once.
    SendMessageW(u.window(), 0x402, reinterpret_cast<WPARAM>(&selection), 0);
    u.Click(u.ToolbarButton(kRectButton));
    HWND picker = nullptr;
    ASSERT_TRUE(WaitFor([&] { return (picker = FindOwned(u.window(), L"CapvikDialog")) && IsWindowVisible(picker); }));
    GetWindowRect(picker, &firstPlace);
    u.Click(u.ToolbarButton(kTextButton));
    hiddenForText = !IsWindowVisible(picker);
    u.Click(u.ToolbarButton(kEllipseButton));
    GetWindowRect(picker, &laterPlace);
    // Enter grows the text box a line at a time until the selection's bottom.
    u.Click(u.ToolbarButton(kTextButton));
    u.Click({200, 250});
    HWND box = FindChild(u.window(), L"CapvikEdit");
    for (int i = 0; i < 4; ++i) {
      u.x().Key(XK_Return);
      u.Settle();
      RECT r{};
      GetWindowRect(box, &r);
      heights.push_back(r.bottom - r.top);
    }
    u.x().Key(XK_Escape);
  });
  EXPECT_EQ(selection.left, 100);
  EXPECT_EQ(selection.top, 100);
  EXPECT_EQ(selection.right, 500);
  EXPECT_EQ(selection.bottom, 300);
  // Below the toolbar, right-aligned with it.
  EXPECT_EQ(firstPlace.right, 500);
  // 302 is the toolbar's top, 2 below the selection's bottom, and 31 is its height.
  EXPECT_EQ(firstPlace.top, 302 + 31);
  EXPECT_TRUE(hiddenForText);
  EXPECT_EQ(laterPlace.left, firstPlace.left);
  EXPECT_EQ(laterPlace.top, firstPlace.top);
  // The box opens at y 250 in a selection that ends at 300, so it can be at most 50 high. Lines
  // are 16 high: the first Enter makes two lines, 32, the second 48, and the third would need 64
  // and is cut to 50.
  EXPECT_EQ(heights, (std::vector<LONG>{32, 48, 50, 50}));
}

// Pixels of the size label's grey in a rectangle of the screen.
int LabelPixels(XClient& x, RECT r) {
  // The root window is read, so this counts what the screen really shows. The rectangle has to lie
  // inside the screen, or the X server refuses the request.
  XImage* image = XGetImage(x.display(), DefaultRootWindow(x.display()), r.left, r.top, unsigned(r.right - r.left),
                            unsigned(r.bottom - r.top), AllPlanes, ZPixmap);
  int grey = 0;
  for (int y = 0; y < r.bottom - r.top; ++y)
    for (int i = 0; i < r.right - r.left; ++i) grey += (XGetPixel(image, i, y) & 0xFFFFFF) == 0x808080;
  XDestroyImage(image);
  return grey;
}

TEST_F(CaptureTest, SizeLabelSitsAboveTheSelectionOrInsideTheScreen) {
  struct Case {
    const char* name;
    POINT from, to;
    RECT label, notLabel;
  };
  // The label is a strip 20 pixels high. Over a selection starting at y 100 it takes rows 80 to
  // 99; at y 0 there is no room above, so it takes rows 0 to 19 inside. The second rectangle is
  // the strip just below, which must hold none of its grey.
  const Case cases[] = {
      {"above", {100, 100}, {300, 200}, {100, 80, 250, 100}, {100, 100, 250, 120}},
      {"kept inside at the top-left corner", {0, 0}, {300, 200}, {0, 0, 150, 20}, {0, 20, 150, 40}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    int inLabel = 0, outside = 0;
    User::Capture(owner_->hwnd(), Folder(), [&](User& u) {
      u.Drag(c.from, c.to);
      // The label is looked for on the screen itself, so the capture window gets time to paint
      // before the pixels are read.
      std::this_thread::sleep_for(std::chrono::milliseconds(150));
      inLabel = LabelPixels(u.x(), c.label);
      outside = LabelPixels(u.x(), c.notLabel);
      u.x().Key(XK_Escape);
    });
    // A lower bound and not an exact count, since the label's text covers part of the grey.
    EXPECT_GT(inLabel, 100);
    EXPECT_EQ(outside, 0);
  }
}

TEST_F(CaptureTest, TheCursorTellsWhatAPressWouldDoWhereThePointerIs) {
  // The selection is (100, 100) to (500, 400); its zones reach 2 pixels
  // either side of each edge.
  struct Zone {
    const char* name;
    POINT at;
    LPCWSTR shape;
  };
  // Each point but the inside and outside ones is one pixel off its edge, some within the
  // selection and some beyond it. A corner's point is close to two edges at once, and the corner's
  // shape must win.
  const Zone zones[] = {
      {"inside: move", {300, 250}, IDC_SIZEALL},       {"top edge", {300, 101}, IDC_SIZENS},
      {"bottom edge", {300, 399}, IDC_SIZENS},         {"left edge", {99, 250}, IDC_SIZEWE},
      {"right edge", {501, 250}, IDC_SIZEWE},          {"top-left corner", {101, 99}, IDC_SIZENWSE},
      {"bottom-right corner", {499, 401}, IDC_SIZENWSE}, {"top-right corner", {501, 101}, IDC_SIZENESW},
      {"bottom-left corner", {99, 399}, IDC_SIZENESW},  {"outside", {50, 50}, IDC_ARROW},
  };
  HCURSOR beforeSelection = nullptr, afterTool = nullptr;
  std::vector<HCURSOR> seen;
  User::Capture(owner_->hwnd(), Folder(), [&](User& u) {
    // The same point is used before the selection, inside it and after a tool is chosen, so only
    // the state of the capture can change the cursor.
    u.x().MoveTo(300, 250);
    u.Settle();
    beforeSelection = GetCursor();
    u.Drag({100, 100}, {500, 400});
    for (const Zone& zone : zones) {
      u.x().MoveTo(zone.at.x, zone.at.y);
      u.Settle();
      seen.push_back(GetCursor());
    }
    u.Click(u.ToolbarButton(kRectButton));
    u.x().MoveTo(300, 250);
    u.Settle();
    afterTool = GetCursor();
    u.x().Key(XK_Escape);
  });
  // A script that broke off early would leave fewer cursors than zones, and the loop below pairs
  // them by index.
  ASSERT_EQ(seen.size(), std::size(zones));
  // For a system cursor LoadCursorW gives the same shared handle each time, so handles can be
  // compared.
  for (size_t i = 0; i < seen.size(); ++i) EXPECT_EQ(seen[i], LoadCursorW(nullptr, zones[i].shape)) << zones[i].name;
  // The library's own pointers before a selection and for drawing.
  EXPECT_NE(beforeSelection, nullptr);
  for (LPCWSTR zoneShape : {IDC_SIZEALL, IDC_SIZENS, IDC_SIZEWE}) EXPECT_NE(beforeSelection, LoadCursorW(nullptr, zoneShape));
  EXPECT_NE(afterTool, nullptr);
  EXPECT_NE(afterTool, LoadCursorW(nullptr, IDC_SIZEALL));
}

TEST_F(CaptureTest, ASecondCaptureWhileOneRunsReturnsAtOnce) {
  // -1 stays if the handler never ran, which tells that apart from a capture window that was not
  // found.
  int windowsDuringSecond = -1;
  bool secondReturned = false;
  owner_->onApp = [&] {
    Library::Get().capvik(owner_->hwnd(), Folder().c_str());
    secondReturned = true;
    windowsDuringSecond = FindCaptureWindow(owner_->hwnd()) ? 1 : 0;
  };
  User::Capture(owner_->hwnd(), Folder(), [&](User& u) {
    // The message is sent, not posted, so the second capture call has already returned when Esc
    // ends the first.
    SendMessageW(owner_->hwnd(), WM_APP, 0, 0);
    u.x().Key(XK_Escape);
  });
  EXPECT_TRUE(secondReturned);
  EXPECT_EQ(windowsDuringSecond, 1);  // only the first capture's
  EXPECT_TRUE(FilesIn(dir_.path()).empty());
}

TEST_F(CaptureTest, AQuitFromTheCallerEndsTheCaptureAndIsPassedOn) {
  // The script never finishes or cancels the capture itself; the quit message posted by this
  // handler is what ends it.
  owner_->onApp = [] { PostQuitMessage(7); };
  User::Capture(owner_->hwnd(), Folder(), [&](User& u) {
    u.Drag({100, 100}, {300, 300});
    SendMessageW(owner_->hwnd(), WM_APP, 0, 0);
  });
  EXPECT_EQ(FindCaptureWindow(owner_->hwnd()), nullptr);
  MSG msg;
  // The capture must leave the quit message in the queue for its caller's own loop. Taking it out
  // here also keeps it from ending a later test's loop.
  EXPECT_TRUE(PeekMessageW(&msg, nullptr, WM_QUIT, WM_QUIT, PM_REMOVE));
  EXPECT_TRUE(FilesIn(dir_.path()).empty());
}

// A picture that could not be written (no such folder) is not handed over;
// two captures of one second keep a file each.
TEST_F(CaptureTest, OnlyAWrittenPictureIsHandedOverUnderANameOfItsOwn) {
  const User::Script select = [](User& u) { u.Drag({100, 120}, {300, 260}); u.DoubleClick({200, 190}); };
  User::Capture(owner_->hwnd(), Folder() + L"\\missing", select, false);
  EXPECT_TRUE(owner_->received().empty());
  EXPECT_TRUE(FilesIn(dir_.path()).empty());

  // Earlier pictures under every name the next half minute would give.
  std::vector<std::string> earlier;
  // The second in which the capture will save is not known beforehand, so 31 names are taken, from
  // now to 30 seconds on. Whichever stamp it gets, the plain name already exists and it has to use
  // "_1".
  for (time_t t = time(nullptr), end = t + 30; t <= end; ++t) {
    struct tm local;
    localtime_r(&t, &local);
    char name[40];
    strftime(name, sizeof name, "Vantrel%Y%m%d%H%M%S.png", &local);
    earlier.push_back(name);
    testsupport::WriteFile(dir_.file(name), "an earlier picture");
  }
  User::Capture(owner_->hwnd(), Folder(), select);
  EXPECT_EQ(FilesIn(dir_.path()).size(), earlier.size() + 1);
  // The earlier files must keep their contents, which shows that the capture chose a new name and
  // overwrote none of them.
  for (const std::string& name : earlier) EXPECT_EQ(testsupport::ReadFile(dir_.file(name)), "an earlier picture");
  const auto got = owner_->received();
  ASSERT_EQ(got.size(), 1u);
  EXPECT_EQ(got[0].text.substr(got[0].text.size() - 6), L"_1.png");
}

TEST_F(CaptureTest, WithoutAnOwnerThePictureIsStillSaved) {
  User::Capture(
      owner_->hwnd(), Folder(), [](User& u) { u.Drag({100, 120}, {300, 260}); u.DoubleClick({200, 190}); }, false);
  EXPECT_TRUE(owner_->received().empty());
  // No message names the picture here, so SavedPicture cannot be used and the name comes from the
  // folder's listing.
  auto files = FilesIn(dir_.path());
  ASSERT_EQ(files.size(), 1u);
  Picture picture;
  ASSERT_TRUE(ReadPng(testsupport::ReadFile(dir_.file(files[0])), &picture));
  ExpectPattern(picture, {100, 120, 300, 260});
}

}  // namespace
