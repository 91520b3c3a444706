// The message manager's four export documents read back by Debian's
// python3 (xml.etree) and xmllint: elements and attributes in order,
// optional elements, entities and Chinese intact, CR LF throughout, no BOM
// or declaration; the extension rule of the save dialog's filters; the
// write that never destroys the file it was to replace; and the store a
// selection reads.
#include <gtest/gtest.h>

#include <signal.h>
#include <sys/resource.h>

#include <commdlg.h>
#include <win/file.h>

#include "TestSupport.h"
#include "app/StringConvert.h"
#include "ui/replies/HistoryExport.h"
#include "ui/replies/HistorySelection.h"

namespace {

// Prints one line per item: the root's tag, then per item its attributes in
// document order and its children as tag=text; fails on any CR-less LF, a
// BOM or a declaration.
const char kReader[] = R"PY(
import re, sys, xml.etree.ElementTree as ET
raw = open(sys.argv[1], 'rb').read()
assert not raw.startswith(b'\xef\xbb\xbf'), 'BOM'
assert not raw.startswith(b'<?xml'), 'declaration'
assert raw.count(b'\n') == raw.count(b'\r\n'), 'bare LF'
assert raw.endswith(b'\r\n'), 'no final line end'
text = raw.decode('utf-8')
orders = re.findall(r'<Item((?: \w+="[^"]*")*)', text)
root = ET.fromstring(raw)
print(root.tag, len(root))
limit = int(sys.argv[2]) if len(sys.argv) > 2 else len(root)
for attrs, item in list(zip(orders, root))[:limit]:
    names = ','.join(re.findall(r' (\w+)=', attrs))
    kids = '|'.join('%s=%s' % (c.tag, c.text or '') for c in item)
    print(names, '|'.join(item.get(n) for n in re.findall(r' (\w+)=', attrs)), kids, sep=' ; ')
)PY";

// Writes the document and the reader script into a temporary directory that lasts for this call,
// then runs Python and xmllint on it. The first returned line is the root's tag and item count,
// and the item lines follow in document order. A negative limit adds no third argument, so the
// script prints every item; a limit of 3 gives at most four lines, while the line-end and BOM
// assertions still cover the whole file.
std::vector<std::string> ReadBack(const std::string& document, int limit = -1) {
  testsupport::TempDir dir;
  testsupport::WriteFile(dir.file("export.xml"), document);
  testsupport::WriteFile(dir.file("reader.py"), kReader);
  std::string output;
  std::vector<std::string> argv = {testsupport::Python(), dir.file("reader.py"), dir.file("export.xml")};
  if (limit >= 0) argv.push_back(std::to_string(limit));
  EXPECT_EQ(testsupport::RunCommand(argv, &output), 0) << output;
  EXPECT_EQ(testsupport::RunCommand({"xmllint", "--noout", dir.file("export.xml")}), 0);
  std::vector<std::string> lines;
  // Text is kept only up to a line feed, so an unterminated tail would be dropped; Python's print
  // ends each line with one.
  for (size_t start = 0, end; (end = output.find('\n', start)) != std::string::npos; start = end + 1)
    lines.push_back(output.substr(start, end - start));
  return lines;
}

// The record starts without elements and is marked as their owner, because Add allocates them with
// new and nothing in these tests deletes them. The origin selects whose name the export writes.
CChatMsgRecord Chat(int origin, const std::string& stamp) {
  CChatMsgRecord record;
  record.ownsElements = true;
  record.msgHaveFlag = origin;
  record.stamp = stamp;
  return record;
}

// The record keeps the raw pointer as its base type, while the caller gets the concrete type back
// and can fill in fields such as fileName in the same statement.
template <class E>
E* Add(CChatMsgRecord& record, const std::string& content) {
  auto* element = new E;
  element->content = content;
  record.elements.push_back(element);
  return element;
}

}  // namespace

