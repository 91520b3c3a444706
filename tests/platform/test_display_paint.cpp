// The painting cycle without a display: invalid areas, when WM_PAINT comes,
// validation, UpdateWindow, and the back buffer a window paints into.
#include <windows.h>

#include <gtest/gtest.h>

#include <cairo/cairo.h>

#include <cstdlib>

#include "TestSupport.h"
#include "test_windows_support.h"

using namespace windowtest;

namespace {

// Before anything asks whether there is a display.
const bool headless = [] { return setenv("VANTREL_HEADLESS", "1", 1) == 0; }();

// Gives each test a fresh, visible 200 x 100 popup whose messages land in `recorder_`, already
// painted once and with the record emptied. Tests therefore start with nothing invalid and may
// count messages from zero.
class Painting : public ::testing::Test {
 protected:
  void SetUp() override {
    // The variable is set during static initialisation, before gtest runs anything; without it the
    // tests could go looking for a real display.
    ASSERT_TRUE(headless);
    hwnd_ = MakeWindow(&recorder_, WS_POPUP | WS_VISIBLE, nullptr, 0, {0, 0, 200, 100});
    // Showing the window makes it invalid, so the first paint has to be used up here. Drain must
    // come before Clear, or that WM_PAINT would be counted by the test.
    Drain();
    recorder_.Clear();
  }
  void TearDown() override { DestroyWindow(hwnd_); }

  // Handles everything waiting, paint included.
  void Drain() {
    MSG msg;
    while (PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) DispatchMessageW(&msg);
  }

  // The update area's bounding box, {0, 0, 0, 0} when nothing is invalid. Starting from -1 makes a
  // call that wrote nothing differ from an empty area. FALSE asks for no background erase, so
  // looking does not disturb the state.
  RECT Update() {
    RECT rect{-1, -1, -1, -1};
    GetUpdateRect(hwnd_, &rect, FALSE);
    return rect;
  }

  static bool Same(const RECT& a, const RECT& b) {
    return a.left == b.left && a.top == b.top && a.right == b.right && a.bottom == b.bottom;
  }

