// Messages reaching a chat window: a colleague's or a team member's message
// is shown and stored (read, since it was seen); a hidden window stores it
// unread, tells the main window, and shows it when it opens; a message with
// a picture waits for the picture's download (the storage role on
// 127.0.31.2), and one whose download fails is shown and stored without it.
#include "ChatDialogFixture.h"

#include "../trostel/RichEditFixtures.h"
#include "brixasdk/BrixaSDK.h"

using namespace chatdialogtest;

namespace {

using ChatMessages = ChatDialogTest;

const char kStorage[] = "127.0.31.2";
const char kNobody[] = "127.0.31.3";

std::string Anchor(const std::string& url) {
  return "<a rel=\"gallery\" title=\"\" href=\"" + url + "\"><img class=\"message-img\" src=\"" + url + "\" /></a>";
}

void UseStorage(const std::string& address) {
  std::string endpoint = "http://" + address, key = "k", secret = "s", files = "files", images = "images";
  InitBrixaEx(&endpoint, &key, &secret, &files, &images, 1);
}

// One control request to the storage role; its answer.
std::string StorageControl(const std::string& body) {
  std::string answer;
  testsupport::RunCommand({testsupport::Python(), "-c",
                           "import sys,urllib.request\n"
                           "r=urllib.request.urlopen(urllib.request.Request('http://" + std::string(kStorage) +
                               "/_control',data=sys.argv[1].encode(),method='POST'),timeout=10)\n"
                           "print(r.read().decode())\n",
                           body},
                          &answer);
  return answer;
}

TEST_F(ChatMessages, AnOpenWindowShowsAndStoresAColleaguesMessageAsRead) {
  Open();
  PushColleague("你好，在吗？", Today("09:30:15"));
  PushColleague("报价单发你了", Today("09:30:50"));
  const std::wstring text = ViewText();
  EXPECT_NE(text.find(L"colleague_li\t" + Utf8ToWide(Today("09:30:15"))), std::wstring::npos) << WideStringToUtf8(text);
  EXPECT_NE(text.find(L"你好，在吗？\n报价单发你了\n"), std::wstring::npos) << WideStringToUtf8(text);
  EXPECT_EQ(Rows(DB_MESSAGE, "SELECT s.sid, s.pin, m.Flag, m.MsgHaveFlag, p.message FROM Message m JOIN SidInfo s "
                             "ON s.id = m.sidID JOIN MsgInfo p ON p.msgID = m.id ORDER BY m.id;"),
            "colleague_li|colleague_li|1|0|你好，在吗？\ncolleague_li|colleague_li|1|0|报价单发你了\n");
  EXPECT_EQ(prompt.newMessages, (std::vector<int>{1, 1}));
  EXPECT_TRUE(ui->Get<bool>([this] { return log.updated.empty(); }));
}

TEST_F(ChatMessages, AHiddenWindowKeepsMessagesUnreadAndShowsThemWhenItOpens) {
  ASSERT_NE(nullptr, Create(false));
  PushColleague("第一条", Today("09:00:00"));
  PushColleague("第二条", Today("09:05:00"));
  EXPECT_EQ(ViewText(), L"");
  EXPECT_EQ(Rows(DB_MESSAGE, "SELECT Flag, count(*) FROM Message GROUP BY Flag;"), "0|2\n");
  EXPECT_EQ(ui->Get<size_t>([this] { return log.updated.size(); }), 2u);
  EXPECT_EQ(ui->Get<std::string>([this] { return log.updated.front().second; }), "colleague_li");
  Show();
  // Loaded half a second after the first show, oldest first, then read.
  EXPECT_EQ(ViewText(), L"");
  ui->AdvanceClock(600);
  EXPECT_TRUE(ui->WaitFor([this] { return chat->Transcript().MessageCount() == 2; }));
  const std::wstring text = ViewText();
  EXPECT_LT(text.find(L"第一条"), text.find(L"第二条")) << WideStringToUtf8(text);
  EXPECT_EQ(Rows(DB_MESSAGE, "SELECT Flag, count(*) FROM Message GROUP BY Flag;"), "1|2\n");
  EXPECT_EQ(ui->Get<size_t>([this] { return log.updated.size(); }), 3u);
  // Shown once: a later message is only added.
  PushColleague("第三条", Today("09:06:00"));
  EXPECT_EQ(ui->Get<size_t>([this] { return chat->Transcript().MessageCount(); }), 3u);
}

TEST_F(ChatMessages, TeamMessagesNameTheirSenderAndGoToTheTeamStore) {
  Open(true);
  PushTeam("大家好", "zhang_san", Today("10:00:00"));
  PushTeam("收到", "wang_wu", Today("10:00:10"));
  const std::wstring text = ViewText();
  EXPECT_NE(text.find(L"zhang_san\t"), std::wstring::npos) << WideStringToUtf8(text);
  EXPECT_NE(text.find(L"wang_wu\t"), std::wstring::npos) << WideStringToUtf8(text);
  EXPECT_EQ(Rows(DB_DISCUSSGROUP, "SELECT m.[from], m.Flag, p.message FROM DiscussGroupMessage m JOIN "
                                  "DiscussGroupMsgInfo p ON p.msgID = m.id ORDER BY m.id;"),
            "zhang_san|1|大家好\nwang_wu|1|收到\n");
  // A hidden team window tells the main window with kind 2 and the team.
  ui->Run([this] { ::ShowWindow(hwnd, SW_HIDE); });
  PushTeam("晚上开会", "zhang_san", Today("10:01:00"));
  using Update = std::pair<WPARAM, std::string>;
  EXPECT_EQ(ui->Get<Update>([this] { return log.updated.back(); }), Update(2, kTeam));
  EXPECT_EQ(Rows(DB_DISCUSSGROUP, "SELECT count(*) FROM DiscussGroupMessage WHERE Flag = 0;"), "1\n");
}

TEST_F(ChatMessages, APictureMessageWaitsForItsDownload) {
  testsupport::ChildProcess storage;
  UseStorage(kStorage);
  ASSERT_TRUE(testsupport::StartPeer(storage, "storage", kStorage, 80, {"--key", "k:s", "--lifetime", "120"}));
  testsupport::TempDir dir;
  ASSERT_TRUE(richedit_test::WritePng(dir.file("photo.png"), 40, 30, 0xFF3C9A3C));
  ASSERT_NE(StorageControl(R"({"op":"put","key":"images/photo.png","file":")" + dir.file("photo.png") + "\"}")
                .find("ok"),
            std::string::npos);
  // The download answers only after a pause, so the wait can be seen.
  StorageControl(R"({"op":"rule","kind":"download","action":"stall","seconds":4})");
  Open();
  const std::string url = std::string("http://") + kStorage + "/outLinkServicePoint/images/photo.png";
  PushColleague("看图：" + Anchor(url), Today("11:00:00"));
  EXPECT_EQ(ui->Get<size_t>([this] { return chat->PendingDownloadCount(); }), 1u);
  EXPECT_EQ(ViewText().find(L"看图："), std::wstring::npos);
  EXPECT_EQ(Rows(DB_MESSAGE, "SELECT count(*) FROM Message;"), "0\n");
  ASSERT_TRUE(ui->WaitFor([this] { return chat->PendingDownloadCount() == 0; }, 30000));
  EXPECT_NE(ViewText().find(L"看图：\ufffc"), std::wstring::npos);
  EXPECT_EQ(ui->Get<int>([this] { return chat->MessageView()->GetObjectCount(); }), 1);
  EXPECT_EQ(Rows(DB_MESSAGE, "SELECT count(*) FROM Message;"), "1\n");
}

TEST_F(ChatMessages, AFailedDownloadStillShowsAndStoresTheMessage) {
  UseStorage(kNobody);
  Open();
  const std::string url = std::string("http://") + kNobody + "/outLinkServicePoint/images/gone.png";
  PushColleague("这张打不开" + Anchor(url), Today("11:00:00"));
  ASSERT_TRUE(ui->WaitFor([this] { return chat->PendingDownloadCount() == 0; }, 30000));
  EXPECT_NE(ViewText().find(L"这张打不开\n"), std::wstring::npos) << WideStringToUtf8(ViewText());
  EXPECT_EQ(ui->Get<int>([this] { return chat->MessageView()->GetObjectCount(); }), 0);
  EXPECT_EQ(Rows(DB_MESSAGE, "SELECT count(*) FROM Message;"), "1\n");
  // The window goes on taking messages.
  PushColleague("还在吗", Today("11:00:05"));
  EXPECT_NE(ViewText().find(L"还在吗"), std::wstring::npos);
}

}  // namespace