// Origin 0 takes the conversation's name and origin 1 the own name, both passed to ChatDocument.
// Origins 2 and 3 have fixed names, 4 uses the record's from, and 9 stands for an unlisted value,
// which reads as the system. The first record also shows how parts join without a separator: text
// as it is, an image as its path, and a file as a fixed marker without its path or name.
TEST(HistoryExport, ChatDocumentsNameTheSenderAndJoinTheParts) {
  std::vector<CChatMsgRecord> records;
  records.push_back(Chat(0, "2026-12-18 09:00:00"));
  Add<TextEle>(records.back(), "hi <b> & \"中文\"");
  Add<ImageEle>(records.back(), "/pics/a.png");
  Add<FileEle>(records.back(), "/files/b.doc")->fileName = "b.doc";
  for (int origin : {1, 2, 3, 4, 9}) {
    records.push_back(Chat(origin, "2026-12-18 09:0" + std::to_string(origin) + ":00"));
    // All five records carry member7, so the expectations also prove that from is ignored for
    // every origin here except 4.
    records.back().from = "member7";
    Add<TextEle>(records.back(), "x");
  }
  const std::string document = ChatDocument(records, L"顾客01", L"waiter01");
  // Finding the text at position 0 makes this a prefix test. It looks at the raw document because
  // the line end and the four-space indent are not visible in the lines ReadBack returns.
  EXPECT_EQ(document.rfind("<ChatMessage>\r\n    <Item pin=", 0), 0u) << document;
  const std::vector<std::string> lines = ReadBack(document);
  ASSERT_EQ(lines.size(), 7u);
  EXPECT_EQ(lines[0], "ChatMessage 6");
  EXPECT_EQ(lines[1], "pin,time ; 顾客01|2026-12-18 09:00:00 ; Content=hi <b> & \"中文\"/pics/a.png【文件】");
  EXPECT_EQ(lines[2], "pin,time ; waiter01|2026-12-18 09:01:00 ; Content=x");
  EXPECT_EQ(lines[3], "pin,time ; 客服|2026-12-18 09:02:00 ; Content=x");
  EXPECT_EQ(lines[4], "pin,time ; 系统|2026-12-18 09:03:00 ; Content=x");
  EXPECT_EQ(lines[5], "pin,time ; member7|2026-12-18 09:04:00 ; Content=x");
  EXPECT_EQ(lines[6], "pin,time ; 系统|2026-12-18 09:09:00 ; Content=x");
}

TEST(HistoryExport, SystemDocumentsWriteOptionalElementsOnlyWithText) {
  CSysMessageRecord notice, linked;
  notice.createtime = L"2026-12-01 08:00:00";
  notice.summary = L"a<b";
  linked.createtime = L"2026-12-02 08:00:00";
  linked.title = L"标题";
  linked.summary = L"s";
  linked.url = L"http://x/?a=1&b=2";
  std::vector<std::string> lines = ReadBack(NoticesDocument({notice, linked}));
  ASSERT_EQ(lines.size(), 3u);
  EXPECT_EQ(lines[0], "SystemMessage 2");
  // A notice keeps its Title element even when the title is empty and leaves out only the URL. The
  // unified documents below differ: without a subject they have no Title element at all.
  EXPECT_EQ(lines[1], "time ; 2026-12-01 08:00:00 ; Title=|Content=a<b");
  EXPECT_EQ(lines[2], "time ; 2026-12-02 08:00:00 ; Title=标题|Content=s|URL=http://x/?a=1&b=2");

  CUnifiedSysMsgRecord plain, titled;
  plain.subtypedesc = L"售后";
  plain.createtime = L"2026-12-03 08:00:00";
  plain.content = L"退货";
  titled.subtypedesc = L"促销价修改";
  titled.createtime = L"2026-12-04 08:00:00";
  titled.subject = L"价格";
  titled.content = L"c";
  titled.url = L"https://u";
  lines = ReadBack(UnifiedDocument({plain, titled}));
  ASSERT_EQ(lines.size(), 3u);
  EXPECT_EQ(lines[1], "type,time ; 售后|2026-12-03 08:00:00 ; Content=退货");
  EXPECT_EQ(lines[2], "type,time ; 促销价修改|2026-12-04 08:00:00 ; Title=价格|Content=c|URL=https://u");

  std::vector<COrderMessageRecord> orders;
  // Types 1 to 3 have names, and 7 stands for an unknown one. Its type attribute is still written
  // but empty, which gives the two adjacent bars in 9007||. Only this last order receives a URL,
  // since orders.back() is used once more after the loop.
  for (int type : {1, 2, 3, 7}) {
    orders.emplace_back();
    orders.back().type = type;
    orders.back().orderId = L"900" + std::to_wstring(type);
    orders.back().createtime = L"2026-12-05 08:00:00";
    orders.back().content = L"订单内容";
  }
  orders.back().url = L"http://o";
  lines = ReadBack(OrdersDocument(orders));
  ASSERT_EQ(lines.size(), 5u);
  EXPECT_EQ(lines[0], "OrderMessage 4");
  EXPECT_EQ(lines[1], "id,type,time ; 9001|新增|2026-12-05 08:00:00 ; Content=订单内容");
  EXPECT_EQ(lines[2], "id,type,time ; 9002|锁定|2026-12-05 08:00:00 ; Content=订单内容");
  EXPECT_EQ(lines[3], "id,type,time ; 9003|删除|2026-12-05 08:00:00 ; Content=订单内容");
  EXPECT_EQ(lines[4], "id,type,time ; 9007||2026-12-05 08:00:00 ; Content=订单内容|URL=http://o");
}

