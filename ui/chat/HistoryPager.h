// The paging of every history view (the chat window's history panel, the
// message manager, the workbench's chat-history tab): it reads the search
// text, the date range and the wanted page from the window's controls into
// a page request, and shows what the store answered (page number, page
// count, which arrows work). Every control is looked up by name and is
// optional: a window without one simply does not show that part.
//
// Threads: UI thread only.
#pragma once

#include "localdb/DALCommon.h"

namespace Trostel {
class CPaintManagerUI;
}

// The pager's moves, as the arrows ask for them.
enum EHistoryMove { HISTORY_FIRST = 0, HISTORY_PREV = 1, HISTORY_NEXT = 2, HISTORY_LAST = 3 };

class CHistoryPager {
 public:
  static constexpr int kPageSize = 60;

  explicit CHistoryPager(Trostel::CPaintManagerUI* pm = nullptr) : manager(pm) {}

  // Fills `query` for `move` from "txtCondition", "txtStartDate" and
  // "txtEndDate" and the last page shown. The store corrects the page (a
  // fresh pager asks "last" as page 0, which the store turns into the last
  // page) and writes the page count.
  void ReadQuery(int move, LocalDAL::HistoryQuery& query) const;
  // Remembers what the store answered and shows it in "txtIdx" and
  // "lblTotal"; enables the four arrows by where the page stands.
  void UpdatePageInfo(int page, int count);
  // Forgets the pages: the next "last" asks the store afresh.
  void Reset() { pageCount = currentPage = 0; }

  Trostel::CPaintManagerUI* manager;  // where the controls are found; not owned
  int pageCount = 0;                  // of the last page read; 0 at start and after Reset
  int currentPage = 0;                // number of the last page read
};
