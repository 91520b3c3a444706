#include "ui/main/CalendarPicker.h"

#include <cmath>
#include <cstdio>
#include <cwchar>

#include "ui/main/UiMessages.h"

using namespace Trostel;

namespace calendar {

bool IsLeapYear(int year) { return (year % 4 == 0 && year % 100 != 0) || year % 400 == 0; }

int DaysInMonth(int year, int month) {
  switch (month) {
    case 2: return IsLeapYear(year) ? 29 : 28;
    case 4: case 6: case 9: case 11: return 30;
    default: return 31;
  }
}

namespace {
// Days from 1 January of year 1 in the proleptic Gregorian calendar.
long DaysFromCivil(long y, long m, long d) {
  y -= m <= 2;
  const long era = y / 400;
  const long yoe = y - era * 400;
  const long doy = (153 * (m + (m > 2 ? -3 : 9)) + 2) / 5 + d - 1;
  const long doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
  return era * 146097 + doe;
}
}  // namespace

bool DateValue(int year, int month, int day, double* value) {
  if (year < 100 || year > 9999 || month < 1 || month > 12 || day < 1 || day > DaysInMonth(year, month)) return false;
  *value = static_cast<double>(DaysFromCivil(year, month, day) - DaysFromCivil(1899, 12, 30));
  return true;
}

int WeekdayOfFirst(int year, int month) {
  double value = 0;
  if (!DateValue(year, month, 1, &value)) return -2;
  // Day 0 was a Saturday.
  long days = static_cast<long>(std::floor(value));
  return static_cast<int>(((days + 6) % 7 + 7) % 7);
}

std::array<DayCell, 42> MonthCells(int year, int month) {
  std::array<DayCell, 42> cells;
  int first = WeekdayOfFirst(year, month);
  // A month whose weekday is unknown starts in the first cell.
  if (first < 0) first = 0;
  const int before = month == 1 ? 31 : DaysInMonth(year, month - 1);
  const int length = DaysInMonth(year, month);
  int at = 0;
  for (int i = first; i > 0; --i) cells[at++] = {before - i + 1, kPrevMonth};
  for (int day = 1; day <= length; ++day) cells[at++] = {day, kThisMonth};
  for (int day = 1; at < 42; ++day) cells[at++] = {day, kNextMonth};
  return cells;
}

}  // namespace calendar

CCalendarDlg::CCalendarDlg(HWND owner, const std::wstring& dateText, LPARAM fieldId, int anchorX, int anchorY)
    : m_owner(owner), m_anchorX(anchorX), m_anchorY(anchorY), m_fieldId(fieldId), m_dateText(dateText) {}

void CCalendarDlg::OnWindowInit() {
  RECT rc{};
  GetWindowRect(m_hWnd, &rc);
  const int width = rc.right - rc.left, height = rc.bottom - rc.top;
  SetWindowPos(m_hWnd, HWND_TOPMOST, m_anchorX - width, m_anchorY - height - 4, 0, 0, SWP_NOSIZE);
  // The field's own date when it holds one, else today.
  int year = 0, month = 0, day = 0;
  double value = 0;
  if (!m_dateText.empty() && swscanf(m_dateText.c_str(), L"%d-%d-%d", &year, &month, &day) == 3 &&
      calendar::DateValue(year, month, day, &value)) {
    m_date.wYear = static_cast<WORD>(year);
    m_date.wMonth = static_cast<WORD>(month);
    m_date.wDay = static_cast<WORD>(day);
  } else {
    GetLocalTime(&m_date);
  }
  CDuiString text;
  text.Format(L"%d", m_date.wYear);
  if (CControlUI* yearBox = m_PaintManager.FindControl(L"TXT_YEAR")) yearBox->SetText(text);
  DrawMonth(m_date.wYear, m_date.wMonth);
}

void CCalendarDlg::DrawMonth(int year, int month) {
  m_date.wYear = static_cast<WORD>(year);
  m_date.wMonth = static_cast<WORD>(month);
  if (auto* combo = static_cast<CComboUI*>(m_PaintManager.FindControl(L"cbMonth"))) combo->SelectItem(month - 1, false, false);
  if (!calendar::DateValue(year, month, 1, &m_dateValue)) m_dateValue = 0;
  auto* days = static_cast<CContainerUI*>(m_PaintManager.FindControl(L"ContainerUI3"));
  if (!days) return;
  SYSTEMTIME now{};
  GetLocalTime(&now);
  const bool thisMonth = now.wYear == year && now.wMonth == month;
  const auto cells = calendar::MonthCells(year, month);
  int at = 0;
  for (int i = 0; i < days->GetCount() && at < 42; ++i) {
    CControlUI* button = days->GetItemAt(i);
    if (!button || wcscmp(button->GetClass(), L"ButtonUI") != 0) continue;
    const calendar::DayCell& cell = cells[at++];
    CDuiString number;
    number.Format(L"%d", cell.day);
    button->SetText(number);
    switch (cell.kind) {
      case calendar::kPrevMonth:
        button->ApplyAttributeList(L"name=\"btnPrevMonth\" normalimage=\"listitem_bk.png\" hotimage=\"allbtn_over.png\" "
                                   L"textcolor=\"#FFA7A6AA\" bkimage=\"listitem_bk.png\"");
        break;
      case calendar::kNextMonth:
        button->ApplyAttributeList(L"name=\"btnNextMonth\" normalimage=\"listitem_bk.png\" hotimage=\"allbtn_over.png\" "
                                   L"textcolor=\"#FFA7A6AA\" bkimage=\"listitem_bk.png\"");
        break;
      case calendar::kThisMonth:
        button->ApplyAttributeList(thisMonth && cell.day == now.wDay
                                       ? L"name=\"btnCurMonth\" normalimage=\"allbtn_down.png\" hotimage=\"allbtn_over.png\" "
                                         L"textcolor=\"#FF000000\""
                                       : L"name=\"btnCurMonth\" normalimage=\"listitem_bk.png\" hotimage=\"allbtn_over.png\" "
                                         L"textcolor=\"#FF000000\"");
        break;
    }
  }
}

