// The calendar: month lengths, the weekday of the first, the 42 cells of a
// few months, and the window stepping months and years and handing a
// picked day to its opener.
#include <gtest/gtest.h>

#include <atomic>

#include <win/utf8.h>

#include "SkinWindow.h"
#include "TestSupport.h"
#include "UiHarness.h"
#include "ui/main/CalendarPicker.h"
#include "ui/main/UiMessages.h"

using namespace Trostel;

namespace {

TEST(CalendarDates, MonthLengthsAndLeapYears) {
  struct Case {
    int year, month, days;
  };
  const Case cases[] = {{2000, 2, 29}, {1900, 2, 28}, {2012, 2, 29}, {2013, 2, 28}, {2100, 2, 28},
                        {2014, 4, 30}, {2014, 6, 30}, {2014, 9, 30}, {2014, 11, 30}, {2014, 1, 31},
                        {2014, 7, 31}, {2014, 8, 31}, {2014, 12, 31}};
  for (const Case& c : cases) EXPECT_EQ(calendar::DaysInMonth(c.year, c.month), c.days) << c.year << "-" << c.month;
}

TEST(CalendarDates, WeekdayOfTheFirst) {
  struct Case {
    int year, month, weekday;
  };
  const Case cases[] = {{2014, 3, 6},  {2014, 6, 0},  {2011, 1, 6}, {2015, 2, 0}, {2016, 2, 1},
                        {2000, 1, 6},  {1900, 1, 1},  {2026, 12, 2}, {1899, 12, 5}, {100, 1, 5},
                        {99, 12, -2},  {10000, 1, -2}};
  for (const Case& c : cases) EXPECT_EQ(calendar::WeekdayOfFirst(c.year, c.month), c.weekday) << c.year << "-" << c.month;
  double value = -1;
  ASSERT_TRUE(calendar::DateValue(1899, 12, 30, &value));
  EXPECT_EQ(value, 0);
  ASSERT_TRUE(calendar::DateValue(2014, 3, 1, &value));
  EXPECT_EQ(value, 41699);
  EXPECT_FALSE(calendar::DateValue(2014, 2, 29, &value));
}

TEST(CalendarDates, FortyTwoCellsOfAMonth) {
  struct Case {
    int year, month;
    int before;     // cells of the previous month
    int firstDay;   // the day in the first cell
    int afterLast;  // the day in the last cell (of the next month)
  };
  const Case cases[] = {
      {2014, 3, 6, 23, 5},   // starts on a Saturday: 23-28 February first
      {2014, 6, 0, 1, 12},   // starts on a Sunday: no previous days
      {2015, 2, 0, 1, 14},   // 28 days from a Sunday: two whole weeks after
      {2011, 1, 6, 26, 5},   // January: the previous month has 31 days
      {2016, 2, 1, 31, 12},  // a leap February from a Monday
      {2012, 3, 4, 26, 7},   // after a leap February: 26-29 before
      {2013, 3, 5, 24, 6},   // after a common February: 24-28 before
  };
  for (const Case& c : cases) {
    const auto cells = calendar::MonthCells(c.year, c.month);
    int before = 0, during = 0;
    for (const calendar::DayCell& cell : cells) {
      before += cell.kind == calendar::kPrevMonth;
      during += cell.kind == calendar::kThisMonth;
    }
    EXPECT_EQ(before, c.before) << c.year << "-" << c.month;
    EXPECT_EQ(during, calendar::DaysInMonth(c.year, c.month));
    EXPECT_EQ(cells.front().day, c.firstDay) << c.year << "-" << c.month;
    EXPECT_EQ(cells[c.before].day, 1);
    EXPECT_EQ(cells[c.before].kind, calendar::kThisMonth);
    EXPECT_EQ(cells.back().day, c.afterLast) << c.year << "-" << c.month;
    EXPECT_EQ(cells.back().kind, calendar::kNextMonth);
  }
  // An unknown weekday starts the month in the first cell.
  const auto cells = calendar::MonthCells(50, 5);
  EXPECT_EQ(cells.front().day, 1);
  EXPECT_EQ(cells.front().kind, calendar::kThisMonth);
}

struct Picked {
  std::atomic<int> calls{0};
  SYSTEMTIME date{};
  LPARAM field = 0;
};

// The calendar opened by a small owner window that records what it is sent.
struct CalendarWindow {
  trostel_test::UiHarness& ui;
  Picked picked;
  trostel_test::SkinWindow* owner = nullptr;
  CPaintManagerUI* pm = nullptr;
  HWND hwnd = nullptr;

