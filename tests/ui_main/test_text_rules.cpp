// The text rules of the profile editor and the search: blanks trimmed, the
// characters of a user name, and patterns read as the platform reads them.
#include <gtest/gtest.h>

#include "ui/main/TextRules.h"

TEST(TextRules, TrimBlanksDropsOnlySpacesAtBothEnds) {
  const struct {
    const wchar_t* in;
    const wchar_t* out;
  } cases[] = {
      {L"  小王  ", L"小王"}, {L"a b", L"a b"}, {L"   ", L""}, {L"", L""}, {L"\tx\t", L"\tx\t"}, {L"　全角　", L"　全角　"},
  };
  for (const auto& c : cases) {
    std::wstring text = c.in;
    TrimBlanks(text);
    EXPECT_EQ(text, c.out);
  }
}

TEST(TextRules, UserNameCharacters) {
  EXPECT_TRUE(IsValidUserNameChar(L""));
  EXPECT_TRUE(IsValidUserNameChar(L"Wang_xiao-2"));
  EXPECT_TRUE(IsValidUserNameChar(L"一龥客服"));  // U+4E00 and U+9FA5 are the ends of the range
  EXPECT_FALSE(IsValidUserNameChar(L"a b"));
  EXPECT_FALSE(IsValidUserNameChar(L"小王!"));
  EXPECT_FALSE(IsValidUserNameChar(L"\u9FA6"));  // just past the range
  EXPECT_FALSE(IsValidUserNameChar(L"ａｂ"));     // full-width letters
  EXPECT_FALSE(IsValidUserNameChar(L"小王。"));
}

TEST(TextRules, PatternsMatchAnywhereIgnoringCase) {
  const struct {
    const wchar_t* text;
    const wchar_t* pattern;
    bool matches;
  } cases[] = {
      {L"abc", L"B", true},
      {L"ABC", L"b", true},
      {L"xyz", L"b", false},
      {L"anything", L"", false},
      {L"abc", L"(b", false},           // does not parse
      // The stray "]" closes nothing and is passed over.
      {L"12345678", L"[^[0-9]]", false},
      {L"[123", L"[^[0-9]]", false},
      {L"1234a", L"[^[0-9]]", true},
      {L"12]34", L"[^[0-9]]", true},     // "]" is a character other than a digit
      {L"a]b", L"a\\]b", true},          // an escaped one stays
      {L"18612345678", L"1[3|4|5|8][0-9]", true},
      {L"1|2", L"1[3|4|5|8]", true},     // "|" is a member of the class
  };
  for (const auto& c : cases) EXPECT_EQ(MatchRegExp(c.text, c.pattern), c.matches) << c.text << " ~ " << c.pattern;
}
