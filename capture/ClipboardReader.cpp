// The clipboard reader: a picture becomes a PNG file handed over as
// WM_INSERT_IMAGE, then text is handed over as WM_INSERT_TEXT.
#include "CaptureState.h"

#include <cstdio>
#include <string>

namespace {

// Text beyond this many characters is no message anyone typed: it is left
// on the clipboard rather than copied into the conversation.
constexpr SIZE_T kMaxTextCharacters = SIZE_T(16) << 20;

bool TooLong(SIZE_T characters) {
  if (characters <= kMaxTextCharacters) return false;
  std::fprintf(stderr, "Capvik: clipboard text of %zu characters not pasted (limit %zu)\n", size_t(characters),
               size_t(kMaxTextCharacters));
  return true;
}

std::wstring LockedUnicodeText(HANDLE memory, bool& refused) {
  SIZE_T size = GlobalSize(memory);
  refused = TooLong(size / sizeof(wchar_t));
  if (refused) return {};
  auto* text = static_cast<const wchar_t*>(GlobalLock(memory));
  if (!text) return {};
  std::wstring copy(text, size / sizeof(wchar_t));
  GlobalUnlock(memory);
  return copy.substr(0, copy.find(L'\0'));
}

std::wstring LockedAnsiText(HANDLE memory, bool& refused) {
  SIZE_T size = GlobalSize(memory);
  refused = TooLong(size);
  if (refused) return {};
  auto* text = static_cast<const char*>(GlobalLock(memory));
  if (!text) return {};
  std::string bytes(text, size);
  GlobalUnlock(memory);
  bytes = bytes.substr(0, bytes.find('\0'));
  if (bytes.empty()) return {};
  int count = MultiByteToWideChar(CP_ACP, 0, bytes.data(), int(bytes.size()), nullptr, 0);
  std::wstring wide(size_t(count > 0 ? count : 0), L'\0');
  if (count > 0) MultiByteToWideChar(CP_ACP, 0, bytes.data(), int(bytes.size()), wide.data(), count);
  return wide;
}

}  // namespace

BOOL GetClipBoardData(HWND owner, LPCWSTR folder) {
  if (!OpenClipboard(owner)) return 0;
  if (IsClipboardFormatAvailable(CF_BITMAP) || IsClipboardFormatAvailable(CF_DIB)) {
    // The clipboard keeps its bitmap: it is read, not taken.
    auto bitmap = static_cast<HBITMAP>(GetClipboardData(CF_BITMAP));
    // A picture the layer refused (over its pixel limit) or that could not
    // be written is not reported as inserted.
    std::wstring path;
    if (SavePicture(bitmap, folder, path) && owner)
      SendMessageW(owner, WM_INSERT_IMAGE, 0, reinterpret_cast<LPARAM>(path.c_str()));
  }
  std::wstring text;
  bool refused = false;
  if (IsClipboardFormatAvailable(CF_UNICODETEXT)) {
    if (HANDLE memory = GetClipboardData(CF_UNICODETEXT)) text = LockedUnicodeText(memory, refused);
  } else if (IsClipboardFormatAvailable(CF_TEXT)) {
    if (HANDLE memory = GetClipboardData(CF_TEXT)) text = LockedAnsiText(memory, refused);
  } else {
    return CloseClipboard();
  }
  if (owner && !refused) SendMessageW(owner, WM_INSERT_TEXT, 1, reinterpret_cast<LPARAM>(text.c_str()));
  return CloseClipboard();
}
