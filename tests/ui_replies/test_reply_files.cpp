// Quick-reply files: round trips, files written and read by Python's csv and
// xml.etree and by xmllint, and the refusals.
#include <gtest/gtest.h>

#include "ReplyFixtures.h"
#include "TestSupport.h"
#include "app/StringConvert.h"
#include "ui/replies/ReplyFiles.h"

namespace {

using testsupport::Python;
using testsupport::ReadFile;
using testsupport::RunCommand;
using testsupport::TempDir;
using testsupport::WriteFile;

// Covers what an export has to leave out or escape: deleted phrases (kind 2), a deleted group, a
// group with no phrases, one whose phrases are all deleted, and text with quotes, a comma, angle
// brackets and an ampersand.
std::vector<CFastReplyGroup> Sample() {
  return {MarkedGroup("问候", {{"您好，请问有什么可以帮您？", 0}, {"已删", 2}, {"他说\"好的\", 然后走了", 3}}),
          MarkedGroup("空组", {}), MarkedGroup("已删组", {{"不见", 0}}, 2), MarkedGroup("全删", {{"删了", 2}}),
          MarkedGroup("售后", {{"退货请<联系>客服 & 稍等", 1}})};
}

std::string Dump(const std::vector<CFastReplyGroup>& groups) {
  std::string out;
  for (const auto& g : groups) {
    out += g.name + "/" + std::to_string(g.ChangeType) + "/" + std::to_string(g.id) + "[";
    // Kind and id stand side by side without a separator, so /10| reads as kind 1, id 0.
    for (const auto& p : g.msgList) out += p.message + "/" + std::to_string(p.ChangeType) + std::to_string(p.id) + "|";
    out += "]";
  }
  return out;
}

// A group whose phrases are all deleted has no CSV row but is an empty XML element.
std::string ExpectedImport(bool csv) {
  // Imported entries come back as kind 1 with id 0, whatever kind they had when exported.
  return std::string("问候/1/0[您好，请问有什么可以帮您？/10|他说\"好的\", 然后走了/10|]空组/1/0[]") +
         (csv ? "" : "全删/1/0[]") + "售后/1/0[退货请<联系>客服 & 稍等/10|]";
}

std::string Utf8Of(const std::wstring& wide) {
  std::string utf8;
  WideToUtf8(wide, utf8);
  return utf8;
}

class ReplyFiles : public ::testing::Test {
 protected:
  std::wstring Path(const char* name) { return Utf8ToWide(dir.file(name)); }
  TempDir dir;
};

TEST_F(ReplyFiles, ExportThenImportRoundTrips) {
  // list.txt is not a CSV path, so it takes the XML branch: the extension alone decides the
  // format.
  for (const char* name : {"list.csv", "list.xml", "list.txt"}) {
    const std::wstring path = Path(name);
    const bool csv = IsReplyCsvPath(path);
    ASSERT_TRUE(csv ? ExportRepliesCsv(path, Sample()) : ExportRepliesXml(path, Sample())) << name;
    std::vector<CFastReplyGroup> groups;
    std::wstring error;
    ASSERT_TRUE(csv ? ImportRepliesCsv(path, groups, error) : ImportRepliesXml(path, groups, error)) << name;
    EXPECT_EQ(error, L"");
    EXPECT_EQ(Dump(groups), ExpectedImport(csv)) << name;
    const std::string bytes = ReadFile(dir.file(name));
    EXPECT_EQ(bytes.find("\r\n") != std::string::npos, true) << name;
    size_t bare = 0;
    // Counts line feeds with no carriage return before them; finding one CR LF would not rule out
    // a mix.
    for (size_t i = 0; i < bytes.size(); ++i) bare += bytes[i] == '\n' && (i == 0 || bytes[i - 1] != '\r');
    EXPECT_EQ(bare, 0u) << name << ": every line ends with CR LF";
  }
}

TEST_F(ReplyFiles, XmlExportIsPlainIndentedUtf8) {
  const std::wstring path = Path("list.xml");
  ASSERT_TRUE(ExportRepliesXml(path, Sample()));
  // There is no XML declaration, so a reader falls back to UTF-8, and neither ids nor marks are
  // written. Deleted entries are gone, and a group left without phrases becomes an element that
  // closes itself.
  EXPECT_EQ(ReadFile(dir.file("list.xml")),
            "<groupList>\r\n"
            "    <FastReplyGroup name=\"问候\">\r\n"
            "        <message>您好，请问有什么可以帮您？</message>\r\n"
            "        <message>他说&quot;好的&quot;, 然后走了</message>\r\n"
            "    </FastReplyGroup>\r\n"
            "    <FastReplyGroup name=\"空组\" />\r\n"
            "    <FastReplyGroup name=\"全删\" />\r\n"
            "    <FastReplyGroup name=\"售后\">\r\n"
            "        <message>退货请&lt;联系&gt;客服 &amp; 稍等</message>\r\n"
            "    </FastReplyGroup>\r\n"
            "</groupList>\r\n");
  std::string output;
  EXPECT_EQ(RunCommand({"xmllint", "--noout", dir.file("list.xml")}, &output), 0);
  const char script[] =
      "import sys, xml.etree.ElementTree as ET\n"
      "root = ET.parse(sys.argv[1]).getroot()\n"
      "sys.stdout.write(';'.join(g.get('name') + ':' + ','.join(m.text for m in g) for g in root))\n";
  // The join needs a string for every message; an empty message element has None as its text in
  // Python and would make the script fail.
  ASSERT_EQ(RunCommand({Python(), "-c", script, dir.file("list.xml")}, &output), 0);
  EXPECT_EQ(output, "问候:您好，请问有什么可以帮您？,他说\"好的\", 然后走了;空组:;全删:;售后:退货请<联系>客服 & 稍等");
}

TEST_F(ReplyFiles, PythonCsvReadsOurExportAndWritesWhatWeImport) {
  ASSERT_TRUE(ExportRepliesCsv(Path("ours.csv"), Sample()));
  const char reader[] =
      "import csv, sys\n"
      "with open(sys.argv[1], encoding='gbk', newline='') as f:\n"
      "    rows = list(csv.DictReader(f))\n"
      "sys.stdout.write(';'.join(r['快捷短语分组'] + ':' + r['快捷短语'] for r in rows))\n";
  std::string output;
  // An empty group takes one row with an empty phrase, which is how 空组 survives in a format made
  // of phrase rows.
  ASSERT_EQ(RunCommand({Python(), "-c", reader, dir.file("ours.csv")}, &output), 0);
  EXPECT_EQ(output,
            "问候:您好，请问有什么可以帮您？;问候:他说\"好的\", 然后走了;空组:;售后:退货请<联系>客服 & 稍等");

  // Python's rows in another column order, with a row lacking its group and a
  // group name that comes back after another group.
  const char writer[] =
      "import csv, sys\n"
      "with open(sys.argv[1], 'w', encoding='gbk', newline='') as f:\n"
      "    w = csv.writer(f, quoting=csv.QUOTE_ALL, lineterminator='\\r\\n')\n"
      "    w.writerow(['快捷短语分组', '快捷短语编码', '快捷短语'])\n"
      "    w.writerows([['物流', '1', ' 已发货 '], ['物流', '', '引号\"内\",逗号'], ['', '', '无组'],\n"
      "                 ['', '', ''], ['物流', '', '又一组']])\n";
  ASSERT_EQ(RunCommand({Python(), "-c", writer, dir.file("theirs.csv")}), 0);
  std::vector<CFastReplyGroup> groups;
  std::wstring error;
  // Columns are found by header name, not position. The first two 物流 rows share a group and lose
  // their outer blanks, the row with no group falls into 默认分组, the blank row is dropped, and the
  // last 物流 opens a second group of that name, because a row joins just the group right before it.
  ASSERT_TRUE(ImportRepliesCsv(Path("theirs.csv"), groups, error));
  EXPECT_EQ(Dump(groups), "物流/1/0[已发货/10|引号\"内\",逗号/10|]默认分组/1/0[无组/10|]物流/1/0[又一组/10|]");
}

TEST_F(ReplyFiles, CsvOddShapes) {
  // The importer reads the ANSI code page, so the text is converted. The UTF-8 case below skips
  // the conversion, and its header then matches no column.
  const std::string header = WideToAnsiString(L"\"快捷短语\",\"快捷短语分组\"\r\n");
  struct Case {
    const char* what;
    std::string bytes;
    const char* groups;
  };
  const Case cases[] = {
      {"last row without line break is kept", header + WideToAnsiString(L"\"甲\",\"组\"\r\n\"乙\",\"组\""),
       "组/1/0[甲/10|乙/10|]"},
      {"short row gives an empty group", header + WideToAnsiString(L"\"甲\"\r\n"), "默认分组/1/0[甲/10|]"},
      {"header in UTF-8 finds no column", "\"快捷短语\",\"快捷短语分组\"\r\n\"甲\",\"组\"\r\n", ""},
      {"empty file", "", ""},
  };
  for (const Case& c : cases) {
    WriteFile(dir.file("odd.csv"), c.bytes);
    std::vector<CFastReplyGroup> groups;
    std::wstring error;
    // None of the four shapes is refused, not even the two that yield no groups, so a caller has
    // to look at the list as well as at the result.
    EXPECT_TRUE(ImportRepliesCsv(Path("odd.csv"), groups, error)) << c.what;
    EXPECT_EQ(Dump(groups), c.groups) << c.what;
  }
}

TEST_F(ReplyFiles, RefusalsAddNothing) {
  const std::string header = WideToAnsiString(L"\"快捷短语\",\"快捷短语分组\"\r\n");
  // Stands ahead of the bad row, so a refusal also has to drop what was already read.
  const std::string good = WideToAnsiString(L"\"甲\",\"组\"\r\n");
  // One more than allowed: names go up to 20 characters and phrases up to 300.
  const std::wstring longName(21, L'名');
  const std::wstring longPhrase(301, L'字');
  struct Case {
    const char* what;
    const char* file;
    std::string bytes;
    const wchar_t* error;
    bool ok;
  };
  // Both size cases pass 16 MiB by the length of the text around the filler. In the first XML case
  // a name is present, but id comes before it and the file is refused. Notes in a .txt are no
  // refusal: the result is true, with no error and no groups.
  const Case cases[] = {
      {"group name of 21", "a.csv", header + good + WideToAnsiString(L"\"乙\",\"" + longName + L"\"\r\n"),
       ReplyFileText::kBadGroupName, false},
      {"phrase of 301", "a.csv", header + good + WideToAnsiString(L"\"" + longPhrase + L"\",\"组\"\r\n"),
       ReplyFileText::kBadPhrase, false},
      {"line of 4096 bytes", "a.csv", header + good + "\"" + std::string(4100, 'x') + "\",\"g\"\r\n" + good,
       ReplyFileText::kBadFormat, false},
      {"over 16 MiB", "a.csv", header + std::string(16u << 20, '\n'), ReplyFileText::kBadFormat, false},
      {"xml group without name", "a.xml", "<groupList><FastReplyGroup id=\"1\" name=\"x\"/></groupList>",
       ReplyFileText::kBadXml, false},
      {"xml empty group name", "a.xml", "<groupList><FastReplyGroup name=\"  \"/></groupList>",
       ReplyFileText::kBadGroupName, false},
      {"xml phrase of 301 after a good group", "a.xml",
       "<g><FastReplyGroup name=\"a\"><message>x</message></FastReplyGroup><FastReplyGroup name=\"b\"><message>" +
           Utf8Of(longPhrase) + "</message></FastReplyGroup></g>",
       ReplyFileText::kBadPhrase, false},
      {"plain text as .txt", "a.txt", "just some notes\r\n", L"", true},
      {"xml over 16 MiB", "a.xml", "<groupList>" + std::string(16u << 20, ' ') + "</groupList>",
       ReplyFileText::kBadFormat, false},
  };
  for (const Case& c : cases) {
    WriteFile(dir.file(c.file), c.bytes);
    std::vector<CFastReplyGroup> groups;
    std::wstring error;
    const std::wstring path = Path(c.file);
    const bool ok = IsReplyCsvPath(path) ? ImportRepliesCsv(path, groups, error) : ImportRepliesXml(path, groups, error);
    EXPECT_EQ(ok, c.ok) << c.what;
    EXPECT_EQ(error, c.error) << c.what;
    EXPECT_TRUE(groups.empty()) << c.what;
  }
}

TEST_F(ReplyFiles, XmlReaderSkipsNonTextMessagesAndTakesAnySibling) {
  WriteFile(dir.file("s.xml"),
            "<?xml version=\"1.0\"?><root><other name=\"no\"/><FastReplyGroup name=\" 甲 \"><message><b/></message><message/>"
            "<message> 一 </message><note>二</note></FastReplyGroup><item name=\"乙\"><message>丙</message></item></root>");
  std::vector<CFastReplyGroup> groups;
  std::wstring error;
  // The element before the first FastReplyGroup is ignored, but after that one `item` counts as a
  // group whatever its tag. Inside a group `note` counts as a phrase too, and the two messages
  // without text of their own are passed over.
  ASSERT_TRUE(ImportRepliesXml(Path("s.xml"), groups, error));
  EXPECT_EQ(Dump(groups), "甲/1/0[一/10|二/10|]乙/1/0[丙/10|]");
  // No outside entity is ever read.
  WriteFile(dir.file("e.xml"),
            "<!DOCTYPE x [<!ENTITY e SYSTEM \"file:///etc/passwd\">]>"
            "<root><FastReplyGroup name=\"乙\"><message>&e;</message></FastReplyGroup></root>");
  // What becomes of the phrase is left open; the import has to succeed, and no phrase may hold
  // text from the file that the entity names.
  ASSERT_TRUE(ImportRepliesXml(Path("e.xml"), groups, error));
  for (const auto& group : groups)
    for (const auto& phrase : group.msgList) EXPECT_EQ(phrase.message.find("root:"), std::string::npos);
}

TEST_F(ReplyFiles, ExportPathsAndUnwritableTargets) {
  struct Case {
    const wchar_t* chosen;
    int filter;
    const wchar_t* path;
  };
  // The ending is added unless the name already ends with that of the chosen filter, in upper or
  // lower case. Just the end of the name counts, so a.csv.bak becomes a.csv.bak.csv, and a.xml
  // saved as text becomes a.xml.txt.
  const Case cases[] = {
      {L"C:\\list", REF_CSV, L"C:\\list.csv"},       {L"C:\\LIST.CSV", REF_CSV, L"C:\\LIST.CSV"},
      {L"C:\\a.csv.bak", REF_CSV, L"C:\\a.csv.bak.csv"}, {L"C:\\a.xml", REF_XML, L"C:\\a.xml"},
      {L"C:\\a.xml", REF_TXT, L"C:\\a.xml.txt"},     {L"C:\\a", REF_TXT, L"C:\\a.txt"},
  };
  for (const Case& c : cases) EXPECT_EQ(ReplyExportPath(c.chosen, c.filter), c.path) << c.chosen;
  EXPECT_TRUE(IsReplyCsvPath(L"x.CsV"));
  EXPECT_FALSE(IsReplyCsvPath(L"x.csvx"));
  // Missing folders are not created; the export returns false instead.
  const std::wstring missing = Path("no/such/folder/list.csv");
  EXPECT_FALSE(ExportRepliesCsv(missing, Sample()));
  EXPECT_FALSE(ExportRepliesXml(Path("no/such/folder/list.xml"), Sample()));
}

}  // namespace
