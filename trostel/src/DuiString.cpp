/*
 * Provides the wide string class, the rectangle operations and the text parsers that the rest of
 * the library builds on. The string wraps std::wstring and clamps positions or returns -1 where
 * the standard class would throw. Formatting takes one path: Format and SmallFormat hand their
 * arguments to FormatV, which first translates the format with PlatformFormat. The parsers accept
 * null.
 */
#include "trostel/DuiString.h"

#include <algorithm>
#include <cwctype>

namespace Trostel {

CDuiString::CDuiString(LPCTSTR text, int length) { Assign(text, length); }

// A negative length takes the whole text; otherwise length is an upper limit. "abc" with length 10
// gives 3 characters, since wcsnlen stops at the terminator.
void CDuiString::Assign(LPCTSTR text, int length) {
  if (!text) {
    m_str.clear();
  } else if (length < 0) {
    m_str.assign(text);
  } else {
    m_str.assign(text, wcsnlen(text, static_cast<size_t>(length)));
  }
}

// Null compares like an empty string, here and in CompareNoCase.
int CDuiString::Compare(LPCTSTR text) const { return wcscmp(m_str.c_str(), text ? text : L""); }

int CDuiString::CompareNoCase(LPCTSTR text) const { return wcscasecmp(m_str.c_str(), text ? text : L""); }

void CDuiString::MakeUpper() {
  for (auto& ch : m_str) ch = static_cast<wchar_t>(towupper(ch));
}

void CDuiString::MakeLower() {
  for (auto& ch : m_str) ch = static_cast<wchar_t>(towlower(ch));
}

CDuiString CDuiString::Left(int length) const {
  return CDuiString(m_str.substr(0, static_cast<size_t>(std::clamp(length, 0, GetLength()))));
}

CDuiString CDuiString::Mid(int pos, int length) const {
  pos = std::clamp(pos, 0, GetLength());
  // A negative length, or one that runs past the end, means the rest: position 4 and length 5 in
  // "abcdef" give "ef".
  if (length < 0 || pos + length > GetLength()) length = GetLength() - pos;
  return CDuiString(m_str.substr(static_cast<size_t>(pos), static_cast<size_t>(length)));
}

CDuiString CDuiString::Right(int length) const {
  length = std::clamp(length, 0, GetLength());
  return CDuiString(m_str.substr(static_cast<size_t>(GetLength() - length)));
}

int CDuiString::Find(TCHAR ch, int pos) const {
  // A position equal to the length is valid and searches the empty tail.
  if (pos < 0 || pos > GetLength()) return -1;
  auto at = m_str.find(ch, static_cast<size_t>(pos));
  return at == std::wstring::npos ? -1 : static_cast<int>(at);
}

int CDuiString::Find(LPCTSTR text, int pos) const {
  if (!text || pos < 0 || pos > GetLength()) return -1;
  auto at = m_str.find(text, static_cast<size_t>(pos));
  return at == std::wstring::npos ? -1 : static_cast<int>(at);
}

int CDuiString::ReverseFind(TCHAR ch) const {
  auto at = m_str.rfind(ch);
  return at == std::wstring::npos ? -1 : static_cast<int>(at);
}

int CDuiString::Replace(LPCTSTR from, LPCTSTR to) {
  // An empty pattern matches at every position, so the loop below might never end.
  if (!from || !*from) return 0;
  std::wstring with = to ? to : L"";
  size_t fromLength = wcslen(from);
  int count = 0;
  // The search goes on behind the inserted text, so a replacement that contains the pattern is not
  // replaced again: "a" to "aa" turns "aba" into "aabaa" and returns 2.
  for (size_t at = m_str.find(from); at != std::wstring::npos; at = m_str.find(from, at + with.size())) {
    m_str.replace(at, fromLength, with);
    ++count;
  }
  return count;
}

namespace {

// The platform reads "%s" in a wide format as a wide string; the C library
// reads it as a narrow one. Rewrite the conversions so callers keep the
// platform's meaning.
std::wstring PlatformFormat(LPCTSTR format) {
  std::wstring out;
  for (const wchar_t* p = format; *p; ++p) {
    out += *p;
    if (*p != L'%') continue;
    ++p;
    if (*p == L'%') {
      out += *p;
      continue;
    }
    while (*p && wcschr(L"-+ #0123456789.*", *p)) out += *p++;
    bool sized = false;
    while (*p && wcschr(L"hlLqjzt", *p)) {
      sized = true;
      out += *p++;
    }
    // The format ends inside a conversion. Without the break the loop's own increment would step
    // over the terminator.
    if (!*p) break;
    // So "%-8s" becomes "%-8ls" and "%S" becomes "%s", while "%hs" and "%ls" keep their explicit
    // size.
    if ((*p == L's' || *p == L'c') && !sized) {
      out += L'l';
      out += *p;
    } else if (*p == L'S' || *p == L'C') {
      out += static_cast<wchar_t>(towlower(*p));
    } else {
      out += *p;
    }
  }
  return out;
}

}  // namespace

int CDuiString::FormatV(LPCTSTR format, va_list args) {
  if (!format) {
    m_str.clear();
    return 0;
  }
  std::wstring fmt = PlatformFormat(format);
  std::vector<wchar_t> buffer(256);
  for (;;) {
    // A call consumes its va_list, so each attempt needs a fresh copy.
    va_list copy;
    va_copy(copy, args);
    int n = vswprintf(buffer.data(), buffer.size(), fmt.c_str(), copy);
    va_end(copy);
    if (n >= 0) {
      // The string is written only after formatting is done, so the arguments may point into its
      // own old text.
      m_str.assign(buffer.data(), static_cast<size_t>(n));
      return n;
    }
    // vswprintf gives no length on overflow; -1 also means an unconvertible
    // argument, so stop growing at a bound.
    if (buffer.size() >= (1u << 24)) {
      m_str.clear();
      return 0;
    }
    // Grows from 256 to 1024, 4096 and so on; a failure at 2^24 characters clears the string and
    // returns 0.
    buffer.resize(buffer.size() * 4);
  }
}

int CDuiString::Format(LPCTSTR format, ...) {
  va_list args;
  va_start(args, format);
  int n = FormatV(format, args);
  va_end(args);
  return n;
}

int CDuiString::SmallFormat(LPCTSTR format, ...) {
  va_list args;
  va_start(args, format);
  int n = FormatV(format, args);
  va_end(args);
  return n;
}

// An empty rectangle counts as well: {0,0,0,0} joined with {10,10,20,20} gives {0,0,20,20}.
void CDuiRect::Join(const RECT& rc) {
  if (rc.left < left) left = rc.left;
  if (rc.top < top) top = rc.top;
  if (rc.right > right) right = rc.right;
  if (rc.bottom > bottom) bottom = rc.bottom;
}

void CDuiRect::Normalize() {
  if (left > right) std::swap(left, right);
  if (top > bottom) std::swap(top, bottom);
}

// Without an overlap the result is emptied, not left inverted. Either argument may be this object,
// as each edge is computed from the same edge of both.
bool CDuiRect::Intersect(const RECT& a, const RECT& b) {
  left = std::max(a.left, b.left);
  top = std::max(a.top, b.top);
  right = std::min(a.right, b.right);
  bottom = std::min(a.bottom, b.bottom);
  if (IsEmpty()) {
    Empty();
    return false;
  }
  return true;
}

// Takes "#" or "0x" and six or eight hex digits. "#112233" becomes the opaque 0xFF112233,
// "#80112233" keeps its alpha of 0x80. On failure the target colour is left untouched.
bool ParseColor(LPCTSTR text, DWORD* color) {
  if (!text) return false;
  while (*text == L' ') ++text;
  if (*text == L'#') {
    ++text;
  } else if (text[0] == L'0' && (text[1] == L'x' || text[1] == L'X')) {
    text += 2;
  } else {
    return false;
  }
  size_t digits = 0;
  DWORD value = 0;
  for (; iswxdigit(text[digits]); ++digits) {
    // Refuses a ninth digit before it can push the first one out of the 32 bits.
    if (digits >= 8) return false;
    wchar_t ch = static_cast<wchar_t>(towlower(text[digits]));
    value = value * 16 + static_cast<DWORD>(ch <= L'9' ? ch - L'0' : ch - L'a' + 10);
  }
  if (text[digits] != 0 && text[digits] != L' ') return false;
  if (digits == 6) {
    value |= 0xFF000000u;
  } else if (digits != 8) {
    return false;
  }
  *color = value;
  return true;
}

std::vector<int> ParseInts(LPCTSTR text) {
  std::vector<int> values;
  if (!text) return values;
  const wchar_t* p = text;
  while (*p) {
    wchar_t* end = nullptr;
    long v = wcstol(p, &end, 10);
    // A part without a number counts as 0, so later values keep their places: "4,,7" gives 4, 0,
    // 7.
    values.push_back(end == p ? 0 : static_cast<int>(std::clamp(v, -1000000L, 1000000L)));
    p = end;
    while (*p && *p != L',') ++p;
    if (*p == L',') ++p;
  }
  return values;
}

RECT ParseRect(LPCTSTR text) {
  auto v = ParseInts(text);
  // Pads with zeros or drops extra values: "4" gives {4, 0, 0, 0}.
  v.resize(4, 0);
  return RECT{v[0], v[1], v[2], v[3]};
}

SIZE ParseSize(LPCTSTR text) {
  auto v = ParseInts(text);
  v.resize(2, 0);
  return SIZE{v[0], v[1]};
}

// Only "true", in whatever case, is true; "1" and "yes" are not.
bool ParseBool(LPCTSTR text) { return text && wcscasecmp(text, L"true") == 0; }

int ParseInt(LPCTSTR text) { return text ? static_cast<int>(wcstol(text, nullptr, 10)) : 0; }

bool EqualsNoCase(LPCTSTR a, LPCTSTR b) { return wcscasecmp(a ? a : L"", b ? b : L"") == 0; }

}  // namespace Trostel
