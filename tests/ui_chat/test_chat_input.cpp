// The chat window's input against real peers: the chat-server role on
// 127.0.31.100 receives what is sent, the storage role on 127.0.31.101
// takes pictures (nobody answers on 127.0.31.102, so uploads there fail),
// and messages are stored in the user's real encrypted stores.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>

#include <trostel/RichEdit.h>

#include "ChatInputFixture.h"
#include "UiHarness.h"
#include "app/IniConfig.h"
#include "datacenter/DataCenter.h"
#include "localdb/ChatRecord.h"
#include "localdb/DiscussGroupInfoDAL.h"
#include "model/EmoticonTable.h"
#include "net/NetLayerInterface.h"
#include "tests/localdb/LocalDbTestSupport.h"
#include "tests/net/test_send_support.h"
#include "tests/trostel/RichEditFixtures.h"
#include "ui/chat/ChatInputParts.h"
#include "ui/chat/ChatRender.h"
#include "ui/chat/WorkbenchNeighbours.h"

using namespace Trostel;
using chatinput::MiniChatWindow;
using chatinput::UseStorage;

namespace {

// Types into a chat window's input, sends, and checks the result in four places: the lines the
// server received, the stored messages, what the window was asked to show, and the input itself.
// The fixture logs in a user with a fresh recorder for each test, while one server process serves
// the whole suite. Window work runs on the UI thread through ui.Run and ui.Get; the test thread
// then waits with RunUntilIdle or WaitFor for anything that arrives as a message. A test calls
// Open before it touches the input, and sets stored settings before Open where the window is to
// start with them.
const std::string kServer = "127.0.31.100";
const std::string kStorage = "127.0.31.101";
const std::string kNoStorage = "127.0.31.102";
constexpr wchar_t kOwnAccount[] = L"waiter001";

// An emoticon of the built-in table, as a real file below the program's
// Emoticons folder (uploads read it).
std::wstring Emoticon() {
  // The table is built before the path is used, because the tests need this file to be recognised
  // as an emoticon and not as an ordinary picture.
  BuildEmoticonTable();
  const std::wstring folder = GetEmoticonsFolder();
  ::CreateDirectoryW(folder.c_str(), nullptr);
  const std::wstring path = folder + L"\\s01.gif";
  // The file stays in place between tests, so it is written only when it is missing.
  if (::GetFileAttributesW(path.c_str()) == INVALID_FILE_ATTRIBUTES) {
    std::string file = WideStringToUtf8(path);  // the program's backslashes, for the C library
    std::replace(file.begin(), file.end(), '\\', '/');
    // This has to be an EXPECT: the ASSERT macros return without a value and can't be used in a
    // function that returns one.
    EXPECT_TRUE(richedit_test::WriteGif(file));
  }
  return path;
}

// Text, and pictures written "@" + their path, at the end of the input.
void Put(CRichEditUI* input, const std::vector<std::wstring>& pieces) {
  for (const std::wstring& piece : pieces) {
    // Without dropping the selection, the next piece would replace whatever is selected instead of
    // following it.
    input->SetSelNone();
    // A lone "@" stays text. Any longer piece starting with "@" is taken as a path, so test texts
    // must not begin that way.
    if (piece.size() > 1 && piece[0] == L'@') InsertImageObject(input, piece.c_str() + 1, nullptr, 0);
    else input->ReplaceSel(piece.c_str(), true);
  }
}

// The server process is static and shared by all tests of the suite; the recorder, the UI harness
// and the window pointer are new for each test.
class ChatInputTest : public localdbtest::UserDbTest {
 protected:
  // As the process lives through the whole suite, it also holds lines sent by earlier tests. Tests
  // that look at what was sent therefore compare against a line count taken first.
  static void SetUpTestSuite() {
    server_ = new testsupport::ChildProcess;
    ASSERT_TRUE(nettest::StartChatServer(*server_, kServer, nullptr));
  }
  static void TearDownTestSuite() {
    delete server_;
    server_ = nullptr;
  }
  // The order matters: the database comes first, then the account, the connection and its pin, and
  // the logged-in flag last, so the state reads as logged in only once a connection stands.
  void SetUp() override {
    UserDbTest::SetUp();
    CDataCenter& center = CDataCenter::Instance();
    {
      // The lock covers just the account. Its block ends before the connection is made, so nothing
      // that needs the lock has to wait for the network.
      std::lock_guard<std::mutex> guard(center.dataLock);
      center.accountPin = kOwnAccount;
    }
    CNetLayerInterface& layer = Layer();
    layer.listener = nullptr;
    ASSERT_TRUE(sendtest::Connect(layer, recorder_, kServer));
    layer.SetPin(WideStringToUtf8(kOwnAccount));
    // The flag has its own lock in the network layer and is reset here because the layer is a
    // single instance that outlives each test.
    EnterCriticalSection(&layer.loggedOutLock);
    layer.loggedOut = false;
    LeaveCriticalSection(&layer.loggedOutLock);
    center.loggedIn = true;
    // Uploads fail by default; a test that needs one to succeed switches to the other storage
    // address before it opens its window.
    UseStorage(kNoStorage);
    CPaintManagerUI::SetResourcePath(Utf8ToWide(testsupport::SourceDir() + "/skin/").c_str());
  }
  void TearDown() override {
    // The windows go first, while the connection and the user's database they may still use exist.
    ui.DestroyAllWindows();
    CDataCenter::Instance().loggedIn = false;
    Layer().ReplaceConnection(nullptr);
    UserDbTest::TearDown();
  }
  static CNetLayerInterface& Layer() { return CNetLayerInterface::Instance(); }

