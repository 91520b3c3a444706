// The remembered-accounts list below the login window's account box: its
// height for the number of rows, the wrap-around keys, the choice sent to the
// owner and the delete button, against a real SharingData.db. Each test runs
// in its own copy of the program, with Documents in a folder of its own.
#include <gtest/gtest.h>

#include <cairo.h>

#include <string>
#include <vector>

#include "LoginTestSupport.h"
#include "SkinWindow.h"
#include "localdb/UserLoginInfo.h"
#include "ui/main/LoginUserListWnd.h"
#include "ui/main/UiMessages.h"

using namespace Trostel;
using trostel_test::SkinWindow;
using trostel_test::UiHarness;

namespace {

class LoginUserListTest : public ::testing::Test {
 protected:
  // False in the original process, which only runs the copy.
  static bool InCopy() { return logintest::InOwnCopy(); }

  // Stores `count` accounts, the last one newest, and returns them newest first.
  static std::vector<LocalDAL::CUserLoginInfo> Remember(int count) {
    for (int i = 0; i < count; ++i) {
      LocalDAL::CUserLoginInfo record;
      record.pin = L"waiter" + std::to_wstring(i);
      record.password = L"pw" + std::to_wstring(i);
      record.rememberPwd = true;
      EXPECT_EQ(record.SetUserLoginPwd(), 0);
    }
    return Stored();
  }
  static std::vector<LocalDAL::CUserLoginInfo> Stored() {
    std::vector<LocalDAL::CUserLoginInfo> records;
    EXPECT_EQ(LocalDAL::CUserLoginInfo().GetUserLoginInfoVec(records), 0);
    return records;
  }

  // An owner window with the account box, and the list created for it.
  void Open(const std::vector<LocalDAL::CUserLoginInfo>& accounts) {
    ui.Run([&] {
      owner = SkinWindow::Open(L"<Window size=\"350,306\"><VerticalLayout><Edit name=\"username\" height=\"30\" />"
                               L"</VerticalLayout></Window>");
      owner->onMessage = [this](UINT message, WPARAM, LPARAM lParam) {
        if (message != WM_SEARCH_ITEM_CHOSEN) return false;
        chosen.push_back(reinterpret_cast<LPCWSTR>(lParam));
        return true;
      };
      list = new CLoginUserListWnd(owner->Find(L"username"), owner->GetHWND());
      ASSERT_TRUE(list->Init(100, 200));
      firstSize = Size();
      list->Fill(accounts);
      list->Place();
    });
    ui.RunUntilIdle();
  }
  SIZE Size() {
    RECT rc{};
    GetWindowRect(list->GetHWND(), &rc);
    return SIZE{rc.right - rc.left, rc.bottom - rc.top};
  }
  SIZE WindowSize() {
    return ui.Get<SIZE>([this] { return Size(); });
  }
  void Key(UINT vk) {
    ui.Run([&] { SendMessageW(list->GetHWND(), WM_KEYUP, vk, 0); });
  }
  // Row heights as the list lays them out: the highlighted one is 35 high.
  std::vector<int> RowHeights() {
    return ui.Get<std::vector<int>>([this] {
      std::vector<int> heights;
      auto* rows = list->GetList();
      for (int i = 0; i < rows->GetCount(); ++i) heights.push_back(rows->GetItemAt(i)->GetFixedHeight());
      return heights;
    });
  }
  // The delete button of the highlighted row, in the list window.
  POINT DeleteButton() {
    return ui.Get<POINT>([this] {
      list->GetManager().UpdateLayout();
      auto* rows = list->GetList();
      auto* row = static_cast<CContainerUI*>(rows->GetItemAt(list->CurrentRow()));
      auto* line = static_cast<CContainerUI*>(row->GetItemAt(0));
      RECT pos = line->GetItemAt(3)->GetPos();
      return POINT{(pos.left + pos.right) / 2, (pos.top + pos.bottom) / 2};
    });
  }

