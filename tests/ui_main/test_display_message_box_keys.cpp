// The message box under a window manager, used as a person uses it: where it
// opens once its text has grown it, and the keys that answer it.
#include <gtest/gtest.h>

#include <atomic>

#include "UiHarness.h"
#include "XvfbEnvironment.h"
#include "ui/main/MessageBox.h"

// After gtest: Xlib defines None, Bool and Status as macros.
#include <X11/Xlib.h>
#include <X11/keysym.h>

namespace {

testsupport::XvfbWithWindowManager* const theDisplay = testsupport::UseXvfbWithWindowManager();

class MessageBoxKeys : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!testsupport::XvfbServer::Installed()) GTEST_SKIP() << "Xvfb is not installed";
    ASSERT_TRUE(theDisplay->ok);
    ASSERT_TRUE(x.ok());
    Trostel::CPaintManagerUI::SetInstancePath(platform::WindowsPath(testsupport::SourceDir() + "/").c_str());
  }
  void TearDown() override { ui.DestroyAllWindows(); }

  // Opens the box on the UI thread and waits until the server shows it.
  Trostel::CPaintManagerUI* Show(const wchar_t* text, int type) {
    text_ = text;
    ui.Post([this, type] { result = ShowMessageBox(nullptr, text_.c_str(), type, -1, nullptr); });
    Trostel::CPaintManagerUI* pm = ui.WaitForWindow(L"CKwMessageBox");
    if (!pm) return nullptr;
    xid = platform::NativeWindowId(pm->GetPaintWindow());
    ui.WaitFor([&] { return x.Viewable(xid); });
    ui.RunUntilIdle();
    return pm;
  }
  int WaitResult() {
    EXPECT_TRUE(ui.WaitFor([this] { return result.load() != kPending; }));
    return result;
  }

  static constexpr int kPending = -12345;
  std::atomic<int> result{kPending};
  std::wstring text_;
  unsigned long xid = 0;
  testsupport::XClient x;
  trostel_test::UiHarness ui{1.0};
};

TEST_F(MessageBoxKeys, ABoxItsTextGrewStaysCentred) {
  // Written for one line; the text shows four.
  Trostel::CPaintManagerUI* pm = Show(L"a\nb\nc\nd", 1);
  ASSERT_NE(pm, nullptr);
  RECT area{};
  SystemParametersInfoW(SPI_GETWORKAREA, 0, &area, 0);
  int left = 0, top = 0, width = 0, height = 0;
  // Where the server has it, once the window manager is done placing it.
  bool centred = ui.WaitFor([&] {
    return x.Geometry(xid, &left, &top, &width, &height) && height > 122 &&
           std::abs(left + width / 2 - (area.left + area.right) / 2) <= 1 &&
           std::abs(top + height / 2 - (area.top + area.bottom) / 2) <= 1;
  });
  EXPECT_TRUE(centred) << left << "," << top << " " << width << "x" << height;
  x.Key(XK_Escape);
  EXPECT_EQ(WaitResult(), 8);
}

TEST_F(MessageBoxKeys, EnterAnswersTheFirstButtonAndEscapeCloses) {
  struct Case {
    int type;
    unsigned long key;
    int result;
  };
  const Case cases[] = {{1, XK_Return, 1}, {4, XK_Return, 6}, {0, XK_KP_Enter, 1}, {4, XK_Escape, 8}};
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "type " << c.type << " key " << c.key);
    result = kPending;
    ASSERT_NE(Show(L"确定要退出吗？", c.type), nullptr);
    x.Key(c.key);
    EXPECT_EQ(WaitResult(), c.result);
    ui.WaitFor([&] { return !x.Viewable(xid); });
  }
}

}  // namespace
