/*
 * Converts text between wide characters and two byte encodings, GBK and UTF-8, behind the Windows
 * conversion calls. A call checks its arguments, resolves the code page, converts the whole input
 * into a string of its own and hands that to Deliver, which applies the buffer size rules. GBK
 * goes through per-thread iconv descriptors unless the text is plain ASCII; UTF-8 goes to the
 * platform helpers. Since the conversion is complete before sizes are compared, a size query costs
 * as much as the real call.
 */
#include "win/text.h"

#include <cerrno>
#include <cstring>
#include <cwchar>
#include <strings.h>
#include <string>
#include <string_view>

#include <iconv.h>

#include "win/utf8.h"

namespace {

enum class Page { Utf8, Gbk, Invalid };

Page Resolve(UINT codePage) {
  switch (codePage) {
    case CP_ACP:
    case CP_OEMCP:
    case CP_THREAD_ACP:
    case CP_GBK:
      return Page::Gbk;
    case CP_UTF8:
      return Page::Utf8;
    default:
      return Page::Invalid;
  }
}

// iconv descriptors carry shift state and are not thread-safe: one pair per
// thread, opened on first use and reset before each conversion.
class Converter {
 public:
  Converter(const char* to, const char* from) : handle_(iconv_open(to, from)) {}
  ~Converter() {
    if (handle_ != reinterpret_cast<iconv_t>(-1)) iconv_close(handle_);
  }
  Converter(const Converter&) = delete;
  Converter& operator=(const Converter&) = delete;

  // Converts `in` and appends to `out`. On an input unit that the target
  // cannot hold (or a malformed one), appends `replacement` and skips
  // `skipUnits` bytes of input; returns whether that happened.
  template <typename Out>
  bool Run(const char* in, size_t inBytes, Out& out, typename Out::value_type replacement, size_t skipUnits) {
    bool replaced = false;
    if (handle_ == reinterpret_cast<iconv_t>(-1)) return false;
    iconv(handle_, nullptr, nullptr, nullptr, nullptr);
    char* src = const_cast<char*>(in);
    using Unit = typename Out::value_type;
    Unit buffer[2048 / sizeof(Unit)];
    while (inBytes > 0) {
      char* dst = reinterpret_cast<char*>(buffer);
      size_t room = sizeof(buffer);
      size_t rc = iconv(handle_, &src, &inBytes, &dst, &room);
      // iconv may have converted part of the input before it stopped, so the output is taken
      // before the result is looked at. By then src and inBytes have moved past that part.
      out.append(buffer, (sizeof(buffer) - room) / sizeof(Unit));
      if (rc != static_cast<size_t>(-1)) continue;
      // The buffer was full: go on with the rest of the input and an empty buffer.
      if (errno == E2BIG) continue;
      // EILSEQ or EINVAL (incomplete sequence at the end).
      out.push_back(replacement);
      replaced = true;
      // The clamp keeps inBytes from wrapping below zero. From GBK one byte is skipped, so the
      // byte after a bad lead byte gets its own try; from wide text a whole wchar_t is skipped,
      // which keeps src on a character boundary.
      size_t skip = skipUnits < inBytes ? skipUnits : inBytes;
      src += skip;
      inBytes -= skip;
      iconv(handle_, nullptr, nullptr, nullptr, nullptr);
    }
    return replaced;
  }

