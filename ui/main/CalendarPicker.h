// The month calendar the message manager opens beside a date field: months
// and years are stepped or typed, a day is picked, and the date goes back to
// the opener as WM_CALENDAR_PICKED; the calendar then closes.
#pragma once

#include <array>
#include <string>

#include <trostel/UIlib.h>

namespace calendar {

bool IsLeapYear(int year);
int DaysInMonth(int year, int month);
// Days since 30 December 1899 (the automation date), false outside the
// years 100 to 9999.
bool DateValue(int year, int month, int day, double* value);
// 0 Sunday to 6 Saturday; -2 when the date cannot be formed.
int WeekdayOfFirst(int year, int month);

enum ECellKind { kPrevMonth, kThisMonth, kNextMonth };
struct DayCell {
  int day = 0;
  ECellKind kind = kThisMonth;
};
// The 42 cells of a month: the end of the previous month up to the first
// weekday, the month, then the next month from 1.
std::array<DayCell, 42> MonthCells(int year, int month);

}  // namespace calendar

class CCalendarDlg : public Trostel::WindowImplBase {
 public:
  CCalendarDlg(HWND owner, const std::wstring& dateText, LPARAM fieldId, int anchorX, int anchorY);

  LPCTSTR GetWindowClassName() const override { return L"MessageAssistWindow"; }
  Trostel::CDuiString GetSkinFolder() override { return L"skin\\"; }
  Trostel::CDuiString GetSkinFile() override { return L"calendar_frame.xml"; }
  Trostel::UILIB_RESOURCETYPE GetResourceType() const override { return Trostel::UILIB_ZIP; }
  void Notify(Trostel::TNotifyUI& msg) override;
  void OnClick(Trostel::TNotifyUI& msg) override;
  LRESULT OnKillFocus(UINT uMsg, WPARAM wParam, LPARAM lParam, BOOL& bHandled) override;
  LRESULT HandleDefaultKey(WPARAM wParam) override;

  const SYSTEMTIME& Date() const { return m_date; }
  static constexpr int kWidth = 158;
  static constexpr int kHeight = 168;

 private:
  void OnWindowInit();
  void DrawMonth(int year, int month);
  // The year in "TXT_YEAR" plus `step`, written back; false (the shown year
  // kept) when the box holds no year.
  bool StepYear(int step);
  int ComboMonth();

  HWND m_owner;
  int m_anchorX;
  int m_anchorY;
  LPARAM m_fieldId;
  std::wstring m_dateText;
  SYSTEMTIME m_date{};
  double m_dateValue = 0;
};

// Opens the calendar with its bottom right corner just above the anchor.
CCalendarDlg* ShowCalendarPicker(HWND owner, const std::wstring& dateText, LPARAM fieldId, int anchorX, int anchorY);
