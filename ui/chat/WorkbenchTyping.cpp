// Typing in the input box: a "/" and a keyword offer the matching quick
// replies in the pop-up, and a chosen one replaces what was typed for it.
#include <trostel/RichEdit.h>

#include <algorithm>

#include "model/EmoticonTable.h"
#include "ui/chat/DlgWorkbench.h"

using namespace Trostel;

namespace {

constexpr int kReplyRowHeight = 25;
constexpr int kMostReplyRows = 10;
constexpr WPARAM kSlashKey = 0xBF;

// The "/" word the caret ends: from the last "/" before the caret; empty
// when there is none or a blank follows the slash.
std::wstring SlashWordBeforeCaret(const std::wstring& text, LONG caret) {
  if (caret == 0) return text;
  if (text.empty()) return std::wstring();
  const std::wstring before = text.substr(0, std::min<size_t>(static_cast<size_t>(caret), text.size()));
  const size_t slash = before.rfind(L'/');
  if (slash == std::wstring::npos) return std::wstring();
  std::wstring word = before.substr(slash);
  if (word.size() > 1 && word[1] == L' ') return std::wstring();
  return word;
}

// Row of a keyword ending in a digit: "1" the first row, "0" the tenth; -1
// for any other keyword.
int RowOfDigit(const std::wstring& keyword) {
  if (keyword.empty()) return -1;
  const wchar_t last = keyword.back();
  if (last == L'0') return 9;
  return last >= L'1' && last <= L'9' ? last - L'1' : -1;
}

}  // namespace

void CDlgWorkbench::OnInputKey(WPARAM key) {
  if (key == VK_ESCAPE) {
    m_replyPopup->ClearAndHide();
    return;
  }
  if (key == VK_UP || key == VK_DOWN) {
    m_replyPopup->ForwardKeyUp(key);
    return;
  }
  LONG caret = m_input->GetSel().cpMin;
  // An input method turns the slash key into "、".
  if (key == kSlashKey && caret > 0 && m_input->GetTextRange(caret - 1, caret).str() == L"、") {
    m_input->SetSel(caret - 1, caret);
    m_input->ReplaceSel(L"/", true);
    caret = m_input->GetSel().cpMin;
  }
  const std::wstring word = SlashWordBeforeCaret(m_input->GetText().str(), caret);
  if (word.empty()) {
    m_replyPopup->ClearAndHide();
    return;
  }
  if (word[0] != L'/') return;
  const std::wstring keyword = word.substr(1);
  if (keyword == m_lastReplyKeyword) {
    if (key == VK_RETURN) m_replyPopup->ForwardKeyUp(VK_RETURN);
    if (keyword.size() > 1) return;
  }
  ShowQuickReplyMatches(keyword);
}

void CDlgWorkbench::ShowQuickReplyMatches(const std::wstring& keyword) {
  m_lastReplyKeyword = keyword;
  const int matches = m_replyPopup->FillMatches(keyword);
  const int row = RowOfDigit(keyword);
  if (matches <= 0) {
    if (row >= 0) m_replyPopup->SelectRow(row);
    else m_replyPopup->Hide();
    return;
  }
  RECT window{};
  ::GetWindowRect(m_hWnd, &window);
  MONITORINFO monitor{};
  monitor.cbSize = sizeof monitor;
  ::GetMonitorInfoW(::MonitorFromWindow(m_hWnd, MONITOR_DEFAULTTONEAREST), &monitor);
  const POINT caret = m_input->PosFromChar(m_input->GetSel().cpMin);
  const LONG lowest = monitor.rcWork.bottom - kReplyRowHeight * std::min(matches, kMostReplyRows);
  m_replyPopup->ShowAt({caret.x + window.left + 5, std::min(caret.y + window.top, lowest)}, matches);
  if (row >= 0) m_replyPopup->SelectRow(row);
}

LRESULT CDlgWorkbench::OnQuickReplyChosen(WPARAM, LPARAM lParam, bool& handled) {
  handled = true;
  if (lParam == -100) {
    m_replyPopup->Shrink();
    return 0;
  }
  if (!lParam || !m_input) return 0;
  const LONG caret = m_input->GetSel().cpMin;
  const LONG from = std::max<LONG>(0, caret - 1 - static_cast<LONG>(m_lastReplyKeyword.size()));
  m_input->SetSel(from, caret);
  SendTextWithEmoticons(reinterpret_cast<LPCWSTR>(lParam), m_hWnd, 0);
  m_sendKindHints[m_currentSid] = 2;
  return 0;
}
