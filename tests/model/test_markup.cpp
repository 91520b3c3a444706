// Chat mark-up to elements: entities, web emoticons, emoticon codes, file
// anchors, dropped anchors, malformed mark-up, and writing then reading back.
#include <gtest/gtest.h>

#include <random>

#include "TestSupport.h"
#include "app/StringConvert.h"
#include "model/ChatMessages.h"
#include "model/ChatMsgRecord.h"
#include "model/EmoticonTable.h"

namespace {

// The name is taken relative to the fixtures folder, and the whole file comes back as one string
// that the tests can parse, join or cut.
std::string Fixture(const std::string& name) {
  return testsupport::ReadFile(testsupport::SourceDir() + "/tests/model/fixtures/" + name);
}

// The trailing backslash belongs to the prefix: Describe strips exactly this many characters, so
// s01.gif is left without a leading separator.
std::string Folder() { return WideStringToUtf8(GetEmoticonsFolder()) + "\\"; }

// One line per element: "T:text", "E:emoticon file", "F:link|name|content", "P:url".
std::vector<std::string> Describe(const std::vector<Element*>& elements) {
  std::vector<std::string> lines;
  for (Element* element : elements) {
    switch (element->GetType()) {
      case ELEMENT_TEXT:
        lines.push_back("T:" + element->content);
        break;
      case ELEMENT_IMAGE: {
        auto* picture = static_cast<ImageEle*>(element);
        const std::string folder = Folder();
        // An image counts as an emoticon only if it is flagged so, lies under the emoticon folder
        // and has an absolute path. If one of these fails it is listed as "P:" with its address,
        // so a half-filled emoticon shows up as a mismatch.
        if (picture->isEmoticon && picture->content.rfind(folder, 0) == 0 && picture->isAbsolutePath)
          lines.push_back("E:" + picture->content.substr(folder.size()));
        else
          lines.push_back("P:" + picture->url);
        break;
      }
      // Whatever is neither text nor image is cast to FileEle without a check, so a new element
      // type needs its own case above.
      default: {
        auto* file = static_cast<FileEle*>(element);
        lines.push_back("F:" + file->link + "|" + file->fileName + "|" + file->content);
      }
    }
  }
  return lines;
}

// The colour parts and the size are passed as text because the body carries them so. The defaults
// give tests that look only at elements a valid black body.
CMessageJson Body(const std::string& text, const char* r = "0", const char* g = "0", const char* b = "0",
                  const char* font = "0", const char* size = "15") {
  CMessageJson body;
  body.D = text;
  body.R = r;
  body.G = g;
  body.B = b;
  body.F = font;
  body.S = size;
  return body;
}

// The record is the caller's, so its other members can be checked after the call. Tests parse into
// the same record repeatedly and compare the complete list, which holds only if each parse
// replaces the earlier elements. The zero is the window handle: no progress is reported to a
// window.
std::vector<std::string> ParseBody(const std::string& text, bool filesAsLinks, CChatMsgRecord& record) {
  CChatMsgRecord::ParseHtml(Body(text), record, 0, filesAsLinks);
  return Describe(record.elements);
}

class Markup : public ::testing::Test {
 protected:
  // The emoticon table is shared by the whole suite and has to exist before the first parse, since
  // codes such as #E-爱心 are looked up in it.
  static void SetUpTestSuite() { BuildEmoticonTable(); }
  CChatMsgRecord record{ChatMsgHeader{}};
};

TEST_F(Markup, TextEntitiesAndEmoticonCodes) {
  using Lines = std::vector<std::string>;
  // A recognised code splits the text and leaves a piece on both sides, even an empty one:
  // "x#E-b01" gives "x", the emoticon and "". Unknown codes stay in the text as typed. Entities
  // are decoded once, without rescanning the result: "&&lt;lt;" becomes "&<lt;" and not "&<". A
  // plain apostrophe comes out as a double quote, while &amp; and &copy; are left alone.
  const struct {
    const char* markup;
    Lines expected;
  } cases[] = {
      {"", {"T:"}},
      {"a#E-爱心b", {"T:a", "E:s01.gif", "T:b"}},
      {"#E-爱心", {"T:", "E:s01.gif", "T:"}},
      {"x#E-b01", {"T:x", "E:zindle\\b01.gif", "T:"}},
      {"#E-j16#E-震惊", {"T:", "E:vexo\\j16.gif", "T:", "E:s72.gif", "T:"}},
      {"ab#E-x", {"T:ab#E-x"}},
      {"ab#E-", {"T:ab#E-"}},
      {"#E-zz!", {"T:#E-zz!"}},
      {"&lt;b&gt; it's &apos;&quot;&nbsp;&amp;lt;&copy;", {"T:<b> it\"s \\\" &amp;lt;&copy;"}},
      {"&&lt;lt;", {"T:&<lt;"}},
  };
  for (const auto& c : cases) EXPECT_EQ(ParseBody(c.markup, false, record), c.expected) << c.markup;
  // With no picture to fetch, the task id keeps its "no download" value of -1, even after several
  // parses.
  EXPECT_EQ(record.downloadTaskId, -1);
}

TEST_F(Markup, FontAndColourComeFromTheBody) {
  // Numbers are read leniently: leading space and sign are accepted and reading stops at the first
  // other character, so "+1x" is 1 and "abc" is 0. Colour parts keep their low byte, 258 becoming
  // 2, and red sits lowest: 0x0201FF here.
  CChatMsgRecord::ParseHtml(Body("hi", " 255", "+1x", "258", "微软雅黑", "abc"), record, 0, false);
  EXPECT_EQ(record.fontColor, 0xFF | 1 << 8 | 2 << 16);
  EXPECT_EQ(record.fontName, "微软雅黑");
  EXPECT_EQ(record.fontSize, 0);
}

TEST_F(Markup, MarkupAsTheWebChatSendsIt) {
  const std::string host = "http://face.kwellan.com/chat/im/pic/";
  // The second image tag has a backslash in its address, so it is not taken as an emoticon and
  // remains in the last text element.
  EXPECT_EQ(ParseBody(Fixture("web_customer.html"), false, record),
            (std::vector<std::string>{"T:您好 请问", "E:s31.gif",
                                      "T:这个<尺码>有货吗？it\\s \"ok\" &amp;amp;<img  src=\"http://face.cdn7.com/chat/im/"
                                      "pic/zindle\\b01.gif\" />"}));
  // The emoticon's content points to the local file, while url still holds the address from the
  // mark-up.
  EXPECT_EQ(static_cast<ImageEle*>(record.elements[1])->url, host + "s31.gif");
  EXPECT_EQ(record.downloadTaskId, -1);  // emoticons are never downloaded
}

TEST_F(Markup, FileAnchorsAsThisClientWritesThem) {
  const std::string link = "http://127.0.0.17/outLinkServicePoint/files/report2026.pdf";
  const std::string markup = Fixture("client_file.html");
  // With filesAsLinks false the file's content stays empty and its path is not absolute. With
  // true, the content is the link itself and the path counts as absolute. Name and link are the
  // same either way.
  EXPECT_EQ(ParseBody(markup, false, record),
            (std::vector<std::string>{"T:请查收", "E:s01.gif", "T:", "F:" + link + "|季度报告.pdf|", "T:谢谢",
                                      "E:zindle\\b01.gif", "T:"}));
  EXPECT_FALSE(static_cast<FileEle*>(record.elements[3])->isAbsolutePath);
  EXPECT_EQ(ParseBody(markup, true, record)[3], "F:" + link + "|季度报告.pdf|" + link);
  // The element is fetched from the record again, because the second parse has replaced the list.
  EXPECT_TRUE(static_cast<FileEle*>(record.elements[3])->isAbsolutePath);

  // Anchors of the file shape without a storage-service address are dropped.
  EXPECT_EQ(ParseBody("a<a href=\"http://127.0.0.17/files/x.zip\"><img s/>x.zip</a>b", false, record),
            (std::vector<std::string>{"T:a", "T:b"}));
  // An anchor text without a name keeps the default one.
  EXPECT_EQ(ParseBody("<a href='http://h.c/outLinkServicePoint/f/y.zip'><img s/></a>", false, record),
            (std::vector<std::string>{"F:http://h.c/outLinkServicePoint/f/y.zip|undefined|"}));
}

TEST_F(Markup, PictureAnchorsWithoutAPictureAddressAreDropped) {
  // The anchor has the shape of a picture, but .tiff is not among the extensions the address
  // pattern accepts. The whole anchor disappears, and the text on its two sides stays as two
  // elements.
  EXPECT_EQ(ParseBody("a<a rel='gallery' title='' href='http://127.0.0.17/p.tiff'><img class='message-img' "
                      "src='http://127.0.0.17/p.tiff' /></a>b",
                      false, record),
            (std::vector<std::string>{"T:a", "T:b"}));
  EXPECT_EQ(record.downloadTaskId, -1);
}

TEST_F(Markup, MalformedMarkupYieldsText) {
  const std::string markup = Fixture("malformed.html");
  for (const auto& line : ParseBody(markup, true, record)) EXPECT_EQ(line.substr(0, 2), "T:") << line;
  EXPECT_EQ(record.downloadTaskId, -1);

  // Any cut of the fixtures parses without harm.
  std::mt19937 random(7);
  // The fixed seed makes a failing cut repeatable. The joined text must not be empty, as its size
  // is used as a divisor below.
  const std::string all = markup + Fixture("web_customer.html") + Fixture("client_file.html");
  for (int i = 0; i < 300; ++i) {
    const size_t from = random() % all.size();
    // The added one lets a cut reach the very end of the text, and a length of zero is possible
    // too. Cuts are made at bytes, so they can also split a UTF-8 character.
    const size_t length = random() % (all.size() - from + 1);
    // The result is ignored on purpose; the point is that both parsers return for such input.
    ParseBody(all.substr(from, length), true, record);
    CChatMsgRecord::ParseServerHtml(record, all.substr(from, length));
  }
}

TEST_F(Markup, ServerHistoryTurnsCodesIntoEmoticonsAndFilesIntoLinks) {
  // ParseServerHtml receives no body with font members, so a font name set beforehand has to
  // survive the call.
  record.fontName = "kept";
  CChatMsgRecord::ParseServerHtml(record, "a#E-爱心b#E-b01c" + Fixture("client_file.html"));
  const auto lines = Describe(record.elements);
  // Codes of the sub-folder sets become tags with a backslash, which stay text.
  ASSERT_GE(lines.size(), 3u);
  EXPECT_EQ(lines[0], "T:a");
  EXPECT_EQ(lines[1], "E:s01.gif");
  EXPECT_EQ(lines[2].rfind("T:b<img src=", 0), 0u) << lines[2];
  // The file is searched for instead of expected at a fixed index, and this flag keeps the loop
  // from passing when there is no file element at all.
  bool sawFile = false;
  for (const auto& line : lines)
    if (line.rfind("F:", 0) == 0) {
      sawFile = true;
      EXPECT_EQ(line, "F:http://127.0.0.17/outLinkServicePoint/files/report2026.pdf|季度报告.pdf|"
                      "http://127.0.0.17/outLinkServicePoint/files/report2026.pdf");
    }
  EXPECT_TRUE(sawFile);
  EXPECT_EQ(record.fontName, "kept");
}

TEST_F(Markup, WrittenMarkupReadsBack) {
  // The elements are built by hand, written as mark-up and parsed into the fixture's own record,
  // so written and read elements stay separate.
  CChatMsgRecord written(ChatMsgHeader{});
  auto add = [&](Element* element, const std::string& content) {
    element->content = content;
    written.elements.push_back(element);
  };
  // Two neighbouring text elements come back as one, because the mark-up has no border between
  // them.
  add(new TextEle(), "Hello ");
  add(new TextEle(), "it's <b>&amp;");
  add(new ImageEle(), Folder() + "s31.gif");
  auto* file = new FileEle();
  // Only link and name are set. The content is filled on reading, where filesAsLinks is true and
  // makes it equal to the link.
  file->link = "http://127.0.0.17/outLinkServicePoint/files/manual.pdf";
  file->fileName = "说明书.pdf";
  add(file, "");
  add(new ImageEle(), Folder() + "vexo\\j02.gif");
  CChatMsgRecord::ParseHtml(Body(JoinElementsHtml(written.elements), "18", "52", "86", "宋体", "12"), record, 0, true);
  EXPECT_EQ(Describe(record.elements),
            (std::vector<std::string>{"T:Hello it\"s <b>&amp;", "E:s31.gif", "T:",
                                      "F:" + file->link + "|说明书.pdf|" + file->link, "T:", "E:vexo\\j02.gif",
                                      "T:"}));
  // 18, 52 and 86 are 0x12, 0x34 and 0x56; with red in the low byte that packs to 0x563412.
  EXPECT_EQ(record.fontColor, 0x563412);
  EXPECT_EQ(record.fontSize, 12);
  EXPECT_EQ(record.fontName, "宋体");
}

}  // namespace
