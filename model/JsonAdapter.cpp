/*
 * Reads JSON values into plain fields under fixed conversion rules and writes values back as
 * compact text. The keyed readers fetch their member through Member, which answers a missing one
 * with a shared null, and then test its type. Text and Int throw on a type they cannot convert,
 * while the field-filling rules leave the field alone or set a fallback. Parsing goes through one
 * reader per thread. Whole values, single values and quoted strings are all written by the same
 * private helpers, which keeps a line assembled in pieces equal to one written from an object.
 */
#include "model/JsonAdapter.h"

#include <algorithm>
#include <cctype>
#include <charconv>
#include <climits>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <stdexcept>

#include "app/StringConvert.h"
#include "model/JsonReader.h"

namespace JsonRule {

// A const at namespace scope is private to its source file by default; the extern declarations in
// the header give these four external linkage.
const char* const kNotString = "Type is not convertible to string";
const char* const kNotInt = "Type is not convertible to int";
const char* const kIntRange = "integer out of signed integer range";
const char* const kRealRange = "Real out of signed integer range";

namespace {

// Built on first use and alive until exit, so a reference to it can stand for any missing member.
const Json::Value& NullValue() {
  static const Json::Value null;
  return null;
}

size_t KeyLength(const char* key) { return std::char_traits<char>::length(key); }

}  // namespace

// The result points into `object` and lasts only while that member does. A caller that casts the
// const away must rule out null first, since null may be the value shared by all callers. The type
// test comes first because jsoncpp's find accepts only null or an object.
const Json::Value& Member(const Json::Value& object, const char* key) {
  if (!object.isObject()) return NullValue();
  const Json::Value* found = object.find(key, key + KeyLength(key));
  return found ? *found : NullValue();
}

// Tells a member that is present but null from a missing one, which Member cannot.
bool HasMember(const Json::Value& object, const char* key) {
  return object.isObject() && object.find(key, key + KeyLength(key)) != nullptr;
}

bool IsObject(const Json::Value& value) { return value.isNull() || value.isObject(); }

bool IsArray(const Json::Value& value) { return value.isNull() || value.isArray(); }

// The type is tested as well because jsoncpp's isInt also accepts a real without a fraction, such
// as 3.0.
bool IsInteger(const Json::Value& value) {
  return (value.type() == Json::intValue || value.type() == Json::uintValue) && value.isInt();
}

int DecimalToInt(const std::string& text) {
  size_t i = 0;
  while (i < text.size() && std::isspace(static_cast<unsigned char>(text[i]))) ++i;
  bool negative = false;
  // Steps over one sign at most, so "+-5" has no digit at this point and gives 0.
  if (i < text.size() && (text[i] == '+' || text[i] == '-')) negative = text[i++] == '-';
  long long value = 0;
  for (; i < text.size() && text[i] >= '0' && text[i] <= '9'; ++i) {
    value = value * 10 + (text[i] - '0');
    // The bound is INT_MAX + 1 so that the digits of "-2147483648" pass and give INT_MIN exactly.
    // Stopping here also keeps a long run of digits from overflowing `value`: "4294967296" stops
    // at its last digit and becomes INT_MAX.
    if (value > static_cast<long long>(INT_MAX) + 1) break;  // clamped below
  }
  if (negative) value = -value;
  if (value > INT_MAX) return INT_MAX;
  if (value < INT_MIN) return INT_MIN;
  return static_cast<int>(value);
}

std::string Text(const Json::Value& value) {
  switch (value.type()) {
    case Json::nullValue:
      return std::string();
    case Json::stringValue: {
      const char* begin = nullptr;
      const char* end = nullptr;
      // Taken as a range, so a zero byte inside the string does not cut it short.
      value.getString(&begin, &end);
      return std::string(begin, end);
    }
    case Json::booleanValue:
      return value.asBool() ? "true" : "false";
    default:
      throw std::runtime_error(kNotString);
  }
}

std::string Text(const Json::Value& object, const char* key) { return Text(Member(object, key)); }

int Int(const Json::Value& value) {
  switch (value.type()) {
    case Json::nullValue:
      return 0;
    case Json::booleanValue:
      return value.asBool() ? 1 : 0;
    case Json::intValue:
    case Json::uintValue:
      if (!value.isInt()) throw std::runtime_error(kIntRange);
      return value.asInt();
    case Json::realValue: {
      double real = value.asDouble();
      // Written as a negation so that NaN, for which both comparisons are false, throws too. The
      // cast below is undefined outside the int range; within it, -2.9 becomes -2.
      if (!(real >= INT_MIN && real <= INT_MAX)) throw std::runtime_error(kRealRange);
      return static_cast<int>(real);
    }
    default:
      throw std::runtime_error(kNotInt);
  }
}

int Int(const Json::Value& object, const char* key) { return Int(Member(object, key)); }

void IntOnly(const Json::Value& object, const char* key, int& field) {
  const Json::Value& member = Member(object, key);
  if (IsInteger(member)) field = member.asInt();
}

void IntOnly(const Json::Value& object, const char* key, int& field, int fallback) {
  const Json::Value& member = Member(object, key);
  field = IsInteger(member) ? member.asInt() : fallback;
}

void IntOrText(const Json::Value& value, int& field) {
  if (IsInteger(value)) {
    field = value.asInt();
  } else if (value.isString()) {
    // Text without a leading number still overwrites the field, with 0.
    field = DecimalToInt(value.asString());
  }
}

void IntOrText(const Json::Value& object, const char* key, int& field) { IntOrText(Member(object, key), field); }

void NumberOnly(const Json::Value& object, const char* key, double& field) {
  const Json::Value& member = Member(object, key);
  if (member.isBool()) {
    field = member.asBool() ? 1.0 : 0.0;
  } else if (member.isDouble()) {  // any integer or real
    // Integers beyond 2^53 may be rounded here.
    field = member.asDouble();
  }
}

void TextOrInt(const Json::Value& value, std::string& field) {
  if (value.isString()) {
    field = value.asString();
  } else if (IsInteger(value)) {
    // An integer outside the int range, such as 3000000000, fails IsInteger and leaves the field
    // as it was.
    field = IntToStr(value.asInt());
  }
}

void TextOrInt(const Json::Value& object, const char* key, std::string& field) {
  TextOrInt(Member(object, key), field);
}

void TextOnly(const Json::Value& object, const char* key, std::string& field) {
  const Json::Value& member = Member(object, key);
  if (member.isString()) field = member.asString();
}

bool BoolOrDefault(const Json::Value& object, const char* key, bool fallback) {
  const Json::Value& member = Member(object, key);
  return member.isBool() ? member.asBool() : fallback;
}

bool Parse(const char* begin, const char* end, Json::Value& out) {
  thread_local CJsonReader reader;  // keeps its decoding buffer between lines
  return reader.Parse(begin, end, out);
}

bool Parse(const std::string& text, Json::Value& out) { return Parse(text.data(), text.data() + text.size(), out); }

// `text` must not live inside `out`, because the reader empties `out` before it looks at the
// bytes. A value that is not a string gives an empty range, hence false and a null `out`.
bool ParseText(const Json::Value& text, Json::Value& out) {
  const char* begin = nullptr;
  const char* end = nullptr;
  text.getString(&begin, &end);  // leaves both null for a value that is not a string
  return Parse(begin, end, out);
}

namespace {

// True when one of the eight bytes of `word` is a control character, '"' or
// '\\'.
bool NeedsEscape(uint64_t word) {
  constexpr uint64_t kOnes = 0x0101010101010101ULL;
  constexpr uint64_t kHighs = 0x8080808080808080ULL;
  // The XOR turns a matching byte into zero; subtracting one from a zero byte then sets its high
  // bit, which is the bit tested at the end.
  uint64_t quote = word ^ (kOnes * '"');
  uint64_t backslash = word ^ (kOnes * '\\');
  // A byte below 0x20 borrows and gets its high bit: 0x0A - 0x20 gives 0xEA. `~word` drops bytes
  // from 0x80 up, so UTF-8 text is not flagged. A borrow can also mark the byte above a real hit,
  // but never without one, so the answer for the whole word holds.
  uint64_t control = (word - kOnes * 0x20) & ~word;
  return (control | ((quote - kOnes) & ~quote) | ((backslash - kOnes) & ~backslash)) & kHighs;
}

void AppendString(const char* begin, const char* end, std::string& out) {
  static const char kHex[] = "0123456789abcdef";
  out.push_back('"');
  // Start of the bytes not yet copied. For ab"c the quote flushes "ab", its escape follows, and
  // the final append adds "c".
  const char* run = begin;
  for (const char* p = begin; p != end; ++p) {
    // Long texts rarely need an escape: skip eight bytes at a time.
    while (end - p >= 8) {
      uint64_t word;
      std::memcpy(&word, p, sizeof word);
      if (NeedsEscape(word)) break;
      p += 8;
    }
    // The skip can land exactly on the end, where reading `*p` or stepping on would pass it.
    if (p == end) break;
    // Unsigned, since a UTF-8 byte held in a signed char would be negative and look like a control
    // character.
    unsigned char c = static_cast<unsigned char>(*p);
    if (c >= 0x20 && c != '"' && c != '\\') continue;
    out.append(run, static_cast<size_t>(p - run));
    run = p + 1;
    switch (c) {
      case '"': out += "\\\""; break;
      case '\\': out += "\\\\"; break;
      case '\b': out += "\\b"; break;
      case '\f': out += "\\f"; break;
      case '\n': out += "\\n"; break;
      case '\r': out += "\\r"; break;
      case '\t': out += "\\t"; break;
      default: {
        char escape[] = {'\\', 'u', '0', '0', kHex[c >> 4], kHex[c & 0xF]};
        out.append(escape, sizeof escape);
      }
    }
  }
  out.append(run, static_cast<size_t>(end - run));
  out.push_back('"');
}

template <class Number>
void AppendNumber(Number number, std::string& out) {
  char buffer[32];
  auto result = std::to_chars(buffer, buffer + sizeof buffer, number);
  out.append(buffer, result.ptr);
}

// The shortest text that reads back as the same double, in fixed notation
// for decimal exponents -4 to 15 and in scientific notation beyond, so that
// a real stays recognisable as one ("1.0", not "1").
void AppendReal(double real, std::string& out) {
  if (!std::isfinite(real)) {
    out += "null";  // JSON has no spelling for these
    return;
  }
  char buffer[64];
  auto scientific = std::to_chars(buffer, buffer + sizeof buffer, real, std::chars_format::scientific);
  const char* e = std::find(buffer, scientific.ptr, 'e');
  int exponent = 0;
  // from_chars takes a minus but no plus, so only the plus is skipped: "1e+16" gives 16 and
  // "1e-05" gives -5.
  std::from_chars(e + (e[1] == '+' ? 2 : 1), scientific.ptr, exponent);
  if (exponent < -4 || exponent >= 16) {
    out.append(buffer, scientific.ptr);
    return;
  }
  auto fixed = std::to_chars(buffer, buffer + sizeof buffer, real, std::chars_format::fixed);
  out.append(buffer, fixed.ptr);
  // Without the suffix 3.0 would be written as "3" and parsed back as an integer, which IsInteger
  // accepts.
  if (std::find(buffer, fixed.ptr, '.') == fixed.ptr) out += ".0";
}

void AppendValue(const Json::Value& value, std::string& out) {
  switch (value.type()) {
    case Json::nullValue:
      out += "null";
      break;
    case Json::intValue:
      AppendNumber(value.asLargestInt(), out);
      break;
    case Json::uintValue:
      AppendNumber(value.asLargestUInt(), out);
      break;
    case Json::realValue:
      AppendReal(value.asDouble(), out);
      break;
    case Json::stringValue: {
      const char* begin = nullptr;
      const char* end = nullptr;
      value.getString(&begin, &end);
      AppendString(begin, end, out);
      break;
    }
    case Json::booleanValue:
      out += value.asBool() ? "true" : "false";
      break;
    case Json::arrayValue: {
      // An index never set reads as null, as value[i] would give it.
      out.push_back('[');
      Json::ArrayIndex next = 0;
      for (auto it = value.begin(), end = value.end(); it != end; ++it, ++next) {
        // Fills the gap before the next stored element: if only index 2 is set, to 7, the loop
        // writes null,null and the result is [null,null,7].
        for (; next < it.index(); ++next) out += next ? ",null" : "null";
        if (next) out.push_back(',');
        AppendValue(*it, out);
      }
      out.push_back(']');
      break;
    }
    case Json::objectValue: {
      // jsoncpp keeps members in a map ordered by the bytes of their keys.
      out.push_back('{');
      bool first = true;
      // CInteractiveData::WriteLine spells out this same key order by hand, so the two must stay
      // in step.
      for (auto it = value.begin(), end = value.end(); it != end; ++it) {
        if (!first) out.push_back(',');
        first = false;
        const char* keyEnd = nullptr;
        const char* key = it.memberName(&keyEnd);
        AppendString(key, keyEnd, out);
        out.push_back(':');
        AppendValue(*it, out);
      }
      out.push_back('}');
      break;
    }
  }
}

}  // namespace

void AppendQuoted(const std::string& text, std::string& out) { AppendString(text.data(), text.data() + text.size(), out); }

void AppendJson(const Json::Value& value, std::string& out) { AppendValue(value, out); }

void WriteTo(const Json::Value& value, std::string& out) {
  AppendValue(value, out);
  // Line breaks inside strings and keys are escaped, so this is the only raw one and marks the end
  // of the line.
  out.push_back('\n');
}

std::string Write(const Json::Value& value) {
  std::string out;
  WriteTo(value, out);
  return out;
}

}  // namespace JsonRule
