/*
 * Checks the conversion between UTF-8 and wide strings in both directions, including malformed
 * bytes and surrogates.
 */
#include <win/utf8.h>

#include <gtest/gtest.h>

using platform::Utf8ToWide;
using platform::WideToUtf8;

TEST(Utf8, RoundTripsChineseAndEmoji) {
  const std::string text = "客服 ok \xF0\x9F\x98\x80";
  std::wstring wide = Utf8ToWide(text);
  // Two Chinese characters, a space, "ok", a space and one emoji: 7 units, because wchar_t holds a
  // whole code point here.
  ASSERT_EQ(wide.size(), 7u);
  EXPECT_EQ(wide[0], L'\u5BA2');
  EXPECT_EQ(static_cast<char32_t>(wide[6]), U'\U0001F600');
  EXPECT_EQ(WideToUtf8(wide), text);
}

TEST(Utf8, MalformedInputBecomesReplacementCharacters) {
  // Literals are split after a hex escape where the next letter would otherwise be read as part of
  // it.
  struct Case { std::string in; std::wstring out; };
  const Case cases[] = {
      {"a\xFF" "b", L"a\uFFFD" L"b"},           // invalid lead byte
      {"\xE5\xAE", L"\uFFFD"},                   // truncated at the end
      {"\xE5\xAE" "x", L"\uFFFD" L"x"},          // truncated before ASCII
      {"\xC0\xAF", L"\uFFFD"},                   // overlong
      {"\xED\xA0\x80", L"\uFFFD"},               // encoded surrogate
  };
  for (const auto& c : cases) EXPECT_EQ(Utf8ToWide(c.in), c.out) << c.in;
}

TEST(Utf8, JoinsSurrogatePairsFromSixteenBitSources) {
  // 0x10000 + (0x3D << 10) + 0x200 = 0x1F600. Half a pair has no code point and becomes U+FFFD.
  std::wstring pair = {static_cast<wchar_t>(0xD83D), static_cast<wchar_t>(0xDE00)};
  EXPECT_EQ(WideToUtf8(pair), "\xF0\x9F\x98\x80");
  EXPECT_EQ(WideToUtf8(std::wstring(1, static_cast<wchar_t>(0xD83D))), "\xEF\xBF\xBD");
}
