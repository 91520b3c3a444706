/*
 * Converts text between wide strings, UTF-8 and the ANSI code page, and holds helpers for
 * percent-encoding, hexadecimal, dates, JSON text and splitting. UTF-8 goes to the platform
 * functions, while ANSI passes through WideToCodePage or CodePageToWide into the shared
 * ConvertAll. The paired forms, one returning a value and one filling a reference, end in the same
 * conversion. The functions keep no state of their own between calls, apart from the JSON writer
 * held per thread.
 */
#include "app/StringConvert.h"

#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <memory>
#include <sstream>

#include <json/json.h>
#include <openssl/rand.h>

#include "windows.h"
#include "win/utf8.h"

namespace {

// One pass into a buffer of the largest size the text can take (code page
// 936 uses at most two bytes per character, and a byte gives at most one
// character), falling back to asking for the size.
template <typename Out, typename In, typename Convert>
Out ConvertAll(const In& in, size_t unitsPerInput, Convert convert) {
  Out out;
  if (in.empty()) return out;
  const int length = static_cast<int>(in.size());
  // Ten wide characters get 20 bytes here; three Chinese characters and seven letters fill 13, and
  // the last resize cuts the rest off.
  out.resize(in.size() * unitsPerInput);
  int written = convert(in.data(), length, out.data(), static_cast<int>(out.size()));
  // A result of zero or less means failure: the size is then asked for with a null buffer and the
  // conversion run again, and a second failure leaves the text empty.
  if (written <= 0) {
    written = convert(in.data(), length, nullptr, 0);
    out.resize(written > 0 ? static_cast<size_t>(written) : 0);
    if (written > 0) written = convert(in.data(), length, out.data(), written);
  }
  out.resize(written > 0 ? static_cast<size_t>(written) : 0);
  return out;
}

std::string WideToCodePage(const std::wstring& wide, UINT codePage) {
  return ConvertAll<std::string>(wide, 2, [codePage](const wchar_t* in, int n, char* out, int size) {
    return WideCharToMultiByte(codePage, 0, in, n, out, size, nullptr, nullptr);
  });
}

std::wstring CodePageToWide(const std::string& text, UINT codePage) {
  return ConvertAll<std::wstring>(text, 1, [codePage](const char* in, int n, wchar_t* out, int size) {
    return MultiByteToWideChar(codePage, 0, in, n, out, size);
  });
}

const char kHexDigits[] = "0123456789ABCDEF";

int HexValue(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  return -1;
}

}  // namespace

void WideToUtf8(const std::wstring& wide, std::string& utf8) { utf8 = platform::WideToUtf8(wide); }
std::string WideStringToUtf8(const std::wstring& wide) { return platform::WideToUtf8(wide); }
std::string ToUtf8(const wchar_t* wide) { return wide ? platform::WideToUtf8(wide) : std::string(); }
void Utf8ToWide(const std::string& utf8, std::wstring& wide) { wide = platform::Utf8ToWide(utf8); }
std::wstring Utf8ToWide(const std::string& utf8) { return platform::Utf8ToWide(utf8); }
std::wstring Utf8StringToWide(const std::string& utf8) { return platform::Utf8ToWide(utf8); }
std::wstring FromUtf8(const char* utf8) { return utf8 ? platform::Utf8ToWide(utf8) : std::wstring(); }

void WideToAnsi(const std::wstring& wide, std::string& ansi) { ansi = WideToCodePage(wide, CP_ACP); }
std::string WideToAnsiString(const std::wstring& wide) { return WideToCodePage(wide, CP_ACP); }
void AnsiToWide(const std::string& ansi, std::wstring& wide) { wide = AnsiToWide(ansi); }
// Passing c_str() builds a new string that ends at the first zero; passing the string itself would
// let embedded zeros through.
std::wstring AnsiToWide(const std::string& ansi) { return CodePageToWide(ansi.c_str(), CP_ACP); }

