/*
 * Fills a borderless pop-up with numbered phrases and reports the chosen one to the owner window
 * through WM_QUICK_REPLY_CHOSEN. Init creates, places and shows the window, FillItems rebuilds the
 * rows, and a click or a forwarded Enter ends in Choose. m_rowCount drives both the window height
 * and the arrow wrap-around, so rows come and go through AddRow and ClearDropDownRows, which keep
 * it in step with the list. The object must live on the heap, because it deletes itself with its
 * window.
 */
#include "ui/replies/FastReplyListWnd.h"

#include "ui/main/DropDownList.h"
#include "ui/main/ListRowParts.h"
#include "ui/main/UiMessages.h"

using namespace Trostel;

namespace {

constexpr wchar_t kNumber[] = L"number";
constexpr wchar_t kPhrase[] = L"phrase";
// Rows 1 to 10 carry a number; later rows leave the label blank.
constexpr int kNumberedRows = 10;
// Travels in lParam, where Choose puts a phrase pointer, so the receiver has to test for this
// value before reading lParam as text.
constexpr LPARAM kShrinkAfterClick = -100;

// The phrase label shows its text as it stands: no mark-up is read in it.
constexpr wchar_t kRowTemplate[] =
    L"<ListContainerElement height=\"22\" padding=\"3,0,3,0\"><HorizontalLayout>"
    L"<Label name=\"number\" width=\"10\" showhtml=\"true\" />"
    L"<Control width=\"10\" />"
    L"<Label name=\"phrase\" padding=\"5,0,0,0\" textcolor=\"#FF333333\" endellipsis=\"true\" />"
    L"</HorizontalLayout></ListContainerElement>";

bool IsNoResult(CControlUI* row) { return row && row->GetName() == L"NoResultTip"; }

}  // namespace

CListUI* CFastReplyListWnd::List() { return static_cast<CListUI*>(m_pm.FindControl(kDropDownListName)); }

void CFastReplyListWnd::Init(CControlUI* anchor, HWND owner, int x, int y) {
  if (!anchor) return;
  m_anchor = anchor;
  // Set before Create, because WM_CREATE runs inside it and builds the skin at this width.
  m_width = kWidth;
  HWND parent = anchor->GetManager() ? anchor->GetManager()->GetPaintWindow() : owner;
  if (!m_hWnd && !Create(parent, L"", WS_POPUP | WS_CLIPSIBLINGS | WS_CLIPCHILDREN,
                         WS_EX_NOACTIVATE | WS_EX_TOOLWINDOW, CW_USEDEFAULT, CW_USEDEFAULT, 0, 0))
    return;
  m_owner = owner;
  m_x = x;
  m_y = y;
  AdjustDropDownHeight();
  ::ShowWindow(m_hWnd, SW_SHOWNOACTIVATE);
}

void CFastReplyListWnd::MoveTo(int x, int y) {
  m_x = x;
  m_y = y;
  AdjustDropDownHeight();
}

void CFastReplyListWnd::AdjustDropDownHeight() {
  if (!m_hWnd) return;
  const int height = DropDownHeight(m_rowCount, m_firstShow);
  // An empty list on first show is only 1 pixel wide. The flag is cleared after both sizes are
  // worked out, so a later empty list keeps the full width.
  const int width = m_rowCount == 0 && m_firstShow ? 1 : m_width;
  if (m_rowCount == 0) m_firstShow = false;
  ::SetWindowPos(m_hWnd, nullptr, m_x, m_y, width, height, SWP_NOACTIVATE | SWP_NOZORDER);
}

void CFastReplyListWnd::ClearDropDownRows() {
  if (CListUI* list = List()) list->RemoveAll();
  m_rowCount = 0;
  m_selection = 0;
}

bool CFastReplyListWnd::AddRow(int number, const std::wstring& phrase) {
  CListUI* list = List();
  CListContainerElementUI* row = list ? listrow::BuildRow(m_rowBuilder, kRowTemplate, &m_pm) : nullptr;
  if (!row) return false;
  if (CControlUI* label = m_pm.FindSubControlByName(row, kNumber)) {
    if (number <= kNumberedRows) {
      CDuiString text;
      // The remainder turns 10 into 0, so the labels run 1. to 9. and then 0.
      text.Format(L"{b}{c #1E90FF}%d.{/b}{/c}", number % kNumberedRows);
      label->SetText(text);
    }
  }
  if (CControlUI* label = m_pm.FindSubControlByName(row, kPhrase)) label->SetText(phrase.c_str());
  // A row the list refuses still belongs to this method and is freed; m_rowCount counts accepted
  // rows only.
  if (!list->Add(row)) {
    delete row;
    return false;
  }
  ++m_rowCount;
  return true;
}

// Numbering runs on across both lists: with three phrases in the first, the second starts at 4.
// The window keeps its old height until MoveTo or AdjustDropDownHeight is called.
void CFastReplyListWnd::FillItems(const std::vector<std::wstring>& first, const std::vector<std::wstring>& more) {
  ClearDropDownRows();
  int number = 0;
  for (const auto* phrases : {&first, &more})
    for (const std::wstring& phrase : *phrases) AddRow(++number, phrase);
  m_selection = 0;
  CListUI* list = List();
  if (!list) return;
  if (m_rowCount > 0) list->SelectItem(0, false, false);
  list->SetScrollPos(SIZE{0, 0});
}

