// The waiter's answer: typed into the input box, refused in the tip bar when
// it cannot go, else stored, drawn and sent to the chat-server role on
// 127.0.0.172 as the envelope its customer's state asks for; a picture whose
// upload fails puts the answer back into the input box.
#include "WorkbenchFixture.h"

#include <trostel/RichEdit.h>

#include "brixasdk/BrixaSDK.h"
#include "model/EmoticonTable.h"
#include "localdb/ChatRecord.h"
#include "ui/chat/ChatRender.h"
#include "tests/net/test_send_support.h"

using namespace workbenchtest;

namespace {

// The chat server and each storage role have their own loopback address, so a link found in an
// envelope shows which storage took the upload.
const std::string kServer = "127.0.0.172";

// One chat server process serves the whole suite, while each test makes its own connection and
// window. Because the server outlives a test, tests look only at what it received during an action
// or after a mark they took themselves.
class WorkbenchCompose : public WorkbenchTest {
 protected:
  static void SetUpTestSuite() {
    server_ = new testsupport::ChildProcess;
    ASSERT_TRUE(nettest::StartChatServer(*server_, kServer, nullptr));
  }
  static void TearDownTestSuite() {
    delete server_;
    server_ = nullptr;
  }

  // The network layer and the data centre are singletons that outlive a test, so the account,
  // session and login flags are set anew each time. The logged-out flag is changed under its lock,
  // as the layer guards it that way.
  void SetUp() override {
    WorkbenchTest::SetUp();
    CNetLayerInterface& layer = Layer();
    layer.listener = nullptr;
    ASSERT_TRUE(sendtest::Connect(layer, recorder_, kServer));
    layer.SetPin(WideStringToUtf8(kOwnAccount));
    layer.SetSid("own-sid");
    EnterCriticalSection(&layer.loggedOutLock);
    layer.loggedOut = false;
    LeaveCriticalSection(&layer.loggedOutLock);
    CDataCenter::Instance().loggedIn = true;
  }
  // The base class tears down its part while the connection still exists. The connection is then
  // dropped before `recorder_`, which was handed to it in SetUp, is destroyed with the fixture.
  void TearDown() override {
    CDataCenter::Instance().loggedIn = false;
    WorkbenchTest::TearDown();
    Layer().ReplaceConnection(nullptr);
  }

  static CNetLayerInterface& Layer() { return CNetLayerInterface::Instance(); }
  // Uploads go to `address` with one worker, so they run in order.
  static void UseStorage(const std::string& address) {
    // The settings are named variables because InitBrixaEx takes their addresses.
    std::string endpoint = "http://" + address, key = "k", secret = "s", files = "files", images = "images";
    InitBrixaEx(&endpoint, &key, &secret, &files, &images, 1);
  }
  // The peer's "k:s" must match the key and secret set in `UseStorage`, and port 80 matches an
  // endpoint that names no port.
  static bool StartStorage(testsupport::ChildProcess& storage, const std::string& address) {
    UseStorage(address);
    return testsupport::StartPeer(storage, "storage", address, 80, {"--key", "k:s", "--lifetime", "200"});
  }

  // Clearing the selection first makes ReplaceSel insert without overwriting, so a second call
  // adds to what is already in the box. No key messages are sent; a test that needs a key-up sends
  // it itself.
  void Type(const std::wstring& text) {
    ui->Run([&] {
      auto* input = static_cast<Trostel::CRichEditUI*>(pm->FindControl(L"input_richedit"));
      input->SetSelNone();
      input->ReplaceSel(text.c_str());
    });
  }
  std::wstring InputText() {
    return ui->Get<std::wstring>([this] {
      return static_cast<Trostel::CRichEditUI*>(pm->FindControl(L"input_richedit"))->GetText().str();
    });
  }
  // Runs SendInput on the UI thread and gives the envelopes the server got from it. It suits
  // answers that go at once; those waiting for an upload need a mark and `SentSince`.
  std::vector<Json::Value> Send() {
    return sendtest::Sent(Layer(), kServer, [this] { ui->Run([this] { wb->SendInput(); }); });
  }
  std::wstring Tip() { return Text(L"lblTip"); }
  // A click as the skin's button sends it (on the UI thread).
  void ClickNamed(LPCTSTR name) { pm->SendNotify(pm->FindControl(name), DUI_MSGTYPE_CLICK); }
  bool TipShown() {
    return ui->Get<bool>([this] { return pm->FindControl(L"tipLayout")->IsVisible(); });
  }
  // Counts the records whose msgHaveFlag is 1, which are the waiter's own; the customer's messages
  // are in the same list and are passed over. The elements of each record read are freed here by
  // hand.
  int StoredAnswers(const std::string& sid) {
    std::vector<CChatMsgRecord> records;
    LocalDAL::CChatRecord::GetAllMessage(sid, &records);
    int answers = 0;
    for (CChatMsgRecord& record : records) {
      answers += record.msgHaveFlag == 1;
      DeleteElements(record);
    }
    return answers;
  }

