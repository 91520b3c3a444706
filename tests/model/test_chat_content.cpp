// Chat message records: defaults, the two header constructors, ownership of
// elements across copies, joining mark-up and local paths.
#include <gtest/gtest.h>

#include <cstdlib>

#include "TestSupport.h"
#include "app/LocalFileManage.h"
#include "app/StringConvert.h"
#include "model/ChatMsgRecord.h"

namespace {

// Counts live elements so ownership mistakes show as leaks or double frees.
int liveTexts = 0;
// The copy constructor has to count as well, or a copied element would lower the counter on
// destruction without having raised it.
class CountedText : public TextEle {
 public:
  CountedText() { ++liveTexts; }
  CountedText(const CountedText& other) : TextEle(other) { ++liveTexts; }
  ~CountedText() override { --liveTexts; }
};

TEST(ChatMsgRecord, DefaultsAndHeaderConstructors) {
  CChatMsgRecord plain;
  EXPECT_TRUE(plain.elements.empty());
  EXPECT_EQ(plain.fontName, "宋体");
  EXPECT_EQ(plain.fontSize, 14);
  EXPECT_EQ(plain.fontColor, 0);
  EXPECT_EQ(plain.fromUserType, 1);
  EXPECT_EQ(plain.downloadTaskId, -1);
  EXPECT_FALSE(plain.ownsElements);

  ChatMsgHeader header{"sid1", "2026-01-02 03:04:05", "buyer", 7, 1, 42, 3, "vip", "addr"};
  // Both header constructors clear the font name that the default constructor sets, but they
  // differ in ownership: a chat record owns its elements, while a group record does not and leaves
  // freeing them to others.
  CChatMsgRecord chat = CChatMsgRecord::InitFromHeader(header);
  EXPECT_TRUE(chat.ownsElements);
  EXPECT_EQ(chat.fontName, "");
  EXPECT_EQ(chat.fontSize, 14);
  EXPECT_EQ(chat.sid, "sid1");
  EXPECT_EQ(chat.pin, "buyer");
  EXPECT_EQ(chat.messageType, 7);
  EXPECT_EQ(chat.pId, 42);
  EXPECT_EQ(chat.msgHaveFlag, 3);
  EXPECT_EQ(chat.userAddr, "addr");

  GroupMsgHeader group{"g1", "stamp", "alice", "bob", 2, 1};
  CChatMsgRecord groupRecord = CChatMsgRecord::InitFromGroupHeader(group);
  EXPECT_FALSE(groupRecord.ownsElements);
  EXPECT_EQ(groupRecord.fontName, "");
  EXPECT_EQ(groupRecord.sid, "g1");
  EXPECT_EQ(groupRecord.from, "alice");
  EXPECT_EQ(groupRecord.to, "bob");
  EXPECT_EQ(groupRecord.flag, 2);
  EXPECT_EQ(groupRecord.isHistory, 1);
  EXPECT_EQ(groupRecord.isShare, 0);
}

TEST(ChatMsgRecord, AnOwningCopyHasItsOwnElements) {
  // The source lives on the heap so that it can be destroyed before the copy is looked at. An
  // owning record deletes its elements, so a copy that merely shared the pointers would read freed
  // memory below.
  auto* source = new CChatMsgRecord(ChatMsgHeader{});
  source->elements.push_back(new CountedText());
  source->elements.back()->content = "hello";
  auto* picture = new ImageEle();
  picture->content = "ChatFile\\a.png";
  picture->url = "http://host/a.png";
  picture->width = 30;
  picture->height = 20;
  picture->isAbsolutePath = false;
  picture->isEmoticon = true;
  source->elements.push_back(picture);
  auto* file = new FileEle();
  file->link = "http://host/f.zip";
  file->fileName = "f.zip";
  file->isAbsolutePath = false;
  source->elements.push_back(file);
  // A null element is dropped in copying: four are pushed here, and the copy has three.
  source->elements.push_back(nullptr);
  source->fontColor = 0x123456;

  CChatMsgRecord copy(*source);
  delete source;  // the copy's elements must survive

  ASSERT_EQ(copy.elements.size(), 3u);
  EXPECT_EQ(copy.fontColor, 0x123456);
  EXPECT_EQ(copy.elements[0]->content, "hello");
  // The cast is valid only if copying keeps both the order and the concrete type of the elements;
  // a slice to the base class would lose url and size.
  auto* copiedPicture = static_cast<ImageEle*>(copy.elements[1]);
  EXPECT_EQ(copiedPicture->url, "http://host/a.png");
  EXPECT_EQ(copiedPicture->width, 30);
  EXPECT_EQ(copiedPicture->height, 20);
  EXPECT_FALSE(copiedPicture->isAbsolutePath);
  EXPECT_TRUE(copiedPicture->isEmoticon);
  auto* copiedFile = static_cast<FileEle*>(copy.elements[2]);
  EXPECT_EQ(copiedFile->link, "http://host/f.zip");
  EXPECT_EQ(copiedFile->fileName, "f.zip");
  EXPECT_FALSE(copiedFile->isAbsolutePath);
}

TEST(ChatMsgRecord, ANonOwningCopySharesThePointers) {
  // The counter is shared by the tests of one process, so it starts over here.
  liveTexts = 0;
  {
    CChatMsgRecord owner(ChatMsgHeader{});
    owner.elements.push_back(new CountedText());
    {
      CChatMsgRecord view;
      // A default record does not own, and its copy does not either. All three records hold the
      // same address, which `owner` alone frees at the end of the outer block.
      view.elements = owner.elements;
      CChatMsgRecord copy(view);
      EXPECT_EQ(copy.elements, owner.elements);
    }
    EXPECT_EQ(liveTexts, 1);  // neither non-owning record freed it
  }
  EXPECT_EQ(liveTexts, 0);
}

TEST(ChatMsgRecord, JoinAndDelete) {
  CChatMsgRecord record;
  EXPECT_EQ(JoinElementsHtml(record.elements), "");
  for (const char* text : {"ab", "cd"}) {
    record.elements.push_back(new TextEle());
    record.elements.back()->content = text;
  }
  record.elements.push_back(nullptr);
  EXPECT_EQ(JoinElementsHtml(record.elements), "abcd");
  // This record is not an owner, so its elements must be freed explicitly. The null entry is
  // tolerated, and the list is emptied, which makes the second call below harmless.
  DeleteElements(record);
  EXPECT_TRUE(record.elements.empty());
  DeleteElements(record);
}

TEST(ChatMsgRecord, LocalPaths) {
  testsupport::TempDir documents;
  // The variable and the user folder name are process-wide state. Both are set before a path is
  // asked for and reset at the end, so later tests do not see them.
  setenv("VANTREL_DOCUMENTS", documents.path().c_str(), 1);
  SetUserFolderName(L"waiter1");
  ImageEle picture;
  picture.content = "ChatFile\\p.png";
  picture.isAbsolutePath = false;
  // A relative path is the product folder, the user folder and the content joined with
  // backslashes, on this platform too. An absolute one comes back unchanged.
  EXPECT_EQ(picture.GetLocalPath(), WideStringToUtf8(GetProductFolder()) + "\\waiter1\\ChatFile\\p.png");
  picture.isAbsolutePath = true;
  EXPECT_EQ(picture.GetLocalPath(), "ChatFile\\p.png");
  FileEle file;
  file.content = "/tmp/x";
  EXPECT_EQ(file.GetLocalPath(), "/tmp/x");
  SetUserFolderName(L"");
  unsetenv("VANTREL_DOCUMENTS");
}

}  // namespace
