// Elements back to mark-up, and cutting a message into pieces for sending.
#include <gtest/gtest.h>

#include <memory>

#include "app/StringConvert.h"
#include "model/ChatMsgRecord.h"
#include "model/EmoticonTable.h"

namespace {

struct Elements {
  CChatMsgRecord record{ChatMsgHeader{}};  // owns and frees what is added
  // Returns the same object so that calls can be chained; elements are split in the order in which
  // they were added.
  Elements& Text(const std::string& text) {
    record.elements.push_back(new TextEle());
    record.elements.back()->content = text;
    return *this;
  }
  // A picture whose mark-up is exactly `size` bytes long.
  Elements& PictureOfSize(size_t size) {
    auto* picture = new ImageEle();
    // Length of the mark-up around an empty address for a square picture. The requested size must
    // not be smaller, because the unsigned subtraction below would wrap around.
    const size_t fixed = MarkupOf("").size();
    // A wide picture's height attribute is one digit shorter than a square one's.
    const bool odd = (size - fixed) % 2 == 1;
    picture->width = odd ? 300 : 1;
    picture->height = odd ? 100 : 1;
    // The address appears twice in the mark-up, so its length changes the size in steps of two,
    // and the wide shape supplies the odd byte. With 201 bytes to fill, odd is true and the
    // address gets (201 + 1) / 2 = 101 characters: 202 bytes minus the one missing digit gives
    // 201.
    picture->url = std::string((size - fixed + odd) / 2, 'u');
    record.elements.push_back(picture);
    // Checks the arithmetic above on the spot, so a change in the picture mark-up is reported here
    // and not only as odd piece sizes later.
    EXPECT_EQ(picture->ToHtml().size(), size);
    return *this;
  }
  static std::string MarkupOf(const std::string& url) {
    ImageEle picture;
    picture.width = picture.height = 1;
    picture.url = url;
    return picture.ToHtml();
  }
  std::vector<std::string> Split() const {
    std::vector<std::string> pieces;
    SplitElementsForSend(record.elements, pieces);
    return pieces;
  }
};

std::vector<size_t> Sizes(const std::vector<std::string>& pieces) {
  std::vector<size_t> sizes;
  for (const auto& piece : pieces) sizes.push_back(piece.size());
  return sizes;
}

// Counts units, not bytes: 600 times a three-byte character is 1800 bytes.
std::string Repeat(const std::string& unit, size_t count) {
  std::string text;
  for (size_t i = 0; i < count; ++i) text += unit;
  return text;
}

TEST(ElementMarkup, PicturesFilesAndEmoticons) {
  BuildEmoticonTable();
  // The longer side is shown at 150px and the other is scaled with it: 300 by 100 gives 100 * 150
  // / 300 = 50px in height. Square pictures and those without usable dimensions get 150px both
  // ways.
  const struct {
    int width, height;
    const char* size;
  } sizes[] = {{300, 100, " width='150px' height='50px'"},
               {100, 300, " width='50px' height='150px'"},
               {77, 77, " width='150px' height='150px'"},
               {0, 0, " width='150px' height='150px'"},
               {0, -5, " width='150px' height='150px'"}};
  for (const auto& c : sizes) {
    ImageEle picture;
    picture.url = "http://h/p.png";
    picture.width = c.width;
    picture.height = c.height;
    EXPECT_EQ(picture.ToHtml(), std::string("<a rel=\"gallery\" title=\"\" href=\"http://h/p.png\"><img "
                                            "class=\"message-img\" src=\"http://h/p.png\" ") +
                                    c.size + "/></a>");
    EXPECT_FALSE(picture.isEmoticon);
  }

  FileEle file;
  file.link = "http://h/outLinkServicePoint/f/a.zip";
  file.fileName = "报告.zip";
  const std::string html = file.ToHtml();
  // Searching backwards from position 0 can only match at the very start, so this is a prefix
  // test. It stops after the scheme, and the next check picks up at the image path, which leaves
  // the host open.
  EXPECT_EQ(html.rfind("<a href='http://h/outLinkServicePoint/f/a.zip' target=\"_blank\"><img style=\"width:20px; "
                       "height:20px;\" src=\"http://",
                       0),
            0u);
  EXPECT_NE(html.find("/img/send_file_icon.gif\" />报告.zip</a>"), std::string::npos);
  // 400 characters of three bytes are 1200 bytes, more than the 1023 allowed for the whole
  // mark-up.
  file.fileName = Repeat("名", 400);  // the mark-up would outgrow its buffer: cut between characters
  const std::string cut = file.ToHtml();
  EXPECT_LE(cut.size(), 1023u);
  // The round trip returns the same bytes only if the cut left no partial character at the end.
  EXPECT_EQ(WideStringToUtf8(Utf8ToWide(cut)), cut);

  const std::string folder = WideStringToUtf8(GetEmoticonsFolder());
  std::string upper = folder;
  // UTF-8 bytes above 127 are negative where char is signed, and toupper is undefined for such
  // values, hence the cast.
  for (char& c : upper) c = static_cast<char>(toupper(static_cast<unsigned char>(c)));
  // The folder and file name match whatever their case, and a subfolder is accepted. An unknown
  // file in the folder yields empty mark-up, yet the picture is still flagged as an emoticon.
  const struct {
    std::string content;
    std::string markup;
  } emoticons[] = {{folder + "\\s01.gif", "#E-爱心"},
                   {upper + "\\ZINDLE\\B02.GIF", "#E-b02"},
                   {folder + "\\s99.gif", ""}};
  for (const auto& c : emoticons) {
    ImageEle picture;
    picture.content = c.content;
    EXPECT_EQ(picture.ToHtml(), c.markup) << c.content;
    EXPECT_TRUE(picture.isEmoticon);
  }
  // ToHtml changes the element it is called on: content itself is turned to lower case, not just a
  // copy used for the comparison.
  ImageEle mixedCase;
  mixedCase.content = upper + "\\S01.GIF";
  mixedCase.ToHtml();
  for (char c : mixedCase.content) EXPECT_FALSE(c >= 'A' && c <= 'Z');
}

TEST(SendSplitting, PiecesAtTheirLimits) {
  // Text is cut once a piece has reached 590 bytes, and a character begun before that is finished:
  // 589 + 2 = 591. Pictures are never cut; three of 200 share a piece of 600, but two of 350 do
  // not share one of 700. A picture of 700 follows an empty first piece, and no elements at all
  // still give one empty piece. After a picture of 200, the text fills 390 bytes and leaves 10.
  const struct {
    const char* what;
    std::vector<size_t> expected;
    std::function<void(Elements&)> build;
  } cases[] = {
      {"nothing", {0}, [](Elements&) {}},
      {"exactly 590 bytes", {590, 0}, [](Elements& e) { e.Text(std::string(590, 'a')); }},
      {"1180 one-byte characters", {590, 590}, [](Elements& e) { e.Text(std::string(1180, 'a')); }},
      {"two-byte character at 589", {591, 0},
       [](Elements& e) { e.Text(std::string(589, 'a') + "\xC3\xA9"); }},
      {"two pictures of 350", {350, 350}, [](Elements& e) { e.PictureOfSize(350).PictureOfSize(350); }},
      {"three pictures of 200", {600}, [](Elements& e) { e.PictureOfSize(200).PictureOfSize(200).PictureOfSize(200); }},
      {"one picture over the limit", {0, 700}, [](Elements& e) { e.PictureOfSize(700); }},
      {"picture then text", {590, 10},
       [](Elements& e) { e.PictureOfSize(200).Text(std::string(400, 'b')); }},
  };
  for (const auto& c : cases) {
    Elements e;
    c.build(e);
    EXPECT_EQ(Sizes(e.Split()), c.expected) << c.what;
  }
}

TEST(SendSplitting, JoiningThePiecesGivesTheTextBack) {
  // The first sizes follow from whole characters. Three-byte text stands at 196 * 3 = 588 and goes
  // to 591; four-byte emoji go from 147 * 4 = 588 to 592. The mixed unit has 11 bytes: 53 units
  // make 583, the next three characters reach 589, and the emoji ends at 593.
  const struct {
    const char* what;
    std::string text;
    size_t firstPiece;
  } cases[] = {
      {"Chinese", Repeat("客服您好，这件商品什么时候发货？", 60), 591},
      {"three-byte characters", Repeat("中", 600), 591},
      {"emoji", Repeat("😀", 400), 592},
      {"mixed", Repeat("a中é😀 ", 200), 593},
  };
  for (const auto& c : cases) {
    Elements e;
    e.Text(c.text);
    const auto pieces = e.Split();
    std::string joined;
    for (const auto& piece : pieces) {
      joined += piece;
      // Every piece is whole UTF-8: converting it changes nothing.
      EXPECT_EQ(WideStringToUtf8(Utf8ToWide(piece)), piece) << c.what;
      // The largest possible text piece: 589 bytes are still below the limit, and one more
      // character adds at most four.
      EXPECT_LE(piece.size(), 593u) << c.what;
    }
    EXPECT_EQ(joined, c.text) << c.what;
    EXPECT_EQ(pieces[0].size(), c.firstPiece) << c.what;
  }
}

}  // namespace
