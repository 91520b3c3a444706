// The labels' mark-up: tags in "<b>..</b>" or "{b}..{/b}" form, both allowed
// in one string. Each tag kind nests on its own, so "{b}{c #1E90FF}1.{/b}{/c}"
// works; a tag that cannot be read prints as text.
//
// Threads: parsing and measuring run on the UI thread, as the labels do.
#pragma once

#include "trostel/Render.h"

namespace Trostel {

struct UILIB_API THtmlStyle {
  bool bold = false;
  bool italic = false;
  bool underline = false;
  bool strike = false;
  bool hasColor = false;
  DWORD color = 0;
  int font = -1;    // index in the window's font list, -1 the control's own
  int link = -1;    // index in THtmlText::links
  int paragraphSpacing = 0;
  int lineHeight = 0;
  bool operator==(const THtmlStyle& o) const;
};

struct UILIB_API THtmlItem {
  enum Kind { Text, Image, NewLine, Offset };
  Kind kind = Text;
  std::wstring text;  // the text, or the image string
  int offset = 0;     // horizontal offset in pixels
  THtmlStyle style;
};

struct UILIB_API THtmlText {
  std::vector<THtmlItem> items;
  std::vector<std::wstring> links;  // targets of the link runs
  std::wstring PlainText() const;
};

UILIB_API THtmlText ParseShowHtml(LPCTSTR markup);

// Width and height of the mark-up on one line (offsets included, images
// 0 wide unless their dest gives a size).
UILIB_API SIZE MeasureShowHtml(const THtmlText& text, const TFontInfo* font);

}  // namespace Trostel