  void Open(bool team = false) {
    // The window is made on the UI thread. DestroyAllWindows leaves this pointer behind, so a loop
    // that destroys its window must call Open again before using it.
    window = ui.Get<MiniChatWindow*>([team] {
      return team ? MiniChatWindow::Open(true, L"", "team-77") : MiniChatWindow::Open();
    });
    // Lets the messages caused by opening run out, so later steps find a finished window.
    ui.RunUntilIdle();
  }
  CRichEditUI* Input() { return window->Rich(L"input_richedit"); }
  // Text and objects in order, as the user sees them.
  void Write(const std::vector<std::wstring>& pieces) {
    ui.Run([&] { Put(Input(), pieces); });
  }
  std::wstring InputText() {
    // The text is copied on the UI thread, so the test thread never reads the edit's own buffer.
    return ui.Get<std::wstring>([this] { return std::wstring(Input()->GetText().str()); });
  }
  std::vector<Json::Value> Send() {
    return sendtest::Sent(Layer(), kServer, [this] { ui.Run([this] { window->input.SendInput(); }); });
  }
  // Reads the store directly and turns each message into one string, its contents joined and
  // followed by its state. A sent "abc" that was stored properly comes back as "abc own read"; one
  // that isn't the user's own, or isn't read, ends in " ?".
  static std::vector<std::string> Stored(bool team, const std::string& key) {
    std::vector<CChatMsgRecord> records;
    if (team) {
      LocalDAL::HistoryQuery query;
      query.pageSize = 0;
      LocalDAL::CDiscussGroupInfoDAL::GetDiscussMsgByPage(&records, query, key);
    } else {
      LocalDAL::CChatRecord::GetAllMessage(key, &records);
    }
    std::vector<std::string> stored;
    for (CChatMsgRecord& record : records) {
      std::string text;
      for (Element* part : record.elements) text += part->content;
      // The two stores mark own messages differently: a team record by its sender's account, a
      // colleague record by a flag.
      const bool own = team ? record.from == "waiter001" : record.msgHaveFlag == 1;
      stored.push_back(text + (own && record.flag == 1 ? " own read" : " ?"));
      // The contents have been copied into the string by now, so the elements can go; the records
      // came without an owner set here.
      DeleteElements(record);
    }
    return stored;
  }

