// The mark-up matcher: "|" binding the single items beside it, classes that
// hold "|" and "^", case folding, leftmost matching with backtracking, and
// the patterns that chat mark-up is read with.
#include <gtest/gtest.h>

#include <chrono>

#include "app/StringConvert.h"
#include "model/AtlRegex.h"
#include "model/ChatMarkupPatterns.h"

namespace {

// The match as text, or "-" when there is none.
std::string FirstMatch(const std::wstring& pattern, const std::string& text) {
  std::string match;
  return FindFirstMatch(pattern, text, match) ? match : "-";
}

TEST(AtlRegex, SyntaxAndSemantics) {
  const struct {
    const wchar_t* pattern;
    const char* text;
    const char* match;
  } cases[] = {
      // "|" takes the single items beside it: a|bc is (a or b) then c.
      {L"{a|bc}", "ac", "ac"},
      {L"{a|bc}", "xbc", "bc"},
      {L"{a|bc}", "a", "-"},
      {L"{a|b|cd}", "cd", "cd"},
      {L"{x(ab)|(cd)y}", "xcdy", "xcdy"},
      {L"{x(ab)|(cd)y}", "xab", "-"},
      {L"{ab*|c+d}", "abbbd", "abbbd"},
      // Classes: "|" and a later "^" are members, ranges, negation, escapes.
      {L"{[a|b]+}", "x|a|b", "|a|b"},
      {L"{[^>|^]+}", "ab^cd", "ab"},
      {L"{[\\-x]+}", "a-x-b", "-x-"},
      {L"{[\\t]}", "a\tb", "\t"},
      {L"{a\\.b}", "axb a.b", "a.b"},
      // Greedy with backtracking, leftmost match, empty text.
      {L"{a*ab}", "aaab", "aaab"},
      {L"{b+}", "abbbcbb", "bbb"},
      {L"{x*}", "", ""},
      // Letter case ignored; the match keeps the text's case.
      {L"{hello}", "Say HeLLo", "HeLLo"},
      {L"{[a-c]+}", "xABCd", "ABC"},
      // Non-ASCII characters match as whole characters.
      {L"{[^<]+}", "你好<b>", "你好"},
  };
  for (const auto& c : cases)
    EXPECT_EQ(FirstMatch(c.pattern, c.text), c.match) << WideStringToUtf8(c.pattern) << " on " << c.text;
}

TEST(AtlRegex, BrokenPatternsNeverMatch) {
  for (const wchar_t* pattern : {L"{a", L"(a", L"a)", L"[abc", L"a|", L"|a", L"*a", L"a\\", L"{a}}", L"[\\"}) {
    CAtlRegex regex;
    EXPECT_FALSE(regex.Parse(pattern)) << WideStringToUtf8(pattern);
    size_t start = 0, length = 0;
    EXPECT_FALSE(regex.Match(L"a", start, length));
    std::string before = "kept", match, after;
    EXPECT_FALSE(SplitAtFirstMatch(pattern, "a", before, match, after));
    EXPECT_EQ(before, "kept");
  }
}

TEST(AtlRegex, HopelessBacktrackingGivesUp) {
  const auto started = std::chrono::steady_clock::now();
  EXPECT_EQ(FirstMatch(L"{(a*)*(a*)*(a*)*b}", std::string(200, 'a')), "-");
  EXPECT_EQ(FirstMatch(L"{(((((((((((a)))))))))))+}", std::string(20000, 'a')), "-");
  EXPECT_LT(std::chrono::steady_clock::now() - started, std::chrono::seconds(30));
}

TEST(AtlRegex, ChatMarkupPatterns) {
  const struct {
    const wchar_t* pattern;
    const char* text;
    const char* match;
  } cases[] = {
      // The image anchor needs the inner picture after either attribute.
      {kWebImageAnchorPattern,
       "x<a rel=\"gallery\" title=\"\" href=\"http://h/p.png\"><img class=\"message-img\" src=\"http://h/p.png\" "
       "/></a>y",
       "<a rel=\"gallery\" title=\"\" href=\"http://h/p.png\"><img class=\"message-img\" src=\"http://h/p.png\" "
       "/></a>"},
      {kWebImageAnchorPattern,
       "<a class=\"image-file\" x href=\"u\"><img class=\"message-img\" src=\"http://h/q.gif\"></a>",
       "<a class=\"image-file\" x href=\"u\"><img class=\"message-img\" src=\"http://h/q.gif\"></a>"},
      {kWebImageAnchorPattern, "<a title=\"t\">plain</a>", "-"},
      // "|" inside the class is a member: a bar may open the address.
      {kFileAnchorPattern, "<a href=|u><img s/>f</a>", "<a href=|u><img s/>f</a>"},
      {kFileAnchorPattern, "<a href=\"u\"><img src=\"i\"/>f</a>", "<a href=\"u\"><img src=\"i\"/>f</a>"},
      {kFileAnchorPattern, "<a href=u><img s/>f</a>", "-"},
      {kFileLinkUrlPattern, "<a href=\"http://s.h/outLinkServicePoint/files/ab-c.zip\">",
       "http://s.h/outLinkServicePoint/files/ab-c.zip"},
      {kFileLinkUrlPattern, "http://s.h/outLinkServicePoint/files/a_b.zip", "-"},
      {kFileTitlePattern, "/>报告.doc</a>", "报告.doc"},
      {kFileTitlePattern, "a^b", "a"},
      // The extensions are the last items: ".jpg" or "bmp"… is not read as
      // "…\.jpg" or a lone "bmp".
      {kImageUrlPattern, "src=\"http://h.c/x/p-1_2.JPEG\"", "http://h.c/x/p-1_2.JPEG"},
      {kImageUrlPattern, "http://h.c/p.jpgx", "http://h.c/p.jpg"},
      {kImageUrlPattern, "http://h.c/p.png", "http://h.c/p.png"},
      {kImageUrlPattern, "bmp", "-"},
      {kImageUrlPattern, "http://h.c/p.tiff", "-"},
  };
  for (const auto& c : cases)
    EXPECT_EQ(FirstMatch(c.pattern, c.text), c.match) << WideStringToUtf8(c.pattern) << " on " << c.text;
}

}  // namespace
