// The model's JSON reader against jsoncpp's, configured as the model used it
// (comments allowed, not collected): both must accept the same texts and
// build the same values, down to what a failed read leaves behind. Then the
// writer where its fast paths skip ahead.
#include "model/JsonReader.h"

#include <gtest/gtest.h>
#include <json/reader.h>

#include <cmath>
#include <cstdio>
#include <cstring>
#include <memory>
#include <random>
#include <string>
#include <stdexcept>
#include <thread>
#include <utility>
#include <vector>

#include "model/InteractiveData.h"
#include "model/JsonAdapter.h"

namespace {

// What one reader made of a text. The value is kept even when ok is false, because the comparison
// also covers what a failed read leaves behind.
struct Outcome {
  bool ok = false;
  bool threw = false;
  Json::Value value;
};

Outcome ReadWithJsoncpp(const std::string& text) {
  // Built once per thread, as a CharReader keeps state while it parses and one test calls this
  // from four threads at once. newCharReader hands over ownership, hence the unique_ptr.
  thread_local const std::unique_ptr<Json::CharReader> reader = [] {
    Json::CharReaderBuilder builder;
    builder["allowComments"] = true;
    builder["collectComments"] = false;
    return std::unique_ptr<Json::CharReader>(builder.newCharReader());
  }();
  Outcome outcome;
  try {
    // jsoncpp reports bad syntax through its result but throws past its nesting limit, so the two
    // failures are recorded apart.
    outcome.ok = reader->parse(text.data(), text.data() + text.size(), &outcome.value, nullptr);
  } catch (const std::exception&) {
    outcome.threw = true;
  }
  return outcome;
}

Outcome ReadWithModel(const std::string& text) {
  Outcome outcome;
  outcome.value = Json::Value("left over");  // the reader must reset it
  // No try block here: an exception from the model's reader escapes and fails the test, since it
  // must report failure through its result.
  outcome.ok = JsonRule::Parse(text, outcome.value);
  return outcome;
}

// Equality that also tells int from uint, -0.0 from 0.0 and keeps key bytes.
std::string Difference(const Json::Value& a, const Json::Value& b, const std::string& path = "$") {
  // Comparing types first keeps an int 1 apart from a uint 1, and lets the switch below read both
  // values with the accessor of a's type.
  if (a.type() != b.type()) return path + ": type " + std::to_string(a.type()) + " vs " + std::to_string(b.type());
  switch (a.type()) {
    case Json::nullValue:
      return "";
    case Json::intValue:
      return a.asInt64() == b.asInt64() ? "" : path + ": int";
    case Json::uintValue:
      return a.asUInt64() == b.asUInt64() ? "" : path + ": uint";
    case Json::realValue: {
      double x = a.asDouble(), y = b.asDouble();
      // Comparing bytes sees the sign bit, which == ignores: -0.0 == 0.0 holds, yet their bytes
      // differ.
      return std::memcmp(&x, &y, sizeof x) == 0 ? "" : path + ": real " + std::to_string(x) + " vs " + std::to_string(y);
    }
    case Json::booleanValue:
      return a.asBool() == b.asBool() ? "" : path + ": bool";
    case Json::stringValue: {
      const char *ab, *ae, *bb, *be;
      // Begin and end pointers keep the bytes after an embedded NUL, which a plain C string would
      // cut off.
      a.getString(&ab, &ae);
      b.getString(&bb, &be);
      return std::string(ab, ae) == std::string(bb, be) ? "" : path + ": string";
    }
    case Json::arrayValue:
    case Json::objectValue: {
      // The loop below tests i alone against its end, so equal sizes are what keep j from running
      // past b.
      if (a.size() != b.size()) return path + ": size";
      auto i = a.begin();
      auto j = b.begin();
      for (; i != a.end(); ++i, ++j) {
        std::string step = std::to_string(i.index());
        // Members are walked in key order on both sides, so the n-th keys must be equal before
        // their values can be compared. For arrays the index stays as the path step.
        if (a.isObject()) {
          const char *ik, *ike, *jk, *jke;
          ik = i.memberName(&ike);
          jk = j.memberName(&jke);
          step = std::string(ik, ike);
          if (step != std::string(jk, jke)) return path + ": key";
        }
        // The first difference ends the walk and carries its full path, such as "$/a/0: int" for
        // the first element of member a.
        std::string inner = Difference(*i, *j, path + "/" + step);
        if (!inner.empty()) return inner;
      }
      return "";
    }
  }
  // Reached only by a type outside the cases above; a non-empty text makes it count as a
  // difference.
  return path + ": ?";
}

std::string Printable(const std::string& text) {
  std::string out;
  // Taking each byte as unsigned prints 0xff as \xff; a negative char would be widened to
  // \xffffffff and cut off by the buffer.
  for (unsigned char c : text) {
    if (c >= 0x20 && c < 0x7f) {
      out += static_cast<char>(c);
    } else {
      char hex[8];
      std::snprintf(hex, sizeof hex, "\\x%02x", c);
      out += hex;
    }
  }
  return out;
}

void ExpectSameAsJsoncpp(const std::string& text) {
  Outcome theirs = ReadWithJsoncpp(text);
  Outcome ours = ReadWithModel(text);
  if (theirs.threw) {
    EXPECT_FALSE(ours.ok) << Printable(text);  // jsoncpp throws where we fail
    return;
  }
  // Neither check stops the test, so a wrong verdict still shows how the values differ. The second
  // also runs when both readers refuse the text, so their partial values must agree.
  EXPECT_EQ(ours.ok, theirs.ok) << Printable(text);
  EXPECT_EQ(Difference(ours.value, theirs.value), "") << Printable(text);
}

// Random documents: mostly valid, with the spellings where readers tend to
// differ (escapes, surrogates, number forms, comments, trailing commas).
class Generator {
 public:
  // A fixed seed repeats the same texts on every run with the same standard library. The
  // distribution's algorithm is left to the library, so another one may give other texts.
  explicit Generator(unsigned seed) : random_(seed) {}