bool CCalendarDlg::StepYear(int step) {
  CControlUI* box = m_PaintManager.FindControl(L"TXT_YEAR");
  if (!box) return false;
  const CDuiString shown = box->GetText();
  wchar_t* end = nullptr;
  long year = wcstol(shown, &end, 10) + step;
  bool ok = end != shown.GetData() && *end == 0 && year >= 1601 && year <= 9999;
  if (!ok) year = m_date.wYear;  // nothing a date can hold: back to the shown year
  CDuiString text;
  text.Format(L"%ld", year);
  box->SetText(text);
  m_date.wYear = static_cast<WORD>(year);
  return ok;
}

int CCalendarDlg::ComboMonth() {
  CControlUI* combo = m_PaintManager.FindControl(L"cbMonth");
  if (!combo) return m_date.wMonth;
  // Item texts are the number and one character after it ("3月").
  CDuiString text = combo->GetText();
  int month = text.GetLength() > 1 ? static_cast<int>(wcstol(text.Left(text.GetLength() - 1), nullptr, 10)) : 0;
  return month >= 1 && month <= 12 ? month : m_date.wMonth;
}

void CCalendarDlg::OnClick(TNotifyUI& msg) {
  CControlUI* sender = msg.pSender;
  if (!sender || wcscmp(sender->GetClass(), L"ButtonUI") != 0) return;
  const CDuiString name = sender->GetName();
  int year = m_date.wYear, month = m_date.wMonth;
  if (name == L"BTN_UP_MONTH") {
    month = month == 1 ? 12 : month - 1;
  } else if (name == L"BTN_UP_YEAR" || name == L"BTN_DOWN_YEAR") {
    StepYear(name == L"BTN_UP_YEAR" ? -1 : 1);
    year = m_date.wYear;
    month = ComboMonth();
  } else if (name == L"btnPrevMonth") {
    if (month == 1) {
      StepYear(-1);
      year = m_date.wYear;
      month = 12;
    } else {
      --month;
    }
  } else if (name == L"btnNextMonth") {
    if (month == 12) {
      StepYear(1);
      year = m_date.wYear;
      month = 1;
    } else {
      ++month;
    }
  } else if (name == L"btnCurMonth") {
    m_date.wDay = static_cast<WORD>(wcstol(sender->GetText(), nullptr, 10));
    ::SendMessageW(m_owner, WM_CALENDAR_PICKED, reinterpret_cast<WPARAM>(&m_date), m_fieldId);
    PostMessage(WM_CLOSE);
    return;
  } else {
    WindowImplBase::OnClick(msg);
    return;
  }
  DrawMonth(year, month);
}

void CCalendarDlg::Notify(TNotifyUI& msg) {
  if (msg.sType == DUI_MSGTYPE_WINDOWINIT) {
    OnWindowInit();
  } else if (msg.sType == DUI_MSGTYPE_RETURN) {
    StepYear(0);
    DrawMonth(m_date.wYear, ComboMonth());
  } else if (msg.sType == DUI_MSGTYPE_ITEMSELECT && msg.pSender && msg.pSender->GetName() == L"cbMonth") {
    DrawMonth(m_date.wYear, ComboMonth());
  } else if (msg.sType == DUI_MSGTYPE_CLICK) {
    OnClick(msg);
  }
}

LRESULT CCalendarDlg::OnKillFocus(UINT, WPARAM, LPARAM, BOOL& bHandled) {
  // Focus going to the month list keeps the calendar open.
  POINT cursor{};
  RECT rc{};
  GetCursorPos(&cursor);
  GetWindowRect(m_hWnd, &rc);
  const bool inside = cursor.x >= rc.left && cursor.x < rc.right && cursor.y >= rc.top && cursor.y < rc.bottom;
  if (!inside) PostMessage(WM_CLOSE);
  bHandled = FALSE;
  return 0;
}

LRESULT CCalendarDlg::HandleDefaultKey(WPARAM wParam) {
  if (wParam != VK_ESCAPE) return FALSE;
  Close();
  return TRUE;
}

CCalendarDlg* ShowCalendarPicker(HWND owner, const std::wstring& dateText, LPARAM fieldId, int anchorX, int anchorY) {
  auto* dlg = new CCalendarDlg(owner, dateText, fieldId, anchorX, anchorY);
  if (!dlg->Create(nullptr, L"", WS_VISIBLE, WS_EX_TOOLWINDOW | WS_EX_STATICEDGE, 0, 0, CCalendarDlg::kWidth,
                   CCalendarDlg::kHeight)) {
    delete dlg;
    return nullptr;
  }
  dlg->ShowWindow(true, true);
  return dlg;
}
