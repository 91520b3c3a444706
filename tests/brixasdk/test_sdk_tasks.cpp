// The library's exports end to end: queued tasks on the worker threads with
// progress to a window on a UI thread, results, cancels and the synchronous
// exports, against the storage peer on 127.0.0.5.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <functional>
#include <thread>

#include <unistd.h>

#include "BrixaSDK.h"
#include "ProgressWindow.h"
#include "StoragePeer.h"

using testsupport::ReadFile;
using testsupport::TempDir;
using testsupport::WriteFile;
using Values = std::vector<long>;

namespace {

std::vector<std::string> Results(int taskId) {
  const std::vector<std::string>* results = GetTaskResult(taskId);
  return results ? *results : std::vector<std::string>{};
}

bool StartsWith(const std::string& text, const std::string& prefix) { return text.rfind(prefix, 0) == 0; }

class Sdk : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    peer_ = new StoragePeer();
    peer_->Start("127.0.0.5");
    window_ = new ProgressWindow();
    Configure(StoragePeer::kSecretKey);
  }
  static void TearDownTestSuite() {
    delete window_;
    delete peer_;
  }
  static void Configure(const std::string& secret, int threads = 3) {
    std::string endpoint = "http://127.0.0.5", access = StoragePeer::kAccessKey, files = "files", images = "img";
    InitBrixaEx(&endpoint, &access, &secret, &files, &images, threads);
  }
  void SetUp() override {
    peer_->Reset();
    window_->SetHook(nullptr);
  }
  // Writes a file of `size` bytes in the test's folder and returns its path.
  std::string File(const std::string& name, size_t size, char seed = 'a') {
    WriteFile(dir_.file(name), Pattern(size, seed));
    return dir_.file(name);
  }
  std::string UploadedLink(const std::string& path) {
    int id = UploadFile(&path, window_->handle());
    EXPECT_EQ(window_->WaitForTask(id).back(), 100);
    std::vector<std::string> links = Results(id);
    DelTaskResult(id);
    return links.empty() ? "" : links[0];
  }

  static StoragePeer* peer_;
  static ProgressWindow* window_;
  TempDir dir_;
};

StoragePeer* Sdk::peer_ = nullptr;
ProgressWindow* Sdk::window_ = nullptr;

}  // namespace

// First in this program: the task ids start at 1 here.
TEST_F(Sdk, SingleUploadAndDownloadReportTheirProgress) {
  const std::string path = File("hundred-chunks.bin", 100 * 1024);
  int upload = UploadFile(&path, window_->handle());
  EXPECT_EQ(upload, 1);
  EXPECT_EQ(window_->WaitForTask(upload), (Values{5, 15, 25, 35, 45, 55, 65, 75, 85, 95, 100}));
  std::vector<std::string> links = Results(upload);
  ASSERT_EQ(links.size(), 1u);
  EXPECT_TRUE(StartsWith(links[0], "http://127.0.0.5/outLinkServicePoint/files/hundred%2Dchunks")) << links[0];
  DelTaskResult(upload);
  EXPECT_EQ(GetTaskResult(upload), nullptr);

  const std::string saved = dir_.file("saved.bin");
  int download = DownLoadFile(&links[0], window_->handle(), &saved);
  EXPECT_EQ(download, 2);
  Values values = window_->WaitForTask(download);
  ASSERT_FALSE(values.empty());
  EXPECT_EQ(values.back(), 100);
  EXPECT_EQ(std::count(values.begin(), values.end(), 100), 1);
  EXPECT_TRUE(std::is_sorted(values.begin(), values.end()));
  EXPECT_GE(values.front(), 0);
  EXPECT_EQ(ReadFile(saved), ReadFile(path));
  EXPECT_EQ(GetTaskResult(download), nullptr);  // downloads store nothing
}

