// Received pictures and offered files are fetched from the storage peer into
// the account's ChatFile folder, with progress reported to a chat window.
#include <gtest/gtest.h>

#include <cstdlib>

#include "BrixaSDK.h"
#include "ProgressWindow.h"
#include "StoragePeer.h"
#include "TestSupport.h"
#include "app/LocalFileManage.h"
#include "app/StringConvert.h"
#include "model/ChatMessages.h"
#include "model/ChatMsgRecord.h"
#include "model/ChatPictureDownload.h"
#include "model/EmoticonTable.h"

namespace {

// The client builds paths with backslashes; the test opens the files itself and needs forward
// slashes. The argument is a copy, so the caller's path stays as it was.
std::string OnDisk(std::string path) {
  for (char& c : path)
    if (c == '\\') c = '/';
  return path;
}

// The peer, the window and the documents folder are shared by the suite, and only dir_ is new for
// each test. Downloads and request counts from earlier tests are therefore still there when the
// next one runs.
class Pictures : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    documents_ = new testsupport::TempDir();
    // The variable and the user name must be set before a test asks for the chat file folder,
    // because both decide where downloads end up.
    setenv("VANTREL_DOCUMENTS", documents_->path().c_str(), 1);
    SetUserFolderName(L"waiter");
    BuildEmoticonTable();
    peer_ = new StoragePeer();
    peer_->Start("127.0.0.16");
    window_ = new ProgressWindow();
    std::string endpoint = "http://127.0.0.16", access = StoragePeer::kAccessKey, secret = StoragePeer::kSecretKey,
                files = "files", images = "img";
    // The endpoint has to name the address the peer was started on, and the keys have to be the
    // peer's own, or the transfers would not reach it or match its keys.
    InitBrixaEx(&endpoint, &access, &secret, &files, &images, 3);
  }
  static void TearDownTestSuite() {
    // The window and the peer go first and the documents folder last, so the folder outlives both.
    delete window_;
    delete peer_;
    SetUserFolderName(L"");
    unsetenv("VANTREL_DOCUMENTS");
    delete documents_;
  }
  // Uploads a file of the given contents and returns its public address.
  std::string Uploaded(const std::string& name, const std::string& contents) {
    testsupport::WriteFile(dir_.file(name), contents);
    const std::string path = dir_.file(name);
    char link[1024] = {};
    // The link buffer is also the failure message, so whatever the upload left in it is shown when
    // the result is not 1.
    EXPECT_EQ(UploadFileSync(&path, link, sizeof link), 1) << link;
    return link;
  }
  // Puts a picture on the storage peer as the customers' web chat does, and
  // returns its public address.
  std::string Published(const std::string& bucket, const std::string& name, const std::string& contents) {
    testsupport::WriteFile(dir_.file(name), contents);
    // The signature is an HMAC-SHA1 over method, content type and path, so the type in the header
    // has to stay the same as the one in the signed text. The script exits with 0 only for status
    // 200, which the check below relies on.
    const char* script =
        "import base64,hashlib,hmac,http.client,sys\n"
        "access,secret,bucket,name,source=sys.argv[1:]\n"
        "path='/platform/'+bucket+'/'+name\n"
        "text='PUT\\n\\nimage/png\\nnull\\n'+path\n"
        "sig=base64.b64encode(hmac.new(secret.encode(),text.encode(),hashlib.sha1).digest()).decode()\n"
        "c=http.client.HTTPConnection('127.0.0.16',80,timeout=10)\n"
        "c.request('PUT',path,open(source,'rb').read(),{'Content-Type':'image/png','Token':'kwellan '+access+':'+sig})\n"
        "sys.exit(0 if c.getresponse().status==200 else 1)\n";
    EXPECT_EQ(testsupport::RunCommand({testsupport::Python(), "-c", script, StoragePeer::kAccessKey,
                                       StoragePeer::kSecretKey, bucket, name, dir_.file(name)}),
              0);
    // The upload goes to /platform/, but the picture is read under /outLinkServicePoint/, the form
    // of address that chat mark-up carries.
    return "http://127.0.0.16/outLinkServicePoint/" + bucket + "/" + name;
  }
  // The result ends with a separator, as file names are appended to it directly.
  static std::string ChatFolder() { return OnDisk(WideStringToUtf8(GetChatFileFolder())); }

  static testsupport::TempDir* documents_;
  static StoragePeer* peer_;
  static ProgressWindow* window_;
  testsupport::TempDir dir_;
};

testsupport::TempDir* Pictures::documents_ = nullptr;
StoragePeer* Pictures::peer_ = nullptr;
ProgressWindow* Pictures::window_ = nullptr;