  std::string Document() {
    std::string text;
    if (Chance(20)) text += "\xEF\xBB\xBF";
    Value(text, 0);
    // The NUL needs an explicit length, as the literal "\0" would become an empty string.
    if (Chance(30)) text += Pick({" ", "\n", " // tail", "x", "]", "{", std::string(1, '\0'), "  /* c */"});
    return text;
  }

  // A document with a few bytes changed, dropped, added or cut off.
  std::string Mutated() {
    std::string text = Document();
    int edits = 1 + Below(3);
    // An earlier edit may have removed everything, and Below needs at least 1, so the loop stops
    // on an empty text.
    for (int i = 0; i < edits && !text.empty(); ++i) {
      size_t at = Below(static_cast<int>(text.size()));
      switch (Below(4)) {
        case 0: {
          static const char kBytes[] = "\"\\{}[],:/*-+e.0u\nIx";  // and the final NUL
          text[at] = kBytes[Below(sizeof kBytes)];
          break;
        }
        // erase clamps its count at the end of the text, so a position near the end is fine.
        case 1: text.erase(at, 1 + Below(3)); break;
        case 2: text.insert(at, Pick({"\"", "\\", ",", ":", "/", "/*", "*/", "//", "\n", "\\u", "\\ud800", "e", "-", "0"})); break;
        case 3: text.resize(at); break;
      }
    }
    return text;
  }

 private:
  bool Chance(int percent) { return Below(100) < percent; }
  // Uniform over 0 to n - 1, so n must be at least 1. Chance(20) is true for the draws 0 to 19.
  int Below(int n) { return std::uniform_int_distribution<int>(0, n - 1)(random_); }
  std::string Pick(const std::vector<std::string>& choices) { return choices[Below(static_cast<int>(choices.size()))]; }

  void Space(std::string& text) {
    if (!Chance(25)) return;
    text += Pick({" ", "\t", "\r\n", "  ", "/* c */", "// line\n", "/**/", "//\r", "/*\n*/ "});
  }

