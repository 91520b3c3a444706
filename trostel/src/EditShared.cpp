/*
 * Gives the edit controls copy and paste through the desktop clipboard, word stepping and caret
 * placement. Put, GetText and GetPicture go through Open and, once it succeeds, must reach
 * CloseClipboard, since no other window can open the clipboard until then. Pictures cross in
 * either direction as copies made by CopyOf. WordStart and WordEnd walk the text by the classes
 * CharClass returns.
 */
#include "EditShared.h"

#include <cwctype>

#include <cstring>
#include <cwchar>

namespace Trostel {
namespace clipboard {

namespace {

// Another window (or thread) may hold the clipboard open for a moment.
bool Open(HWND owner) {
  // Twenty tries 5 ms apart block the caller for about 100 ms at worst.
  for (int attempt = 0; attempt < 20; ++attempt) {
    if (OpenClipboard(owner)) return true;
    Sleep(5);
  }
  return false;
}

HBITMAP CopyOf(HBITMAP bitmap) {
  platform::ImageFrame frame;
  if (!bitmap || !platform::FrameFromBitmap(bitmap, &frame)) return nullptr;
  return platform::CreateBitmapFromFrame(frame);
}

}  // namespace

bool Put(HWND owner, const std::wstring& text, HBITMAP picture) {
  if (!Open(owner)) return false;
  EmptyClipboard();
  if (!text.empty()) {
    HGLOBAL block = GlobalAlloc(GMEM_MOVEABLE, (text.size() + 1) * sizeof(wchar_t));
    if (auto* chars = static_cast<wchar_t*>(GlobalLock(block))) {
      wmemcpy(chars, text.c_str(), text.size() + 1);
      GlobalUnlock(block);
      // A successful call hands the block to the system, so it is freed here only on failure.
      if (!SetClipboardData(CF_UNICODETEXT, block)) GlobalFree(block);
    }
  }
  if (HBITMAP copy = CopyOf(picture)) {
    if (!SetClipboardData(CF_BITMAP, copy)) DeleteObject(copy);
  }
  CloseClipboard();
  return true;
}

bool GetText(HWND owner, std::wstring* text) {
  text->clear();
  if (!IsClipboardFormatAvailable(CF_UNICODETEXT) || !Open(owner)) return false;
  if (HANDLE block = GetClipboardData(CF_UNICODETEXT)) {
    if (auto* chars = static_cast<const wchar_t*>(GlobalLock(block))) {
      // The block may be larger than its text or lack a terminator, so its size bounds the scan.
      size_t room = GlobalSize(block) / sizeof(wchar_t);
      text->assign(chars, wcsnlen(chars, room));
      GlobalUnlock(block);
    }
  }
  CloseClipboard();
  return !text->empty();
}

HBITMAP GetPicture(HWND owner) {
  if (!IsClipboardFormatAvailable(CF_BITMAP) || !Open(owner)) return nullptr;
  // The clipboard keeps its bitmap: copy it while the clipboard is open.
  HBITMAP copy = CopyOf(static_cast<HBITMAP>(GetClipboardData(CF_BITMAP)));
  CloseClipboard();
  return copy;
}

}  // namespace clipboard

namespace editing {

int CharClass(wchar_t ch) {
  // Tested first: iswspace would class '\r' as blank, and 0xFFFC would pass the >= 0x2E80 test
  // below.
  if (ch == L'\r' || ch == 0xFFFC) return 3;
  if (iswspace(static_cast<wint_t>(ch))) return 0;
  if (iswalnum(static_cast<wint_t>(ch)) || ch == L'_' || ch >= 0x2E80) return 1;
  return 2;
}

// In "foo  bar" from 5, the blanks are skipped back to 3, then the word to 0.
long WordStart(const std::wstring& text, long at) {
  while (at > 0 && CharClass(text[static_cast<size_t>(at - 1)]) == 0) --at;
  if (at == 0) return 0;
  int kind = CharClass(text[static_cast<size_t>(at - 1)]);
  while (at > 0 && CharClass(text[static_cast<size_t>(at - 1)]) == kind) --at;
  return at;
}

// In "foo  bar" from 0, the word ends at 3 and its blanks at 5.
long WordEnd(const std::wstring& text, long at) {
  long length = static_cast<long>(text.size());
  if (at < length) {
    int kind = CharClass(text[static_cast<size_t>(at)]);
    while (at < length && CharClass(text[static_cast<size_t>(at)]) == kind) ++at;
  }
  while (at < length && CharClass(text[static_cast<size_t>(at)]) == 0) ++at;
  return at;
}

void PlaceImeCaret(HWND hwnd, POINT pt) {
  SetCaretPos(pt.x, pt.y);
  if (HIMC context = ImmGetContext(hwnd)) {
    COMPOSITIONFORM form{};
    form.dwStyle = CFS_POINT;
    form.ptCurrentPos = pt;
    ImmSetCompositionWindow(context, &form);
    ImmReleaseContext(hwnd, context);
  }
}

}  // namespace editing
}  // namespace Trostel
