/*
 * Turns a pattern into a tree of nodes and matches it by backtracking. Parser builds the tree in
 * one pass over the upper-cased pattern; Matcher walks it, handing each step a continuation that
 * stands for everything still to be matched, so a step succeeds only when the rest does too. Match
 * tries the start positions with one Matcher, whose step budget covers them all. Parse has to
 * succeed before Match can find anything.
 */
#include "model/AtlRegex.h"

#include <cwctype>
#include <functional>
#include <utility>
#include <vector>

#include "app/StringConvert.h"

namespace {

// Bounds that keep hostile patterns or texts from exhausting time or stack.
constexpr size_t kMaxSteps = 4000000;
// Depth grows with each pattern item and each turn of a repeated group, but not with a run of
// single characters. For "(a)*" one turn nests a Repeat and two Sequence calls, so about 1333
// turns reach the limit and the search gives up.
constexpr size_t kMaxDepth = 4000;

using Continuation = std::function<bool(size_t)>;

// Works character by character and so keeps the length; Match relies on this, since its positions
// are applied to the text as it was before upper-casing.
std::wstring UpperCase(const std::wstring& text) {
  std::wstring upper(text);
  for (wchar_t& c : upper) c = static_cast<wchar_t>(std::towupper(static_cast<wint_t>(c)));
  return upper;
}

}  // namespace

// The counts default to exactly once. Both ( ) and { } become kGroup, so no capture is stored.
// `ranges` holds inclusive pairs, a single character being a pair of equal ends.
struct CAtlRegex::Node {
  enum Kind { kChar, kAny, kClass, kGroup, kAlt } kind = kChar;
  wchar_t ch = 0;
  bool negated = false;
  std::vector<std::pair<wchar_t, wchar_t>> ranges;
  std::vector<std::unique_ptr<Node>> children;  // group: sequence; alt: choices
  size_t minCount = 1;
  size_t maxCount = 1;  // 0 = unbounded

  bool SingleChar() const { return kind == kChar || kind == kAny || kind == kClass; }
  bool Accepts(wchar_t c) const {
    if (kind == kAny) return true;
    if (kind == kChar) return c == ch;
    bool in = false;
    for (const auto& r : ranges)
      if (c >= r.first && c <= r.second) in = true;
    return in != negated;
  }
};

namespace {

using NodePtr = std::unique_ptr<CAtlRegex::Node>;

class Parser {
 public:
  explicit Parser(std::wstring p) : p_(std::move(p)) {}

  bool ParseAll(NodePtr& root) {
    root = std::make_unique<CAtlRegex::Node>();
    root->kind = CAtlRegex::Node::kGroup;
    return ParseSequence(root->children, 0) && i_ == p_.size();
  }

 private:
  // `close` is the character that ends this sequence (0 at top level).
  bool ParseSequence(std::vector<NodePtr>& items, wchar_t close) {
    while (i_ < p_.size() && p_[i_] != close) {
      if (p_[i_] == L')' || p_[i_] == L'}') return false;
      NodePtr item;
      if (!ParseRepeated(item)) return false;
      // Gathers "a|b|c" into one choice of three items. A repetition sign belongs to the item
      // before it: "a|b*" repeats just b, and repeating the choice needs a group.
      if (i_ < p_.size() && p_[i_] == L'|') {
        auto alt = std::make_unique<CAtlRegex::Node>();
        alt->kind = CAtlRegex::Node::kAlt;
        alt->children.push_back(std::move(item));
        while (i_ < p_.size() && p_[i_] == L'|') {
          ++i_;
          NodePtr next;
          if (!ParseRepeated(next)) return false;
          alt->children.push_back(std::move(next));
        }
        item = std::move(alt);
      }
      items.push_back(std::move(item));
    }
    if (close == 0) return true;
    if (i_ >= p_.size()) return false;
    ++i_;
    return true;
  }