// The two pictures share their file name, so the second gets a name of its own.
TEST_F(Pictures, AMessageWithTwoPicturesDownloadsBothInOneTask) {
  // Same name, but different bucket, size and contents: a swapped or overwritten file would be
  // noticed when the contents are compared.
  const std::string first = Published("img", "cat.png", Pattern(3000, 'c'));
  const std::string second = Published("shop", "cat.png", Pattern(5000, 'd'));
  CChatMsgRecord written(ChatMsgHeader{});
  for (const std::string& url : {first, second}) {
    auto* picture = new ImageEle();
    picture->url = url;
    picture->width = 300;
    picture->height = 100;
    written.elements.push_back(picture);
    written.elements.push_back(new TextEle());
    // The emoticon code after each picture adds emoticon images to the received message, which the
    // loop below has to filter out.
    written.elements.back()->content = "看看#E-微笑";
  }
  // The peer counts over the whole suite, so only the difference is meaningful.
  const size_t downloadsBefore = peer_->Count("download");
  CMessageJson body;
  body.D = JoinElementsHtml(written.elements);
  CChatMsgRecord received(ChatMsgHeader{});
  CChatMsgRecord::ParseHtml(body, received, window_->handle(), false);

  // A positive id means a task was started. The test stops here otherwise, since waiting for a
  // task needs a real id.
  ASSERT_GT(received.downloadTaskId, 0) << body.D;
  // One task covers both pictures, and its last progress value must be 100. The files are read
  // only after this wait.
  EXPECT_EQ(window_->WaitForTask(received.downloadTaskId).back(), 100);
  EXPECT_EQ(peer_->Count("download") - downloadsBefore, 2u);
  std::vector<ImageEle*> pictures;
  for (Element* element : received.elements)
    if (element->GetType() == ELEMENT_IMAGE && !static_cast<ImageEle*>(element)->isEmoticon)
      pictures.push_back(static_cast<ImageEle*>(element));
  ASSERT_EQ(pictures.size(), 2u);
  // The content is relative to the account's folder and the first picture keeps its plain name.
  // That holds only while no other test leaves a cat.png in the chat file folder.
  EXPECT_EQ(pictures[0]->content, "ChatFile\\cat.png");
  EXPECT_NE(pictures[1]->content, pictures[0]->content);
  const std::string contents[] = {Pattern(3000, 'c'), Pattern(5000, 'd')};
  const std::string urls[] = {first, second};
  // Address and contents are checked as a pair, so each picture must point to the file fetched
  // from its own address.
  for (size_t k = 0; k < 2; ++k) {
    EXPECT_EQ(pictures[k]->url, urls[k]);
    EXPECT_FALSE(pictures[k]->isAbsolutePath);
    EXPECT_EQ(pictures[k]->content.rfind("ChatFile\\cat", 0), 0u) << pictures[k]->content;
    EXPECT_EQ(testsupport::ReadFile(OnDisk(pictures[k]->GetLocalPath())), contents[k]);
  }
}

TEST_F(Pictures, OfferedFilesGoToTheChatFileFolderOrAChosenPath) {
  const std::string link = Uploaded("manual.pdf", Pattern(2000, 'm'));
  std::string savePath;
  // An empty save path asks for the default place: the call fills it in with the chat file folder
  // and the last piece of the link.
  const int task = DownloadChatFile(link, savePath, window_->handle());
  EXPECT_EQ(OnDisk(savePath), ChatFolder() + link.substr(link.rfind('/') + 1));
  EXPECT_EQ(window_->WaitForTask(task).back(), 100);
  EXPECT_EQ(testsupport::ReadFile(OnDisk(savePath)), Pattern(2000, 'm'));

  const std::string chosen = dir_.file("chosen.pdf");
  // A path that is already set must be used unchanged; passing a copy makes it possible to compare
  // afterwards.
  std::string given = chosen;
  EXPECT_EQ(window_->WaitForTask(DownloadChatFile(link, given, window_->handle())).back(), 100);
  EXPECT_EQ(given, chosen);
  EXPECT_EQ(testsupport::ReadFile(chosen), Pattern(2000, 'm'));
}

TEST_F(Pictures, LocalNamesStayInsideTheFolderAndNeverClash) {
  const std::wstring folder = GetChatFileFolder();
  // The name is the last non-empty piece of the address. Backslashes, control characters and
  // characters not allowed in file names each become an underscore, and so does a ".." piece as a
  // whole: "..\..\evil.png" ends as "____evil.png".
  const struct {
    const char* url;
    const wchar_t* name;
  } cases[] = {
      {"http://h/a/b/pic.png", L"pic.png"},
      {"http://h/a/dir//", L"dir"},
      {"http://h/a/..", L"_"},
      {"http://h/a/..\\..\\evil.png", L"_\\_\\evil.png"},
      {"http://h/a/x*?:<>|\".gif", L"x_______.gif"},
      {"http://h/a/\x01tab\t.png", L"_tab_.png"},
      {"", L"_"},
  };
  for (const auto& c : cases) {
    std::wstring expected = c.name;
    // The table keeps backslashes to show where the pieces were; here they become the underscores
    // that the real name has.
    for (wchar_t& ch : expected)
      if (ch == L'\\') ch = L'_';
    EXPECT_EQ(ChatFileLocalName(c.url, folder), expected) << c.url;
  }

  // Same last piece, different addresses: distinct names; the same address twice: one name.
  std::vector<std::pair<std::wstring, std::string>> taken;
  // Nothing is saved between these calls, so the list alone keeps the names apart. It pairs each
  // name with its address, which is how the third call finds its first name again.
  const std::wstring a = ChatFileLocalName("http://h/one/same.png", folder, &taken);
  const std::wstring b = ChatFileLocalName("http://h/two/same.png", folder, &taken);
  const std::wstring again = ChatFileLocalName("http://h/one/same.png", folder, &taken);
  EXPECT_EQ(a, L"same.png");
  EXPECT_NE(b, a);
  // The distinguishing part goes before the extension, so the file keeps its type.
  EXPECT_EQ(b.substr(b.size() - 4), L".png");
  EXPECT_EQ(again, a);

  // A file already on disk is not overwritten by another address.
  testsupport::WriteFile(OnDisk(WideStringToUtf8(folder)) + "kept.png", "old");
  // No list is passed here, so the clash can only be found by looking into the folder.
  EXPECT_NE(ChatFileLocalName("http://h/other/kept.png", folder), L"kept.png");
}

}  // namespace