// Each value is a round trip to the window's thread, and a large file reaches
// the same value over hundreds of chunks or blocks: the window gets each
// value once.
TEST_F(Sdk, LargeFilesReportEachValueOnce) {
  // 3,000 chunks: every 10th gives (k / 3000 - 0.05) x 100, a third of a
  // percent more each time, so every value from 1 to 95 comes up.
  const std::string path = File("three-thousand-chunks.bin", 3000 * 1024);
  int upload = UploadFile(&path, window_->handle());
  Values expected;
  for (long v = 1; v <= 95; ++v) expected.push_back(v);
  expected.push_back(100);
  EXPECT_EQ(window_->WaitForTask(upload), expected);
  std::vector<std::string> links = Results(upload);
  ASSERT_EQ(links.size(), 1u);
  DelTaskResult(upload);

  // Two files of many blocks: the first weighs nothing and reports its 0
  // once; the second rises without repeating itself.
  std::vector<std::string> urls = {links[0], links[0]}, saves = {dir_.file("first.bin"), dir_.file("second.bin")};
  int download = DownLoadFiles(&urls, window_->handle(), &saves);
  Values values = window_->WaitForTask(download);
  ASSERT_GE(values.size(), 3u);
  EXPECT_EQ(values.front(), 0);
  EXPECT_EQ(values.back(), 100);
  EXPECT_TRUE(std::adjacent_find(values.begin() + 1, values.end(), std::greater_equal<long>()) == values.end())
      << ::testing::PrintToString(values);
  EXPECT_EQ(ReadFile(saves[1]), ReadFile(path));
}

// A short last chunk still counts 1024 bytes; the file's values stay below
// 100 all the same, and 100 comes once, at the end.
TEST_F(Sdk, UploadValuesStayBelowHundredWhateverTheLastChunk) {
  const struct {
    size_t size;
    Values values;
  } cases[] = {
      {9217, {95, 100}},        // ten chunks, the last of one byte
      {10241, {94, 100}},       // the eleventh chunk comes after the last value
      {19457, {47, 95, 100}},   // twenty chunks, the last of one byte
      {102400, {5, 15, 25, 35, 45, 55, 65, 75, 85, 95, 100}},
  };
  for (const auto& c : cases) {
    const std::string path = File("sized-" + std::to_string(c.size) + ".bin", c.size);
    int upload = UploadFile(&path, window_->handle());
    EXPECT_EQ(window_->WaitForTask(upload), c.values) << c.size << " bytes";
    DelTaskResult(upload);
  }
}

TEST_F(Sdk, MultiFileTasksWeighOnlyTheLastFile) {
  std::vector<std::string> paths = {File("one.png", 20 * 1024, 'a'), File("two.png", 20 * 1024, 'b')};
  int upload = UploadImages(&paths, window_->handle());
  // 20 chunks: (10240 / 20480 - 0.05) x 100 = 45, then 95; the first file sends nothing.
  EXPECT_EQ(window_->WaitForTask(upload), (Values{45, 95, 100}));
  std::vector<std::string> links = Results(upload);
  ASSERT_EQ(links.size(), 2u);
  for (const std::string& link : links) EXPECT_NE(link.find("/outLinkServicePoint/img/"), std::string::npos) << link;

  char cut[4];
  EXPECT_TRUE(GetAndDelTaskResult(upload, cut, sizeof cut));
  EXPECT_STREQ(cut, links[0].substr(0, 3).c_str());
  EXPECT_FALSE(GetAndDelTaskResult(upload, cut, sizeof cut));
  EXPECT_STREQ(cut, "");

  std::vector<std::string> saves = {dir_.file("one-saved.png"), dir_.file("two-saved.png")};
  int download = DownLoadFiles(&links, window_->handle(), &saves);
  Values values = window_->WaitForTask(download);
  ASSERT_GE(values.size(), 2u);
  EXPECT_EQ(values.back(), 100);
  EXPECT_TRUE(std::is_sorted(values.begin(), values.end()));
  EXPECT_EQ(ReadFile(saves[0]), ReadFile(paths[0]));
  EXPECT_EQ(ReadFile(saves[1]), ReadFile(paths[1]));
}

