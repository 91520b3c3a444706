// A screen wider than one monitor (3840 x 1080, as two side by side) is
// captured whole: a selection across both halves comes back pixel for pixel.
#include <win/utf8.h>

#include "CaptureTestSupport.h"

using namespace capturetest;

namespace {

CaptureDisplay* const display =
    static_cast<CaptureDisplay*>(::testing::AddGlobalTestEnvironment(new CaptureDisplay(3840, 1080)));

TEST(WideScreenCapture, SelectionAcrossTheWholeWidth) {
  if (!testsupport::XvfbServer::Installed()) GTEST_SKIP() << "Xvfb is not installed";
  ASSERT_TRUE(display->ok) << "Xvfb did not start";
  ASSERT_TRUE(Library::Get().capvik);
  testsupport::TempDir dir;
  Owner owner;
  RECT toolbar{};
  User::Capture(owner.hwnd(), platform::Utf8ToWide(dir.path()), [&](User& u) {
    u.Drag({20, 30}, {3830, 1000});
    toolbar = u.Toolbar();
    u.DoubleClick({2000, 500});
  });
  EXPECT_EQ(toolbar.right, 3830);  // beside the selection's right end, on the far half
  auto got = owner.received();
  ASSERT_EQ(got.size(), 1u);
  auto files = FilesIn(dir.path());
  ASSERT_EQ(files.size(), 1u);
  Picture picture;
  ASSERT_TRUE(ReadPng(testsupport::ReadFile(dir.file(files[0])), &picture));
  ASSERT_EQ(picture.width, 3810);
  ASSERT_EQ(picture.height, 970);
  int wrong = 0;
  for (int y = 0; y < picture.height; ++y)
    for (int x = 0; x < picture.width; ++x) wrong += picture.at(x, y) != Pattern(x + 20, y + 30);
  EXPECT_EQ(wrong, 0);
}

}  // namespace