void CFastReplyListWnd::SelectItem(int index) {
  // Stored before the range check, so m_selection may lie outside the rows; the Enter branch of
  // OnNavigationKey tests it again.
  m_selection = index;
  CListUI* list = List();
  if (!list || index < 0 || index >= m_rowCount) return;
  list->SelectItem(index, false, false);
  list->EnsureVisible(index);
}

std::wstring CFastReplyListWnd::RowText(int index) {
  CListUI* list = List();
  CControlUI* row = list && index >= 0 && index < list->GetCount() ? list->GetItemAt(index) : nullptr;
  CControlUI* label = row ? m_pm.FindSubControlByName(row, kPhrase) : nullptr;
  return label ? label->GetText().str() : std::wstring();
}

void CFastReplyListWnd::Choose(CControlUI* row) {
  CControlUI* label = m_pm.FindSubControlByName(row, kPhrase);
  // The copy outlives SendMessageW, which returns only after the owner has handled the message.
  // The pointer is dead after that, so the owner must copy the text if it keeps it.
  const std::wstring phrase = label ? label->GetText().str() : std::wstring();
  ::SendMessageW(m_owner, WM_QUICK_REPLY_CHOSEN, static_cast<WPARAM>(row->GetTag()),
                 reinterpret_cast<LPARAM>(phrase.c_str()));
}

void CFastReplyListWnd::OnNavigationKey(WPARAM key) {
  if (key == VK_UP || key == VK_DOWN) {
    if (m_rowCount == 0) return;
    const int step = key == VK_UP ? -1 : 1;
    // The second addition is needed because % keeps the sign in C++. With 5 rows, Up from 0 gives
    // (-1 + 5) % 5 = 4 and Down from 4 gives 5 % 5 = 0.
    SelectItem(((m_selection + step) % m_rowCount + m_rowCount) % m_rowCount);
    return;
  }
  if (key != VK_RETURN || m_rowCount == 0 || !::IsWindowVisible(m_hWnd)) return;
  CListUI* list = List();
  CControlUI* row = list && m_selection >= 0 && m_selection < list->GetCount() ? list->GetItemAt(m_selection) : nullptr;
  if (!row || IsNoResult(row)) return;
  Choose(row);
  ::ShowWindow(m_hWnd, SW_HIDE);
  // Cleared last, because Choose reads the tag and the phrase from the row.
  ClearDropDownRows();
}

void CFastReplyListWnd::Notify(TNotifyUI& msg) {
  if (msg.sType != DUI_MSGTYPE_ITEMCLICK || !msg.pSender || IsNoResult(msg.pSender)) return;
  // The phrase is sent at once, while the second message is posted and so reaches the owner after
  // this click has been dealt with. Unlike Enter, a click neither hides nor empties the list here.
  Choose(msg.pSender);
  ::PostMessageW(m_owner, WM_QUICK_REPLY_CHOSEN, 0, kShrinkAfterClick);
}

LRESULT CFastReplyListWnd::HandleMessage(UINT uMsg, WPARAM wParam, LPARAM lParam) {
  static constexpr MessageRoute<CFastReplyListWnd> kMessages[] = {
      {WM_CREATE, &CFastReplyListWnd::OnCreateMessage},
      {WM_SIZE, &CFastReplyListWnd::OnSizeMessage},
      {WM_KEYDOWN, &CFastReplyListWnd::OnKeyDownMessage},
      {WM_KEYUP, &CFastReplyListWnd::OnKeyUpMessage},
      {WM_KILLFOCUS, &CFastReplyListWnd::OnSwallowedMessage},
      {WM_MOUSEWHEEL, &CFastReplyListWnd::OnSwallowedMessage},
  };
  LRESULT result = 0;
  // Own handlers come first, then the paint manager, then the window default.
  if (RouteMessage(this, kMessages, uMsg, wParam, lParam, result)) return result;
  if (m_pm.MessageHandler(uMsg, wParam, lParam, result)) return result;
  return CWindowWnd::HandleMessage(uMsg, wParam, lParam);
}

Answer CFastReplyListWnd::OnCreateMessage(WPARAM, LPARAM) {
  m_pm.Init(m_hWnd);
  BuildDropDownListSkin(m_pm, this, m_width);
  return 0;
}

// Only the list shows: the grey frame's outer 8 pixels are cut away.
Answer CFastReplyListWnd::OnSizeMessage(WPARAM kind, LPARAM) {
  if (kind == SIZE_MINIMIZED) return kPassOn;
  // The system owns the region once SetWindowRgn has taken it, so it is not deleted here.
  RECT rc{};
  ::GetClientRect(m_hWnd, &rc);
  ::SetWindowRgn(m_hWnd, ::CreateRectRgn(rc.left + 8, rc.top + 8, rc.right - 8, rc.bottom - 8), TRUE);
  return kPassOn;
}

// The workbench keeps the pop-up for its lifetime: Esc hides and empties it.
Answer CFastReplyListWnd::OnKeyDownMessage(WPARAM key, LPARAM) {
  if (key == VK_ESCAPE) {
    ::ShowWindow(m_hWnd, SW_HIDE);
    ClearDropDownRows();
  }
  return 0;
}

Answer CFastReplyListWnd::OnKeyUpMessage(WPARAM key, LPARAM) {
  OnNavigationKey(key);
  return 0;
}

Answer CFastReplyListWnd::OnSwallowedMessage(WPARAM, LPARAM) { return 0; }

void CFastReplyListWnd::OnFinalMessage(HWND) {
  m_pm.RemoveNotifier(this);
  delete this;
}
