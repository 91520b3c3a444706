// The one place where message records meet jsoncpp: the reading rules every
// record applies to its members, the parser and the compact writer.
//
// jsoncpp 1.9.5 converts more freely than the wire format allows (a number
// reads as text, null is neither array nor object, non-ASCII is written as
// \u escapes), so the rules carry their own type tests and raise
// std::runtime_error with the texts callers match on.
#pragma once

#include <json/value.h>

#include <string>
#include <vector>

namespace JsonRule {

// Error texts of the conversions that fail.
extern const char* const kNotString;     // "Type is not convertible to string"
extern const char* const kNotInt;        // "Type is not convertible to int"
extern const char* const kIntRange;      // "integer out of signed integer range"
extern const char* const kRealRange;     // "Real out of signed integer range"

// A member of an object; a missing member, or any member of a value that is
// not an object, is null.
const Json::Value& Member(const Json::Value& object, const char* key);
bool HasMember(const Json::Value& object, const char* key);

// Type tests: null counts as an empty array and as an empty object; an
// integer is a JSON integer (no fraction, no exponent) in the signed 32-bit
// range.
bool IsObject(const Json::Value& value);
bool IsArray(const Json::Value& value);
bool IsInteger(const Json::Value& value);

// Leading white space, a sign, then digits up to the first non-digit; 0 when
// there is no digit; clamped to the int range.
int DecimalToInt(const std::string& text);

// The rules, each on a value and on the member `key` of an object.
// text: string, null → "", boolean → "true"/"false"; anything else throws.
std::string Text(const Json::Value& value);
std::string Text(const Json::Value& object, const char* key);
// int: integer, null → 0, boolean → 0/1, real in range truncated; anything
// else throws.
int Int(const Json::Value& value);
int Int(const Json::Value& object, const char* key);
// int-only: an integer is taken, anything else keeps the field.
void IntOnly(const Json::Value& object, const char* key, int& field);
// int-only(d): an integer is taken, anything else sets `fallback`.
void IntOnly(const Json::Value& object, const char* key, int& field, int fallback);
// int-or-text: an integer, or a string converted by DecimalToInt.
void IntOrText(const Json::Value& value, int& field);
void IntOrText(const Json::Value& object, const char* key, int& field);
// number-only: integer, real or boolean as a double.
void NumberOnly(const Json::Value& object, const char* key, double& field);
// text-or-int: a string, or an integer as its decimal text.
void TextOrInt(const Json::Value& value, std::string& field);
void TextOrInt(const Json::Value& object, const char* key, std::string& field);
// text-only: a string is taken.
void TextOnly(const Json::Value& object, const char* key, std::string& field);
// bool-or-default(d).
bool BoolOrDefault(const Json::Value& object, const char* key, bool fallback);

// Parses a JSON document as jsoncpp's reader does by default: comments and
// trailing commas allowed, text after the first value ignored. On failure
// `out` holds what was read up to the error (null when nothing was) and the
// result is false; nesting deeper than 1000 is a failure too, never a throw.
bool Parse(const char* begin, const char* end, Json::Value& out);
bool Parse(const std::string& text, Json::Value& out);
// Parses the text that the string `text` holds, without copying it first.
bool ParseText(const Json::Value& text, Json::Value& out);

// Compact text: no white space, members in ascending byte order of their
// keys, only '"', '\\' and control characters escaped, every other byte as
// it is, one "\n" at the end.
std::string Write(const Json::Value& value);
// Appends the same text to `out`.
void WriteTo(const Json::Value& value, std::string& out);
// Pieces of that text, for a record that writes its line without building
// the object first: a string quoted and escaped, and a value; neither adds
// the "\n".
void AppendQuoted(const std::string& text, std::string& out);
void AppendJson(const Json::Value& value, std::string& out);

// object(C): an object or a missing member is read by the record.
template <class C>
void Object(const Json::Value& object, const char* key, C& record) {
  const Json::Value& member = Member(object, key);
  if (IsObject(member)) record.FromJson(member);
}

// object-or-text(C): as object(C); a string is parsed and, when that
// succeeds, the parsed value is read.
template <class C>
void ObjectOrText(const Json::Value& object, const char* key, C& record) {
  const Json::Value& member = Member(object, key);
  if (IsObject(member)) {
    record.FromJson(member);
  } else if (member.isString()) {
    Json::Value parsed;
    if (ParseText(member, parsed)) record.FromJson(parsed);
  }
}

// Reads each element of an array into a fresh C and appends it.
template <class C>
void AppendElements(const Json::Value& array, std::vector<C>& list) {
  for (const Json::Value& element : array) {
    list.emplace_back();
    list.back().FromJson(element);
  }
}

// array(C): the elements of an array (null is empty); never clears the list.
template <class C>
void Array(const Json::Value& object, const char* key, std::vector<C>& list) {
  const Json::Value& member = Member(object, key);
  if (member.isArray()) AppendElements(member, list);
}

// array-or-text(C): as array(C); a string holding an array is parsed first.
template <class C>
void ArrayOrText(const Json::Value& object, const char* key, std::vector<C>& list) {
  const Json::Value& member = Member(object, key);
  if (member.isArray()) {
    AppendElements(member, list);
  } else if (member.isString()) {
    Json::Value parsed;
    if (ParseText(member, parsed) && parsed.isArray()) AppendElements(parsed, list);
  }
}

// list(C) on a value: the elements of an array, or one element for an object.
template <class C>
void ListOf(const Json::Value& value, std::vector<C>& list) {
  if (value.isArray()) {
    AppendElements(value, list);
  } else if (value.isObject()) {
    list.emplace_back();
    list.back().FromJson(value);
  }
}

template <class C>
void List(const Json::Value& object, const char* key, std::vector<C>& list) {
  ListOf(Member(object, key), list);
}

}  // namespace JsonRule