  static testsupport::ChildProcess* server_;
  nettest::Recorder recorder_;
};
testsupport::ChildProcess* WorkbenchCompose::server_ = nullptr;

TEST_F(WorkbenchCompose, RefusalsShowInTheTipBarAndSendNothing) {
  ASSERT_TRUE(Open());
  struct Case {
    bool loggedIn;
    bool customer;
    std::wstring typed;
    std::wstring tip;
  } cases[] = {
      {false, true, L"你好", L"您已经离线，无法发送消息！"},
      {true, true, L"", L"发送内容不能为空，请重新输入！"},
      {true, false, L"你好", L"请在客户列表中选择一个客户才能发送消息！"},
  };
  // The customer is pushed once for all cases. The case that clears the current customer has to
  // stay last, since nothing selects one again afterwards.
  Push({"sid-1", "buyer_a", "在吗"});
  for (const Case& c : cases) {
    SCOPED_TRACE(WideStringToUtf8(c.tip));
    CDataCenter::Instance().loggedIn = c.loggedIn;
    if (!c.customer) ui->Run([this] { wb->ClearCurrentCustomer(); });
    // A refused answer stays in the box, so without this the text of the previous case would be
    // joined to the next and the empty case would not be empty.
    ui->Run([this] { ClearRichEdit(static_cast<Trostel::CRichEditUI*>(pm->FindControl(L"input_richedit"))); });
    Type(c.typed);
    EXPECT_TRUE(Send().empty());
    EXPECT_EQ(c.tip, Tip());
    EXPECT_TRUE(TipShown());
    EXPECT_EQ(c.typed, InputText());
  }
  EXPECT_EQ(0, StoredAnswers("sid-1"));
}

TEST_F(WorkbenchCompose, AnAnswerIsStoredDrawnAndSentToTheCustomersSession) {
  ASSERT_TRUE(Open());
  Push({"sid-1", "buyer_a", "请问有货吗"});
  CustomerNode* node = Consulting("sid-1");
  ASSERT_NE(nullptr, node);
  Type(L"有的，亲");
  const std::vector<Json::Value> sent = Send();
  ASSERT_EQ(1u, sent.size());
  EXPECT_EQ("send_web_msg", sent[0]["type"].asString());
  EXPECT_EQ("sid-1", sent[0]["sid"].asString());
  EXPECT_EQ("buyer_a", sent[0]["to"].asString());
  // The text is looked for inside the written JSON, so this does not depend on how the data part
  // is laid out around it.
  EXPECT_NE(std::string::npos, JsonRule::Write(sent[0]["data"]).find("有的，亲"));
  EXPECT_EQ(L"", InputText());
  EXPECT_TRUE(ViewShows(L"有的，亲"));
  EXPECT_EQ(1, StoredAnswers("sid-1"));
  // Answering also settles the customer's list entry: the reply mark disappears and the count of
  // unanswered messages returns to 0.
  EXPECT_FALSE(PartVisible(node, L"replyflag"));
  EXPECT_EQ(0, OnUi<int>([node] { return customer::Unanswered(node); }));
}

TEST_F(WorkbenchCompose, OfflineCustomersGetLeaveMessagesAndAQuickReplyChangesOnlyTheNextAnswer) {
  ASSERT_TRUE(Open());
  Push({"sid-1", "buyer_a", "在吗"});
  struct Step {
    std::wstring text;
    bool quick;
    const char* type;
  } steps[] = {
      {L"第一句", true, "send_web_msg_quickreply"},
      {L"第二句", false, "send_web_msg"},
  };
  // The steps share one window and customer. The hint is set to 2 only before the first, so
  // finding 0 at the second shows that sending used it up.
  for (const Step& step : steps) {
    SCOPED_TRACE(step.type);
    if (step.quick) ui->Run([this] { wb->SetSendKindHintForTest(L"sid-1", 2); });
    EXPECT_EQ(step.quick ? 2 : 0, OnUi<int>([this] { return wb->SendKindHint(L"sid-1"); }));
    Type(step.text);
    const std::vector<Json::Value> sent = Send();
    ASSERT_EQ(1u, sent.size());
    EXPECT_EQ(step.type, sent[0]["type"].asString());
  }
  // The fourth value puts the customer offline, as the type of the next envelope shows. The
  // customer is then selected again and pending UI work is run before anything is typed.
  Push({"sid-1", "buyer_a", "我先走了", 0x100000});
  ui->Run([this] { wb->SelectCustomer(L"buyer_a"); });
  ui->RunUntilIdle();
  Type(L"好的，给您留言");
  const std::vector<Json::Value> sent = Send();
  ASSERT_EQ(1u, sent.size());
  EXPECT_EQ("send_web_msg_user_offline", sent[0]["type"].asString());
  EXPECT_EQ("sid-1", sent[0]["sid"].asString());
  EXPECT_EQ(7, sent[0]["data"]["pid"].asInt()) << JsonRule::Write(sent[0]);
  // Here the tip bar informs instead of refusing: the tip appears although the message has gone
  // out.
  EXPECT_EQ(L"用户已经离线，当前发送的是留言消息！", Tip());
}

// The storage role on 127.0.0.174 takes the picture; only then does the
// answer go, one message holding the text and the picture's link, and the
// progress bar is gone.
TEST_F(WorkbenchCompose, APictureAnswerGoesOnceItsUploadEndsWithTheLinkInPlace) {
  testsupport::ChildProcess storage;
  ASSERT_TRUE(StartStorage(storage, "127.0.0.174"));
  testsupport::TempDir dir;
  const std::string picture = dir.file("Photo.png");
  testsupport::WriteFile(picture, testsupport::ReadFile(testsupport::SourceDir() + "/skin/107.png"));
  ASSERT_TRUE(Open());
  Push({"sid-1", "buyer_a", "发张图看看"});
  Type(L"您看这张");
  // The message carries a pointer to a temporary string. That works because SendMessageW returns
  // only after the window has handled it; a posted message would find the string gone.
  ui->Run([&] { ::SendMessageW(hwnd, WM_INSERT_IMAGE, 0, reinterpret_cast<LPARAM>(Utf8ToWide(picture).c_str())); });
  // The envelope leaves only when the upload ends, after SendInput has returned. So the mark is
  // taken before sending and read after the wait, instead of using `Send`.
  const size_t mark = sendtest::LineCount(kServer);
  ui->Run([this] { wb->SendInput(); });
  // The box empties as soon as the answer is accepted, while the upload may still be running.
  EXPECT_EQ(L"", InputText());
  ASSERT_TRUE(ui->WaitFor([this] { return wb->PendingUploadCount() == 0; }));
  const std::vector<Json::Value> sent = sendtest::SentSince(Layer(), kServer, mark);
  ASSERT_EQ(1u, sent.size());
  EXPECT_EQ("send_web_msg", sent[0]["type"].asString());
  EXPECT_EQ("sid-1", sent[0]["sid"].asString());
  const std::string data = JsonRule::Write(sent[0]["data"]);
  EXPECT_NE(std::string::npos, data.find("您看这张")) << data;
  EXPECT_NE(std::string::npos, data.find("127.0.0.174")) << data;
  EXPECT_TRUE(ViewShows(L"您看这张"));
  EXPECT_EQ(1, StoredAnswers("sid-1"));
  // -1 stands for no upload in progress, and the progress bar must be hidden along with it.
  EXPECT_EQ(-1, OnUi<int>([this] { return wb->UploadInProgress(); }));
  EXPECT_FALSE(ui->Get<bool>([this] { return pm->FindControl(L"processLayout")->IsVisible(); }));
}

// Nobody listens on the storage address, so the upload fails at once.
TEST_F(WorkbenchCompose, AFailedPictureUploadPutsTheAnswerBackAndSendsNothing) {
  UseStorage("127.0.0.173");
  testsupport::TempDir dir;
  const std::string picture = dir.file("photo.png");
  testsupport::WriteFile(picture, testsupport::ReadFile(testsupport::SourceDir() + "/skin/107.png"));
  ASSERT_TRUE(Open());
  Push({"sid-1", "buyer_a", "发张图看看"});
  Type(L"您看这张");
  ui->Run([&] { ::SendMessageW(hwnd, WM_INSERT_IMAGE, 0, reinterpret_cast<LPARAM>(Utf8ToWide(picture).c_str())); });
  const size_t mark = sendtest::LineCount(kServer);
  ui->Run([this] { wb->SendInput(); });
  ASSERT_TRUE(ui->WaitFor([this] { return wb->PendingUploadCount() == 0; }));
  EXPECT_EQ(L"发送文件失败！", Tip());
  // The answer returns in its old order, text at position 0 and the picture after it. In the box's
  // plain text an embedded object reads as the single character U+FFFC, so finding it shows that
  // the picture came back as an object and not as a path.
  const std::wstring back = InputText();
  EXPECT_EQ(0u, back.find(L"您看这张")) << WideStringToUtf8(back);
  EXPECT_NE(std::wstring::npos, back.find(wchar_t(0xFFFC)));
  EXPECT_FALSE(ui->Get<bool>([this] { return pm->FindControl(L"processLayout")->IsVisible(); }));
  EXPECT_TRUE(sendtest::SentSince(Layer(), kServer, mark).empty());
  // No answer may remain in the store either, or the history would show one the customer never
  // got.
  EXPECT_EQ(0, StoredAnswers("sid-1"));
}

}  // namespace

