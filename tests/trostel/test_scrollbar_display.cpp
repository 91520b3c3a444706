// A list's scroll bar under a real X server: the thumb dragged, the track
// clicked and the wheel turned with XTest input, and what the server then
// shows of the thumb.
#include <gtest/gtest.h>

#include <trostel/UIlib.h>

#include "SkinWindow.h"
#include "UiHarness.h"
#include "Xvfb.h"

using namespace Trostel;
using trostel_test::SkinWindow;
using trostel_test::UiHarness;

namespace {

struct Display : ::testing::Environment {
  bool ok = false;
  void SetUp() override {
    // Outlives the windows: stopped after the program's threads closed theirs.
    static testsupport::XvfbServer server;
    if (testsupport::XvfbServer::Installed()) ok = server.Start(1280, 800, 24);
  }
};
Display* const display = static_cast<Display*>(::testing::AddGlobalTestEnvironment(new Display));

const wchar_t kSkin[] = LR"(<Window size="240,300">
  <Default name="VScrollBar" value="width=&quot;12&quot; showbutton1=&quot;false&quot; showbutton2=&quot;false&quot; bkcolor=&quot;#FF202020&quot; thumbcolor=&quot;#FF00C000&quot; thumbpushedcolor=&quot;#FF0000FF&quot; linesize=&quot;20&quot;"/>
  <List name="list" bkcolor="#FFFFFFFF" vscrollbar="true" itembkcolor="#FFEEEEEE"/>
</Window>)";

class ScrollBarDisplay : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!testsupport::XvfbServer::Installed()) GTEST_SKIP() << "Xvfb is not installed";
    ASSERT_TRUE(display->ok) << "Xvfb did not start";
    ASSERT_TRUE(x_.ok());
    window_ = ui.Get<SkinWindow*>([] { return SkinWindow::Open(kSkin); });
    ui.Run([&] {
      list_ = static_cast<CListUI*>(window_->Find(L"list"));
      for (int i = 0; i < 100; ++i) {
        auto* row = new CListLabelElementUI;
        row->SetFixedHeight(30);
        row->SetText((L"row " + std::to_wstring(i)).c_str());
        list_->Add(row);
      }
    });
    xid_ = ui.Get<unsigned long>([&] { return platform::NativeWindowId(window_->GetHWND()); });
    ASSERT_NE(xid_, 0u);
    ASSERT_TRUE(ui.WaitFor([&] { return x_.Viewable(xid_); }));
    ui.RunUntilIdle();
    bar_ = ui.Get<CScrollBarUI*>([&] { return list_->GetList()->GetVerticalScrollBar(); });
    origin_ = ui.Get<POINT>([&] {
      POINT pt{0, 0};
      ClientToScreen(window_->GetHWND(), &pt);
      return pt;
    });
  }
  void TearDown() override { ui.DestroyAllWindows(); }

  void MoveTo(POINT client) {
    x_.MoveTo(origin_.x + client.x, origin_.y + client.y);
    x_.Sync();
  }
  int Pos() { return ui.Get<int>([&] { return list_->GetScrollPos().cy; }); }
  bool PosBecomes(int wanted) { return ui.WaitFor([&] { return list_->GetScrollPos().cy == wanted; }); }
  RECT Thumb() { return ui.Get<RECT>([&] { return bar_->GetThumbRect(); }); }
  // The colour the server shows, once painting has caught up.
  bool Shows(POINT pt, unsigned long color) {
    return ui.WaitFor([&] { return x_.Pixel(xid_, pt.x, pt.y) == color; }, 3000);
  }

  UiHarness ui;
  testsupport::XClient x_;
  SkinWindow* window_ = nullptr;
  CListUI* list_ = nullptr;
  CScrollBarUI* bar_ = nullptr;
  unsigned long xid_ = 0;
  POINT origin_{0, 0};
};

}  // namespace

TEST_F(ScrollBarDisplay, DragPageAndWheelMoveTheListAndTheThumbShowsWhereItIs) {
  ASSERT_NE(bar_, nullptr);
  // 3000 of content in 300: range 2700; the thumb is 300*300/3000 = 30 long
  // and travels 270 pixels.
  RECT thumb = Thumb();
  ASSERT_EQ(thumb.bottom - thumb.top, 30);
  EXPECT_TRUE(Shows({234, 10}, 0x00C000));

  POINT grab{234, 15};
  MoveTo(grab);
  x_.Press(1);
  EXPECT_TRUE(Shows({234, 10}, 0x0000FF));  // pushed
  MoveTo({grab.x, grab.y + 50});
  MoveTo({grab.x, grab.y + 90});
  x_.Release(1);
  x_.Sync();
  EXPECT_TRUE(PosBecomes(90 * 2700 / 270));
  EXPECT_TRUE(Shows({234, 100}, 0x00C000));
  EXPECT_TRUE(Shows({234, 10}, 0x202020));

  MoveTo({234, 250});  // the track below the thumb
  x_.Click(1);
  EXPECT_TRUE(PosBecomes(900 + 300 - 20));  // a page: the view less a line

  MoveTo({100, 150});
  x_.Click(5);  // one notch down
  EXPECT_TRUE(PosBecomes(1180 + 20));
  x_.Click(4);
  x_.Click(4);
  EXPECT_TRUE(PosBecomes(1180 - 20));
  int pos = Pos();
  EXPECT_EQ(ui.Get<int>([&] { return bar_->GetScrollPos(); }), pos);
  // The first row in view is the one the position names.
  RECT shown = ui.Get<RECT>([&] { return list_->GetItemAt(pos / 30)->GetPos(); });
  EXPECT_EQ(shown.top, -(pos % 30));
}

TEST_F(ScrollBarDisplay, AfterTheWheelTheRowUnderThePointerIsTheLitOne) {
  auto hot = [&](int index) {
    return ui.Get<bool>([&] { return static_cast<CListLabelElementUI*>(list_->GetItemAt(index))->IsHot(); });
  };
  MoveTo({100, 45});  // row 1
  ASSERT_TRUE(ui.WaitFor([&] { return hot(1); }));
  x_.Click(5);  // 20 down: row 2 comes under the pointer
  x_.Sync();
  ASSERT_TRUE(PosBecomes(20));
  EXPECT_TRUE(ui.WaitFor([&] { return hot(2) && !hot(1); })) << hot(1) << hot(2);
}
