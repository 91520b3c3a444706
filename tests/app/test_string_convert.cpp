/*
 * Pins down the text helpers by fixed inputs and outputs: code page conversion, percent and hex
 * coding, splitting, numbers, dates, GUIDs and JSON. The cases lean towards the edges, such as
 * null pointers, empty strings and broken escapes, because callers get a plain value back there
 * and no error. The date tests share a fixture that sets the time zone of the whole process and
 * clears it again afterwards.
 */
#include <cstdlib>
#include <ctime>
#include <set>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <json/json.h>

#include "app/StringConvert.h"

namespace {

TEST(StringConvert, CodePages) {
  // One ASCII letter, one character with a GBK code and one without; the last becomes "?" in ANSI
  // text but survives UTF-8 both ways.
  const std::wstring text = L"a\u4E2D\U0001F600";
  EXPECT_EQ(WideStringToUtf8(text), "a\xE4\xB8\xAD\xF0\x9F\x98\x80");
  EXPECT_EQ(ToUtf8(text.c_str()), WideStringToUtf8(text));
  EXPECT_EQ(ToUtf8(nullptr), "");
  EXPECT_EQ(Utf8ToWide(WideStringToUtf8(text)), text);
  EXPECT_EQ(FromUtf8(nullptr), L"");
  // Old content shows that empty input clears the target instead of leaving it alone.
  std::string ansi = "stale";
  WideToAnsi(L"", ansi);
  EXPECT_EQ(ansi, "");
  EXPECT_EQ(WideToAnsiString(text), "a\xD6\xD0?");
  // The ANSI input ends at its first zero byte.
  EXPECT_EQ(AnsiToWide(std::string("\xD6\xD0\0x", 4)), L"\u4E2D");
}

TEST(StringConvert, PercentEncoding) {
  EXPECT_EQ(UrlEscape("a b/\xC3\xBC"), "a%20b%2F%C3%BC");
  // Stricter than usual URL coding: even "-", ".", "_" and "~" are escaped.
  EXPECT_EQ(UrlEncode("-._~Az09"), "%2D%2E%5F%7EAz09");
  // The blank becomes %20 first, then its percent sign becomes %25.
  EXPECT_EQ(DoubleUrlEncode(L"a b"), "a%2520b");
  struct {
    const char* in;
    const char* out;
  } decode[] = {{"%41+%42", "A B"}, {"%c3%bc", "\xC3\xBC"}, {"100%", "100%"}, {"%4", "%4"}, {"%zz1", "%zz1"}};
  // A plus sign reads as a blank and hex digits may be lower case; cut-off or non-hex escapes stay
  // as they are.
  for (const auto& c : decode) EXPECT_EQ(UrlDecode(c.in), c.out) << c.in;
}

TEST(StringConvert, Hex) {
  char one[3];
  ByteToHex(0xAB, one);
  EXPECT_STREQ(one, "AB");
  const unsigned char bytes[] = {0x00, 0x0F, 0xF0};
  // Two digits for each of the three bytes, and the terminator.
  char text[7] = "xxxxxx";
  BytesToHex(text, bytes, 3);
  EXPECT_STREQ(text, "000FF0");
}

TEST(StringConvert, Splitting) {
  std::vector<std::string> pieces;
  struct {
    const char* text;
    std::vector<std::string> pieces;
  } cases[] = {
      {",a,,b,", {"", "a", "b"}},
      {"", {""}},
      {"a", {"a"}},
      {"a, b", {"a", "b"}},
  };
  for (const auto& c : cases) {
    // The last argument is a set of separators, and a run of them counts as one. A leading run
    // gives an empty first piece, a trailing run gives none. The vector is reused, so each call
    // must replace its content.
    SplitString(pieces, c.text, ", ");
    EXPECT_EQ(pieces, c.pieces) << c.text;
  }
  EXPECT_EQ(SplitByBackslash("\\a\\\\b\\"), (std::vector<std::string>{"a", "b"}));
  EXPECT_TRUE(SplitByBackslash("\\\\").empty());
  // Inserted text is not searched again, or this would never end.
  EXPECT_EQ(ReplaceAll("aaa", "a", "aa"), "aaaaaa");
  EXPECT_EQ(ReplaceAll("abc", "", "x"), "abc");
}

TEST(StringConvert, Numbers) {
  struct {
    const char* text;
    int value;
  } ints[] = {{"42", 42}, {"  -7x", -7}, {"x1", 0}, {"", 0}};
  for (const auto& c : ints) EXPECT_EQ(StringToInt(c.text), c.value) << c.text;
  // Six significant digits are kept, so large values switch to exponent form.
  EXPECT_EQ(DoubleToString(3.14159265), "3.14159");
  EXPECT_EQ(DoubleToString(1234567.0), "1.23457e+06");
  EXPECT_EQ(DoubleToString(0.5), "0.5");
  EXPECT_EQ(ToLowerString("AbC\xC4"), "abc\xC4");
  std::string blank = " \t\r\n ";
  TrimString(blank);
  EXPECT_EQ(blank, "");
  std::string padded = "\t a b \n";
  TrimString(padded);
  EXPECT_EQ(padded, "a b");
}

class LocalTime : public ::testing::Test {
 protected:
  void SetUp() override { SetZone("Asia/Shanghai"); }
  static void SetZone(const char* zone) {
    setenv("TZ", zone, 1);
    // The C library takes up the changed TZ only here.
    tzset();
  }
  void TearDown() override {
    unsetenv("TZ");
    tzset();
  }
};

TEST_F(LocalTime, ParseDateTime) {
  EXPECT_EQ(ParseDateTime("2014-01-02 03:04:05"), 1388603045);  // 2014-01-01 19:04:05 UTC
  EXPECT_EQ(ParseDateTime("2014-01-02"), 0);
  // Summer time is never taken as in force: 12:00 in Berlin reads as UTC+1.
  SetZone("Europe/Berlin");
  // 12:00 at UTC+1 is 11:00 UTC; with summer time it would be 10:00, 3600 seconds less.
  EXPECT_EQ(ParseDateTime("2014-07-01 12:00:00"), 1404212400);
  EXPECT_EQ(ParseDateTime(""), 0);
}

TEST_F(LocalTime, Today) {
  const time_t now = time(nullptr);
  struct tm local {};
  localtime_r(&now, &local);
  char expected[16];
  strftime(expected, sizeof(expected), "%Y-%m-%d", &local);
  EXPECT_EQ(GetTodayString(), expected);
}

TEST(StringConvert, GuidsAreFreshHex) {
  std::set<std::string> seen;
  for (int i = 0; i < 100; ++i) {
    const std::string guid = CreateGuidString();
    ASSERT_EQ(guid.size(), 32u);
    EXPECT_EQ(guid.find_first_not_of("0123456789abcdef"), std::string::npos);
    seen.insert(guid);
  }
  EXPECT_EQ(seen.size(), 100u);
}

TEST(StringConvert, JsonIsCompactSortedUtf8) {
  Json::Value value;
  value["b"] = "\xE4\xB8\xAD";
  value["a"] = 1;
  value["c"].append(true);
  value["c"].append(Json::Value());
  std::string text;
  JsonToString(value, text);
  // Keys come out sorted, not in the order b, a, c in which they were set, and a line feed ends
  // the text.
  EXPECT_EQ(text, "{\"a\":1,\"b\":\"\xE4\xB8\xAD\",\"c\":[true,null]}\n");
}

}  // namespace