namespace {

// The font bar reads its indexes back as decimal text, and the picker's
// 0xAARRGGBB becomes the chat colour with red and blue swapped.
TEST_F(WorkbenchCompose, TheFontBarKeepsItsChoicesAndTheColourPickersValue) {
  // Saved before the window opens, because the window takes its font from these settings. Face and
  // size are list indexes held as text: here "2" gives 微软雅黑 and "3" gives 12 points.
  SaveChatFont(0, L"2", L"3", true, false, true);
  ASSERT_TRUE(Open());
  // yHeight is in twips, 20 to a point, so 12 points are 240.
  EXPECT_EQ(12 * 20, OnUi<LONG>([this] { return wb->ChatFont().yHeight; }));
  EXPECT_EQ(std::wstring(L"微软雅黑"), OnUi<std::wstring>([this] { return std::wstring(wb->ChatFont().szFaceName); }));
  EXPECT_EQ(DWORD(CFE_BOLD | CFE_UNDERLINE), OnUi<DWORD>([this] { return wb->ChatFont().dwEffects; }));
  ui->Run([this] { wb->SetOption(0xFF112233); });
  // A COLORREF holds blue in the high byte and red in the low one. 0xFF112233 has red 11, green 22
  // and blue 33; the alpha FF is dropped and the result is 0x332211.
  EXPECT_EQ(COLORREF(0x332211), OnUi<COLORREF>([this] { return wb->ChatColour(); }));
  int colour = 0;
  std::wstring face, size;
  // Each flag starts as the opposite of what is expected, so a load that left them untouched would
  // fail. The checks also show that choosing a colour saved it without disturbing the font
  // choices.
  bool bold = false, italic = true, underline = false;
  LoadChatFont(colour, face, size, bold, italic, underline);
  EXPECT_EQ(0x332211, colour);
  EXPECT_EQ(L"2", face);
  EXPECT_EQ(L"3", size);
  EXPECT_TRUE(bold && underline && !italic);
}

}  // namespace