  UiHarness ui{10.0};
  SkinWindow* owner = nullptr;
  CLoginUserListWnd* list = nullptr;
  SIZE firstSize{};
  std::vector<std::wstring> chosen;
  trostel_test::WindowsClosedAtScopeEnd closed{ui};
};

TEST_F(LoginUserListTest, HeightFollowsTheRowsUpToTenWithAScrollBarBeyond) {
  if (!InCopy()) return;
  struct Case {
    int rows;
    int height;
  };
  const Case cases[] = {{1, 57}, {3, 101}, {10, 255}, {12, 255}};
  const auto accounts = Remember(12);
  for (const Case& c : cases) {
    Open(std::vector<LocalDAL::CUserLoginInfo>(accounts.begin(), accounts.begin() + c.rows));
    // Shown but one pixel square until it was first filled.
    EXPECT_EQ(firstSize.cx, 1);
    EXPECT_EQ(firstSize.cy, 1);
    SIZE size = WindowSize();
    EXPECT_EQ(size.cx, 188) << c.rows;
    EXPECT_EQ(size.cy, c.height) << c.rows;
    const bool scrolls = ui.Get<bool>([this] {
      list->GetManager().UpdateLayout();
      auto* rows = list->GetList();
      CScrollBarUI* bar = rows->GetList()->GetVerticalScrollBar();
      return bar && bar->IsVisible();
    });
    EXPECT_EQ(scrolls, c.rows > 10) << c.rows;
    ui.DestroyAllWindows();
  }
}

TEST_F(LoginUserListTest, UpAndDownWrapAroundAndEnterSendsTheCurrentAccount) {
  if (!InCopy()) return;
  struct Case {
    std::vector<UINT> keys;
    int current;
  };
  const Case cases[] = {
      {{}, 0},
      {{VK_UP}, 2},
      {{VK_DOWN}, 1},
      {{VK_DOWN, VK_DOWN, VK_DOWN}, 0},
      {{VK_UP, VK_UP, VK_UP}, 0},
      {{VK_UP, VK_DOWN, VK_DOWN}, 1},
  };
  const auto accounts = Remember(3);
  for (const Case& c : cases) {
    chosen.clear();
    Open(accounts);
    for (UINT key : c.keys) Key(key);
    EXPECT_EQ(list->CurrentRow(), c.current);
    std::vector<int> heights(3, 22);
    heights[c.current] = 35;
    EXPECT_EQ(RowHeights(), heights);
    Key(VK_RETURN);
    ASSERT_EQ(chosen.size(), 1u);
    EXPECT_EQ(chosen[0], accounts[c.current].pin);
    EXPECT_FALSE(ui.Get<bool>([this] { return IsWindowVisible(list->GetHWND()) != FALSE; }));
    ui.DestroyAllWindows();
  }
}

TEST_F(LoginUserListTest, EnterWithoutRowsDoesNothing) {
  if (!InCopy()) return;
  Open({});
  Key(VK_RETURN);
  Key(VK_DOWN);
  EXPECT_TRUE(chosen.empty());
  EXPECT_EQ(WindowSize().cy, 0);
}

TEST_F(LoginUserListTest, TheDeleteButtonForgetsTheAccountAndShrinksTheList) {
  if (!InCopy()) return;
  Open(Remember(2));
  Key(VK_DOWN);  // waiter0, the older one
  ASSERT_TRUE(ui.ClickAt(&list->GetManager(), DeleteButton()));
  ui.RunUntilIdle();
  auto left = Stored();
  ASSERT_EQ(left.size(), 1u);
  EXPECT_EQ(left[0].pin, L"waiter1");
  EXPECT_EQ(list->RowCount(), 1);
  EXPECT_EQ(WindowSize().cy, 57);
  EXPECT_TRUE(chosen.empty());

  // The last one: the window keeps its place but has no height.
  ASSERT_TRUE(ui.ClickAt(&list->GetManager(), DeleteButton()));
  ui.RunUntilIdle();
  EXPECT_TRUE(Stored().empty());
  EXPECT_EQ(list->RowCount(), 0);
  EXPECT_EQ(WindowSize().cy, 0);
}

TEST_F(LoginUserListTest, AClickOnARowSendsItsAccount) {
  if (!InCopy()) return;
  const auto accounts = Remember(3);
  Open(accounts);
  const POINT row = ui.Get<POINT>([this] {
    list->GetManager().UpdateLayout();
    auto* rows = list->GetList();
    RECT pos = rows->GetItemAt(2)->GetPos();
    return POINT{pos.left + 30, (pos.top + pos.bottom) / 2};
  });
  ASSERT_TRUE(ui.ClickAt(&list->GetManager(), row));
  ui.RunUntilIdle();
  ASSERT_EQ(chosen.size(), 1u);
  EXPECT_EQ(chosen[0], accounts[2].pin);
}

TEST_F(LoginUserListTest, APanelWithAThinBorderInAClearMarginUnderTheAccountBox) {
  if (!InCopy()) return;
  Open(Remember(3));
  // The window paints only its controls: premultiplied ARGB with alpha.
  const std::vector<uint32_t> pixels = ui.Get<std::vector<uint32_t>>([this] {
    UpdateWindow(list->GetHWND());
    std::vector<uint32_t> out;
    cairo_surface_t* surface = platform::WindowBackBuffer(list->GetHWND());
    if (!surface) return out;
    cairo_surface_flush(surface);
    const int width = cairo_image_surface_get_width(surface), height = cairo_image_surface_get_height(surface);
    for (int y = 0; y < height; ++y) {
      const auto* row = reinterpret_cast<const uint32_t*>(cairo_image_surface_get_data(surface) +
                                                          y * cairo_image_surface_get_stride(surface));
      out.insert(out.end(), row, row + width);
    }
    cairo_surface_destroy(surface);
    return out;
  });
  constexpr int kWidth = 188, kHeight = 35 + 3 * 22;
  ASSERT_EQ(pixels.size(), static_cast<size_t>(kWidth * kHeight));
  auto at = [&](int x, int y) { return pixels[static_cast<size_t>(y * kWidth + x)]; };
  // The margin at most a faint shadow, which a screen without a compositor
  // does not show at all.
  for (POINT p : {POINT{0, 0}, POINT{3, 50}, POINT{kWidth - 4, 50}, POINT{90, 2}, POINT{90, kHeight - 3}})
    EXPECT_LT(at(p.x, p.y) >> 24, 0x80u) << p.x << "," << p.y;
  // The panel's one-pixel frame in the list's grey, under the box's edges.
  for (POINT p : {POINT{8, 50}, POINT{kWidth - 9, 50}, POINT{90, 9}, POINT{90, kHeight - 10}})
    EXPECT_EQ(at(p.x, p.y), 0xFFC0C0C0u) << p.x << "," << p.y;
  EXPECT_LT(at(7, 50) >> 24, 0x80u);
  EXPECT_EQ(at(9, 50) >> 24, 0xFFu);
  // The highlighted first row and a plain one, right of their texts.
  EXPECT_EQ(at(130, 10 + 17), 0xFFEEFCFFu);
  EXPECT_EQ(at(130, 10 + 35 + 11), 0xFFFAFAFAu);
  // The highlighted row's delete button, and none on the others.
  int ink = 0, inkBelow = 0;
  for (int x = 150; x < kWidth - 9; ++x) {
    for (int y = 10; y < 45; ++y) ink += at(x, y) != 0xFFEEFCFFu;
    for (int y = 46; y < 10 + 35 + 44; ++y) inkBelow += at(x, y) != 0xFFFAFAFAu;
  }
  EXPECT_GT(ink, 40);
  EXPECT_EQ(inkBelow, 0);
}

}  // namespace

TEST_F(LoginUserListTest, AnAccountWithBracketsIsShownAndChosenAsTyped) {
  if (!InCopy()) return;
  LocalDAL::CUserLoginInfo record;
  record.pin = L"a<b>{c #FF0000}x";
  record.password = L"pw";
  record.rememberPwd = true;
  ASSERT_EQ(record.SetUserLoginPwd(), 0);
  Open(Stored());
  auto shown = [this] {
    return ui.Get<std::wstring>([this] {
      auto* row = static_cast<CContainerUI*>(list->GetList()->GetItemAt(0));
      auto* line = static_cast<CContainerUI*>(row->GetItemAt(0));
      return ParseShowHtml(line->GetItemAt(2)->GetText()).PlainText();
    });
  };
  EXPECT_EQ(shown(), record.pin);  // highlighted, in bold
  Key(VK_RETURN);
  ASSERT_EQ(chosen.size(), 1u);
  EXPECT_EQ(chosen[0], record.pin);
}
