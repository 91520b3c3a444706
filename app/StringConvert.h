// Conversions between the program's three forms of text (wide strings in the
// UI and INI files, UTF-8 on the wire and in databases, the ANSI code page for
// C file functions and CSV files) and the small text utilities shared by every
// subsystem.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace Json {
class Value;
}

// Code-page conversions: whole strings (embedded zeros included unless noted);
// empty in, empty out.
void WideToUtf8(const std::wstring& wide, std::string& utf8);
std::string WideStringToUtf8(const std::wstring& wide);
std::string ToUtf8(const wchar_t* wide);
void Utf8ToWide(const std::string& utf8, std::wstring& wide);
std::wstring Utf8ToWide(const std::string& utf8);
std::wstring Utf8StringToWide(const std::string& utf8);
std::wstring FromUtf8(const char* utf8);
// ANSI is code page 936: characters it cannot hold become '?'.
void WideToAnsi(const std::wstring& wide, std::string& ansi);
std::string WideToAnsiString(const std::wstring& wide);
// The ANSI input is taken up to its first zero byte.
void AnsiToWide(const std::string& ansi, std::wstring& wide);
std::wstring AnsiToWide(const std::string& ansi);

// Percent-encoding of every byte that is not an ASCII letter or digit, with
// upper-case hexadecimal digits; a blank becomes "%20".
std::string UrlEscape(const std::string& text);
std::string UrlEncode(const std::string& text);
// UTF-8 form of the text, percent-encoded twice.
std::string DoubleUrlEncode(const std::wstring& text);
// "%XY" becomes one byte and "+" a blank; a "%" not followed by two
// hexadecimal digits is copied as it is.
std::string UrlDecode(const std::string& text);

// Two upper-case hexadecimal digits and a terminating zero.
void ByteToHex(unsigned char byte, char out[3]);
// `out` must hold 2 * count + 1 characters.
void BytesToHex(char* out, const unsigned char* bytes, int count);

// Today's local date as "%Y-%m-%d".
// The decimal text of a number, "-" before a negative one.
std::string IntToStr(int value);
// The current local time as "%Y-%m-%d %H:%M:%S".
std::string GetCurrentTimeStr();
std::string GetTodayString();
// "%d-%d-%d %d:%d:%d" as local time, daylight saving time taken as not in
// force; 0 when the text does not hold all six numbers.
int64_t ParseDateTime(const std::string& text);
// A new random GUID as 32 lower-case hexadecimal digits.
std::string CreateGuidString();
// Compact one-line JSON text, members in key order, UTF-8 kept as it is,
// ending with "\n".
void JsonToString(const Json::Value& value, std::string& text);

// Non-empty pieces between backslashes.
std::vector<std::string> SplitByBackslash(const std::string& text);
// Cuts at every character of `separators`; runs of separators cut once, a
// leading separator gives an empty first piece, trailing ones no empty last
// piece, and an empty text one empty piece.
void SplitString(std::vector<std::string>& pieces, const std::string& text, const std::string& separators);
// Replacements are never searched again.
std::string ReplaceAll(const std::string& text, const std::string& search, const std::string& replacement);

// Six significant digits, as a default-formatted stream writes.
std::string DoubleToString(double value);
// The leading decimal number as atoi reads it, 0 when there is none.
int StringToInt(const std::string& text);
std::string ToLowerString(const std::string& text);
void TrimString(std::string& text);
