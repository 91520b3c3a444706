/*
 * The tests convert text between wide characters and code pages and check the bytes, the reported
 * lengths and the error codes. Two helpers wrap the usual pair of calls, the first to ask for the
 * size and the second to fill a buffer of that size. Tests of content go through the helpers,
 * while those of terminators, short buffers and refused arguments call the conversion functions
 * directly.
 */
#include <string>

#include <gtest/gtest.h>

#include "windows.h"

namespace {

// The length is passed explicitly, so zeros inside the text are converted and no terminator is
// counted. `usedDefault` goes to both calls and must stay null for CP_UTF8, which refuses it.
std::string ToCodePage(UINT cp, const std::wstring& text, BOOL* usedDefault = nullptr) {
  const int size = WideCharToMultiByte(cp, 0, text.data(), static_cast<int>(text.size()), nullptr, 0, nullptr,
                                       usedDefault);
  std::string out(static_cast<size_t>(size), '\0');
  // A size of 0 stands for empty text as well as for a failed call, and both come back as an empty
  // string.
  if (size > 0)
    WideCharToMultiByte(cp, 0, text.data(), static_cast<int>(text.size()), out.data(), size, nullptr, usedDefault);
  return out;
}

// The reverse of ToCodePage, with the same two calls and the same empty result on failure.
std::wstring FromCodePage(UINT cp, const std::string& text) {
  const int size = MultiByteToWideChar(cp, 0, text.data(), static_cast<int>(text.size()), nullptr, 0);
  std::wstring out(static_cast<size_t>(size), L'\0');
  if (size > 0) MultiByteToWideChar(cp, 0, text.data(), static_cast<int>(text.size()), out.data(), size);
  return out;
}

TEST(CodePages, AnsiIsGbk) {
  EXPECT_EQ(GetACP(), 936u);
  struct Case {
    std::wstring wide;
    std::string gbk;
  } cases[] = {
      {L"abc", "abc"},
      {L"\u4E2D\u6587", "\xD6\xD0\xCE\xC4"},            // 中文
      {L"x\u4E2Dy", "x\xD6\xD0y"},
      {L"\u20AC", "\x80"},                              // the euro sign of code page 936
      {std::wstring(L"a\0b", 3), std::string("a\0b", 3)},  // whole string, zeros included
  };
  // Each pair is converted in both directions through CP_ACP and once more through 936 by number,
  // which must give the same bytes.
  for (const auto& c : cases) {
    EXPECT_EQ(ToCodePage(CP_ACP, c.wide), c.gbk);
    EXPECT_EQ(FromCodePage(CP_ACP, c.gbk), c.wide);
    EXPECT_EQ(ToCodePage(936, c.wide), c.gbk);
  }
}

TEST(CodePages, UnmappableBecomesQuestionMark) {
  BOOL used = FALSE;
  // The character above U+FFFF yields a single question mark, and the letters around both
  // replacements stay in place.
  EXPECT_EQ(ToCodePage(CP_ACP, L"a\u0E01b\U0001F600c", &used), "a?b?c");
  EXPECT_TRUE(used);
  // `used` is still TRUE from the call before, so this also checks that a conversion without
  // replacements clears it.
  EXPECT_EQ(ToCodePage(CP_ACP, L"\u4E2D", &used), "\xD6\xD0");
  EXPECT_FALSE(used);
  // A lone lead byte and an invalid pair do not stop the conversion.
  EXPECT_EQ(FromCodePage(CP_ACP, "a\xD6"), L"a?");
  // Only the bad byte is replaced. The z after it is not swallowed as the second half of a pair.
  EXPECT_EQ(FromCodePage(CP_ACP, std::string("\xFF", 1) + "z"), L"?z");
}

TEST(CodePages, Utf8) {
  // Three bytes for the first character and four for the second, the longest form UTF-8 has.
  EXPECT_EQ(ToCodePage(CP_UTF8, L"\u4E2D\U0001F600"), "\xE4\xB8\xAD\xF0\x9F\x98\x80");
  EXPECT_EQ(FromCodePage(CP_UTF8, "\xE4\xB8\xAD\xF0\x9F\x98\x80"), L"\u4E2D\U0001F600");
  // A default character is refused for UTF-8.
  BOOL used;
  // There is ample room for one letter, so the 0 below comes from passing `used` and not from a
  // short buffer.
  char out[8];
  EXPECT_EQ(WideCharToMultiByte(CP_UTF8, 0, L"a", 1, out, 8, nullptr, &used), 0);
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_PARAMETER));
}

TEST(CodePages, LengthRules) {
  char narrow[16];
  wchar_t wide[16];
  // -1: zero-terminated, terminator converted and counted.
  EXPECT_EQ(WideCharToMultiByte(CP_ACP, 0, L"\u4E2Dz", -1, nullptr, 0, nullptr, nullptr), 4);
  // Two bytes for the first character, one for z and one for the terminator make 4. It is an
  // ASSERT because the next line reads the buffer.
  ASSERT_EQ(WideCharToMultiByte(CP_ACP, 0, L"\u4E2Dz", -1, narrow, 16, nullptr, nullptr), 4);
  EXPECT_STREQ(narrow, "\xD6\xD0z");
  // Three bytes become one wide character, and the terminator makes it 2.
  EXPECT_EQ(MultiByteToWideChar(CP_UTF8, 0, "\xE4\xB8\xAD", -1, wide, 16), 2);
  EXPECT_EQ(std::wstring(wide), L"\u4E2D");
  // Explicit length: no terminator added.
  EXPECT_EQ(MultiByteToWideChar(CP_ACP, 0, "abc", 2, nullptr, 0), 2);

  struct Failure {
    int result;
    DWORD error;
  };
  // The conversion runs while the argument is evaluated, and the last error is read right after
  // it, before an expectation can make calls that change it.
  auto failure = [](int result) { return Failure{result, GetLastError()}; };
  // Both characters need 4 bytes and there are 3. The call fails as a whole and does not report
  // the one character that would fit.
  Failure f = failure(WideCharToMultiByte(CP_ACP, 0, L"\u4E2D\u6587", 2, narrow, 3, nullptr, nullptr));
  EXPECT_EQ(f.result, 0);
  EXPECT_EQ(f.error, static_cast<DWORD>(ERROR_INSUFFICIENT_BUFFER));
  // The three letters would fit, but -1 adds the terminator, so 4 places are needed.
  f = failure(MultiByteToWideChar(CP_UTF8, 0, "abc", -1, wide, 3));
  EXPECT_EQ(f.result, 0);
  EXPECT_EQ(f.error, static_cast<DWORD>(ERROR_INSUFFICIENT_BUFFER));
  // A length of 0 is an error and not an empty conversion, unlike -1 or a positive length.
  f = failure(MultiByteToWideChar(CP_UTF8, 0, "abc", 0, wide, 16));
  EXPECT_EQ(f.result, 0);
  EXPECT_EQ(f.error, static_cast<DWORD>(ERROR_INVALID_PARAMETER));
  // An unsupported code page is refused and does not fall back to the ANSI one.
  f = failure(MultiByteToWideChar(1252, 0, "abc", 3, wide, 16));
  EXPECT_EQ(f.result, 0);
  EXPECT_EQ(f.error, static_cast<DWORD>(ERROR_INVALID_PARAMETER));
}

}  // namespace