  static testsupport::ChildProcess* server_;
  nettest::Recorder recorder_;
  trostel_test::UiHarness ui;
  MiniChatWindow* window = nullptr;
};
testsupport::ChildProcess* ChatInputTest::server_ = nullptr;

// ---- the message from the input ---------------------------------------------------------------

TEST_F(ChatInputTest, TheInputIsCutAtEachObjectAndEveryPictureUploadsOnceOneIsNoEmoticon) {
  const std::wstring smile = Emoticon();
  testsupport::TempDir dir;
  const std::string photo = dir.file("Photo.png"), shot = dir.file("shot.png");
  ASSERT_TRUE(richedit_test::WritePng(photo, 14, 10, 0xFF2080C0));
  ASSERT_TRUE(richedit_test::WritePng(shot, 8, 8, 0xFF40A040));
  // Capitals are the pieces to insert, with the "@" that Put expects; the small letters below are
  // the same paths as plain UTF-8, for the expected results.
  const std::wstring P = L"@" + Utf8ToWide(photo), S = L"@" + Utf8ToWide(shot), E = L"@" + smile;
  const std::string p = photo, s = shot, e = WideStringToUtf8(smile);
  Open();
  // An emoticon alone needs no upload, but it is listed with the others as soon as an ordinary
  // picture makes the message wait. Thus a, E, b, E is complete although its list holds the
  // emoticon twice, E with P is incomplete and lists both, and the same photo twice is listed
  // twice.
  const struct {
    std::vector<std::wstring> input;
    bool complete;             // no upload needed
    std::string parts;         // in order; pictures as path and size
    std::vector<std::string> uploads;
  } cases[] = {
      {{L"你好"}, true, "[你好]", {}},
      {{}, true, "", {}},
      {{L"a", E, L"b", E}, true, "[a]<" + e + " 670x240>[b]<" + e + " 670x240>", {e, e}},
      {{E, P}, false, "<" + e + " 670x240><" + p + " 670x240>", {e, p}},
      {{L"看", P, L"和", S, L"吧"}, false, "[看]<" + p + " 670x240>[和]<" + s + " 670x240>[吧]", {p, s}},
      {{P, P}, false, "<" + p + " 670x240><" + p + " 670x240>", {p, p}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.parts);
    // One step on the UI thread: a failing upload's answer cannot come in between.
    ui.Run([&] {
      ClearRichEdit(Input());
      Put(Input(), c.input);
      std::vector<Element*> parts;
      std::vector<std::string> uploads;
      // The function returns true when something must be uploaded first, the reverse of complete.
      EXPECT_EQ(!c.complete, CollectInputParts(Input(), parts, uploads));
      std::string shown;
      for (Element* part : parts) {
        if (part->GetType() == ELEMENT_TEXT) {
          shown += "[" + part->content + "]";
        } else {
          auto* picture = static_cast<ImageEle*>(part);
          shown += "<" + picture->content + " " + std::to_string(picture->width) + "x" +
                   std::to_string(picture->height) + ">";
        }
        // The caller owns the collected parts. No record takes these over, so each is deleted once
        // it has been written into the string.
        delete part;
      }
      EXPECT_EQ(c.parts, shown);
      EXPECT_EQ(c.uploads, uploads);

      // The message itself: complete at once, or waiting for its upload
      // with its parts kept aside and the bar following that upload.
      const size_t waiting = window->input.PendingCount();
      const int barTask = window->input.PictureTask();
      CChatMsgRecord record;
      record.ownsElements = true;
      // Reads the same input a second time, as collecting the parts didn't empty it. Here true
      // means complete, the opposite sense of the call above.
      EXPECT_EQ(c.complete, window->input.CollectInputElements(record, Input()));
      // Each part was written with one opening bracket, so the brackets give the number of parts:
      // a, E, b, E has two of each kind, four in all. This holds while no text or path contains
      // them.
      const size_t partCount = std::count(shown.begin(), shown.end(), '[') + std::count(shown.begin(), shown.end(), '<');
      // A message that has to wait leaves its record empty, since its parts are held for later.
      EXPECT_EQ(c.complete ? partCount : 0u, record.elements.size());
      EXPECT_EQ(waiting + (c.complete ? 0 : 1), window->input.PendingCount());
      if (c.complete) {
        EXPECT_EQ(barTask, window->input.PictureTask());
      } else {
        EXPECT_NE(barTask, window->input.PictureTask());
      }
    });
  }
}

// ---- the font bar ----------------------------------------------------------------------------

// The bar stores list indexes; a size outside 9-32 pt, or an index the list
// does not have, writes 10 pt. Changes reach the network layer's font.
TEST_F(ChatInputTest, FontSizesOutsideNineToThirtyTwoWriteTenPoints) {
  // For example, index 3 picks 32, and 32 x 20 is 640 twips. Index 0 picks 8 and index 4 picks 40,
  // both outside the range, and 9 and -1 pick nothing; all four end at 10 x 20 = 200.
  const struct {
    const wchar_t* storedSize;  // index into 8, 9, 12, 32, 40
    LONG twips;
  } cases[] = {{L"0", 200}, {L"1", 180}, {L"2", 240}, {L"3", 640}, {L"4", 200}, {L"9", 200}, {L"-1", 200}};
  for (const auto& c : cases) {
    SCOPED_TRACE(WideStringToUtf8(c.storedSize));
    // Saved before the window opens, because opening is what loads the font. The flags are bold,
    // italic and underline in that order, so italic is the one effect expected below.
    SaveChatFont(0x102030, L"1", c.storedSize, false, true, false);
    Open();
    ui.Run([&] {
      const CHARFORMAT2W& font = window->input.InputFont();
      EXPECT_EQ(c.twips, font.yHeight);
      EXPECT_EQ(std::wstring(L"黑体"), font.szFaceName);
      EXPECT_EQ(DWORD(CFE_ITALIC), font.dwEffects);
      EXPECT_EQ(COLORREF(0x102030), font.crTextColor);
      CHARFORMAT2W inInput{};
      inInput.cbSize = sizeof inInput;
      // The edit's own default format is asked as well, so a font kept by the input but not
      // applied to the control would be noticed.
      Input()->GetDefaultCharFormat(inInput);
      EXPECT_EQ(c.twips, inInput.yHeight);
      CChatMsgRecord record;
      window->input.FillOutgoingHeader(record);
      // A message carries points, not twips or the index, and it carries the corrected size: index
      // 4 goes out as 10, not 40.
      EXPECT_EQ(c.twips / 20, record.fontSize);
      EXPECT_EQ("黑体", record.fontName);
      // SetupInput shows the bar the skin hides.
      EXPECT_TRUE(window->Find(L"fontbar")->IsVisible());
    });
    // The next case needs a new window, since this one has already loaded its font.
    ui.DestroyAllWindows();
  }
}

TEST_F(ChatInputTest, TheFontBarStoresIndexesAndThePickersColourWithRedAndBlueSwapped) {
  // Starts from index 2 with no effects, so selecting index 3 and bold below are real changes and
  // raise their events.
  SaveChatFont(0, L"0", L"2", false, false, false);
  Open();
  ui.Run([this] {
    static_cast<CComboUI*>(window->Find(L"font_size"))->SelectItem(3);  // 32, through "itemselect"
    static_cast<COptionUI*>(window->Find(L"boldbtn"))->Selected(true);   // through "selectchanged"
    // The picker's value has red in the higher byte and blue in the lowest, while a COLORREF has
    // them the other way round: 0xFF112233 becomes 0x332211, with the top byte dropped.
    window->input.SetOption(0xFF112233);
  });
  ui.RunUntilIdle();
  int colour = 0;
  std::wstring face, size;
  // Each flag starts as the opposite of what is expected, so a load that left one untouched would
  // fail the check.
  bool bold = false, italic = true, underline = true;
  LoadChatFont(colour, face, size, bold, italic, underline);
  EXPECT_EQ(0x332211, colour);
  EXPECT_EQ(L"0", face);
  EXPECT_EQ(L"3", size);
  EXPECT_TRUE(bold && !italic && !underline);
  ui.Run([this] {
    EXPECT_EQ(640, window->input.InputFont().yHeight);
    EXPECT_EQ(COLORREF(0x332211), window->input.InputFont().crTextColor);
    EXPECT_EQ(DWORD(CFE_BOLD), window->input.InputFont().dwEffects);
  });
  // Written on the UI thread before the last step there returned.
  const CMessageJson& sent = Layer().chatFont;
  EXPECT_EQ("32pt", sent.S);
  // The strings are decimal: 0x11, 0x22 and 0x33 of the picked colour give 17, 34 and 51.
  EXPECT_EQ("17", sent.R);
  EXPECT_EQ("34", sent.G);
  EXPECT_EQ("51", sent.B);
}

// ---- sending ----------------------------------------------------------------------------------

TEST_F(ChatInputTest, OfflineNothingIsStoredOrSentAndTheInputStays) {
  Open();
  // Switched off after opening, so the window starts as for a logged-in user and only the sending
  // meets the offline state.
  CDataCenter::Instance().loggedIn = false;
  Write({L"下午开会吗？"});
  EXPECT_TRUE(Send().empty());
  EXPECT_EQ(L"下午开会吗？", InputText());
  // Comparing the whole list also shows that the user is told just once.
  EXPECT_EQ(std::vector<std::wstring>{L"您已经离线，无法发送消息！"}, window->tips);
  EXPECT_TRUE(window->shown.empty());
  EXPECT_TRUE(Stored(false, "colleague_wang").empty());
}

// A colleague's message goes as a colleague message to the peer, a team's
// over the group protocol to the team; both are stored read and shown.
TEST_F(ChatInputTest, ColleagueAndTeamMessagesAreStoredShownAndSent) {
  const struct {
    bool team;
    const char* type;
    const char* to;
    const char* storeKey;
  } cases[] = {{false, "send_sts_msg", "colleague_wang", "colleague_wang"},
               {true, "message_chat", "team-77", "team-77"}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.type);
    Open(c.team);
    Write({L"今天的排班表发群里了"});
    const std::vector<Json::Value> sent = Send();
    ASSERT_EQ(1u, sent.size());
    // The message is searched as one text, so the test doesn't depend on where each protocol puts
    // the type, the receiver and the words.
    const std::string line = JsonRule::Write(sent[0]);
    EXPECT_NE(std::string::npos, line.find(c.type)) << line;
    EXPECT_NE(std::string::npos, line.find(c.to)) << line;
    EXPECT_NE(std::string::npos, line.find("今天的排班表发群里了")) << line;
    EXPECT_EQ(L"", InputText());
    // Holds for both rounds because each opens a new window, whose list of shown messages starts
    // empty.
    EXPECT_EQ(std::vector<std::string>{"[今天的排班表发群里了]"}, window->shown);
    EXPECT_EQ(std::vector<std::string>{"今天的排班表发群里了 own read"}, Stored(c.team, c.storeKey));
    // Nothing typed: nothing goes.
    EXPECT_TRUE(Send().empty());
    ui.DestroyAllWindows();
  }
}