TEST_F(Sdk, ResultsOfTasks) {
  std::vector<std::string> paths = {File("a.txt", 3), File("b.txt", 3)};
  int upload = UploadFiles(&paths, window_->handle());
  EXPECT_EQ(window_->WaitForTask(upload), (Values{100}));
  std::vector<std::string> links = Results(upload);
  ASSERT_EQ(links.size(), 2u);
  char whole[1024];
  EXPECT_TRUE(GetAndDelTaskResult(upload, whole, sizeof whole));
  EXPECT_EQ(std::string(whole), links[0] + links[1]);
  EXPECT_FALSE(GetAndDelTaskResult(12345, whole, sizeof whole));
  EXPECT_STREQ(whole, "");
  EXPECT_FALSE(CancelTask(12345));

  // Empty tasks: an upload says and stores nothing, a download is simply done.
  std::vector<std::string> none;
  int emptyUpload = UploadFiles(&none, window_->handle());
  int emptyDownload = DownLoadFiles(&none, window_->handle(), &none);
  EXPECT_EQ(window_->WaitForTask(emptyDownload), (Values{100}));
  std::this_thread::sleep_for(std::chrono::milliseconds(300));
  EXPECT_TRUE(window_->ValuesOf(emptyUpload).empty());
  EXPECT_EQ(GetTaskResult(emptyUpload), nullptr);
}

TEST_F(Sdk, AnEmptyLinkKeepsEarlierLinksAndTheTaskGoesOn) {
  std::vector<std::string> paths = {File("l1.txt", 10), File("l2.txt", 10), File("l3.txt", 10)};
  peer_->Rule("link", R"("action":"status","status":403,"body":"107","skip":1)");
  int upload = UploadFiles(&paths, window_->handle());
  EXPECT_EQ(window_->WaitForTask(upload, {100}), (Values{-1, 100}));
  std::vector<std::string> results = Results(upload);
  ASSERT_EQ(results.size(), 3u);
  EXPECT_NE(results[0].find("/files/l1"), std::string::npos);
  EXPECT_EQ(results[1], "Outlink Empty");
  EXPECT_NE(results[2].find("/files/l3"), std::string::npos);
}

TEST_F(Sdk, AFailedFileEndsItsTask) {
  std::vector<std::string> paths = {File("f1.txt", 10), File("f2.txt", 10), File("f3.txt", 10)};
  peer_->Rule("upload", R"("action":"status","status":403,"body":"107","skip":1)");
  int upload = UploadFiles(&paths, window_->handle());
  EXPECT_EQ(window_->WaitForTask(upload), (Values{-1}));
  std::vector<std::string> results = Results(upload);
  ASSERT_EQ(results.size(), 2u);
  EXPECT_NE(results[0].find("/files/f1"), std::string::npos);
  EXPECT_EQ(results[1], "code:107,msg:请求的桶或者文件对象不存在,请确认后重试");
  EXPECT_EQ(peer_->Count("upload"), 2u);  // the third file is never sent
}

TEST_F(Sdk, UploadFaultsEndInTheirTextsWithNothingStored) {
  const std::string big = File("big.bin", 512 * 1024);
  struct Case { const char* what; std::string path, rule, prefix; };
  const Case cases[] = {
      {"missing file", dir_.file("missing.bin"), "", "NotFoundCode:Read File Failure"},
      {"server error", big, R"("action":"status","status":500,"body":"")", "http err,code:"},
      {"refused with a code", big, R"("action":"status","status":403,"body":"101")", "code:101,msg:上传文件对象失败"},
      {"connection dropped", big, R"("action":"drop","after_bytes":65536)", "http err,code:"},
  };
  for (const Case& c : cases) {
    if (!c.rule.empty()) peer_->Rule("upload", c.rule);
    int upload = UploadFile(&c.path, window_->handle());
    Values values = window_->WaitForTask(upload);
    ASSERT_FALSE(values.empty()) << c.what;
    EXPECT_EQ(values.back(), -1) << c.what;
    std::vector<std::string> results = Results(upload);
    ASSERT_EQ(results.size(), 1u) << c.what;
    EXPECT_TRUE(StartsWith(results[0], c.prefix)) << c.what << ": " << results[0];
    EXPECT_TRUE(peer_->Objects().empty()) << c.what;
  }
}