  bool ParseRepeated(NodePtr& node) {
    if (!ParseAtom(node)) return false;
    if (i_ < p_.size()) {
      const wchar_t c = p_[i_];
      if (c == L'*' || c == L'+' || c == L'?') {
        // The sign * gives 0 to unbounded, + gives 1 to unbounded, ? gives 0 to 1. A second sign,
        // as in "a**", reaches ParseAtom and fails there.
        node->minCount = c == L'+' ? 1 : 0;
        node->maxCount = c == L'?' ? 1 : 0;
        ++i_;
      }
    }
    return true;
  }

  bool ParseAtom(NodePtr& node) {
    if (i_ >= p_.size()) return false;
    node = std::make_unique<CAtlRegex::Node>();
    const wchar_t c = p_[i_++];
    switch (c) {
      case L'(':
      case L'{':
        node->kind = CAtlRegex::Node::kGroup;
        return ParseSequence(node->children, c == L'(' ? L')' : L'}');
      case L'[':
        return ParseClass(*node);
      case L'.':
        node->kind = CAtlRegex::Node::kAny;
        return true;
      case L'*':
      case L'+':
      case L'?':
      case L'|':
        return false;
      case L'\\':
        if (i_ >= p_.size()) return false;
        node->ch = Escaped(p_[i_++]);
        return true;
      // ^ and $ land here too: outside a class they are ordinary characters, not anchors.
      default:
        node->ch = c;
        return true;
    }
  }

  bool ParseClass(CAtlRegex::Node& node) {
    node.kind = CAtlRegex::Node::kClass;
    if (i_ < p_.size() && p_[i_] == L'^') {
      node.negated = true;
      ++i_;
    }
    while (i_ < p_.size() && p_[i_] != L']') {
      wchar_t from = p_[i_++];
      if (from == L'\\') {
        if (i_ >= p_.size()) return false;
        from = Escaped(p_[i_++]);
      }
      wchar_t to = from;
      // A - just before ] is a member and not a range: "[a-]" holds a and -.
      if (i_ + 1 < p_.size() && p_[i_] == L'-' && p_[i_ + 1] != L']') {
        ++i_;
        to = p_[i_++];
        if (to == L'\\') {
          if (i_ >= p_.size()) return false;
          to = Escaped(p_[i_++]);
        }
      }
      node.ranges.emplace_back(from, to);
    }
    if (i_ >= p_.size()) return false;
    ++i_;
    return true;
  }

  static wchar_t Escaped(wchar_t c) {
    switch (c) {
      case L'T': return L'\t';  // the pattern is upper-cased before parsing
      case L'N': return L'\n';
      case L'R': return L'\r';
      // There are no shorthand classes: "\d" means the letter D, and "\." a plain dot.
      default: return c;
    }
  }

  const std::wstring p_;
  size_t i_ = 0;
};

class Matcher {
 public:
  explicit Matcher(const std::wstring& text) : t_(text) {}
  bool aborted = false;

  bool Sequence(const std::vector<NodePtr>& items, size_t index, size_t pos, const Continuation& k) {
    if (!Enter()) return false;
    Leave leave{depth_};
    if (index == items.size()) return k(pos);
    const CAtlRegex::Node& item = *items[index];
    auto rest = [&](size_t p) { return Sequence(items, index + 1, p, k); };
    if (item.minCount == 1 && item.maxCount == 1) return One(item, pos, rest);
    if (item.SingleChar()) {
      size_t run = 0;
      while (pos + run < t_.size() && item.Accepts(t_[pos + run]) &&
             (item.maxCount == 0 || run < item.maxCount))
        ++run;
      // Tries the longest run first and gives back one character at a time, down to minCount. With
      // a run of 3 and minCount 0, n takes 3, 2, 1, 0; with a run of 0 and minCount 1 the body is
      // not entered.
      for (size_t n = run + 1; n-- > item.minCount;) {
        if (rest(pos + n)) return true;
        if (aborted) return false;
      }
      return false;
    }
    return Repeat(item, 0, pos, rest);
  }

 private:
  struct Leave {
    size_t& depth;
    ~Leave() { --depth; }
  };

