/*
 * Converts between a window's named controls and the store's paged history query. ReadQuery works
 * out the wanted page from the last answer, the caller runs the query, and UpdatePageInfo must
 * then receive the result, since the next move counts from it.
 */
#include "ui/chat/HistoryPager.h"

#include <string>

#include <trostel/UIlib.h>

using namespace Trostel;

namespace {

CControlUI* Control(CPaintManagerUI* manager, LPCTSTR name) { return manager ? manager->FindControl(name) : nullptr; }

// A missing control reads as empty text, which ReadQuery treats like a date left blank.
std::wstring TextOf(CPaintManagerUI* manager, LPCTSTR name) {
  CControlUI* control = Control(manager, name);
  return control ? std::wstring(control->GetText().str()) : std::wstring();
}

void SetText(CPaintManagerUI* manager, LPCTSTR name, const std::wstring& text) {
  if (CControlUI* control = Control(manager, name)) control->SetText(text.c_str());
}

// Moves stop at the ends: next on page 3 of 3 stays on 3, previous on page 1 stays on 1. An
// unknown move gives page 1.
int PageFor(int move, int current, int count) {
  switch (move) {
    case HISTORY_FIRST: return 1;
    case HISTORY_PREV: return current > 1 ? current - 1 : 1;
    case HISTORY_NEXT: return current < count ? current + 1 : current;
    case HISTORY_LAST: return count;
    default: return 1;
  }
}

}  // namespace

void CHistoryPager::ReadQuery(int move, LocalDAL::HistoryQuery& query) const {
  query.keyword = TextOf(manager, L"txtCondition");
  const std::wstring start = TextOf(manager, L"txtStartDate");
  // The added times make both days count in full. A blank date leaves the query's own value
  // untouched, so the caller's query should start without one.
  if (!start.empty()) query.startTime = start + L" 00:00:00";
  const std::wstring end = TextOf(manager, L"txtEndDate");
  if (!end.empty()) query.endTime = end + L" 23:59:59";
  query.page = PageFor(move, currentPage, pageCount);
  query.pageSize = kPageSize;
  query.pageCount = 0;
}

void CHistoryPager::UpdatePageInfo(int page, int count) {
  currentPage = page;
  pageCount = count;
  SetText(manager, L"txtIdx", std::to_wstring(page));
  SetText(manager, L"lblTotal", L"页/共" + std::to_wstring(count) + L"页");
  // Back arrows work past the first page, forward ones before the last; a
  // single page needs none. (An empty store answers 0 of 0, which counts as
  // standing on the last page.)
  const bool single = count == 1;
  // Page 2 of 3 enables all four arrows, page 1 of 3 only the forward pair, page 3 of 3 only the
  // back pair.
  const bool back = !single && (page >= count || page > 1);
  const bool forward = !single && page < count;
  const struct {
    LPCTSTR name;
    bool on;
  } arrows[] = {{L"btnFirst", back}, {L"btnPrev", back}, {L"btnNext", forward}, {L"btnLast", forward}};
  for (const auto& arrow : arrows) {
    if (CControlUI* button = Control(manager, arrow.name)) button->SetEnabled(arrow.on);
  }
}
