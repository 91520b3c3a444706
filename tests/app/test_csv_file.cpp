/*
 * Checks CCsvFile at two levels: SplitLine gets literal lines, and whole files are written and
 * read in a temporary folder that each fixture test gets anew. The round trip sets cells by header
 * name, flushes them as rows, closes the file, compares its raw text and then reads it through a
 * second object. Opening for reading takes the first line as the header, so ReadRow starts with
 * the second.
 */
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "app/CsvFile.h"
#include "app/StringConvert.h"
#include "tests/support/TestSupport.h"

namespace {

using Fields = std::vector<std::string>;

TEST(CsvFile, SplitsLines) {
  struct {
    const char* line;
    Fields fields;
  } cases[] = {
      {"a,\"b,c\",\"d\"\"e\"", {"a", "b,c", "d\"e"}},
      {"a,b,", {"a", "b", " "}},                 // a trailing comma gives one blank field
      {"", {}},                                  // an empty line gives no field
      {"a,b\r", {"a", "b\r"}},                   // CR of a CR LF line stays in the last field
      {"\"x\"y,z", {"xy", "z"}},                 // text after a closing quote is kept
      {"a,,b", {"a", "", "b"}},
      {"\"unclosed,quote", {"unclosed,quote"}},
      {",", {"", " "}},
  };
  for (const auto& c : cases) {
    // The leftover entry shows that SplitLine clears its output first; otherwise even the empty
    // line would return one field.
    Fields fields = {"stale"};
    CCsvFile::SplitLine(c.line, fields);
    EXPECT_EQ(fields, c.fields) << c.line;
  }
}

class CsvFileTest : public ::testing::Test {
 protected:
  std::wstring Path(const char* name) { return Utf8ToWide(dir.path()) + L"\\" + Utf8ToWide(name); }
  testsupport::TempDir dir;
};

TEST_F(CsvFileTest, WritesQuotedRowsAndReadsThemBack) {
  CCsvFile out;
  ASSERT_TRUE(out.Open(Path("replies.csv"), false));
  out.WriteRow({"code", "text", "group"});
  EXPECT_TRUE(out.SetField("text", "b\"c"));
  EXPECT_TRUE(out.SetField("group", "g,1"));
  // A name that is not in the header is refused, and the flushed row holds no trace of the value.
  EXPECT_FALSE(out.SetField("missing", "x"));
  out.FlushRow();
  EXPECT_TRUE(out.SetField("group", "only group"));
  out.FlushRow();  // the cells written before were emptied
  out.Close();
  EXPECT_EQ(testsupport::ReadFile(dir.file("replies.csv")),
            "\"code\",\"text\",\"group\"\n\"\",\"b\"\"c\",\"g,1\"\n\"\",\"\",\"only group\"\n");

  CCsvFile in;
  ASSERT_TRUE(in.Open(Path("replies.csv"), true));
  EXPECT_EQ(in.FindColumn("group"), 2);
  // Column names are matched with their case, so Group does not find group.
  EXPECT_EQ(in.FindColumn("Group"), -1);
  ASSERT_TRUE(in.ReadRow());
  EXPECT_EQ(in.Row(), (Fields{"", "b\"c", "g,1"}));
  ASSERT_TRUE(in.ReadRow());
  EXPECT_EQ(in.Row(), (Fields{"", "", "only group"}));
  EXPECT_FALSE(in.ReadRow());
  // A failed read leaves the last row in place, so only the return value tells a caller that the
  // file has ended.
  EXPECT_EQ(in.Row(), (Fields{"", "", "only group"}));
}

TEST_F(CsvFileTest, ReadingEdges) {
  CCsvFile never;
  EXPECT_EQ(never.FindColumn("a"), -1);
  EXPECT_FALSE(never.ReadRow());
  EXPECT_FALSE(never.Open(Path("missing.csv"), true));
  EXPECT_EQ(never.FindColumn("a"), -1);

  testsupport::WriteFile(dir.file("edges.csv"),
                         "h1,h2\r\n" + std::string(5000, 'x') + "\nlast,row");
  CCsvFile in;
  ASSERT_TRUE(in.Open(Path("edges.csv"), true));
  EXPECT_EQ(in.Header(), (Fields{"h1", "h2\r"}));
  EXPECT_FALSE(in.ReadRow());  // over-long lines end the reading

  testsupport::WriteFile(dir.file("tail.csv"), "h\nlast,row");
  // The object is opened a second time after its reading ended, and must start over with the new
  // file.
  ASSERT_TRUE(in.Open(Path("tail.csv"), true));
  ASSERT_TRUE(in.ReadRow());  // a last line without a line break is not lost
  EXPECT_EQ(in.Row(), (Fields{"last", "row"}));
  EXPECT_FALSE(in.ReadRow());

  CCsvFile writer;
  ASSERT_TRUE(writer.Open(Path("w.csv"), false));
  EXPECT_FALSE(writer.ReadRow());
}

}  // namespace
