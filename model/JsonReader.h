// Reads JSON text into Json::Value the way jsoncpp's reader does with the
// features the message model parses with (comments, trailing commas, any
// value as the root, text after the root ignored, the last of two equal keys
// wins), building the same values, also for what a failed read leaves behind,
// at a fraction of the cost: one pass over the text, no tokens, and strings
// without escapes copied straight into their values.
#pragma once

#include <json/value.h>

#include <string>

class CJsonReader {
 public:
  // Values nested deeper than this fail the read (jsoncpp throws there).
  static constexpr int kMaxDepth = 1000;

  // Reads the first value of [begin, end) into `out`, which is reset first.
  // On failure `out` holds what was read up to the error, and the result is
  // false.
  bool Parse(const char* begin, const char* end, Json::Value& out);

 private:
  bool ReadValue(Json::Value& target, int depth);
  bool ReadObject(Json::Value& target, int depth);
  // One member of an object, its name's opening quote just passed.
  bool ReadMember(Json::Value& target, int depth);
  enum class Separator { kNext, kClosed, kBroken };
  // What follows a member: a comma, the end of the object, or an error.
  Separator MemberSeparator();
  Separator CommentSeparator();
  bool ReadArray(Json::Value& target, int depth);
  bool ReadNumber(Json::Value& target, char first);
  bool ReadLiteral(const char* rest, size_t length, Json::Value&& value, Json::Value& target);

  // Reads the string whose opening quote p_ just passed: [begin, end) is its
  // text, in the input or, when it has escapes, decoded in scratch_.
  bool ReadString(const char*& begin, const char*& end);
  const char* FindQuoteOrBackslash(const char* s) const;
  // Skips white space and comments; false on a comment that never ends.
  bool SkipSpaceAndComments();
  // Skips the comment at p_; false when it is not one or never ends, with
  // p_ past what jsoncpp consumes of it.
  bool SkipComment();
  // Skips one token as jsoncpp's tokenizer would, whatever it is.
  void SkipToken();
  // Skips the span jsoncpp takes for a number after its first byte (digits,
  // a fraction, an exponent, each possibly empty); returns the end of the
  // integral digits.
  const char* SkipNumber();
  void SkipSpace();

  const char* p_ = nullptr;
  const char* end_ = nullptr;
  std::string scratch_;
};