namespace {

// Writes a record as one line, text in square brackets and pictures in angle brackets, so that
// order, split points and sizes are compared at once. Any part that is not text is treated as a
// picture.
std::string Parts(const CChatMsgRecord& record) {
  std::string text;
  for (Element* part : record.elements) {
    if (part->GetType() == ELEMENT_TEXT) {
      text += "[" + part->content + "]";
    } else {
      auto* picture = static_cast<ImageEle*>(part);
      const std::string path = picture->content;
      // Nine letters and one separator are skipped, so a path ending in Emoticons\zindle\b16.gif
      // is shown as zindle\b16.gif, whatever folder the program runs from.
      text += "<" + path.substr(path.find("Emoticons") + 10) + " " + std::to_string(picture->width) + "x" +
              std::to_string(picture->height) + ">";
    }
  }
  return text;
}

// A code is tried with five characters, then six. "#E-爱心" matches at five and leaves 再见 as text;
// "#E-b16x" finds nothing in "#E-b1", matches "#E-b16" and leaves x. A start that matches neither
// way stays as text and the search goes on behind it, so "a#E-#E-微笑" still yields the second code.
// "#E-b17" is no known code and is kept as typed.
TEST(AutomaticText, EmoticonCodesBecomePicturesFiveCharactersFirst) {
  BuildEmoticonTable();
  const struct {
    const wchar_t* text;
    const char* parts;
  } cases[] = {
      {L"你好#E-爱心再见", "[你好]<s01.gif 670x240>[再见]"},
      {L"#E-b16x", "<zindle\\b16.gif 670x240>[x]"},
      {L"a#E-#E-微笑", "[a#E-]<s31.gif 670x240>"},
      {L"就差#E-爱", "[就差#E-爱]"},
      {L"#E-b17#E-j01", "[#E-b17]<vexo\\j01.gif 670x240>"},
  };
  for (const auto& c : cases) {
    CChatMsgRecord record;
    // The record owns the parts appended to it, so they are freed at the end of each round.
    record.ownsElements = true;
    AppendTextWithEmoticons(c.text, record, 0);
    EXPECT_EQ(c.parts, Parts(record)) << WideStringToUtf8(c.text);
  }
}

TEST_F(WorkbenchCompose, TheEvaluationRequestGoesOnlyToAnOnlineCustomer) {
  ASSERT_TRUE(Open());
  Push({"sid-1", "buyer_a", "好的谢谢"});
  const std::vector<Json::Value> sent =
      sendtest::Sent(Layer(), kServer, [this] { ui->Run([this] { ClickNamed(L"eval"); }); });
  ASSERT_EQ(1u, sent.size());
  EXPECT_EQ("evaluate_request", sent[0]["type"].asString());
  EXPECT_EQ("sid-1", sent[0]["sid"].asString());
  Push({"sid-1", "buyer_a", "走了", 0x100000});
  ui->Run([this] { wb->SelectCustomer(L"buyer_a"); });
  ui->RunUntilIdle();
  // The same click now sends nothing, and the tip gives the reason. Selecting the customer again
  // beforehand makes sure the refusal is for being offline and not for having nobody selected.
  EXPECT_TRUE(sendtest::Sent(Layer(), kServer, [this] { ui->Run([this] { ClickNamed(L"eval"); }); }).empty());
  EXPECT_EQ(L"该客户已离线，无法邀评！", Tip());
}

// A picture chosen as a file goes into the input box whatever its case; a
// file without an extension is uploaded to 127.0.0.175 and sent at once.
TEST_F(WorkbenchCompose, ChosenFilesArePicturesByExtensionElseFileMessages) {
  testsupport::ChildProcess storage;
  ASSERT_TRUE(StartStorage(storage, "127.0.0.175"));
  testsupport::TempDir dir;
  // The file holds PNG data under an upper-case JPG name, so the expected result rests on the
  // extension being compared without regard to case.
  testsupport::WriteFile(dir.file("PHOTO.JPG"), testsupport::ReadFile(testsupport::SourceDir() + "/skin/107.png"));
  testsupport::WriteFile(dir.file("README"), "订单说明\n");
  ASSERT_TRUE(Open());
  Push({"sid-1", "buyer_a", "发个文件给我"});
  ui->Run([&] { wb->SendChosenFile(Utf8ToWide(dir.file("PHOTO.JPG"))); });
  // The box holds exactly one object character: the picture waits there for the waiter to send it,
  // and nothing is uploaded yet.
  EXPECT_EQ(std::wstring(1, wchar_t(0xFFFC)), InputText());
  // The unsent picture is removed so that the file message that follows stands alone. Only that
  // file counts as a stored answer at the end.
  ui->Run([this] { ClearRichEdit(static_cast<Trostel::CRichEditUI*>(pm->FindControl(L"input_richedit"))); });
  const size_t mark = sendtest::LineCount(kServer);
  // No SendInput follows, because a file message does not pass through the input box.
  ui->Run([&] { wb->SendChosenFile(Utf8ToWide(dir.file("README"))); });
  ASSERT_TRUE(ui->WaitFor([this] { return wb->PendingUploadCount() == 0; }));
  const std::vector<Json::Value> sent = sendtest::SentSince(Layer(), kServer, mark);
  ASSERT_EQ(1u, sent.size());
  const std::string data = JsonRule::Write(sent[0]["data"]);
  EXPECT_NE(std::string::npos, data.find("127.0.0.175")) << data;
  EXPECT_NE(std::string::npos, data.find("README")) << data;
  EXPECT_EQ(1, StoredAnswers("sid-1"));
}

// An input method turns the slash key into "、": the key-up makes it "/".
TEST_F(WorkbenchCompose, TheSlashKeyTurnsAnInputMethodsCommaIntoASlash) {
  ASSERT_TRUE(Open());
  Push({"sid-1", "buyer_a", "在吗"});
  Type(L"亲、");
  // The box gets the focus in the same UI step as the key-up, so nothing can move the focus in
  // between. 0xBF is the virtual key of the slash on a US keyboard.
  ui->Run([this] {
    pm->FindControl(L"input_richedit")->SetFocus();
    ::SendMessageW(hwnd, WM_KEYUP, 0xBF, 0);
  });
  EXPECT_EQ(L"亲/", InputText());
  Type(L" ");
  // A key-up of another key must leave the text as it is, including the slash already put right.
  ui->Run([this] { ::SendMessageW(hwnd, WM_KEYUP, VK_SPACE, 0); });
  EXPECT_EQ(L"亲/ ", InputText());
}

}  // namespace
