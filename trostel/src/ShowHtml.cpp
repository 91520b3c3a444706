/*
 * Turns mark-up with one-letter tags in angle or curly brackets into a flat list of items, and
 * measures such a list. The parser goes through the string once, collecting plain characters in a
 * run. Before a tag changes the style, the run is stored with the style valid until then, so each
 * item carries a full copy of its style and later stages need no nesting. Measuring walks the
 * items from left to right and starts a new line only at NewLine items; it does not wrap.
 */
#include "trostel/ShowHtml.h"
#include "trostel/MessageMap.h"

#include <algorithm>
#include <cwctype>

namespace Trostel {

// Flush joins neighbouring texts whose styles compare equal, so a field added to the style has to
// be compared here too, or text with different looks would merge.
bool THtmlStyle::operator==(const THtmlStyle& o) const {
  return bold == o.bold && italic == o.italic && underline == o.underline && strike == o.strike &&
         hasColor == o.hasColor && color == o.color && font == o.font && link == o.link &&
         paragraphSpacing == o.paragraphSpacing && lineHeight == o.lineHeight;
}

// Pictures and offsets leave no trace in the plain text.
std::wstring THtmlText::PlainText() const {
  std::wstring out;
  for (const auto& item : items) {
    if (item.kind == THtmlItem::Text) out += item.text;
    if (item.kind == THtmlItem::NewLine) out += L'\n';
  }
  return out;
}

namespace {

// One stack per tag kind: closing a kind restores that kind's previous
// value and leaves the others alone, which is what mis-nested mark-up needs.
struct StyleStacks {
  std::vector<bool> bold, italic, underline, strike;
  // The flag is stored with the colour, so that closing the outermost colour brings back "no
  // colour set" and not just a value.
  std::vector<std::pair<bool, DWORD>> color;
  std::vector<int> font, link, paragraph, lineHeight;
};

template <class T>
void Pop(std::vector<T>& stack, T& value) {
  // A closing tag without an opening one finds nothing to restore and leaves the style as it is.
  if (stack.empty()) return;
  value = stack.back();
  stack.pop_back();
}

// Accepts the text only if it is a number to its very end, so "12px" fails. Empty text is refused
// first, because wcstol would give 0 for it without complaint. Values are limited to
// -100000..100000.
bool ParseInt(const std::wstring& text, int* value) {
  if (text.empty()) return false;
  wchar_t* end = nullptr;
  long v = wcstol(text.c_str(), &end, 10);
  if (*end) return false;
  *value = static_cast<int>(v < -100000 ? -100000 : v > 100000 ? 100000 : v);
  return true;
}

class Parser {
 public:
  // Only the pointer is kept, so the mark-up must outlive Run. Null is read as empty mark-up.
  explicit Parser(LPCTSTR markup) : m_p(markup ? markup : L"") {}

  // A bracket that doesn't start a known tag is taken as an ordinary character, and reading goes
  // on right behind it. Run moves the result out, so a parser serves for one run only.
  THtmlText Run() {
    std::wstring run;
    while (*m_p) {
      if ((*m_p == L'<' || *m_p == L'{') && Tag(run)) continue;
      run += *m_p++;
    }
    Flush(run);
    return std::move(m_out);
  }

 private:
  void Flush(std::wstring& run) {
    if (run.empty()) return;
    // Text in an unchanged style extends the last item. This also mends a run that was flushed for
    // a tag which then turned out to be plain text.
    if (!m_out.items.empty() && m_out.items.back().kind == THtmlItem::Text && m_out.items.back().style == m_style) {
      m_out.items.back().text += run;
    } else {
      THtmlItem item;
      item.text = run;
      item.style = m_style;
      m_out.items.push_back(std::move(item));
    }
    run.clear();
  }

  // The item takes the style of this moment. Callers flush the run first, or the text before the
  // tag would land behind the item.
  void Push(THtmlItem::Kind kind, std::wstring text = std::wstring(), int offset = 0) {
    THtmlItem item;
    item.kind = kind;
    item.text = std::move(text);
    item.offset = offset;
    item.style = m_style;
    m_out.items.push_back(std::move(item));
  }

