// What the rich edit's model (RichEdit.cpp) and its view (RichEditView.cpp)
// share.
#pragma once

#include "trostel/RichEdit.h"

namespace Trostel {

namespace richedit {

constexpr wchar_t kObjectChar = 0xFFFC;
constexpr int kTwipsPerPixel = 15;
constexpr int kTabStop = 48;  // 720 twips
constexpr DWORD kSelectionColor = 0xFF3399FF;
constexpr DWORD kInactiveSelectionColor = 0xFFC8C8C8;

// ARGB of skins to the rich edit's 0x00BBGGRR.
inline COLORREF ToColorRef(DWORD argb) { return RGB((argb >> 16) & 0xFF, (argb >> 8) & 0xFF, argb & 0xFF); }

}  // namespace richedit

// An embedded picture, decoded once per path: every frame with its delay.
struct CRichEditUI::Picture {
  TImageInfo info;
  bool loaded = false;
  ~Picture() {
    for (HBITMAP frame : info.frames) DeleteObject(frame);
  }
};

}  // namespace Trostel
