// Object names, URLs and the three requests (upload, public link, download)
// against the storage peer on 127.0.0.4.
#include <gtest/gtest.h>

#include <ctime>
#include <regex>

#include "BrixaClient.h"
#include "BrixaException.h"
#include "StoragePeer.h"

using testsupport::ReadFile;
using testsupport::TempDir;
using testsupport::WriteFile;

namespace {

// Formats local time like 20140122_091858, the stamp expected inside object names.
std::string TimeText(time_t when) {
  struct tm local;
  localtime_r(&when, &local);
  char text[32];
  strftime(text, sizeof text, "%Y%m%d_%H%M%S", &local);
  return text;
}

class StorageRequests : public ::testing::Test {
 protected:
  // One peer serves the whole suite; SetUp resets it before each test, so that log checks and
  // rules start afresh.
  static void SetUpTestSuite() {
    peer_ = new StoragePeer();
    peer_->Start("127.0.0.4");
  }
  static void TearDownTestSuite() { delete peer_; }
  void SetUp() override {
    peer_->Reset();
    client_.Configure(peer_->Endpoint(), StoragePeer::kAccessKey, StoragePeer::kSecretKey, "files", "img");
  }

  std::string Upload(const std::string& path) { return client_.UploadObject("img", path, TransferProgress{}); }
  // An upload that succeeds is a test failure here, and the empty text returned then also fails
  // the callers' comparisons.
  std::string UploadError(const std::string& path) {
    try {
      Upload(path);
    } catch (const CBrixaException& e) {
      return e.ErrorText();
    }
    ADD_FAILURE() << "no exception";
    return "";
  }

  static StoragePeer* peer_;
  CBrixaClient client_;
  TempDir dir_;
};

StoragePeer* StorageRequests::peer_ = nullptr;

}  // namespace

TEST(ObjectNames, StemTimeAndExtension) {
  struct Case { std::string path, stem, extension; };
  // The stamp goes between stem and extension, and the dot stays even without an extension:
  // "readme" becomes something like "readme20140122_091858.".
  const Case cases[] = {
      {"photo.png", "photo", "png"},
      {"C:\\photos.old\\readme", "readme", ""},  // a dot in the folder is no extension
      {"/home/w/archive.tar.gz", "archive.tar", "gz"},
      {"D:\\x/y\\客服.jpg", "客服", "jpg"},        // the last backslash wins over a slash
      {"dir/name.", "name", ""},
  };
  for (const Case& c : cases) {
    // The clock is read on both sides of the call, because the second may turn while the name is
    // made; either stamp is accepted.
    time_t before = time(nullptr);
    std::string name = MakeObjectName(c.path);
    time_t after = time(nullptr);
    std::string expectBefore = c.stem + TimeText(before) + "." + c.extension;
    std::string expectAfter = c.stem + TimeText(after) + "." + c.extension;
    EXPECT_TRUE(name == expectBefore || name == expectAfter) << c.path << " -> " << name;
  }
  // With nothing between the last separator and the last dot there is no stem, and the result is
  // an empty name instead of a bare time stamp.
  for (const char* nameless : {".bashrc", "C:\\dir\\", "", "/tmp/.hidden"}) EXPECT_EQ(MakeObjectName(nameless), "");
}

TEST(ObjectNames, SameNameInOneSecondGetsACounter) {
  std::vector<std::string> names;
  time_t start = time(nullptr);
  // The middle name comes from another folder, which shows that the counter goes by the resulting
  // name and not by the full path.
  for (int i = 0; i < 3; ++i) names.push_back(MakeObjectName(i == 1 ? "/a/report.txt" : "/b/report.txt"));
  // Names made in different seconds differ by their stamps and need no counter, so the expected
  // list would not apply.
  if (time(nullptr) != start) GTEST_SKIP() << "the second changed while naming";
  const std::string base = "report" + TimeText(start);
  EXPECT_EQ(names, (std::vector<std::string>{base + ".txt", base + "_1.txt", base + "_2.txt"}));
}