  void Value(std::string& text, int depth) {
    Space(text);
    // Kinds 0 to 2 are the containers. From depth 4 on the draw starts at 3, which leaves scalars
    // and ends the recursion, so at most four containers nest.
    int kind = depth >= 4 ? 3 + Below(5) : Below(8);
    switch (kind) {
      case 0:
      case 1: {
        text += '{';
        int members = Below(4);
        for (int i = 0; i < members; ++i) {
          if (i) text += ',';
          Space(text);
          String(text, true);
          Space(text);
          text += ':';
          Value(text, depth + 1);
        }
        // A trailing comma needs a member before it, so "{,}" does not arise here; the list of
        // quirks covers it.
        if (members && Chance(10)) text += ',';
        Space(text);
        text += '}';
        break;
      }
      case 2: {
        text += '[';
        int elements = Below(4);
        for (int i = 0; i < elements; ++i) {
          if (i) text += ',';
          Value(text, depth + 1);
        }
        if (elements && Chance(10)) text += ',';
        Space(text);
        text += ']';
        break;
      }
      case 3:
      case 4:
        String(text, false);
        break;
      case 5:
      case 6:
        Number(text);
        break;
      default:
        // Three of the six spellings are wrong on purpose, so that readers also meet words that
        // break off or differ in case.
        text += Pick({"true", "false", "null", "tru", "nul", "True"});
    }
    Space(text);
  }

  void String(std::string& text, bool key) {
    text += '"';
    int pieces = Below(key ? 3 : 6);
    // Three fixed names in 30 percent of the keys make duplicates within one object likely.
    if (key && Chance(30)) {
      text += Pick({"a", "msg_id", "data"});  // equal keys: the last one wins
    }
    for (int i = 0; i < pieces; ++i) {
      text += Pick({"a", "msg", " ", "您好", "😀", "\x01", "\x7f", "\xff", "\\\"", "\\\\", "\\/", "\\b", "\\f", "\\n",
                    "\\r", "\\t", "\\u0041", "\\u00e9", "\\u4e2d", "\\u0000", "\\ud83d\\ude00", "\\uD800\\u0041",
                    "\\udc00", "\\ud800", "\\ud800x", "\\u12", "\\uzzzz", "\\x", "'"});
    }
    text += '"';
  }

  void Number(std::string& text) {
    // The integers sit on both sides of the 32-bit and 64-bit limits, where a reader switches
    // between int, uint and real. The exponents go past both ends of double, and the last row is
    // mostly malformed.
    text += Pick({"0", "-0", "7", "-12", "2147483647", "2147483648", "-2147483649", "4294967296",
                  "9223372036854775807", "9223372036854775808", "-9223372036854775808", "-9223372036854775809",
                  "18446744073709551615", "18446744073709551616", "123456789012345678901234567890", "0.5", "-0.0",
                  "1e5", "1E+2", "2.5e-3", "1e400", "-1e400", "1e-400", "4.9e-324", "1.7976931348623157e308", "007",
                  "-", "+5", "+", "1.", "-.5", "1.e3", "1e", "1e+", ".5", "-I", "0x10", "1.5.2", "--1", "1e5e"});
  }