std::string UrlEscape(const std::string& text) {
  std::string out;
  out.reserve(text.size() * 3);
  // The loop variable is unsigned so that c >> 4 stays between 0 and 15; a negative char would
  // index before the table.
  for (unsigned char c : text) {
    if ((c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9')) {
      out.push_back(static_cast<char>(c));
    } else {
      out.push_back('%');
      out.push_back(kHexDigits[c >> 4]);
      out.push_back(kHexDigits[c & 0x0F]);
    }
  }
  return out;
}

std::string UrlEncode(const std::string& text) { return UrlEscape(text); }

// A blank becomes "%20" in the first pass and "%2520" in the second, since the percent sign is
// escaped too.
std::string DoubleUrlEncode(const std::wstring& text) { return UrlEscape(UrlEscape(WideStringToUtf8(text))); }

std::string UrlDecode(const std::string& text) {
  std::string out;
  out.reserve(text.size());
  for (size_t i = 0; i < text.size(); ++i) {
    const char c = text[i];
    if (c == '+') {
      out.push_back(' ');
    } else if (c == '%' && i + 2 < text.size() && HexValue(text[i + 1]) >= 0 && HexValue(text[i + 2]) >= 0) {
      out.push_back(static_cast<char>(HexValue(text[i + 1]) * 16 + HexValue(text[i + 2])));
      i += 2;
    } else {
      out.push_back(c);
    }
  }
  return out;
}

void ByteToHex(unsigned char byte, char out[3]) {
  out[0] = kHexDigits[byte >> 4];
  out[1] = kHexDigits[byte & 0x0F];
  out[2] = '\0';
}

void BytesToHex(char* out, const unsigned char* bytes, int count) {
  out[0] = '\0';
  // Each call also writes a zero after its two digits, which the next call overwrites and the last
  // one leaves as the end: 0A FF gives "0AFF". The zero set above serves a count of 0.
  for (int i = 0; i < count; ++i) ByteToHex(bytes[i], out + 2 * i);
}

std::string IntToStr(int value) {
  std::ostringstream out;
  out << value;
  return out.str();
}

std::string GetCurrentTimeStr() {
  SYSTEMTIME now = {};
  GetLocalTime(&now);
  char text[64];
  snprintf(text, sizeof text, "%04d-%02d-%02d %02d:%02d:%02d", now.wYear, now.wMonth, now.wDay, now.wHour,
           now.wMinute, now.wSecond);
  return text;
}

std::string GetTodayString() {
  SYSTEMTIME now = {};
  GetLocalTime(&now);
  char text[32];
  snprintf(text, sizeof text, "%04d-%02d-%02d", now.wYear, now.wMonth, now.wDay);
  return text;
}

int64_t ParseDateTime(const std::string& text) {
  struct tm parts {};
  if (sscanf(text.c_str(), "%d-%d-%d %d:%d:%d", &parts.tm_year, &parts.tm_mon, &parts.tm_mday, &parts.tm_hour,
             &parts.tm_min, &parts.tm_sec) != 6)
    return 0;
  // struct tm counts years from 1900 and months from 0, so "2024-03-05 10:20:30" is passed on as
  // year 124 and month 2.
  parts.tm_year -= 1900;
  parts.tm_mon -= 1;
  parts.tm_isdst = 0;
  return static_cast<int64_t>(mktime(&parts));
}

std::string CreateGuidString() {
  unsigned char b[16];
  if (RAND_bytes(b, sizeof(b)) != 1) {
    for (auto& byte : b) byte = static_cast<unsigned char>(rand());
  }
  // Fixed bits replace random ones: 0xAB becomes 0x4B here, and 0xFF becomes 0xBF in the next
  // line, so the 13th digit is 4 and the 17th is one of 8, 9, a and b.
  b[6] = static_cast<unsigned char>((b[6] & 0x0F) | 0x40);  // version 4
  b[8] = static_cast<unsigned char>((b[8] & 0x3F) | 0x80);  // variant 1
  char text[33];
  for (int i = 0; i < 16; ++i) snprintf(text + 2 * i, 3, "%02x", b[i]);
  return text;
}

void JsonToString(const Json::Value& value, std::string& text) {
  // jsoncpp's writers keep state while writing: one per thread.
  thread_local const std::unique_ptr<Json::StreamWriter> writer = [] {
    Json::StreamWriterBuilder builder;
    builder["indentation"] = "";
    builder["emitUTF8"] = true;
    return std::unique_ptr<Json::StreamWriter>(builder.newStreamWriter());
  }();
  std::ostringstream out;
  writer->write(value, &out);
  text = out.str();
  text.push_back('\n');
}

std::vector<std::string> SplitByBackslash(const std::string& text) {
  std::vector<std::string> pieces;
  size_t start = 0;
  while (start <= text.size()) {
    size_t end = text.find('\\', start);
    if (end == std::string::npos) end = text.size();
    if (end > start) pieces.emplace_back(text, start, end - start);
    start = end + 1;
  }
  return pieces;
}

void SplitString(std::vector<std::string>& pieces, const std::string& text, const std::string& separators) {
  pieces.clear();
  size_t start = 0;
  for (;;) {
    const size_t cut = text.find_first_of(separators, start);
    if (cut == std::string::npos) {
      // With "," as separator, ",a,,b," gives "", "a" and "b"; the test on pieces lets an empty
      // text still give one empty piece.
      if (start < text.size() || pieces.empty()) pieces.emplace_back(text, start);
      return;
    }
    pieces.emplace_back(text, start, cut - start);
    start = text.find_first_not_of(separators, cut);
    if (start == std::string::npos) return;
  }
}

std::string ReplaceAll(const std::string& text, const std::string& search, const std::string& replacement) {
  // An empty search text would be found at start again and again without moving on.
  if (search.empty()) return text;
  std::string out;
  out.reserve(text.size());
  size_t start = 0;
  // The search goes on behind the hit in the source text, so replacing "aa" by "a" in "aaa" gives
  // "aa", not "a".
  for (size_t hit; (hit = text.find(search, start)) != std::string::npos; start = hit + search.size()) {
    out.append(text, start, hit - start);
    out.append(replacement);
  }
  out.append(text, start, std::string::npos);
  return out;
}

std::string DoubleToString(double value) {
  std::ostringstream out;
  out << value;
  return out.str();
}

int StringToInt(const std::string& text) { return static_cast<int>(strtol(text.c_str(), nullptr, 10)); }

std::string ToLowerString(const std::string& text) {
  std::string out(text);
  // tolower is defined only for unsigned char values and EOF, so bytes above 127 are cast first.
  for (char& c : out) c = static_cast<char>(tolower(static_cast<unsigned char>(c)));
  return out;
}

void TrimString(std::string& text) {
  size_t begin = 0;
  size_t end = text.size();
  while (begin < end && isspace(static_cast<unsigned char>(text[begin]))) ++begin;
  while (end > begin && isspace(static_cast<unsigned char>(text[end - 1]))) --end;
  text = text.substr(begin, end - begin);
}