TEST_F(Sdk, AFileThatShrinksOnTheWayIsNotSentAsWhole) {
  const std::string path = File("shrinks.bin", 512 * 1024);
  // Cut at the first value, when the first 64 KiB have been read.
  window_->SetHook([&](const ProgressWindow::Message& m) {
    if (m.value >= 0 && m.value < 100) truncate(path.c_str(), 100 * 1024);
  });
  int upload = UploadFile(&path, window_->handle());
  Values values = window_->WaitForTask(upload);
  ASSERT_FALSE(values.empty());
  EXPECT_EQ(values.back(), -1);
  EXPECT_EQ(Results(upload), std::vector<std::string>{"NotFoundCode:Read File Failure"});
  EXPECT_TRUE(peer_->Objects().empty());
}

TEST_F(Sdk, DownloadFaultsLeaveNoFileBehind) {
  const std::string link = UploadedLink(File("d.bin", 200 * 1024));
  ASSERT_FALSE(link.empty());
  TempDir target;
  const std::string save = target.file("d.bin");
  struct Case { const char* what; std::string url, rule, result; };
  const Case cases[] = {
      {"not found", "http://127.0.0.5/outLinkServicePoint/files/none", "", "DownLoad Error,code:111"},
      {"server error", link, R"("action":"status","status":500,"body":"")", "DownLoad Error,code:111"},
      {"connection dropped", link, R"("action":"drop","after_bytes":50000)", "DownLoad Error,code:110"},
      {"no name", link + "/", "", "DownLoad Error,code:104"},
      {"https", "https://127.0.0.5/outLinkServicePoint/files/x", "", "DownLoad Error,code:108"},
  };
  for (const Case& c : cases) {
    if (!c.rule.empty()) peer_->Rule("download", c.rule);
    int download = DownLoadFile(&c.url, window_->handle(), &save);
    Values values = window_->WaitForTask(download);
    ASSERT_FALSE(values.empty()) << c.what;
    EXPECT_EQ(values.back(), -1) << c.what;
    EXPECT_EQ(Results(download), std::vector<std::string>{c.result}) << c.what;
    EXPECT_TRUE(FilesIn(target.path()).empty()) << c.what;
  }
  // A URL without a save path fails rather than writing anywhere.
  std::vector<std::string> urls = {link, link}, saves = {target.file("only.bin")};
  int download = DownLoadFiles(&urls, window_->handle(), &saves);
  EXPECT_EQ(window_->WaitForTask(download).back(), -1);
  EXPECT_EQ(Results(download), std::vector<std::string>{"DownLoad Error,code:102"});
}

// A download limited to fewer bytes than the body stops, whether the answer
// announces its length or not, and keeps nothing; one that fits arrives.
TEST_F(Sdk, ALimitedDownloadStopsBeyondItsLimit) {
  const std::string link = UploadedLink(File("big.bin", 300 * 1024));
  ASSERT_FALSE(link.empty());
  TempDir target;
  const std::string save = target.file("big.bin");
  struct Case { const char* what; std::string rule; unsigned long long limit; long last; };
  const Case cases[] = {
      {"announced", "", 100 * 1024, -1},
      {"unannounced", R"("action":"pieces","count":6,"delay":0.05,"no_length":true)", 100 * 1024, -1},
      {"fits", R"("action":"pieces","count":3,"delay":0,"no_length":true)", 300 * 1024, 100},
  };
  for (const Case& c : cases) {
    if (!c.rule.empty()) peer_->Rule("download", c.rule);
    const int download = DownLoadFileLimited(&link, window_->handle(), &save, c.limit);
    Values values = window_->WaitForTask(download);
    ASSERT_FALSE(values.empty()) << c.what;
    EXPECT_EQ(values.back(), c.last) << c.what;
    if (c.last == 100) {
      EXPECT_EQ(ReadFile(save), Pattern(300 * 1024, 'a')) << c.what;
    } else {
      EXPECT_EQ(Results(download), std::vector<std::string>{"DownLoad Error,code:113"}) << c.what;
      EXPECT_TRUE(FilesIn(target.path()).empty()) << c.what;
    }
  }
}