 private:
  iconv_t handle_;
};

bool IsAscii(const unsigned char* p, size_t n) {
  for (size_t i = 0; i < n; ++i)
    if (p[i] >= 0x80) return false;
  return true;
}

std::string WideToGbk(std::wstring_view text, char replacement, bool* replaced) {
  std::string out;
  bool asciiOnly = true;
  for (wchar_t c : text)
    if (static_cast<uint32_t>(c) >= 0x80) { asciiOnly = false; break; }
  // ASCII has the same values in both encodings, so narrowing each character is enough and no
  // descriptor is opened.
  if (asciiOnly) {
    out.assign(text.begin(), text.end());
    *replaced = false;
    return out;
  }
  thread_local Converter toGbk("CP936", "WCHAR_T");
  // GBK takes at most two bytes for a character.
  out.reserve(text.size() * 2);
  *replaced = toGbk.Run(reinterpret_cast<const char*>(text.data()), text.size() * sizeof(wchar_t), out,
                        replacement, sizeof(wchar_t));
  return out;
}

std::wstring GbkToWide(std::string_view text) {
  std::wstring out;
  if (IsAscii(reinterpret_cast<const unsigned char*>(text.data()), text.size())) {
    out.assign(text.begin(), text.end());
    return out;
  }
  thread_local Converter fromGbk("WCHAR_T", "CP936");
  out.reserve(text.size());
  fromGbk.Run(text.data(), text.size(), out, L'?', 1);
  return out;
}

// Copies a converted text into the caller's buffer under the platform's
// size rules.
template <typename Unit>
int Deliver(const std::basic_string<Unit>& converted, Unit* out, int outCount) {
  // The count includes a terminator when the caller passed a length of -1: "abc" gives 4 with -1
  // and 3 with a length of 3.
  const int needed = static_cast<int>(converted.size());
  // A size query. It is answered before the null check, so `out` may be null here.
  if (outCount == 0) return needed;
  if (out == nullptr || outCount < 0) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return 0;
  }
  // A buffer that is too small is left untouched; there is no partial result.
  if (needed > outCount) {
    SetLastError(ERROR_INSUFFICIENT_BUFFER);
    return 0;
  }
  std::memcpy(out, converted.data(), converted.size() * sizeof(Unit));
  return needed;
}

}  // namespace

int WINAPI MultiByteToWideChar(UINT codePage, DWORD, LPCSTR multiByte, int multiByteCount, LPWSTR wide,
                               int wideCount) {
  const Page page = Resolve(codePage);
  if (page == Page::Invalid || multiByte == nullptr || multiByteCount == 0 || multiByteCount < -1) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return 0;
  }
  const bool terminated = multiByteCount == -1;
  std::string_view in(multiByte, terminated ? std::strlen(multiByte) : static_cast<size_t>(multiByteCount));
  std::wstring converted = page == Page::Utf8 ? platform::Utf8ToWide(in) : GbkToWide(in);
  if (terminated) converted.push_back(L'\0');
  return Deliver(converted, wide, wideCount);
}

int WINAPI WideCharToMultiByte(UINT codePage, DWORD, LPCWSTR wide, int wideCount, LPSTR multiByte,
                               int multiByteCount, LPCSTR defaultChar, LPBOOL usedDefaultChar) {
  const Page page = Resolve(codePage);
  // The platform refuses a default character for UTF-8.
  if (page == Page::Invalid || wide == nullptr || wideCount == 0 || wideCount < -1 ||
      (page == Page::Utf8 && (defaultChar != nullptr || usedDefaultChar != nullptr))) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return 0;
  }
  const bool terminated = wideCount == -1;
  std::wstring_view in(wide, terminated ? std::wcslen(wide) : static_cast<size_t>(wideCount));
  std::string converted;
  if (page == Page::Utf8) {
    converted = platform::WideToUtf8(in);
  } else {
    bool replaced = false;
    // The replacement is a single byte, the first one of defaultChar.
    converted = WideToGbk(in, defaultChar != nullptr ? *defaultChar : '?', &replaced);
    // Also set during a size query, since the conversion has already run.
    if (usedDefaultChar != nullptr) *usedDefaultChar = replaced ? TRUE : FALSE;
  }
  if (terminated) converted.push_back('\0');
  return Deliver(converted, multiByte, multiByteCount);
}

UINT WINAPI GetACP() { return CP_GBK; }
UINT WINAPI GetOEMCP() { return CP_GBK; }

int _strnicmp(const char* a, const char* b, size_t count) { return strncasecmp(a, b, count); }