TEST(ObjectUrls, EscapingAndShape) {
  struct Case { std::string in, out; };
  // Underscore, dot and hyphen are escaped although URLs allow them, while '@' stays. A non-ASCII
  // character is escaped byte by byte in UTF-8, so one Chinese character gives three escapes.
  const Case cases[] = {
      {"photo20140122_091858.png", "photo20140122%5F091858%2Epng"},
      {"a b-c", "a%20b%2Dc"},
      {"中", "%E4%B8%AD"},
      {"user@host", "user@host"},
      {"50%", "50%25"},
      {"AZaz09", "AZaz09"},
  };
  for (const Case& c : cases) EXPECT_EQ(EscapePathSegment(c.in), c.out);

  CBrixaClient client;
  client.Configure("http://127.0.0.4", "ak", "sk", "files", "img");
  // Configure adds the missing final slash; an endpoint that already has one, as set further down,
  // is left alone.
  EXPECT_EQ(client.Credentials().endpoint, "http://127.0.0.4/");
  const BrixaCredentials& credentials = client.Credentials();
  EXPECT_EQ(BuildObjectUrl(credentials, "platform", "img", "photo20140122_091858.png"),
            "http://127.0.0.4/platform/img/photo20140122%5F091858%2Epng");
  // An empty object name leaves no slash at the end, and an empty bucket in the next check leaves
  // no double slash.
  EXPECT_EQ(BuildObjectUrl(credentials, "outLinkServicePoint", "img", ""), "http://127.0.0.4/outLinkServicePoint/img");
  EXPECT_EQ(BuildObjectUrl(credentials, "platform", "", "x"), "http://127.0.0.4/platform/x");
  client.SetCredentials("http://h/base/", "ak", "sk");
  EXPECT_EQ(client.Credentials().endpoint, "http://h/base/");
}

TEST_F(StorageRequests, UploadLinkAndDownloadRoundTrip) {
  struct Case { const char* name; size_t size; };
  const Case cases[] = {{"empty.bin", 0}, {"two-chunks.bin", 2048}, {"odd.png", 5000}, {"中文 名.txt", 10}};
  for (const Case& c : cases) {
    const std::string data = Pattern(c.size);
    WriteFile(dir_.file(c.name), data);
    std::string link = Upload(dir_.file(c.name));
    // rfind with position 0 is a test for a prefix. It is fatal because the download below needs a
    // usable link.
    ASSERT_EQ(link.rfind(peer_->Endpoint() + "outLinkServicePoint/img/", 0), 0u) << c.name << ": " << link;
    std::string saved = dir_.file(std::string("saved-") + c.name);
    EXPECT_EQ(DownloadObject(link, saved, TransferProgress{}), DOWNLOAD_OK) << c.name;
    EXPECT_EQ(ReadFile(saved), data) << c.name;
  }
  // Every request was signed as the service checks it; the content type
  // comes from the mime.types of the test's working folder.
  for (const std::string& entry : peer_->Log()) {
    // Downloads go through the public link, and DownloadObject is given no keys, so their entries
    // are not checked for a signature.
    if (entry.find("\"download\"") != std::string::npos) continue;
    EXPECT_NE(entry.find("\"signed\": true"), std::string::npos) << entry;
    // The log holds the escaped name, in which ".png" reads "%2Epng".
    if (entry.find("odd%2Epng") != std::string::npos && entry.find("\"upload\"") != std::string::npos) {
      EXPECT_NE(entry.find("\"content_type\": \"image/png\""), std::string::npos) << entry;
    }
  }
}

TEST_F(StorageRequests, UploadFailuresBecomeTheirTexts) {
  WriteFile(dir_.file("a.txt"), "data");
  struct Case { const char* what; std::string rule; std::string prefix; };
  // Only the start of each text is compared, since what follows "http err,code:" is left open.
  // Rule splices the second field into its JSON command, so it must be a list of members without
  // braces.
  const Case cases[] = {
      {"service code", R"("action":"status","status":403,"body":"107")",
       "code:107,msg:请求的桶或者文件对象不存在,请确认后重试"},
      {"unknown code", R"("action":"status","status":403,"body":"999")", "NotFoundCode:999"},
      {"no error body", R"("action":"status","status":500,"body":"")", "http err,code:"},
      {"a body of 100 is no code", R"("action":"status","status":500,"body":"100")", "http err,code:"},
      {"HTTP/1.0 200 OK is no success", R"("action":"status","status":200,"body":"","protocol":"HTTP/1.0")",
       "http err,code:"},
      {"connection dropped mid-body", R"("action":"drop","after_bytes":2)", "http err,code:"},
  };
  for (const Case& c : cases) {
    peer_->Rule("upload", c.rule);
    std::string text = UploadError(dir_.file("a.txt"));
    EXPECT_EQ(text.rfind(c.prefix, 0), 0u) << c.what << ": " << text;
  }
  // The last rule is not cleared, yet this upload is expected to reach the signature check, so the
  // test relies on a rule being used up by one request.
  client_.Configure(peer_->Endpoint(), StoragePeer::kAccessKey, "wrong", "files", "img");
  EXPECT_EQ(UploadError(dir_.file("a.txt")), "code:111,msg:签名认证失败,请检查secretKey和accessKey是否正确");
  // The test expects nothing to listen on port 1, so the connection itself fails and gives the
  // same prefix as a bad reply.
  client_.Configure("http://127.0.0.4:1/", "ak", "sk", "files", "img");
  EXPECT_EQ(UploadError(dir_.file("a.txt")).rfind("http err,code:", 0), 0u);
}

