// What the edit and the rich edit share: the desktop clipboard (text, and
// pictures as 32-bit bitmaps), words, and the caret that tells the input
// method where its pre-edit goes.
#pragma once

#include <string>

#include <windows.h>

#include "trostel/Edit.h"

namespace Trostel {
namespace clipboard {

// Puts text (paragraph ends as "\r\n") and, when given, a copy of a picture
// on the clipboard, replacing what it held. False when it cannot be opened.
bool Put(HWND owner, const std::wstring& text, HBITMAP picture = nullptr);
// The clipboard's text, empty when it holds none.
bool GetText(HWND owner, std::wstring* text);
// A copy of the clipboard's picture (the caller deletes it), or null.
HBITMAP GetPicture(HWND owner);

}  // namespace clipboard

namespace editing {

// Letters, digits and CJK make words; blanks, punctuation and paragraph
// ends stand apart.
int CharClass(wchar_t ch);
// The start of the word before `at`, and the end of the word at `at` with
// the blanks after it.
long WordStart(const std::wstring& text, long at);
long WordEnd(const std::wstring& text, long at);
// Moves the window's caret, and with it the input method's pre-edit, to a
// point of its client area.
void PlaceImeCaret(HWND hwnd, POINT pt);
// The caret's blink half-period, one for every edit.
constexpr UINT kCaretBlinkTime = CEditUI::kCaretBlinkTime;

}  // namespace editing
}  // namespace Trostel