TEST(HistoryExport, TenThousandRecordsReadBackWhole) {
  std::vector<CChatMsgRecord> records;
  records.reserve(10000);
  for (int i = 0; i < 10000; ++i) {
    records.push_back(Chat(i % 2, "2026-12-18 10:00:00"));
    Add<TextEle>(records.back(), "第" + std::to_string(i) + "条 <&>");
  }
  // Limiting the output to three items keeps it small, yet the root line still counts all 10000.
  // The last line printed is the record with i = 2: 2 % 2 is 0, so its pin is the customer's name
  // c.
  const std::vector<std::string> lines = ReadBack(ChatDocument(records, L"c", L"w"), 3);
  ASSERT_EQ(lines.size(), 4u);
  EXPECT_EQ(lines[0], "ChatMessage 10000");
  EXPECT_EQ(lines[3], "pin,time ; c|2026-12-18 10:00:00 ; Content=第2条 <&>");
}

// The filter number counts from 1 here: 1 is text, 2 is XML, and 0 falls back to text. The
// extension comparison is case-sensitive, so report.XML under filter 2 becomes report.XML.xml, and
// another filter's extension is kept with the chosen one added after it. The result is 1 for XML
// and 2 for text.
TEST(HistoryExport, TheChosenFilterSetsTheExtension) {
  struct Case {
    std::wstring typed;
    int filter;
    std::wstring path;
    int kind;
  } cases[] = {
      {L"/d/report", 2, L"/d/report.xml", 1},         {L"/d/report.xml", 2, L"/d/report.xml", 1},
      {L"/d/report.XML", 2, L"/d/report.XML.xml", 1}, {L"/d/report", 1, L"/d/report.txt", 2},
      {L"/d/report.txt", 1, L"/d/report.txt", 2},     {L"/d/report.xml", 1, L"/d/report.xml.txt", 2},
      {L"/d/记录", 0, L"/d/记录.txt", 2},
  };
  for (const Case& c : cases) {
    // ExportKindForPath changes its argument in place, so it gets a copy of the constant case.
    std::wstring path = c.typed;
    EXPECT_EQ(ExportKindForPath(path, c.filter), c.kind);
    EXPECT_EQ(path, c.path);
  }
}

TEST(HistoryExport, AFailedWriteLeavesTheOldFileAndNoLeftovers) {
  testsupport::TempDir dir;
  const std::string target = dir.file("old.xml");
  testsupport::WriteFile(target, "old contents");
  const std::wstring wide = Utf8ToWide(target);
  // A file-size limit makes the write fail half-way.
  struct rlimit previous{};
  ASSERT_EQ(getrlimit(RLIMIT_FSIZE, &previous), 0);
  struct sigaction ignore {}, before{};
  // Exceeding the file-size limit raises SIGXFSZ, whose default action ends the process. With the
  // signal ignored, the write call returns an error instead and WriteExportFile can report it.
  ignore.sa_handler = SIG_IGN;
  sigaction(SIGXFSZ, &ignore, &before);
  struct rlimit small = previous;
  // Only the soft limit is lowered, so the process may raise it again without privileges. The 4096
  // bytes written below go far beyond these 64.
  small.rlim_cur = 64;
  ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &small), 0);
  const bool written = WriteExportFile(wide, std::string(4096, 'x'));
  // The limit and the signal handler apply to the whole process, so both are put back before the
  // first expectation, whose output might itself go to a file.
  setrlimit(RLIMIT_FSIZE, &previous);
  sigaction(SIGXFSZ, &before, nullptr);
  EXPECT_FALSE(written);
  EXPECT_EQ(testsupport::ReadFile(target), "old contents");

  EXPECT_FALSE(WriteExportFile(Utf8ToWide(dir.file("missing/new.xml")), "x"));
  EXPECT_TRUE(WriteExportFile(wide, "<ChatMessage />\r\n"));
  EXPECT_EQ(testsupport::ReadFile(target), "<ChatMessage />\r\n");
  std::string listing;
  // The -A option also lists names that begin with a dot, so a hidden temporary file would show
  // up. The single name also proves that the failed write did not create the directory called
  // missing.
  testsupport::RunCommand({"ls", "-A", dir.path()}, &listing);
  EXPECT_EQ(listing, "old.xml\n");
}