// The storage role takes both pictures; the message then goes once, the
// photo as its link and the emoticon as its code, and the bar is gone.
TEST_F(ChatInputTest, APictureMessageGoesOnceItsUploadEnds) {
  testsupport::ChildProcess storage;
  UseStorage(kStorage);
  ASSERT_TRUE(testsupport::StartPeer(storage, "storage", kStorage, 80, {"--key", "k:s", "--lifetime", "200"}));
  const std::wstring smile = Emoticon();
  testsupport::TempDir dir;
  const std::string photo = dir.file("Photo.png");
  ASSERT_TRUE(richedit_test::WritePng(photo, 14, 10, 0xFF2080C0));
  Open();
  Write({L"这张图", L"@" + Utf8ToWide(photo), L"@" + smile});
  // Each picture reads as one object replacement character, U+FFFC, whatever its path or size.
  ASSERT_EQ(L"这张图\xFFFC\xFFFC", InputText());
  // Taken before sending, so lines the server got in earlier tests aren't counted as this message.
  const size_t mark = sendtest::LineCount(kServer);
  ui.Run([this] {
    window->input.SendInput();
    // Checked in the same step as the send: the answer to the upload can't be handled before this
    // step leaves the UI thread.
    EXPECT_EQ(1u, window->input.PendingCount());
  });
  // The input is emptied as soon as the message waits, not when its upload ends, so the user can
  // go on typing.
  EXPECT_EQ(L"", InputText());
  // Storing may serve other callers' messages while it waits, so the test
  // waits for the message on screen rather than for the upload's end.
  ASSERT_TRUE(ui.WaitFor([this] { return window->shown.size() == 1; }, 20000));
  const std::vector<Json::Value> sent = sendtest::SentSince(Layer(), kServer, mark);
  ASSERT_EQ(1u, sent.size());
  const std::string line = JsonRule::Write(sent[0]);
  EXPECT_NE(std::string::npos, line.find("这张图")) << line;
  EXPECT_NE(std::string::npos, line.find(kStorage)) << line;
  EXPECT_NE(std::string::npos, line.find("#E-")) << line;
  ASSERT_EQ(1u, window->shown.size());
  // On screen the pictures keep their local paths; the link and the code are just in what went
  // over the network.
  EXPECT_EQ("[这张图]<" + photo + "><" + WideStringToUtf8(smile) + ">", window->shown[0]);
  EXPECT_EQ(1u, Stored(false, "colleague_wang").size());
  // -1 means that the bar follows no upload.
  EXPECT_EQ(-1, ui.Get<int>([this] { return window->input.PictureTask(); }));
  EXPECT_FALSE(ui.Get<bool>([this] { return window->Find(L"processLayout")->IsVisible(); }));
  EXPECT_TRUE(window->tips.empty());
}

