// Small value types of the UI library: strings, rectangles, resource ids and
// the colour and list-of-numbers parsers that attribute strings use.
//
// Threads: plain values; any thread may use its own objects, and an object
// shared between threads needs the caller's lock.
#pragma once

#include <cstdarg>
#include <string>
#include <vector>

#include <windows.h>

#define UILIB_API __attribute__((visibility("default")))

namespace Trostel {

class UILIB_API CDuiString {
 public:
  CDuiString() = default;
  CDuiString(LPCTSTR text, int length = -1);
  CDuiString(const std::wstring& text) : m_str(text) {}
  CDuiString(TCHAR ch) : m_str(1, ch) {}

  bool IsEmpty() const { return m_str.empty(); }
  int GetLength() const { return static_cast<int>(m_str.size()); }
  void Empty() { m_str.clear(); }
  LPCTSTR GetData() const { return m_str.c_str(); }
  operator LPCTSTR() const { return m_str.c_str(); }
  const std::wstring& str() const { return m_str; }
  TCHAR GetAt(int index) const { return m_str[index]; }
  TCHAR operator[](int index) const { return m_str[index]; }
  void SetAt(int index, TCHAR ch) { m_str[index] = ch; }

  void Assign(LPCTSTR text, int length = -1);
  void Append(LPCTSTR text) { if (text) m_str += text; }
  CDuiString& operator=(LPCTSTR text) { Assign(text); return *this; }
  CDuiString& operator=(TCHAR ch) { m_str.assign(1, ch); return *this; }
  CDuiString& operator+=(LPCTSTR text) { Append(text); return *this; }
  CDuiString& operator+=(const CDuiString& text) { m_str += text.m_str; return *this; }
  CDuiString& operator+=(TCHAR ch) { m_str += ch; return *this; }
  CDuiString operator+(LPCTSTR text) const { CDuiString s(*this); s += text; return s; }
  CDuiString operator+(const CDuiString& text) const { CDuiString s(*this); s += text; return s; }

  bool operator==(LPCTSTR text) const { return Compare(text) == 0; }
  bool operator!=(LPCTSTR text) const { return Compare(text) != 0; }
  bool operator==(const CDuiString& text) const { return m_str == text.m_str; }
  bool operator!=(const CDuiString& text) const { return m_str != text.m_str; }
  bool operator<(const CDuiString& text) const { return m_str < text.m_str; }
  int Compare(LPCTSTR text) const;
  int CompareNoCase(LPCTSTR text) const;

  void MakeUpper();
  void MakeLower();
  CDuiString Left(int length) const;
  CDuiString Mid(int pos, int length = -1) const;
  CDuiString Right(int length) const;
  int Find(TCHAR ch, int pos = 0) const;
  int Find(LPCTSTR text, int pos = 0) const;
  int ReverseFind(TCHAR ch) const;
  int Replace(LPCTSTR from, LPCTSTR to);

  // printf-style with the platform's wide conventions: "%s" and "%c" take
  // wide arguments, "%S" a narrow string.
  int __cdecl Format(LPCTSTR format, ...);
  int __cdecl SmallFormat(LPCTSTR format, ...);
  int FormatV(LPCTSTR format, va_list args);

 private:
  std::wstring m_str;
};

inline CDuiString operator+(LPCTSTR a, const CDuiString& b) { return CDuiString(a) + b; }

class UILIB_API CDuiRect : public tagRECT {
 public:
  CDuiRect() { left = top = right = bottom = 0; }
  CDuiRect(const RECT& rc) { left = rc.left; top = rc.top; right = rc.right; bottom = rc.bottom; }
  CDuiRect(int l, int t, int r, int b) { left = l; top = t; right = r; bottom = b; }
  int GetWidth() const { return right - left; }
  int GetHeight() const { return bottom - top; }
  void Empty() { left = top = right = bottom = 0; }
  bool IsNull() const { return left == 0 && top == 0 && right == 0 && bottom == 0; }
  bool IsEmpty() const { return right <= left || bottom <= top; }
  bool Contains(POINT pt) const { return pt.x >= left && pt.x < right && pt.y >= top && pt.y < bottom; }
  void Join(const RECT& rc);
  void ResetOffset() { Offset(-left, -top); }
  void Normalize();
  void Offset(int cx, int cy) { left += cx; right += cx; top += cy; bottom += cy; }
  void Inflate(int cx, int cy) { left -= cx; right += cx; top -= cy; bottom += cy; }
  void Deflate(int cx, int cy) { Inflate(-cx, -cy); }
  void Union(const CDuiRect& rc) { Join(rc); }
  bool Intersect(const RECT& a, const RECT& b);
};

class UILIB_API CDuiSize : public tagSIZE {
 public:
  CDuiSize() { cx = cy = 0; }
  CDuiSize(int w, int h) { cx = w; cy = h; }
  CDuiSize(const SIZE& s) { cx = s.cx; cy = s.cy; }
};

// A resource named by a file name, an XML text or a resource id.
struct UILIB_API STRINGorID {
  STRINGorID(LPCTSTR text) : m_lpstr(text) {}
  STRINGorID(UINT id) : m_lpstr(nullptr), m_id(id) {}
  LPCTSTR m_lpstr;
  UINT m_id = 0;
};

// "#AARRGGBB", "0xAARRGGBB" (six digits mean opaque); false when unparsable.
UILIB_API bool ParseColor(LPCTSTR text, DWORD* color);
// Comma-separated integers ("1,2,3,4"); missing values are 0.
UILIB_API std::vector<int> ParseInts(LPCTSTR text);
UILIB_API RECT ParseRect(LPCTSTR text);
UILIB_API SIZE ParseSize(LPCTSTR text);
UILIB_API bool ParseBool(LPCTSTR text);
// A decimal integer as wcstol reads it; 0 for null.
UILIB_API int ParseInt(LPCTSTR text);
UILIB_API bool EqualsNoCase(LPCTSTR a, LPCTSTR b);

}  // namespace Trostel