TEST_F(Sdk, CancelInMidTransfer) {
  const std::string path = File("cancel.bin", 300 * 1024);
  // Cancels from the window procedure at the first progress value, while
  // the worker waits for the message to be handled.
  std::atomic<bool> cancelled{false};
  auto cancelAtFirstProgress = [&](const ProgressWindow::Message& m) {
    if (m.value >= 0 && m.value < 100 && !cancelled.exchange(true)) {
      EXPECT_TRUE(CancelTask(m.taskId));
    }
  };
  window_->SetHook(cancelAtFirstProgress);
  int upload = UploadFile(&path, window_->handle());
  Values values = window_->WaitForTask(upload);
  EXPECT_EQ(values, (Values{values.front(), -2}));
  EXPECT_EQ(GetTaskResult(upload), nullptr);
  EXPECT_TRUE(peer_->Objects().empty());

  window_->SetHook(nullptr);
  const std::string link = UploadedLink(path);
  TempDir target;
  const std::string save = target.file("cancel.bin");
  cancelled = false;
  window_->SetHook(cancelAtFirstProgress);
  int download = DownLoadFile(&link, window_->handle(), &save);
  values = window_->WaitForTask(download);
  EXPECT_EQ(values.back(), -2);
  EXPECT_EQ(std::count(values.begin(), values.end(), 100), 0);
  EXPECT_EQ(GetTaskResult(download), nullptr);
  EXPECT_TRUE(FilesIn(target.path()).empty());
}

TEST_F(Sdk, ACancelAtTheLastValueStopsTheFileOnlyWhenAnotherCheckFollows) {
  auto cancelAt95 = [](const ProgressWindow::Message& m) {
    if (m.value == 95) {
      EXPECT_TRUE(CancelTask(m.taskId));
    }
  };
  window_->SetHook(cancelAt95);
  // 300 whole chunks (enough values to go out while the file moves on): the
  // loop looks at the flag once more before it finds the end of the file, so
  // the file stops there and the service gets no object.
  const std::string whole = File("whole.bin", 300 * 1024);
  int upload = UploadFile(&whole, window_->handle());
  Values values = window_->WaitForTask(upload);
  ASSERT_GE(values.size(), 20u);
  EXPECT_EQ(Values(values.end() - 3, values.end()), (Values{91, 95, -2}));
  EXPECT_EQ(GetTaskResult(upload), nullptr);
  EXPECT_TRUE(peer_->Objects().empty());

  // A short 300th chunk ends the file with no further check: the data goes
  // out, the task ends without asking for a link and without a message.
  const std::string shorter = File("shorter.bin", 300 * 1024 - 1);
  upload = UploadFile(&shorter, window_->handle());
  auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
  while (peer_->Objects().empty() && std::chrono::steady_clock::now() < deadline)
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  EXPECT_EQ(peer_->Objects().size(), 1u);
  std::this_thread::sleep_for(std::chrono::milliseconds(300));
  values = window_->ValuesOf(upload);
  ASSERT_FALSE(values.empty());
  EXPECT_EQ(values.back(), 95);
  EXPECT_EQ(std::count_if(values.begin(), values.end(), [](long v) { return v < 0 || v == 100; }), 0);
  EXPECT_EQ(GetTaskResult(upload), nullptr);
}