// Nobody takes the upload: the message comes back ahead of what was typed
// while it was uploading, and nothing is stored, shown or sent.
TEST_F(ChatInputTest, AFailedUploadPutsTheMessageBackAheadOfLaterTyping) {
  testsupport::TempDir dir;
  const std::string photo = dir.file("Photo.png");
  ASSERT_TRUE(richedit_test::WritePng(photo, 14, 10, 0xFF2080C0));
  Open();
  Write({L"第一句", L"@" + Utf8ToWide(photo)});
  const size_t mark = sendtest::LineCount(kServer);
  // Typed before the failure can come in (it arrives as a window message).
  ui.Run([this] {
    // The storage address set by the fixture is still in use here, which is what makes this upload
    // fail.
    window->input.SendInput();
    EXPECT_EQ(0, Input()->GetTextLength());
    Put(Input(), {L"后来的"});
  });
  // The picture comes back as an object between the two texts, one U+FFFC, so the message could be
  // sent again as it was.
  EXPECT_TRUE(ui.WaitFor([this] { return Input()->GetText().str() == L"第一句\xFFFC后来的"; }, 20000))
      << WideStringToUtf8(InputText());
  EXPECT_EQ(0u, ui.Get<size_t>([this] { return window->input.PendingCount(); }));
  // The object must also keep its original path; the replacement character alone wouldn't show
  // which picture returned.
  EXPECT_EQ(photo, ui.Get<std::string>([this] { return WideStringToUtf8(Input()->GetObjectAt(0)->sPath.str()); }));
  EXPECT_EQ(std::vector<std::wstring>{L"图片发送失败！"}, window->tips);
  EXPECT_FALSE(ui.Get<bool>([this] { return window->Find(L"processLayout")->IsVisible(); }));
  EXPECT_TRUE(sendtest::SentSince(Layer(), kServer, mark).empty());
  EXPECT_TRUE(window->shown.empty());
  EXPECT_TRUE(Stored(false, "colleague_wang").empty());
}