  // Every choice draws from this one engine, so adding or reordering a draw changes all later
  // texts.
  std::mt19937 random_;
};

TEST(JsonReader, MatchesJsoncppOnGeneratedAndMutatedTexts) {
  Generator generator(20261217);
  for (int i = 0; i < 3000; ++i) ExpectSameAsJsoncpp(generator.Document());
  // The generator is not seeded again, so the mutations start from fresh documents, not from those
  // just compared.
  for (int i = 0; i < 3000; ++i) ExpectSameAsJsoncpp(generator.Mutated());
}

TEST(JsonReader, MatchesJsoncppOnItsQuirks) {
  // Texts holding a NUL are built with their length, since a const char* would end there:
  // "[1,\0,2]" counts 7 bytes.
  const std::vector<std::string> texts = {
      "", " ", "-", "-]", "[-]", "+5", "[+]", "[1,]", "{\"a\":1,}", "[,]", "[1,,2]", "{,}", "[ /*c*/ ]",
      "{\"a\" /*c*/ :1}", "{\"a\": /*c*/ 1}", "/*/", "[1/*/", "[1]/*/", "/* never closed", "// only a comment",
      "[1]garbage", "{} {", "truex", "[truex]", "nul", "\"\\u0000\"", "\"a\\", "\"\\ud800\\ud800\"",
      "{\"a\":1,\"a\":[2,3]}", "{\"a\":[1,2],\"a\":\"\\x\"}", "{\"a\":[1,2],\"a\":[3,x]}", "{\"a\":{\"b\":1},\"a\":{\"c\":",
      std::string("[1,\0,2]", 7), std::string("\0", 1), "\xEF\xBB\xBF[1]", "\xEF\xBB[1]", "[\"\t raw \x01 bytes\"]",
      "1e400", "[-1e400]", "1e-400", "-0", "-0.0", "01", "[0.1,1.0,100]",
      // After a comment behind a member, any token stands for the comma.
      "{\"a\":2// c\n*}", "{\"a\":2/*c*/ x \"b\":3}", "{\"a\":2/*c*/\"x\"\"b\":3}", "{\"a\":2/*c*/ /x\"b\":3}",
      "{\"a\":2/*c*/*,\"b\":3}", "{\"a\":2/*c*/-I\"b\":3}", "{\"a\":2/*c*/1.5e\"b\":3}", "{\"a\":2/*c*/ \"open",
      "{\"a\":2 /x \"b\":3}", "[2//c\nx]",
  };
  for (const std::string& text : texts) ExpectSameAsJsoncpp(text);
}

TEST(JsonReader, DeepNestingFailsWithoutThrowing) {
  for (int depth : {999, 1000, 1001, 5000}) {
    const std::string arrays = std::string(depth, '[') + std::string(depth, ']');
    const std::string objects = [&] {
      std::string text;
      for (int i = 0; i < depth; ++i) text += "{\"a\":";
      return text + "1" + std::string(depth, '}');
    }();
    Json::Value value;
    // The limit is 1000 nested values. 1000 arrays just fit, as the innermost is empty, but 1000
    // objects hold the number 1 as value 1001 and fail.
    EXPECT_EQ(JsonRule::Parse(arrays, value), depth <= 1000) << depth;
    EXPECT_EQ(JsonRule::Parse(objects, value), depth < 1000) << depth;
    ExpectSameAsJsoncpp(arrays);  // jsoncpp throws past its limit
    ExpectSameAsJsoncpp(objects);
  }
}

TEST(JsonReader, KeysOfEveryKindAndNumberFromSeveralThreads) {
  // Far more distinct keys than are ever shared, long ones, and keys holding
  // a NUL, read on four threads at once.
  auto document = [](int thread) {
    std::string text = "{";
    for (int i = 0; i < 1500; ++i) {
      text += "\"k" + std::to_string(thread % 2 ? i : 1500 - i) + "\":" + std::to_string(i) + ",";
    }
    text += "\"" + std::string(40, 'L') + "\":1,\"" + std::string(32, 'M') + "\":2,\"a\\u0000b\":3,\"a\":4}";
    return text;
  };
  // One slot per thread, sized before any starts, so the threads share the vector without a lock
  // and the expectations run after the join.
  std::vector<std::string> failures(4);
  std::vector<std::thread> threads;
  for (int t = 0; t < 4; ++t) {
    // t is captured by value because the loop goes on changing it; the rest is captured by
    // reference and outlives the threads, which are joined below.
    threads.emplace_back([&, t] {
      const std::string text = document(t);
      for (int round = 0; round < 5; ++round) {
        Outcome theirs = ReadWithJsoncpp(text);
        Outcome ours = ReadWithModel(text);
        std::string difference = Difference(ours.value, theirs.value);
        // The prefix makes the entry non-empty even when the values agree and only the verdict was
        // wrong.
        if (!ours.ok || !difference.empty()) failures[t] = "thread " + std::to_string(t) + ": " + difference;
      }
    });
  }
  for (std::thread& thread : threads) thread.join();
  for (const std::string& failure : failures) EXPECT_EQ(failure, "");
  Json::Value value;
  ASSERT_TRUE(JsonRule::Parse(document(0), value));
  // The length of 3 matters: as a plain literal the key would end at the NUL and find "a", whose
  // value is 4.
  EXPECT_EQ(value[std::string("a\0b", 3)].asInt(), 3);
  EXPECT_EQ(value["a"].asInt(), 4);
  // 1500 numbered keys and the four special ones.
  EXPECT_EQ(value.size(), 1504u);
}

TEST(JsonArrayWriter, WritesEveryIndexOfAnArrayWithHoles) {
  Json::Value array(Json::arrayValue);
  // Assigning index 2 and then 4 stretches the array to five elements; 0, 1 and 3 were never
  // stored and must still be written as null.
  array[2] = "c";
  array[4] = 5;
  EXPECT_EQ(JsonRule::Write(array), "[null,null,\"c\",null,5]\n");
  // Long texts pass the eight-byte skip and still get every escape.
  const std::string text = std::string(13, 'x') + "\"" + std::string(9, 'y') + "\x1f" + std::string(8, 'z') + "\\";
  // The plain runs are 13, 9 and 8 bytes long, so an escape follows a full group of eight after
  // five, one and no further bytes. The backslash is also the last byte.
  EXPECT_EQ(JsonRule::Write(Json::Value(text)),
            "\"" + std::string(13, 'x') + "\\\"" + std::string(9, 'y') + "\\u001f" + std::string(8, 'z') + "\\\\\"\n");
}

TEST(EnvelopeFastPaths, SameLinesAndRecordsAsThroughTheObject) {
  // data comes as text holding JSON, as text that is not JSON, as an array, a number, null and not
  // at all.
  const std::vector<std::string> lines = {
      R"({"data":{"msgtext":"{\"D\":\"您好\\\"\"}\n","pid":7,"chatinfo":"{}\n"},"type":"send_web_msg","msg_id":"m"})",
      R"({"data":"{\"a\":[1,2.5,null]}","from":"客户","to":"w","sid":"s","datetime":"2026-12-17 10:00:00"})",
      R"({"data":"not json","type":"t\u0001\"q\"\\"})",
      R"({"data":[true,{"k":-1}],"type":"x"})",
      R"({"data":5})",
      R"({})",
      R"({"msg_id":true,"data":null})",
  };
  for (const std::string& line : lines) {
    Json::Value parsed;
    ASSERT_TRUE(JsonRule::Parse(line, parsed)) << line;
    CInteractiveData copied;
    // The copying read must come first, because the moving one may take parsed apart.
    copied.FromJson(parsed);
    CInteractiveData moved;
    moved.FromJson(std::move(parsed));
    EXPECT_EQ(Difference(moved.data, copied.data), "") << line;
    EXPECT_EQ(moved.msg_id + "|" + moved.type + "|" + moved.from + "|" + moved.to + "|" + moved.sid + "|" + moved.datetime,
              copied.msg_id + "|" + copied.type + "|" + copied.from + "|" + copied.to + "|" + copied.sid + "|" + copied.datetime);

    Json::Value object;
    copied.ToJson(object);
    std::string written;
    moved.WriteLine(written);
    // One side goes through a Json::Value and the general writer, the other writes its line
    // directly; the bytes must be the same.
    EXPECT_EQ(written, JsonRule::Write(object)) << line;
  }
  // A wrong member type raises the same error on both reads.
  for (bool move : {false, true}) {
    // Parsed anew in each round, as the moving read may leave it changed.
    Json::Value parsed;
    ASSERT_TRUE(JsonRule::Parse(R"({"msg_id":7,"data":{"a":1}})", parsed));
    CInteractiveData envelope;
    try {
      move ? envelope.FromJson(std::move(parsed)) : envelope.FromJson(parsed);
      ADD_FAILURE() << "no error";
    } catch (const std::runtime_error& error) {
      EXPECT_STREQ(error.what(), "Type is not convertible to string");
    }
    // The text does carry a data object, but after the error none of it may show in the envelope.
    EXPECT_TRUE(envelope.data.isNull());
  }
}

}  // namespace