  // Reads one tag at m_p; false (and nothing consumed) when it is not one
  // we know, so it prints as text.
  bool Tag(std::wstring& run) {
    wchar_t close = *m_p == L'<' ? L'>' : L'}';
    // The search stops at another opening bracket, so in "{x {b}" the first bracket prints as text
    // and "{b}" is still read as a tag.
    const wchar_t* end = m_p + 1;
    while (*end && *end != close && *end != L'<' && *end != L'{') ++end;
    if (*end != close) return false;
    std::wstring body(m_p + 1, end);
    bool ending = !body.empty() && body[0] == L'/';
    if (ending) body.erase(0, 1);
    size_t space = body.find(L' ');
    std::wstring name = body.substr(0, space);
    // Without a space the whole body is the name and the argument stays empty. Spaces around the
    // argument are cut off: "{f  2 }" gives the name "f" and the argument "2".
    std::wstring arg = space == std::wstring::npos ? std::wstring() : body.substr(space + 1);
    while (!arg.empty() && arg[0] == L' ') arg.erase(0, 1);
    while (!arg.empty() && arg.back() == L' ') arg.pop_back();
    if (name.size() != 1) return false;
    wchar_t tag = static_cast<wchar_t>(towlower(name[0]));
    if (!Apply(tag, ending, arg, run)) return false;
    // Moved only after the tag has been accepted, so a refused one prints in full.
    m_p = end + 1;
    return true;
  }

  bool Apply(wchar_t tag, bool ending, const std::wstring& arg, std::wstring& run) {
    return ending ? Close(tag, run) : Open(tag, arg, run);
  }

  bool Close(wchar_t tag, std::wstring& run) {
    Flush(run);
    switch (tag) {
      case L'b': Pop(m_st.bold, m_style.bold); return true;
      case L'i': Pop(m_st.italic, m_style.italic); return true;
      case L'u': Pop(m_st.underline, m_style.underline); return true;
      case L's': Pop(m_st.strike, m_style.strike); return true;
      case L'c': PopColor(); return true;
      case L'f': Pop(m_st.font, m_style.font); return true;
      case L'a': Pop(m_st.link, m_style.link); return true;
      case L'y': Pop(m_st.lineHeight, m_style.lineHeight); return true;
      case L'p':
        // The spacing is restored before the break is stored, so the break that ends a paragraph
        // carries the outer spacing.
        Pop(m_st.paragraph, m_style.paragraphSpacing);
        Push(THtmlItem::NewLine);
        return true;
      case L'h': case L'r': return true;
      // "n" and "x" have nothing to close, so "{/n}" prints as text.
      default: return false;
    }
  }

  bool Open(wchar_t tag, const std::wstring& arg, std::wstring& run) {
    using TagRoute = RouteRow<wchar_t, bool (Parser::*)(wchar_t, const std::wstring&, std::wstring&)>;
    static constexpr TagRoute kTags[] = {
        {L'b', &Parser::OpenStyle},      {L'u', &Parser::OpenStyle},          {L's', &Parser::OpenStyle},
        {L'i', &Parser::OpenItalic},     {L'c', &Parser::OpenColor},          {L'f', &Parser::OpenFont},
        {L'a', &Parser::OpenLink},       {L'x', &Parser::OpenOffset},         {L'y', &Parser::OpenLineHeight},
        {L'p', &Parser::OpenParagraph},  {L'n', &Parser::OpenNewLine},        {L'h', &Parser::OpenIgnored},
        {L'r', &Parser::OpenIgnored},
    };
    // The tag is passed twice: as the key to look up and as the handler's first argument, which
    // OpenStyle needs to tell its three letters apart.
    return Route(this, kTags, tag, tag, arg, run);
  }

  // The opening tags, each false when its argument is broken (the tag then
  // prints as text).
  bool OpenStyle(wchar_t tag, const std::wstring& arg, std::wstring& run) {
    if (!arg.empty()) return false;
    Flush(run);
    if (tag == L'b') { m_st.bold.push_back(m_style.bold); m_style.bold = true; }
    if (tag == L'u') { m_st.underline.push_back(m_style.underline); m_style.underline = true; }
    if (tag == L's') { m_st.strike.push_back(m_style.strike); m_style.strike = true; }
    return true;
  }

  // "{i}" italic, "{i file}" a picture.
  bool OpenItalic(wchar_t, const std::wstring& arg, std::wstring& run) {
    Flush(run);
    if (arg.empty()) {
      m_st.italic.push_back(m_style.italic);
      m_style.italic = true;
    } else {
      Push(THtmlItem::Image, arg);
    }
    return true;
  }

  bool OpenColor(wchar_t, const std::wstring& arg, std::wstring& run) {
    Flush(run);
    if (arg.empty()) {
      // A bare "{c}" ends the colour, as a close tag would.
      PopColor();
      return true;
    }
    DWORD color = 0;
    // The stack is touched only once the colour has been read, so a broken tag leaves nothing
    // behind for a later close tag to restore.
    if (!ParseColor(arg.c_str(), &color)) return false;
    m_st.color.emplace_back(m_style.hasColor, m_style.color);
    m_style.hasColor = true;
    m_style.color = color;
    return true;
  }