// The bar follows its upload and goes at the end, saying so on a failure.
TEST_F(ChatInputTest, ThePictureBarShowsTheUploadAndGoesAtItsEnd) {
  Open();
  // The steps run in order on one window and build on each other. At 100 the bar is hidden without
  // being moved, so its value stays 99; 55 then brings it back. -1 hides it and gives one tip, and
  // -2 straight after adds no second one, as the count stays at 1.
  const struct {
    int percent;
    bool shown;
    int value;
    size_t tips;
  } steps[] = {{0, true, 0, 0}, {40, true, 40, 0}, {99, true, 99, 0}, {100, false, 99, 0}, {55, true, 55, 0},
               {-1, false, 55, 1}, {-2, false, 55, 1}};
  for (const auto& step : steps) {
    SCOPED_TRACE(step.percent);
    ui.Run([&] {
      window->input.ShowPictureUploadProgress(step.percent);
      EXPECT_EQ(step.shown, window->Find(L"processLayout")->IsVisible());
      EXPECT_EQ(step.value, static_cast<CProgressUI*>(window->Find(L"fileproc"))->GetValue());
      EXPECT_EQ(step.tips, window->tips.size());
      if (!step.shown) {
        // Whenever the bar goes, at success or failure, it must also let go of its upload.
        EXPECT_EQ(-1, window->input.PictureTask());
      }
    });
  }
  EXPECT_EQ(L"图片发送失败！", window->tips.back());
}

// ---- menus ------------------------------------------------------------------------------------