  bool Enter() {
    // aborted is not reset, so after either limit each later Enter fails and the whole search
    // unwinds.
    if (++steps_ > kMaxSteps || depth_ >= kMaxDepth) aborted = true;
    if (aborted) return false;
    ++depth_;
    return true;
  }

  bool One(const CAtlRegex::Node& node, size_t pos, const Continuation& k) {
    switch (node.kind) {
      case CAtlRegex::Node::kGroup:
        return Sequence(node.children, 0, pos, k);
      case CAtlRegex::Node::kAlt:
        // Each choice is tried together with the continuation, so when the text after it fails the
        // next choice still gets its turn.
        for (const auto& choice : node.children) {
          if (Sequence1(*choice, pos, k)) return true;
          if (aborted) return false;
        }
        return false;
      default:
        return pos < t_.size() && node.Accepts(t_[pos]) && k(pos + 1);
    }
  }

  // One item with its own repetition sign, as an alternative of a choice.
  bool Sequence1(const CAtlRegex::Node& node, size_t pos, const Continuation& k) {
    if (node.minCount == 1 && node.maxCount == 1) return One(node, pos, k);
    if (!Enter()) return false;
    Leave leave{depth_};
    return Repeat(node, 0, pos, k);
  }

  // Greedy repetition of any item; an empty iteration ends the repetition.
  bool Repeat(const CAtlRegex::Node& node, size_t count, size_t pos, const Continuation& k) {
    if (!Enter()) return false;
    Leave leave{depth_};
    if (node.maxCount == 0 || count < node.maxCount) {
      // Without p != pos an item that can match nothing, as in "(a*)*", would repeat at the same
      // place until a limit stopped the search.
      auto more = [&](size_t p) { return p != pos && Repeat(node, count + 1, p, k); };
      if (One(node, pos, more)) return true;
      if (aborted) return false;
    }
    return count >= node.minCount && k(pos);
  }

  const std::wstring& t_;
  size_t steps_ = 0;
  size_t depth_ = 0;
};

}  // namespace

// Defined here because unique_ptr can destroy a Node only where that type is complete.
CAtlRegex::CAtlRegex() = default;
CAtlRegex::~CAtlRegex() = default;

bool CAtlRegex::Parse(const std::wstring& pattern) {
  NodePtr root;
  Parser parser(UpperCase(pattern));
  if (!parser.ParseAll(root)) {
    root_.reset();
    return false;
  }
  root_ = std::move(root);
  return true;
}

bool CAtlRegex::Match(const std::wstring& text, size_t& start, size_t& length) const {
  if (!root_) return false;
  const std::wstring upper = UpperCase(text);
  Matcher matcher(upper);
  // The end of the text counts as a start too, so a pattern that can match nothing succeeds even
  // on empty text.
  for (size_t s = 0; s <= upper.size(); ++s) {
    size_t end = 0;
    if (matcher.Sequence(root_->children, 0, s, [&](size_t e) {
          end = e;
          return true;
        })) {
      start = s;
      length = end - s;
      return true;
    }
    if (matcher.aborted) return false;
  }
  return false;
}

bool SplitAtFirstMatch(const std::wstring& pattern, const std::string& text, std::string& before,
                       std::string& match, std::string& after) {
  CAtlRegex regex;
  if (!regex.Parse(pattern)) return false;
  const std::wstring wide = Utf8ToWide(text);
  size_t start = 0, length = 0;
  if (!regex.Match(wide, start, length)) return false;
  // The cuts are made in the wide text, where start and length were measured, and not in the UTF-8
  // bytes.
  before = WideStringToUtf8(wide.substr(0, start));
  match = WideStringToUtf8(wide.substr(start, length));
  after = WideStringToUtf8(wide.substr(start + length));
  return true;
}

bool FindFirstMatch(const std::wstring& pattern, const std::string& text, std::string& match) {
  std::string before, after;
  return SplitAtFirstMatch(pattern, text, before, match, after);
}
