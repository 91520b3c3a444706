// The desktop clipboard as the edits use it: text, and pictures as 32-bit
// bitmaps.
#pragma once

#include <string>

#include <windows.h>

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
}  // namespace Trostel
