// Runs the skin fuzz target for a bounded number of mutated inputs from a
// small corpus of real skins; any crash or sanitizer finding fails.
#include <gtest/gtest.h>

#include <chrono>
#include <random>
#include <string>
#include <vector>

// Feeds byte strings to the fuzz entry point declared here, which another source file defines. The
// test first passes each corpus entry unchanged, then keeps picking an entry, applies a few random
// mutations to a copy and passes that on. It checks nothing about the result: surviving the call
// is the test. The loop ends at a run count or a deadline, whichever comes first.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size);

namespace {

// Holds whole skins, a line of text mark-up and an image attribute string, so mutations start near
// different kinds of input. The entries are passed on by strlen, so none may contain a zero byte.
const char* const kCorpus[] = {
    "<?xml version=\"1.0\" encoding=\"utf-8\"?><Window size=\"255,122\" caption=\"0,0,0,30\"><Font name=\"宋体\" size=\"16\"/>"
    "<Default name=\"CheckBox\" value=\"height=&quot;20&quot;\"/><VerticalLayout inset=\"1,1,1,1\"><HorizontalLayout height=\"30\">"
    "<Label name=\"t\" text=\"提示\" textpadding=\"10,4,2,0\" font=\"0\"/><Button name=\"closebtn\" width=\"32\"/>"
    "</HorizontalLayout><RichEdit name=\"c\" readonly=\"true\" align=\"center\" text=\"h\"/><CheckBox name=\"x\"/>"
    "</VerticalLayout></Window>",
    "<Window><List name=\"l\" itemshowhtml=\"true\"><ListHeader><ListHeaderItem text=\"a\" width=\"50\"/></ListHeader>"
    "<ListContainerElement height=\"22\"><HorizontalLayout><Label name=\"nickname\" showhtml=\"true\" "
    "text=\"&lt;b&gt;x&lt;/b&gt;{c #1E90FF}1{/c}\"/></HorizontalLayout></ListContainerElement></List>"
    "<TileLayout columns=\"3\"><Control/><Control/></TileLayout><TabLayout selectedid=\"1\"><Control/><Control/></TabLayout>"
    "<Combo><ListLabelElement text=\"a\"/></Combo><Xcustom><Label/></Xcustom></Window>",
    "<Window size=\"150,200\"><Menu inset=\"2,2,2,2\"><MenuElement name=\"a\" text=\"b\" enabled=\"false\"/></Menu></Window>",
    "<Window><Menu><MenuElement name=\"s\" text=\"sort\" tooltip=\"t\"><Label bkimage=\"submark.png\" padding=\"120,9,0,0\"/>"
    "<MenuElement name=\"s1\" text=\"up\"><MenuElement name=\"s11\"/></MenuElement><MenuElement name=\"s2\"/></MenuElement>"
    "</Menu><Combo name=\"c\" dropboxsize=\"0,150\" dropbox=\"inset=&quot;1,1,1,1&quot; vscrollbar=&quot;true&quot;\" "
    "tooltip=\"a&#10;b\"><ListLabelElement text=\"1\"/><ListLabelElement text=\"2\" selected=\"true\"/></Combo></Window>",
    "{p 5}留言人：%s{c #00B2EE}复制{/c}{n}{b}%s{/b}{/p}<i msg_count.png><x -15><b><c #FFFFFF>9</c></b>{a http://x}link{/a}",
    "file='border.png' source='0,0,12,12' dest='0,3,12,15' corner='5,5,5,5' mask='#FFFF00FF'",
};

// Applies one of six changes in place, chosen at random: overwrite, erase, insert a token, repeat
// a piece, cut off the end, or join with another corpus entry. The string may be empty before and
// after.
void Mutate(std::string& s, std::mt19937& rng) {
  std::uniform_int_distribution<int> op(0, 5);
  // An index within the string, or 0 when it is empty; without that test, size() - 1 would wrap
  // round to a huge number.
  auto at = [&] { return s.empty() ? size_t{0} : std::uniform_int_distribution<size_t>(0, s.size() - 1)(rng); };
  static const char kTokens[][12] = {"<", ">", "</", "/>", "{", "}", "\"", "'", "=", "&quot;", "{c}", "<x -9>",
                                     "<b>", "{/p}", "\xE4\xBD", "\0", ",", "-99999999"};
  switch (op(rng)) {
    case 0: if (!s.empty()) s[at()] = static_cast<char>(rng()); break;
    // Erasing up to 8 bytes near the end simply stops at the end.
    case 1: if (!s.empty()) s.erase(at(), std::uniform_int_distribution<size_t>(1, 8)(rng)); break;
    case 2: s.insert(at(), kTokens[rng() % (sizeof(kTokens) / sizeof(kTokens[0]))]); break;
    case 3: {
      size_t from = at(), length = std::uniform_int_distribution<size_t>(1, 32)(rng);
      s.insert(at(), s.substr(from, length));
      break;
    }
    case 4: s = s.substr(0, at()); break;
    default: {
      const std::string other = kCorpus[rng() % (sizeof(kCorpus) / sizeof(kCorpus[0]))];
      // Keeps the front of this string and adds the back part of another entry, which can join a
      // skin to a piece of mark-up.
      s = s.substr(0, at()) + other.substr(other.empty() ? 0 : rng() % other.size());
      break;
    }
  }
  // Repeating and joining can make the string grow from round to round, so its length is capped.
  if (s.size() > 4096) s.resize(4096);
}

}  // namespace

TEST(Fuzz, SkinsAttributesAndMarkUpSurviveMutation) {
  // A fixed seed repeats the same sequence of inputs, so a failure can be reproduced.
  std::mt19937 rng(20261217);
  auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
  int runs = 0;
  for (const char* seed : kCorpus) {
    LLVMFuzzerTestOneInput(reinterpret_cast<const uint8_t*>(seed), strlen(seed));
    ++runs;
  }
  while (runs < 20000 && std::chrono::steady_clock::now() < deadline) {
    std::string input = kCorpus[rng() % (sizeof(kCorpus) / sizeof(kCorpus[0]))];
    // Between 1 and 8 mutations are stacked on one copy, which reaches inputs that a single change
    // wouldn't.
    int rounds = 1 + static_cast<int>(rng() % 8);
    for (int i = 0; i < rounds; ++i) Mutate(input, rng);
    LLVMFuzzerTestOneInput(reinterpret_cast<const uint8_t*>(input.data()), input.size());
    ++runs;
  }
  RecordProperty("runs", runs);
  // The six unchanged entries count too, so at least 95 mutated inputs must have run. A target too
  // slow for that fails instead of passing almost untested.
  EXPECT_GT(runs, 100);
}