TEST_F(StorageRequests, AMissingFileSendsNothing) {
  EXPECT_EQ(UploadError(dir_.file("missing.txt")), "NotFoundCode:Read File Failure");
  // The empty log proves that the file is read before the first request goes out.
  EXPECT_TRUE(peer_->Log().empty());
}

TEST_F(StorageRequests, PublicLinkReplies) {
  WriteFile(dir_.file("a.txt"), "data");
  peer_->Rule("link", R"("action":"status","status":403,"body":"107")");
  // A link request refused with a service code gives an empty link and no exception, although the
  // same code on the upload request throws. A dropped connection, tested last, does throw.
  EXPECT_EQ(Upload(dir_.file("a.txt")), "");

  // The reply arrives in three delayed pieces. Checking both the start and the last six characters
  // shows that the link was put together whole.
  peer_->Rule("link", R"("action":"pieces","count":3,"delay":0.2)");
  std::string link = Upload(dir_.file("a.txt"));
  EXPECT_EQ(link.rfind(peer_->Endpoint() + "outLinkServicePoint/img/a", 0), 0u) << link;
  EXPECT_EQ(link.substr(link.size() - 6), "%2Etxt") << link;

  peer_->Rule("link", R"("action":"drop")");
  EXPECT_EQ(UploadError(dir_.file("a.txt")).rfind("http err,code:", 0), 0u);
}

TEST_F(StorageRequests, DownloadCodesAndNoPartialFiles) {
  WriteFile(dir_.file("a.bin"), Pattern(300000));
  // The link is fetched before any rule is set, and the cases below reuse it.
  std::string link = Upload(dir_.file("a.bin"));
  ASSERT_FALSE(link.empty());
  // A folder apart from the source file, so that its listing can hold nothing but the saved file
  // and leftovers of a download.
  TempDir target;
  const std::string save = target.file("out.bin");
  // The target exists beforehand, so a failed download that emptied or replaced it would be
  // noticed.
  WriteFile(save, "older contents");
  struct Case { const char* what; std::string url, rule; int code; };
  const Case cases[] = {
      {"https is refused", "https://127.0.0.4/outLinkServicePoint/img/x", "", DOWNLOAD_OPEN_FAILED},
      {"no name after the last slash", link + "/", "", DOWNLOAD_NO_NAME},
      {"not found", peer_->Endpoint() + "outLinkServicePoint/img/none", "", DOWNLOAD_BAD_STATUS},
      {"server error", link, R"("action":"status","status":500,"body":"")", DOWNLOAD_BAD_STATUS},
      {"connection dropped mid-body", link, R"("action":"drop","after_bytes":100000)", DOWNLOAD_READ_FAILED},
      {"no server", "http://127.0.0.7/outLinkServicePoint/img/x", "", DOWNLOAD_OPEN_FAILED},
  };
  for (const Case& c : cases) {
    // An empty rule means the URL alone causes the failure, and the peer is left as it is.
    if (!c.rule.empty()) peer_->Rule("download", c.rule);
    EXPECT_EQ(DownloadObject(c.url, save, TransferProgress{}), c.code) << c.what;
    EXPECT_EQ(ReadFile(save), "older contents") << c.what;
    // Catches a temporary file left beside the target, above all after the drop at 100000 of
    // 300000 bytes.
    EXPECT_EQ(FilesIn(target.path()), std::vector<std::string>{"out.bin"}) << c.what;
  }
  EXPECT_EQ(DownloadObject(link, target.file("missing-folder/out.bin"), TransferProgress{}), DOWNLOAD_CREATE_FAILED);
  // Runs last because success replaces the older contents that the cases above compare with.
  EXPECT_EQ(DownloadObject(link, save, TransferProgress{}), DOWNLOAD_OK);
  EXPECT_EQ(ReadFile(save), Pattern(300000));
}
