/*
 * Pins down the JsonRule reading rules, its parser and its writer. Reading is tested by a large
 * table: Apply runs one named rule on the member "m" of a small object and turns the outcome,
 * whether a new value, an untouched field or an error, into text that can be compared. Probe
 * stands in for a nested record and shows whether it was read at all. The writer is compared with
 * the output of Python for the same values.
 */
#include "model/JsonAdapter.h"

#include <gtest/gtest.h>

#include <functional>
#include <stdexcept>

#include "PythonJson.h"

using modeltest::J;

namespace {

// A nested record that counts its reads and keeps its member "v".
struct Probe {
  // An unusual start value, so that a read giving 0 cannot be mistaken for no read.
  int v = -7;
  int reads = 0;
  void FromJson(const Json::Value& value) {
    // Counted before the conversion, which may throw.
    ++reads;
    v = JsonRule::Int(value, "v");
  }
};

// An object rule may call FromJson on a missing member and get "read:0", or leave the record alone
// and get "=".
std::string Describe(const Probe& probe) { return probe.reads ? "read:" + std::to_string(probe.v) : "="; }

std::string Describe(const std::vector<Probe>& list) {
  // The list rules append. With the old element in front, two new ones give "2:1,2", and "0:"
  // means that nothing was added. The subtraction relies on the old element still being there.
  std::string text = std::to_string(list.size() - 1) + ":";  // the list starts with one old element
  for (size_t i = 1; i < list.size(); ++i) text += (i > 1 ? "," : "") + std::to_string(list[i].v);
  return text;
}

// Applies one reading rule to member "m" and describes the outcome: the value
// the field holds, "=" when it kept its old value, or "!" and the error text.
std::string Apply(const std::string& rule, const Json::Value& object) {
  using namespace JsonRule;
  // The static table keeps copies of this pointer after the first call has returned; that works
  // because it points to a string literal.
  const char* key = "m";
  // Built once, on the first call. Fields start at 99 or "=", so a rule that leaves them alone
  // shows up as "="; no case may therefore use 99 as a real value. The form with -1 prints its
  // field directly, since it always writes either the number or the fallback.
  static const std::map<std::string, std::function<std::string(const Json::Value&)>> rules = {
      {"text", [=](const Json::Value& o) { return Text(o, key); }},
      {"int", [=](const Json::Value& o) { return std::to_string(Int(o, key)); }},
      {"int-only", [=](const Json::Value& o) { int f = 99; IntOnly(o, key, f); return f == 99 ? "=" : std::to_string(f); }},
      {"int-only(-1)", [=](const Json::Value& o) { int f = 99; IntOnly(o, key, f, -1); return std::to_string(f); }},
      {"int-or-text", [=](const Json::Value& o) { int f = 99; IntOrText(o, key, f); return f == 99 ? "=" : std::to_string(f); }},
      {"number-only", [=](const Json::Value& o) {
         // A stream prints 2.5 as "2.5", where std::to_string would give "2.500000".
         double f = 99; NumberOnly(o, key, f);
         std::ostringstream s; s << f; return f == 99 ? std::string("=") : s.str(); }},
      {"text-or-int", [=](const Json::Value& o) { std::string f = "="; TextOrInt(o, key, f); return f; }},
      {"text-only", [=](const Json::Value& o) { std::string f = "="; TextOnly(o, key, f); return f; }},
      {"bool-or-default(true)", [=](const Json::Value& o) { return BoolOrDefault(o, key, true) ? "true" : "false"; }},
      {"object", [=](const Json::Value& o) { Probe p; Object(o, key, p); return Describe(p); }},
      {"object-or-text", [=](const Json::Value& o) { Probe p; ObjectOrText(o, key, p); return Describe(p); }},
      {"array", [=](const Json::Value& o) { std::vector<Probe> l(1); Array(o, key, l); return Describe(l); }},
      {"array-or-text", [=](const Json::Value& o) { std::vector<Probe> l(1); ArrayOrText(o, key, l); return Describe(l); }},
      {"list", [=](const Json::Value& o) { std::vector<Probe> l(1); List(o, key, l); return Describe(l); }},
  };
  try {
    // A misspelt rule name throws std::out_of_range, which is not a runtime_error, so it fails the
    // test instead of passing for an outcome.
    return rules.at(rule)(object);
  } catch (const std::runtime_error& error) {
    return std::string("!") + error.what();
  }
}

}  // namespace