TEST_F(ChatInputTest, EachRichEditHasItsMenuAndItsCommandsActOnIt) {
  Open();
  const struct {
    const wchar_t* edit;
    std::vector<const wchar_t*> items;
  } menus[] = {
      {L"input_richedit", {L"MenuCopy", L"MenuCut", L"MenuPaste", L"MenuClear"}},
      {L"view_richedit", {L"MenuCopy", L"MenuClear"}},
      {L"historyView", {L"MenuCopy"}},
  };
  for (const auto& m : menus) {
    SCOPED_TRACE(WideStringToUtf8(m.edit));
    ASSERT_TRUE(ui.RightClick(&window->GetPaintManager(), m.edit));
    CMenuWnd* menu = ui.WaitForMenu();
    ASSERT_NE(nullptr, menu);
    ui.Run([&] {
      // All four commands are looked up in each menu, so one that is listed where it doesn't
      // belong fails as well as one that is missing.
      for (const wchar_t* item : {L"MenuCopy", L"MenuCut", L"MenuPaste", L"MenuClear"}) {
        const bool listed = std::find_if(m.items.begin(), m.items.end(), [&](const wchar_t* name) {
                              return std::wstring(name) == item;
                            }) != m.items.end();
        EXPECT_EQ(listed, menu->FindItem(item) != nullptr) << WideStringToUtf8(item);
      }
      ::SendMessageW(menu->GetHWND(), WM_CLOSE, 0, 0);
    });
    // Lets the closed menu disappear before the next right click, so that WaitForMenu can't pick
    // up the old one.
    ui.RunUntilIdle();
  }

  // Cut and paste in the input (the paste goes through the clipboard reader).
  Write({L"复制这一句"});
  ASSERT_TRUE(ui.RightClick(&window->GetPaintManager(), L"input_richedit"));
  CMenuWnd* menu = ui.WaitForMenu();
  ASSERT_NE(nullptr, menu);
  // Selected after the menu has opened: the command works on the selection at the moment it is
  // clicked. Positions 0 to 2 cover the first two characters, which leaves three in the input.
  ui.Run([this] { Input()->SetSel(0, 2); });
  ASSERT_TRUE(ui.Click(&menu->GetManager(), L"MenuCut"));
  EXPECT_TRUE(ui.WaitFor([this] { return Input()->GetText().str() == L"这一句"; }));
  EXPECT_EQ(L"复制", ui.Get<std::wstring>([] { return std::wstring(CRichEditUI::GetClipboardText().str()); }));
  // Drops the selection so that the paste goes behind the remaining text and replaces nothing.
  ui.Run([this] { Input()->SetSelNone(); });
  ASSERT_TRUE(ui.RightClick(&window->GetPaintManager(), L"input_richedit"));
  menu = ui.WaitForMenu();
  ASSERT_NE(nullptr, menu);
  ASSERT_TRUE(ui.Click(&menu->GetManager(), L"MenuPaste"));
  EXPECT_TRUE(ui.WaitFor([this] { return Input()->GetText().str() == L"这一句复制"; }));

  // Clearing: the input empties itself, the view asks its window.
  ASSERT_TRUE(ui.RightClick(&window->GetPaintManager(), L"input_richedit"));
  menu = ui.WaitForMenu();
  ASSERT_TRUE(menu && ui.Click(&menu->GetManager(), L"MenuClear"));
  EXPECT_TRUE(ui.WaitFor([this] { return Input()->GetTextLength() == 0; }));
  // Clearing the input must not reach the window's transcript; the count turns 1 only after the
  // view's own command below.
  EXPECT_EQ(0, window->transcriptClears);
  ASSERT_TRUE(ui.RightClick(&window->GetPaintManager(), L"view_richedit"));
  menu = ui.WaitForMenu();
  ASSERT_TRUE(menu && ui.Click(&menu->GetManager(), L"MenuClear"));
  EXPECT_TRUE(ui.WaitFor([this] { return window->transcriptClears == 1; }));
}

TEST_F(ChatInputTest, TheSendModeMenuStoresTheChosenKeyAtOnce) {
  // Starts at 0 and picks Ctrl+Enter (1) first, then Enter (0), so each choice really changes the
  // stored value.
  SetUserConfigInt(L"SendSetting", L"SendMode", 0);
  Open();
  for (const wchar_t* item : {L"menuCtrlEnter", L"menuEnter"}) {
    SCOPED_TRACE(WideStringToUtf8(item));
    ASSERT_TRUE(ui.Click(&window->GetPaintManager(), L"sendquick"));
    CMenuWnd* menu = ui.WaitForMenu();
    ASSERT_NE(nullptr, menu);
    ASSERT_TRUE(ui.Click(&menu->GetManager(), item));
    const int mode = std::wstring(item) == L"menuEnter" ? 0 : 1;
    EXPECT_TRUE(ui.WaitFor([&] { return window->input.SendMode() == mode; }));
    // Read without waiting again: once the input reports the new mode, the setting must already be
    // stored. The default of -1 would show a missing entry.
    EXPECT_EQ(mode, GetUserConfigInt(L"SendSetting", L"SendMode", -1));
  }
}

// ---- the tool buttons -------------------------------------------------------------------------