// Kind alone is ambiguous: 1 means orders with a pseudo sid but chat with sid-1, and 3 means
// unified messages with a pseudo sid but a team with group-9. StoreOf must therefore look at the
// value first. Type 5 has a pseudo sid as well, although its list of unified ids is empty.
TEST(HistorySelection, SystemLeavesAreToldByTheirPseudoSidBeforeTheirKind) {
  struct Case {
    int typeId;
    std::vector<int> ids;
  } unified[] = {{2, {10, 11, 20}}, {3, {30, 31, 32}}, {4, {33, 34, 35, 36}}, {5, {}}, {6, {6}}, {12, {12}}};
  for (const Case& c : unified) EXPECT_EQ(UnifiedTypeIds(c.typeId), c.ids) << c.typeId;

  struct Dispatch {
    std::wstring value;
    int kind;
    HistoryStore store;
  } dispatch[] = {
      {PseudoSidOfType(0), 0, HistoryStore::Notices}, {PseudoSidOfType(1), 1, HistoryStore::Orders},
      {PseudoSidOfType(2), 2, HistoryStore::Unified}, {PseudoSidOfType(3), 3, HistoryStore::Unified},
      {L"group-9", 3, HistoryStore::Team},            {L"sid-1", 1, HistoryStore::Chat},
      {L"sid-2", 2, HistoryStore::Chat},
  };
  for (const Dispatch& d : dispatch) EXPECT_EQ(StoreOf(d.value, d.kind), d.store) << d.kind;
  EXPECT_EQ(PseudoSidOfType(0), L"__SysHistoryMsgSid__");
  EXPECT_EQ(PseudoSidOfType(1), L"__OrderHistoryMsgSid__");
  EXPECT_EQ(PseudoSidOfType(5), L"__UnifiedSysHistoryMsgSid__");
  EXPECT_TRUE(IsPseudoSid(L"__OrderHistoryMsgSid__"));
  EXPECT_FALSE(IsPseudoSid(L"sid-1"));
}

// The dialog's filter index counts from 0, unlike the number ExportKindForPath takes, so 1 is XML
// here. With -1 the typed extension decides, and anything but XML becomes text. That choice
// ignores case while the appending does not: a.XML counts as XML and still becomes a.XML.xml.
TEST(HistoryExport, TheSaveDialogReportsTheFilterItsUserChoseOrTheNamesExtension) {
  testsupport::TempDir dir;
  struct Case {
    std::string answer;
    int chosen;  // 0-based, -1 for none named
    std::string path;
    int kind;
  } cases[] = {
      {"report", 1, "report.xml", 1},   {"report", 0, "report.txt", 2},    {"a.XML", -1, "a.XML.xml", 1},
      {"b.xml", -1, "b.xml", 1},        {"c.txt", -1, "c.txt", 2},         {"d.doc", -1, "d.doc.txt", 2},
  };
  for (const Case& c : cases) {
    std::vector<std::wstring> filters;
    std::wstring folder;
    // The handler holds references to this iteration's locals, so it must be replaced before
    // another dialog opens; the next iteration or the cancelling handler after the loop does that.
    platform::SetFileDialogAnswer([&](const platform::FileDialogRequest& request) -> std::optional<std::wstring> {
      for (const auto& filter : request.filters) filters.push_back(filter.first + L"|" + filter.second);
      folder = request.initialFolder;
      *request.chosenFilter = c.chosen;
      return Utf8ToWide(dir.file(c.answer));
    });
    std::wstring path;
    EXPECT_EQ(AskExportPath(nullptr, path), c.kind) << c.answer;
    EXPECT_EQ(platform::NativePath(path), dir.file(c.path));
    EXPECT_EQ(filters, (std::vector<std::wstring>{L"文本文件(*.txt)|*.txt;", L"XML文件(*.xml)|*.xml;"}));
    EXPECT_EQ(folder, L"C:\\");
  }
  // An empty optional stands for a cancelled dialog, which AskExportPath reports as 0, distinct
  // from both export kinds.
  platform::SetFileDialogAnswer([](const platform::FileDialogRequest&) { return std::optional<std::wstring>(); });
  std::wstring path;
  EXPECT_EQ(AskExportPath(nullptr, path), 0);
  platform::SetFileDialogAnswer(nullptr);
}