  Recorder recorder_;
  HWND hwnd_ = nullptr;
};

TEST_F(Painting, InvalidAreasGrowToTheirBoundingBoxAndStayInsideTheWindow) {
  EXPECT_TRUE(Same(Update(), {0, 0, 0, 0}));
  RECT a{10, 10, 20, 20}, b{50, 5, 300, 15};
  InvalidateRect(hwnd_, &a, FALSE);
  EXPECT_TRUE(Same(Update(), a));
  InvalidateRect(hwnd_, &b, FALSE);
  // b is first cut from right = 300 to 200; its union with a then takes left 10 and bottom 20 from
  // a, top 5 and right 200 from b.
  EXPECT_TRUE(Same(Update(), {10, 5, 200, 20}));  // clipped to the client area
  RECT outside{300, 300, 400, 400};
  InvalidateRect(hwnd_, &outside, FALSE);
  // Clipped to the client area this rectangle is empty, so it must not stretch the box towards
  // 300, 300.
  EXPECT_TRUE(Same(Update(), {10, 5, 200, 20}));
  InvalidateRect(hwnd_, nullptr, FALSE);
  EXPECT_TRUE(Same(Update(), {0, 0, 200, 100}));
}

TEST_F(Painting, ValidatingABandShrinksTheAreaAndValidatingAllEndsIt) {
  InvalidateRect(hwnd_, nullptr, FALSE);
  // The cases build on one another: each starts from the area the one before it left, so their
  // order matters.
  const struct {
    RECT valid;
    RECT left;
  } cases[] = {
      {{0, 0, 200, 30}, {0, 30, 200, 100}},    // a band across the top
      {{0, 80, 200, 100}, {0, 30, 200, 80}},   // and one across the bottom
      {{0, 0, 50, 100}, {50, 30, 200, 80}},    // a column on the left
      {{60, 40, 70, 50}, {50, 30, 200, 80}},   // a hole is not expressible: kept
  };
  for (const auto& c : cases) {
    ValidateRect(hwnd_, &c.valid);
    EXPECT_TRUE(Same(Update(), c.left)) << c.valid.left << "," << c.valid.top;
  }
  // Covers more than the {50, 30, 200, 80} still invalid. With the area gone, GetUpdateRect
  // returns FALSE and the drain must produce no WM_PAINT.
  RECT all{0, 0, 200, 100};
  ValidateRect(hwnd_, &all);
  EXPECT_FALSE(GetUpdateRect(hwnd_, nullptr, FALSE));
  Drain();
  EXPECT_EQ(recorder_.Count(WM_PAINT), 0u);
}

TEST_F(Painting, PaintComesAfterPostedMessagesAndBeforeTimersWithTheInvalidArea) {
  RECT area{5, 6, 50, 60};
  RECT painted{};
  recorder_.hook = [&](HWND h, UINT m, WPARAM, LPARAM, LRESULT* result) {
    if (m != WM_PAINT) return false;
    PAINTSTRUCT paint;
    // BeginPaint validates the area. Without it WM_PAINT would be generated again and take the
    // timer's place in the recorded order.
    BeginPaint(h, &paint);
    painted = paint.rcPaint;
    EndPaint(h, &paint);
    *result = 0;
    return true;
  };
  // The 1 ms timer is long due after the sleep, so all three messages are ready when the loop
  // starts. Their order then shows priority, not arrival: the area is invalidated before WM_USER
  // is posted, yet is painted after it.
  SetTimer(hwnd_, 1, 1, nullptr);
  Sleep(20);
  InvalidateRect(hwnd_, &area, FALSE);
  PostMessageW(hwnd_, WM_USER, 0, 0);
  MSG msg;
  std::vector<UINT> order;
  while (order.size() < 3 && GetMessageW(&msg, nullptr, 0, 0)) {
    order.push_back(msg.message);
    DispatchMessageW(&msg);
  }
  KillTimer(hwnd_, 1);
  EXPECT_EQ(order, std::vector<UINT>({WM_USER, WM_PAINT, WM_TIMER}));
  EXPECT_TRUE(Same(painted, area));
  EXPECT_FALSE(GetUpdateRect(hwnd_, nullptr, FALSE));
}

TEST_F(Painting, UpdateWindowPaintsAtOnceOnlyWhenSomethingIsInvalid) {
  // With an empty update area the call must send nothing.
  UpdateWindow(hwnd_);
  EXPECT_EQ(recorder_.Count(WM_PAINT), 0u);
  InvalidateRect(hwnd_, nullptr, TRUE);
  UpdateWindow(hwnd_);  // sent, not queued
  EXPECT_EQ(recorder_.Count(WM_PAINT), 1u);
  // DefWindowProcW validated it: nothing is left to paint.
  Drain();
  EXPECT_EQ(recorder_.Count(WM_PAINT), 1u);
}

TEST_F(Painting, AWindowPaintsIntoItsBackBufferWhichASnapshotWrites) {
  // Until drawing has DCs the painting DC may be null: painting still runs.
  recorder_.hook = [](HWND h, UINT m, WPARAM, LPARAM, LRESULT* result) {
    if (m != WM_PAINT) return false;
    PAINTSTRUCT paint;
    BeginPaint(h, &paint);
    // The returned surface is the caller's to destroy, as is done below once the context drawing
    // on it is gone.
    cairo_surface_t* buffer = platform::WindowBackBuffer(h);
    cairo_t* cr = cairo_create(buffer);
    cairo_set_source_rgb(cr, 0, 1, 0);
    cairo_paint(cr);
    cairo_destroy(cr);
    cairo_surface_destroy(buffer);
    EndPaint(h, &paint);
    *result = 0;
    return true;
  };
  // Covers x 150 to 189 and y 50 to 79 of the parent, which the pixel checks below rely on.
  HWND child = CreateWindowExW(0, ClassName(), L"", WS_CHILD | WS_VISIBLE, 150, 50, 40, 30, hwnd_, nullptr, nullptr,
                               &recorder_);
  InvalidateRect(hwnd_, nullptr, FALSE);
  UpdateWindow(hwnd_);
  // The child's buffer is its part of the window's: painting it blue shows there.
  cairo_surface_t* part = platform::WindowBackBuffer(child);
  ASSERT_NE(part, nullptr);
  cairo_t* cr = cairo_create(part);
  cairo_set_source_rgb(cr, 0, 0, 1);
  cairo_paint(cr);
  cairo_destroy(cr);
  cairo_surface_destroy(part);

  testsupport::TempDir dir;
  ASSERT_TRUE(platform::SaveWindowSnapshot(hwnd_, dir.file("window.png")));
  cairo_surface_t* png = cairo_image_surface_create_from_png(dir.file("window.png").c_str());
  ASSERT_EQ(cairo_surface_status(png), CAIRO_STATUS_SUCCESS);
  EXPECT_EQ(cairo_image_surface_get_width(png), 200);
  EXPECT_EQ(cairo_image_surface_get_height(png), 100);
  // Captures `png` by reference, so it also reads the second picture loaded further down. Rows are
  // found through the stride, which may be larger than width * 4.
  auto pixel = [&](int x, int y) {
    const unsigned char* data = cairo_image_surface_get_data(png);
    return *reinterpret_cast<const uint32_t*>(data + y * cairo_image_surface_get_stride(png) + x * 4);
  };
  EXPECT_EQ(pixel(10, 10), 0xFF00FF00u);
  // 160, 60 lies 10, 10 inside the child; 149, 60 is the last column before it and must still be
  // the parent's green.
  EXPECT_EQ(pixel(160, 60), 0xFF0000FFu);
  EXPECT_EQ(pixel(149, 60), 0xFF00FF00u);
  cairo_surface_destroy(png);

  // A resized window keeps what still fits.
  SetWindowPos(hwnd_, nullptr, 0, 0, 300, 50, SWP_NOZORDER | SWP_NOMOVE | SWP_NOACTIVATE);
  // With the painting hook gone nothing draws green again, so the green found at 10, 10 must have
  // been carried over from the old buffer.
  recorder_.hook = nullptr;
  Drain();
  ASSERT_TRUE(platform::SaveWindowSnapshot(hwnd_, dir.file("resized.png")));
  png = cairo_image_surface_create_from_png(dir.file("resized.png").c_str());
  EXPECT_EQ(cairo_image_surface_get_width(png), 300);
  EXPECT_EQ(pixel(10, 10), 0xFF00FF00u);
  cairo_surface_destroy(png);

  // A handle that names no window gives null from both calls.
  EXPECT_EQ(platform::WindowBackBuffer(reinterpret_cast<HWND>(0x7FFFFFFF)), nullptr);
  EXPECT_EQ(GetDC(reinterpret_cast<HWND>(0x7FFFFFFF)), nullptr);
}

}  // namespace
