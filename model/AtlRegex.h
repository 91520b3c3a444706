// A small regular-expression matcher with the rules of the patterns that chat
// mark-up has always been written against: "|" chooses between the single
// items on its two sides and binds tighter than juxtaposition ("a|bc" is
// "a or b, then c"), { } captures, ( ) groups, [ ] classes in which "|" and a
// later "^" are members, greedy * and + with backtracking, letter case
// ignored by upper-casing both sides, leftmost match with alternatives tried
// from left to right.
#pragma once

#include <memory>
#include <string>

class CAtlRegex {
 public:
  CAtlRegex();
  ~CAtlRegex();
  CAtlRegex(const CAtlRegex&) = delete;
  CAtlRegex& operator=(const CAtlRegex&) = delete;

  // False for a pattern that does not compile; such a pattern never matches.
  bool Parse(const std::wstring& pattern);
  // The leftmost match in `text`: its start and length. False when there is
  // none, or when the search gave up after too many backtracking steps.
  bool Match(const std::wstring& text, size_t& start, size_t& length) const;

  struct Node;

 private:
  std::unique_ptr<Node> root_;
};

// Splits `text` (UTF-8) at the first match of `pattern` into the text before
// it, the match and the text after it. False, leaving the outputs alone, when
// the pattern does not compile or does not match.
bool SplitAtFirstMatch(const std::wstring& pattern, const std::string& text, std::string& before,
                       std::string& match, std::string& after);
// The first match of `pattern` in `text` (UTF-8); false when there is none.
bool FindFirstMatch(const std::wstring& pattern, const std::string& text, std::string& match);