  CalendarWindow(trostel_test::UiHarness& harness, const std::wstring& dateText) : ui(harness) {
    ui.Run([&] {
      owner = trostel_test::SkinWindow::Open(L"<Window size=\"200,100\"><VerticalLayout /></Window>");
      owner->onMessage = [this](UINT msg, WPARAM wParam, LPARAM lParam) {
        if (msg != WM_CALENDAR_PICKED) return false;
        picked.date = *reinterpret_cast<SYSTEMTIME*>(wParam);
        picked.field = lParam;
        ++picked.calls;
        return true;
      };
      CCalendarDlg* dlg = ShowCalendarPicker(owner->GetHWND(), dateText, 7, 600, 500);
      hwnd = dlg ? dlg->GetHWND() : nullptr;
    });
    pm = ui.WaitForWindow(L"MessageAssistWindow");
    ui.RunUntilIdle();
  }
  std::wstring Text(LPCTSTR name) {
    return ui.Get<std::wstring>([&] { return pm->FindControl(name)->GetText().str(); });
  }
  CControlUI* Cell(int index) {
    return ui.Get<CControlUI*>([&] { return static_cast<CContainerUI*>(pm->FindControl(L"ContainerUI3"))->GetItemAt(index); });
  }
  std::wstring CellText(int index) {
    return ui.Get<std::wstring>([&] { return Cell(index)->GetText().str(); });
  }
  std::wstring CellName(int index) {
    return ui.Get<std::wstring>([&] { return Cell(index)->GetName().str(); });
  }
  void ClickCell(int index) {
    RECT rc = ui.Get<RECT>([&] {
      pm->UpdateLayout();
      return Cell(index)->GetPos();
    });
    ui.ClickAt(pm, {(rc.left + rc.right) / 2, (rc.top + rc.bottom) / 2});
    ui.RunUntilIdle();
  }
};

struct CalendarFixture : ::testing::Test {
  CDuiString previous = CPaintManagerUI::GetInstancePath();
  trostel_test::UiHarness ui{1.0};
  void SetUp() override { CPaintManagerUI::SetInstancePath(platform::Utf8ToWide(testsupport::SourceDir() + "/").c_str()); }
  void TearDown() override {
    ui.DestroyAllWindows();
    CPaintManagerUI::SetInstancePath(previous);
  }
};

TEST_F(CalendarFixture, OpensOnTheFieldsMonthAboveTheAnchor) {
  CalendarWindow cal(ui, L"2014-03-20");
  ASSERT_NE(cal.pm, nullptr);
  RECT rc = ui.Get<RECT>([&] {
    RECT r{};
    GetWindowRect(cal.hwnd, &r);
    return r;
  });
  EXPECT_EQ(rc.right, 600);
  EXPECT_EQ(rc.bottom, 496);
  EXPECT_EQ(rc.right - rc.left, CCalendarDlg::kWidth);
  EXPECT_EQ(rc.bottom - rc.top, CCalendarDlg::kHeight);
  EXPECT_EQ(cal.Text(L"TXT_YEAR"), L"2014");
  EXPECT_EQ(cal.Text(L"cbMonth"), L"3月");
  for (int i = 0; i < 6; ++i) {
    EXPECT_EQ(cal.CellName(i), L"btnPrevMonth");
    EXPECT_EQ(cal.CellText(i), std::to_wstring(23 + i));
  }
  EXPECT_EQ(cal.CellName(6), L"btnCurMonth");
  EXPECT_EQ(cal.CellText(6), L"1");
  EXPECT_EQ(cal.CellText(36), L"31");
  EXPECT_EQ(cal.CellName(37), L"btnNextMonth");
  EXPECT_EQ(cal.CellText(41), L"5");
  EXPECT_EQ(ui.Get<std::wstring>([&] { return std::wstring(static_cast<CButtonUI*>(cal.Cell(37))->GetNormalImage()); }),
            L"listitem_bk.png");
  // All six weeks fit in the window.
  RECT last = ui.Get<RECT>([&] {
    cal.pm->UpdateLayout();
    return cal.Cell(41)->GetPos();
  });
  RECT first = ui.Get<RECT>([&] { return cal.Cell(0)->GetPos(); });
  EXPECT_LE(last.bottom, CCalendarDlg::kHeight - 2) << first.top << " " << first.bottom << " " << last.top;
  EXPECT_EQ(last.right - first.left, 7 * 22);
}

TEST_F(CalendarFixture, TodayIsMarkedInTheCurrentMonthOnly) {
  SYSTEMTIME now{};
  GetLocalTime(&now);
  CalendarWindow cal(ui, L"");
  EXPECT_EQ(cal.Text(L"TXT_YEAR"), std::to_wstring(now.wYear));
  const int first = calendar::WeekdayOfFirst(now.wYear, now.wMonth);
  auto image = [&](int index) {
    return ui.Get<std::wstring>([&] { return std::wstring(static_cast<CButtonUI*>(cal.Cell(index))->GetNormalImage()); });
  };
  EXPECT_EQ(image(first + now.wDay - 1), L"allbtn_down.png");
  ui.Click(cal.pm, L"BTN_UP_MONTH");
  for (int i = 0; i < 42; ++i) EXPECT_NE(image(i), L"allbtn_down.png") << i;
}

TEST_F(CalendarFixture, MonthAndYearSteps) {
  CalendarWindow cal(ui, L"2014-01-20");
  // The month step wraps within the year.
  ASSERT_TRUE(ui.Click(cal.pm, L"BTN_UP_MONTH"));
  EXPECT_EQ(cal.Text(L"cbMonth"), L"12月");
  EXPECT_EQ(cal.Text(L"TXT_YEAR"), L"2014");
  EXPECT_EQ(cal.CellText(0), L"30");  // 1 December 2014 is a Monday
  ASSERT_TRUE(ui.Click(cal.pm, L"BTN_DOWN_YEAR"));
  EXPECT_EQ(cal.Text(L"TXT_YEAR"), L"2015");
  EXPECT_EQ(cal.Text(L"cbMonth"), L"12月");
  // A next-month day in December moves to January of the next year.
  cal.ClickCell(41);
  EXPECT_EQ(cal.Text(L"cbMonth"), L"1月");
  EXPECT_EQ(cal.Text(L"TXT_YEAR"), L"2016");
  // A previous-month day in January moves back to December of the year before.
  cal.ClickCell(0);
  EXPECT_EQ(cal.Text(L"cbMonth"), L"12月");
  EXPECT_EQ(cal.Text(L"TXT_YEAR"), L"2015");
  ASSERT_TRUE(ui.Click(cal.pm, L"BTN_UP_YEAR"));
  ASSERT_TRUE(ui.Click(cal.pm, L"BTN_UP_YEAR"));
  EXPECT_EQ(cal.Text(L"TXT_YEAR"), L"2013");
  // Choosing a month in the box redraws it.
  ASSERT_TRUE(ui.PickDropDownItem(cal.pm, L"cbMonth", 1));
  ui.RunUntilIdle();
  EXPECT_EQ(cal.Text(L"cbMonth"), L"2月");
  EXPECT_EQ(cal.CellText(5), L"1");   // 1 February 2013 is a Friday
  EXPECT_EQ(cal.CellText(32), L"28");
  EXPECT_EQ(cal.CellName(33), L"btnNextMonth");
  EXPECT_EQ(cal.picked.calls.load(), 0);
}

TEST_F(CalendarFixture, TypedYearsAreReadOnEnterAndNonsenseIsRefused) {
  CalendarWindow cal(ui, L"2014-02-10");
  ui.Run([&] { cal.pm->FindControl(L"TXT_YEAR")->SetText(L"2012"); });
  ui.Run([&] { cal.pm->SendNotify(cal.pm->FindControl(L"TXT_YEAR"), DUI_MSGTYPE_RETURN); });
  EXPECT_EQ(cal.CellText(3 + 28), L"29");  // 1 February 2012 is a Wednesday
  EXPECT_EQ(cal.CellName(3 + 28), L"btnCurMonth");
  ui.Run([&] { cal.pm->FindControl(L"TXT_YEAR")->SetText(L"0"); });
  ui.Run([&] { cal.pm->SendNotify(cal.pm->FindControl(L"TXT_YEAR"), DUI_MSGTYPE_RETURN); });
  EXPECT_EQ(cal.Text(L"TXT_YEAR"), L"2012");
  ASSERT_TRUE(ui.Click(cal.pm, L"BTN_DOWN_YEAR"));
  EXPECT_EQ(cal.Text(L"TXT_YEAR"), L"2013");
}

TEST_F(CalendarFixture, PickingADaySendsItToTheOpenerAndCloses) {
  CalendarWindow cal(ui, L"2014-03-20");
  cal.ClickCell(6 + 14);  // 15 March
  ASSERT_TRUE(ui.WaitFor([&] { return !IsWindow(cal.hwnd); }));
  ASSERT_EQ(cal.picked.calls.load(), 1);
  EXPECT_EQ(cal.picked.date.wYear, 2014);
  EXPECT_EQ(cal.picked.date.wMonth, 3);
  EXPECT_EQ(cal.picked.date.wDay, 15);
  EXPECT_EQ(cal.picked.field, 7);
}

TEST_F(CalendarFixture, EscapeCloses) {
  CalendarWindow cal(ui, L"2014-03-20");
  ui.PressKey(cal.pm, VK_ESCAPE);
  EXPECT_TRUE(ui.WaitFor([&] { return !IsWindow(cal.hwnd); }));
  EXPECT_EQ(cal.picked.calls.load(), 0);
}

}  // namespace