TEST(JsonRules, EachRuleOnEachKindOfMember) {
  const std::string notString = "!Type is not convertible to string";
  const std::string notInt = "!Type is not convertible to int";
  // The two range errors differ by how the number was written: 2147483648 is an integer, while 3e9
  // is read as a real.
  const std::string intRange = "!integer out of signed integer range";
  const std::string realRange = "!Real out of signed integer range";
  struct Case {
    const char* rule;
    const char* object;  // holds the member "m", or not
    std::string expected;
  };
  // The strict rules raise an error on a wrong type; the others keep the old value or use a
  // fallback. "int" cuts towards zero, so -2.9 gives -2, while "int-only" refuses even 7.0.
  // "int-or-text" reads the leading number of a text, so "  -12abc" gives -12, and stops at the
  // int limit instead of overflowing. The object rules read a missing member as an empty record
  // but ignore a wrong type. "list" takes a single object as a list of one, which "array" does
  // not.
  const Case cases[] = {
      {"text", R"({"m":"中文"})", "中文"},
      {"text", R"({"m":null})", ""},
      {"text", R"({})", ""},
      {"text", R"({"m":true})", "true"},
      {"text", R"({"m":false})", "false"},
      {"text", R"({"m":7})", notString},
      {"text", R"({"m":1.5})", notString},
      {"text", R"({"m":[]})", notString},
      {"text", R"({"m":{}})", notString},
      {"text", R"(5)", ""},  // a value that is no object has no members

      {"int", R"({"m":-42})", "-42"},
      {"int", R"({"m":null})", "0"},
      {"int", R"({})", "0"},
      {"int", R"({"m":true})", "1"},
      {"int", R"({"m":2.9})", "2"},
      {"int", R"({"m":-2.9})", "-2"},
      {"int", R"({"m":2147483647})", "2147483647"},
      {"int", R"({"m":-2147483648})", "-2147483648"},
      {"int", R"({"m":2147483648})", intRange},
      {"int", R"({"m":18446744073709551615})", intRange},
      {"int", R"({"m":-3000000000})", intRange},
      {"int", R"({"m":3e9})", realRange},
      {"int", R"({"m":"5"})", notInt},
      {"int", R"({"m":[1]})", notInt},
      {"int", R"({"m":{}})", notInt},

      {"int-only", R"({"m":7})", "7"},
      {"int-only", R"({"m":"7"})", "="},
      {"int-only", R"({"m":7.0})", "="},
      {"int-only", R"({"m":true})", "="},
      {"int-only", R"({"m":2147483648})", "="},
      {"int-only", R"({})", "="},
      {"int-only(-1)", R"({"m":7})", "7"},
      {"int-only(-1)", R"({"m":"7"})", "-1"},
      {"int-only(-1)", R"({})", "-1"},

      {"int-or-text", R"({"m":12})", "12"},
      {"int-or-text", R"({"m":"  -12abc"})", "-12"},
      {"int-or-text", R"({"m":"+8"})", "8"},
      {"int-or-text", R"({"m":"abc"})", "0"},
      {"int-or-text", R"({"m":""})", "0"},
      {"int-or-text", R"({"m":"99999999999"})", "2147483647"},
      {"int-or-text", R"({"m":1.5})", "="},
      {"int-or-text", R"({"m":true})", "="},
      {"int-or-text", R"({"m":null})", "="},
      {"int-or-text", R"({})", "="},

      {"number-only", R"({"m":2})", "2"},
      {"number-only", R"({"m":2.5})", "2.5"},
      {"number-only", R"({"m":false})", "0"},
      {"number-only", R"({"m":"3"})", "="},
      {"number-only", R"({})", "="},

      {"text-or-int", R"({"m":"x"})", "x"},
      {"text-or-int", R"({"m":-5})", "-5"},
      {"text-or-int", R"({"m":1.5})", "="},
      {"text-or-int", R"({"m":true})", "="},
      {"text-or-int", R"({"m":null})", "="},
      {"text-or-int", R"({})", "="},

      {"text-only", R"({"m":"x"})", "x"},
      {"text-only", R"({"m":5})", "="},
      {"text-only", R"({"m":null})", "="},

      {"bool-or-default(true)", R"({"m":false})", "false"},
      {"bool-or-default(true)", R"({"m":0})", "true"},
      {"bool-or-default(true)", R"({})", "true"},

      {"object", R"({"m":{"v":3}})", "read:3"},
      {"object", R"({})", "read:0"},
      {"object", R"({"m":null})", "read:0"},
      {"object", R"({"m":"{\"v\":3}"})", "="},
      {"object", R"({"m":[{"v":3}]})", "="},

      {"object-or-text", R"({"m":{"v":3}})", "read:3"},
      {"object-or-text", R"({"m":"{\"v\":4}"})", "read:4"},
      {"object-or-text", R"({"m":"/* note */ {\"v\":5}"})", "read:5"},
      {"object-or-text", R"({"m":"{\"v\":"})", "="},
      {"object-or-text", R"({"m":7})", "="},
      {"object-or-text", R"({})", "read:0"},

      {"array", R"({"m":[{"v":1},{"v":2}]})", "2:1,2"},
      {"array", R"({"m":[]})", "0:"},
      {"array", R"({"m":null})", "0:"},
      {"array", R"({"m":{"v":1}})", "0:"},
      {"array", R"({"m":"[{\"v\":1}]"})", "0:"},

      {"array-or-text", R"({"m":[{"v":1}]})", "1:1"},
      {"array-or-text", R"({"m":"[{\"v\":1},{\"v\":2}]"})", "2:1,2"},
      {"array-or-text", R"({"m":"{\"v\":1}"})", "0:"},
      {"array-or-text", R"({"m":"[{\"v\":1"})", "0:"},

      {"list", R"({"m":[{"v":1},{"v":2}]})", "2:1,2"},
      {"list", R"({"m":{"v":9}})", "1:9"},
      {"list", R"({"m":null})", "0:"},
      {"list", R"({})", "0:"},
      {"list", R"({"m":"x"})", "0:"},
  };
  // EXPECT lets the whole table run, so one changed rule shows all the cases it affects.
  for (const Case& c : cases) EXPECT_EQ(Apply(c.rule, J(c.object)), c.expected) << c.rule << " on " << c.object;
}

TEST(JsonRules, ConversionErrorsPropagateOutOfNestedRecords) {
  std::vector<Probe> list;
  try {
    // The first element reads well and the second fails on "x", so the error has to pass through
    // the list rule.
    JsonRule::List(J(R"({"m":[{"v":1},{"v":"x"}]})"), "m", list);
    FAIL() << "no error";
  } catch (const std::runtime_error& error) {
    EXPECT_STREQ(error.what(), "Type is not convertible to int");
  }
  // After an error the list is left partly filled, so a caller that catches the error cannot take
  // it as complete.
  EXPECT_EQ(list.size(), 2u);  // the failing element was appended before it read
}

TEST(JsonParse, KeepsWhatWasReadBeforeAnError) {
  Json::Value value;
  // False does not mean an empty result: the input ends inside an array, yet "a" can still be
  // read.
  EXPECT_FALSE(JsonRule::Parse(R"({"a":1,"b":[1,2)", value));
  EXPECT_EQ(value["a"].asInt(), 1);
  EXPECT_FALSE(JsonRule::Parse("", value));
  // The value from the previous parse is gone, so an empty text leaves no old data behind.
  EXPECT_TRUE(value.isNull());
  // Comments before the value and blanks after it are accepted.
  EXPECT_TRUE(JsonRule::Parse("// a comment\n[1] ", value));
  EXPECT_EQ(value.size(), 1u);
}

TEST(JsonWriter, MatchesPythonByteForByte) {
  // The keys include accented, Chinese and emoji names because byte order in UTF-8 equals code
  // point order, which is how Python sorts strings. The integers reach both ends of the 64-bit
  // range. The reals sit around the points where Python changes to exponents: 1e15 is written out
  // and 1e16 is not, and the same holds for 0.0001 and 0.00001.
  const std::vector<Json::Value> values = {
      J(R"({"z":1,"a":{"y":[true,false,null],"b":""},"m":-12})"),
      J(R"({"é":1,"e":2,"中":3,"ä":4,"Z":5,"a b":6,"\u007f":7,"😀":8,"":9})"),
      J(R"({"text":"客户\"quoted\" back\\slash /slash\ttab\nline\r\b\f\u0001\u001f\u007f"})"),
      J(R"([[],{},[{}],"",0,-0,9223372036854775807,18446744073709551615,-9223372036854775808])"),
      J(R"([0.1,12.5,1.0,-0.0,1e16,1e15,123456789012345678901.0,0.0001,0.00001,3.14159e-10,2.5e300])"),
      J(R"("a lone string")"),
      J(R"(null)"),
      J(R"({"msgtext":"{\"B\":\"0\",\"D\":\"你好\"}\n"})"),
  };
  std::vector<std::string> expected = modeltest::PythonDumps(values);
  // Must stop the test on a mismatch, because the loop indexes both lists with the same counter.
  ASSERT_EQ(expected.size(), values.size());
  for (size_t i = 0; i < values.size(); ++i) EXPECT_EQ(JsonRule::Write(values[i]), expected[i]) << i;
}

TEST(JsonWriter, KeepsUtf8RawAndEndsWithOneNewline) {
  Json::Value value(Json::objectValue);
  value["D"] = "你好，世界";
  EXPECT_EQ(JsonRule::Write(value), "{\"D\":\"你好，世界\"}\n");
  // WriteTo adds to the buffer it is given; the "#" would be lost if it cleared the buffer first.
  std::string out = "#";
  JsonRule::WriteTo(value, out);
  EXPECT_EQ(out, "#{\"D\":\"你好，世界\"}\n");
}