class RecordingEmoticons : public IEmoticons {
 public:
  // Notes what it was asked to do and opens nothing, so the test can check the owner and the
  // position without a real picker.
  void ShowPicker(HWND owner, int mode, POINT screen) override {
    this->owner = owner;
    this->mode = mode;
    at = screen;
  }
  // The window has to open without a strip when it gets none.
  CControlUI* CreateHotStrip(CPaintManagerUI*, HWND) override { return nullptr; }
  HWND owner = nullptr;
  int mode = 0;
  POINT at{};
};

// The screenshot button names its hot key; the emoticon picker opens at its
// button; the colour picker opens above the font bar and its choice becomes
// the input's colour.
TEST_F(ChatInputTest, TheToolButtonsOpenTheirPickersWhereTheyBelong) {
  // Virtual key codes of letters equal their capital letters' character codes, so 65 appears as A
  // in the tooltip. It is stored before Open because the tooltip is checked right after opening.
  SetUserConfigInt(L"ScreenShot", L"vKEY", 65);
  static RecordingEmoticons emoticons;  // the program's seam keeps it
  WorkbenchNeighbours neighbours;
  neighbours.emoticons = &emoticons;
  // Set before the window opens, so the recording picker is in place for the click on the button.
  SetWorkbenchNeighbours(neighbours);
  Open();
  EXPECT_EQ(L"截图(Ctrl+Shift+A)", ui.Get<std::wstring>([this] { return std::wstring(window->Find(L"imagebtn")->GetToolTip().str()); }));

  ASSERT_TRUE(ui.Click(&window->GetPaintManager(), L"emotionbtn"));
  ui.Run([this] {
    RECT frame{};
    ::GetWindowRect(window->GetHWND(), &frame);
    const RECT button = window->Find(L"emotionbtn")->GetPos();
    EXPECT_EQ(window->GetHWND(), emoticons.owner);
    EXPECT_EQ(1, emoticons.mode);
    // Control positions count from the window's corner and the picker wants screen coordinates, so
    // the window's origin is added: a button at 40 in a window at 300 gives 340.
    EXPECT_EQ(button.left + frame.left, emoticons.at.x);
    EXPECT_EQ(button.top + frame.top, emoticons.at.y);
  });

  POINT anchor{};
  ui.Run([&] {
    RECT frame{};
    ::GetWindowRect(window->GetHWND(), &frame);
    // The two coordinates come from different controls: across from the colour button, and down
    // from the top of the font bar.
    anchor = {window->Find(L"colorbtn")->GetPos().left + frame.left, frame.top + window->Find(L"fontbar")->GetPos().top};
    static_cast<COptionUI*>(window->Find(L"colorbtn"))->Selected(true);
  });
  CPaintManagerUI* picker = ui.WaitForWindow(L"ColorWindow");
  ASSERT_NE(nullptr, picker);
  ui.Run([&] {
    RECT placed{};
    ::GetWindowRect(picker->GetPaintWindow(), &placed);
    // The picker's lower edge meets the top of the bar, so it covers none of it.
    EXPECT_EQ(anchor.y, placed.bottom);
    // The picker is centred on the button's left edge. Halving an odd width loses half a pixel,
    // hence the tolerance of one.
    EXPECT_LE(std::abs((placed.left + placed.right) / 2 - anchor.x), 1);
  });
  // The red swatch: third row, first column.
  const POINT red = ui.Get<POINT>([&] {
    // The swatch's place is taken from the palette as laid out, and its centre is clicked, so the
    // test holds no fixed coordinates.
    auto* palette = static_cast<CContainerUI*>(picker->FindControl(L"color"));
    const RECT swatch = static_cast<CContainerUI*>(palette->GetItemAt(2))->GetItemAt(0)->GetPos();
    return POINT{(swatch.left + swatch.right) / 2, (swatch.top + swatch.bottom) / 2};
  });
  ASSERT_TRUE(ui.ClickAt(picker, red));
  EXPECT_TRUE(ui.WaitFor([this] { return window->input.InputFont().crTextColor == RGB(255, 0, 0); }));
  // The choice must reach the stored font too, not just the open input. In a COLORREF red is the
  // lowest byte, so the stored number is 255.
  EXPECT_EQ(int(RGB(255, 0, 0)), ui.Get<int>([] {
    int colour = 0;
    std::wstring face, size;
    bool bold, italic, underline;
    LoadChatFont(colour, face, size, bold, italic, underline);
    return colour;
  }));
}

}  // namespace