  bool OpenFont(wchar_t, const std::wstring& arg, std::wstring& run) {
    int number = 0;
    if (!ParseInt(arg, &number)) return false;
    Flush(run);
    m_st.font.push_back(m_style.font);
    m_style.font = number;
    return true;
  }

  bool OpenLink(wchar_t, const std::wstring& arg, std::wstring& run) {
    Flush(run);
    m_st.link.push_back(m_style.link);
    // The style holds an index into links, taken before the address is added, so the first link
    // gets 0. An empty argument still adds an entry, which keeps the indexes in step.
    m_style.link = static_cast<int>(m_out.links.size());
    m_out.links.push_back(arg);
    return true;
  }

  bool OpenOffset(wchar_t, const std::wstring& arg, std::wstring& run) {
    int number = 0;
    if (!ParseInt(arg, &number)) return false;
    Flush(run);
    Push(THtmlItem::Offset, std::wstring(), number);
    return true;
  }

  bool OpenLineHeight(wchar_t, const std::wstring& arg, std::wstring& run) {
    int number = 0;
    if (!ParseInt(arg, &number)) return false;
    Flush(run);
    m_st.lineHeight.push_back(m_style.lineHeight);
    m_style.lineHeight = number;
    return true;
  }

  bool OpenParagraph(wchar_t, const std::wstring& arg, std::wstring& run) {
    int number = 0;
    // A bare "{p}" is valid and sets a spacing of 0; only an argument that isn't a number is
    // refused.
    if (!arg.empty() && !ParseInt(arg, &number)) return false;
    Flush(run);
    // A paragraph starts a line, unless a break just did.
    if (!m_out.items.empty() && m_out.items.back().kind != THtmlItem::NewLine) Push(THtmlItem::NewLine);
    // Set after the break above, so the new spacing applies to breaks inside the paragraph: in "{p
    // 6}a{n}b{/p}" only the one from "{n}" carries 6.
    m_st.paragraph.push_back(m_style.paragraphSpacing);
    m_style.paragraphSpacing = number;
    return true;
  }

  bool OpenNewLine(wchar_t, const std::wstring& arg, std::wstring& run) {
    if (!arg.empty()) return false;
    Flush(run);
    Push(THtmlItem::NewLine);
    return true;
  }

  bool OpenIgnored(wchar_t, const std::wstring&, std::wstring& run) {
    Flush(run);
    return true;
  }

  void PopColor() {
    if (m_st.color.empty()) return;
    m_style.hasColor = m_st.color.back().first;
    m_style.color = m_st.color.back().second;
    m_st.color.pop_back();
  }

  const wchar_t* m_p;
  THtmlText m_out;
  THtmlStyle m_style;
  StyleStacks m_st;
};

}  // namespace

THtmlText ParseShowHtml(LPCTSTR markup) { return Parser(markup).Run(); }

// The height counts from the top of the first line to the bottom of the current one, so empty text
// still measures one line high, and a break at the very end adds an empty line.
SIZE MeasureShowHtml(const THtmlText& text, const TFontInfo* font) {
  ITextMeasurer* measurer = GetTextMeasurer();
  int lineHeight = measurer->LineHeight(font);
  int x = 0, width = 0, height = lineHeight, lineTop = 0;
  for (const auto& item : text.items) {
    switch (item.kind) {
      case THtmlItem::Text: {
        // A copy, so the caller's font stays as it was. The style can add bold but never takes it
        // away from a font that is bold already.
        TFontInfo styled = font ? *font : TFontInfo();
        styled.bBold = styled.bBold || item.style.bold;
        x += measurer->MeasureText(&styled, item.text.c_str(), static_cast<int>(item.text.size())).cx;
        // A line height can only make the line taller; one below the font's own has no effect.
        if (item.style.lineHeight > 0) height = std::max<int>(height, lineTop + item.style.lineHeight);
        break;
      }
      case THtmlItem::Image: {
        TDrawInfo info;
        // The pen moves by the right edge of the picture's rectangle, so a gap on its left counts
        // as well. A picture without a usable width takes no room.
        if (info.Parse(item.text.c_str()) && info.rcDest.right > info.rcDest.left) x += info.rcDest.right;
        break;
      }
      case THtmlItem::Offset:
        x += item.offset;
        break;
      case THtmlItem::NewLine:
        width = std::max(width, x);
        x = 0;
        lineTop = height + item.style.paragraphSpacing;
        height = lineTop + lineHeight;
        break;
    }
  }
  // The last line has no break behind it, so its width is taken in here.
  width = std::max(width, x);
  return SIZE{std::max(width, 0), height};
}

}  // namespace Trostel