TEST_F(Sdk, QueuedTasksCannotBeCancelledAndSettingsChangeSafely) {
  // Three stalled uploads hold the three workers, long enough to outlast the
  // look below on a loaded machine (or under the thread sanitizer).
  peer_->Rule("upload", R"("action":"stall","seconds":4,"times":3)");
  std::vector<int> stalled;
  for (int i = 0; i < 3; ++i) {
    std::string path = File("s" + std::to_string(i) + ".txt", 10);
    stalled.push_back(UploadFile(&path, window_->handle()));
  }
  auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
  while (peer_->Count("upload") < 3 && std::chrono::steady_clock::now() < deadline)
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  ASSERT_EQ(peer_->Count("upload"), 3u);

  // A second initialisation while they run: new keys, and no more workers.
  Configure("0000000000000000000000000000000000000000", 5);
  const std::string queuedPath = File("queued.txt", 10);
  int queued = UploadFile(&queuedPath, window_->handle());
  EXPECT_FALSE(CancelTask(queued));
  std::this_thread::sleep_for(std::chrono::milliseconds(500));
  EXPECT_EQ(peer_->Count("upload"), 3u);  // still three workers, all busy

  // The running tasks keep the keys they started with; the queued one signs
  // with the new, wrong key.
  for (int id : stalled) EXPECT_EQ(window_->WaitForTask(id).back(), 100);
  EXPECT_EQ(window_->WaitForTask(queued), (Values{-1}));
  EXPECT_EQ(Results(queued), std::vector<std::string>{"code:111,msg:签名认证失败,请检查secretKey和accessKey是否正确"});
  Configure(StoragePeer::kSecretKey);
}

TEST_F(Sdk, SameFileTwiceInOneSecondGetsTwoObjects) {
  const std::string path = File("twice.txt", 10);
  int first = UploadFile(&path, window_->handle());
  int second = UploadFile(&path, window_->handle());
  EXPECT_EQ(window_->WaitForTask(first).back(), 100);
  EXPECT_EQ(window_->WaitForTask(second).back(), 100);
  ASSERT_EQ(Results(first).size(), 1u);
  ASSERT_EQ(Results(second).size(), 1u);
  EXPECT_NE(Results(first)[0], Results(second)[0]);
  EXPECT_EQ(peer_->Objects().size(), 2u);
}

TEST_F(Sdk, SynchronousExports) {
  const std::string path = File("sync.txt", 3000);
  std::string one = "x";
  int before = UploadFile(&one, 0);

  char buffer[1024];
  EXPECT_EQ(UploadFileSync(&path, buffer, sizeof buffer), 1);
  const std::string link = buffer;
  EXPECT_TRUE(StartsWith(link, "http://127.0.0.5/outLinkServicePoint/files/sync")) << link;
  char small[6];
  EXPECT_EQ(UploadFileSync(&path, small, sizeof small), 1);
  EXPECT_STREQ(small, "http:");
  peer_->Rule("link", R"("action":"status","status":403,"body":"107")");
  EXPECT_EQ(UploadFileSync(&path, buffer, sizeof buffer), 1);
  EXPECT_STREQ(buffer, "");
  const std::string missing = dir_.file("missing.txt");
  EXPECT_EQ(UploadFileSync(&missing, buffer, sizeof buffer), -1);
  EXPECT_STREQ(buffer, "NotFoundCode:Read File Failure");

  const std::string save = dir_.file("sync-saved.txt");
  struct Case { std::string url; int result; };
  const Case cases[] = {
      {link, 1},
      {"http://127.0.0.5/outLinkServicePoint/files/none", -111},
      {link + "/", -104},
      {"https://127.0.0.5/x", -108},
  };
  for (const Case& c : cases) EXPECT_EQ(DownLoadFileSync(&c.url, &save), c.result) << c.url;
  EXPECT_EQ(ReadFile(save), ReadFile(path));

  // The synchronous exports take no task id.
  int after = UploadFile(&one, 0);
  EXPECT_EQ(after, before + 1);
}
