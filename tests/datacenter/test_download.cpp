// Plug-in packages and customers' head images, downloaded through the
// storage SDK from the local storage peer, and the storage configuration
// that starts the SDK.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <mutex>
#include <thread>

#include "BrixaSDK.h"
#include "LocalDbTestSupport.h"
#include "RecordingWindows.h"
#include "StoragePeer.h"
#include "app/BuildSettings.h"
#include "app/LocalFileManage.h"
#include "app/StringConvert.h"
#include "datacenter/DataCenter.h"
#include "localdb/PluginInfoDal.h"
#include "model/NoticeMessages.h"

using testsupport::ReadFile;
using testsupport::WriteFile;

namespace {

constexpr char kAddress[] = "127.0.0.34";

// A path of the program (backslashes) as a path of the file system.
std::string DiskPath(std::string path) {
  std::replace(path.begin(), path.end(), '\\', '/');
  return path;
}

// Turns backslashes into slashes before asking, so callers may pass a program path such as the
// ones under GetPluginDir() or a plain file system path.
bool Exists(const std::string& path) { return access(DiskPath(path).c_str(), F_OK) == 0; }

// Looks up to 200 times with 50 ms between looks, about ten seconds in all. The closing Exists
// call decides the result, so a file that appears during the last sleep still counts.
bool WaitForFile(const std::string& path) {
  for (int i = 0; i < 200 && !Exists(path); ++i) std::this_thread::sleep_for(std::chrono::milliseconds(50));
  return Exists(path);
}

// Drives a real data centre against one storage peer that the whole suite shares, while the data
// centre, its window and the temporary folder are new for each test. A finished plug-in download
// travels as a progress message to the recorded main window, whose reaction passes the task id to
// OnPluginDownloaded; only then is the package registered. Tests can hold that last step back.
class Downloads : public localdbtest::UserDbTest {
 protected:
  static void SetUpTestSuite() {
    peer_ = new StoragePeer();
    peer_->Start(kAddress);
  }
  static void TearDownTestSuite() {
    delete peer_;
    peer_ = nullptr;
  }

  // The window has to be set and the reaction installed before a test starts a download, because
  // the completion reaches the data centre only through them. The configuration notice comes last
  // and gives the data centre the peer's address, keys and buckets.
  Downloads() : windows_({"main"}) {
    dc_.SetMainWindow(windows_["main"]);
    // The main window hands finished downloads back, as the client's does.
    windows_.SetReaction([this](const RecordingWindows::Entry& e) {
      // Only a progress of 100 counts as finished; lower values are ignored. wParam carries the
      // task id, the same number that keys pluginDownloads.
      if (e.message != WM_BRIXA_DOWNLOAD_PROGRESS || e.lParam != 100) return;
      {
        // The lock covers only the check and the push. It is released before OnPluginDownloaded
        // runs, so the data centre is not entered with heldLock_ taken.
        std::lock_guard<std::mutex> guard(heldLock_);
        if (holding_) {
          held_.push_back(static_cast<int>(e.wParam));
          return;
        }
      }
      dc_.OnPluginDownloaded(static_cast<int>(e.wParam));
    });
    // The storage configuration arrives as a notice, as at start-up.
    OwnedNotice config = NoticeFromLine(
        std::string(R"({"msg_id":"b","type":"brixa_config","from":"","to":"","sid":"","datetime":"","data":{)") +
        R"("brixaHostName":")" + kAddress + R"(","brixaAccessKey":")" + StoragePeer::kAccessKey +
        R"(","brixaSercretkey":")" + StoragePeer::kSecretKey +
        R"(","brixaFileBucketName":"files","brixaImgBucketName":"img","brixaTimeout":"60000"}})");
    // EXPECT is used because the fatal ASSERT macros return from the function and cannot be used
    // in a constructor.
    EXPECT_TRUE(config.valid);
    dc_.OnData(config.notice);
  }

  // Writes the contents to a file in the temporary folder and uploads it synchronously. The
  // returned link is what tests then put into plug-in entries and messages as the download
  // address. If the upload does not return 1, the text in the link buffer is printed with the
  // failure.
  std::string Uploaded(const std::string& name, const std::string& contents) {
    WriteFile(dir_.file(name), contents);
    const std::string path = dir_.file(name);
    char link[1024] = "";
    EXPECT_EQ(UploadFileSync(&path, link, sizeof link), 1) << link;
    return link;
  }

  // A customer's message whose panel names the customer's head image.
  void ReceiveMessageWithHeadImage(const std::string& id, const std::string& pin, const std::string& link) {
    // The msgtext value is itself JSON carried inside a string, hence the escaped quotes. The pin
    // appears twice, as the sender and inside chatinfo next to the avatar link.
    OwnedNotice message = NoticeFromLine(R"({"msg_id":")" + id + R"(","type":"send_web_msg","from":")" + pin +
                                         R"(","to":"waiter01","sid":"s","datetime":"","data":{"msgtext":"{\"D\":\"hi\"}",)"
                                         R"("pid":1,"chatinfo":{"pid":1,"pin":")" + pin + R"(","avatar":")" + link +
                                         R"("}}})");
    // A failed ASSERT leaves only this helper, not the calling test, which then fails at its own
    // later checks.
    ASSERT_TRUE(message.valid);
    dc_.OnData(message.notice);
  }

  // While held, finished downloads wait here instead of reaching the data
  // centre, so a test can look at the state before any of them lands.
  void HoldFinishedDownloads() {
    std::lock_guard<std::mutex> guard(heldLock_);
    holding_ = true;
  }
  // Ends the holding and takes the collected ids in one locked step, then delivers them without
  // the lock. An id that arrives after the swap sees holding_ false and goes straight to the data
  // centre, so none is lost or delivered twice.
  void ReleaseFinishedDownloads() {
    std::vector<int> held;
    {
      std::lock_guard<std::mutex> guard(heldLock_);
      holding_ = false;
      held.swap(held_);
    }
    for (int id : held) dc_.OnPluginDownloaded(id);
  }

  // Waits (bounded) until no plug-in download is pending.
  bool DownloadsFinish(const std::vector<int>& ids) {
    // 300 rounds of 50 ms bound the wait to about 15 seconds. An empty id list counts as finished
    // at once.
    for (int i = 0; i < 300; ++i) {
      if (std::none_of(ids.begin(), ids.end(), [&](int id) { return dc_.HasPluginDownload(id); })) return true;
      std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    return false;
  }

  // Copies the ids under the data centre's own lock. Take them before the downloads are released:
  // a finished download leaves the map and could no longer be waited for.
  std::vector<int> PendingIds() {
    std::lock_guard<std::mutex> guard(dc_.pluginDownloadLock);
    std::vector<int> ids;
    for (const auto& entry : dc_.pluginDownloads) ids.push_back(entry.first);
    return ids;
  }

  // The default type "pkg" means a package that is downloaded; the "web" type used below is stored
  // with its url as it stands.
  static CPluginInfo Plugin(const std::string& serial, const std::string& version, const std::string& url,
                            const std::string& type = "pkg") {
    CPluginInfo plugin;
    plugin.categoryName = "工具";
    plugin.categoryId = 3;
    plugin.serialNo = serial;
    plugin.name = "plugin " + serial;
    plugin.version = version;
    plugin.url = url;
    plugin.type = type;
    return plugin;
  }

  static StoragePeer* peer_;
  // Declared first so they outlive the windows whose reaction uses them.
  std::mutex heldLock_;
  bool holding_ = false;
  std::vector<int> held_;
  testsupport::TempDir dir_;
  // Has to stay above windows_: members are destroyed in reverse order, so the windows, whose
  // reaction calls dc_, go first.
  CDataCenter dc_;
  RecordingWindows windows_;
};

StoragePeer* Downloads::peer_ = nullptr;

// Builds a row as an earlier run would have left it. For a package, pluginUrl holds the local path
// of the file, not the download link.
CPluginPackage Stored(const std::string& serial, const std::string& version, const std::string& path,
                      int actived) {
  CPluginPackage package;
  package.categoryId = 3;
  package.pluginSerialNo = serial;
  package.pluginVersion = version;
  package.pluginUrl = path;
  package.pluginType = "pkg";
  package.pluginActived = actived;
  return package;
}

}  // namespace

// Each serial number stands for one case. "same" has its version and file and is kept; "lost" has
// the version but no file and is fetched again; "newer" and "foreign" have a newer version on the
// server; "gone" is missing from the server's list and loses its row. "noslash" has a link without
// a slash and "evil" a version with path parts, so neither gets a row.
TEST_F(Downloads, ThePluginListKeepsDownloadsAndDropsPackagesAsTheServerSays) {
  const std::string folder = LocalDAL::CPluginInfoDal::GetPluginDir();
  const std::string link = Uploaded("package.dll", "DLL v2");
  const std::string outside = dir_.file("outside.dll");
  WriteFile(outside, "not ours");
  WriteFile(DiskPath(folder + "same_1.dll"), "same");
  WriteFile(DiskPath(folder + "newer_1.dll"), "old newer");
  WriteFile(DiskPath(folder + "gone_1.dll"), "gone");
  CPluginPackageMap stored{
      {"same", Stored("same", "1", folder + "same_1.dll", 1)},
      {"lost", Stored("lost", "1", folder + "lost_1.dll", 1)},
      {"newer", Stored("newer", "1", folder + "newer_1.dll", 1)},
      {"foreign", Stored("foreign", "1", outside, 0)},
      {"gone", Stored("gone", "1", folder + "gone_1.dll", 0)},
  };
  ASSERT_EQ(LocalDAL::CPluginInfoDal::SavePluginMap(stored), 0);

  CPluginInfos list;
  list.items = {Plugin("same", "1", link), Plugin("lost", "1", link), Plugin("newer", "2", link),
                Plugin("foreign", "2", link), Plugin("noslash", "1", "package.dll"),
                Plugin("web", "1", "noslash", "web"), Plugin("evil", "../../x", link)};
  // Must come before DownloadPluginPackage. Otherwise a quick download could land before the row
  // checks below and the count of 2 would no longer hold.
  HoldFinishedDownloads();
  dc_.DownloadPluginPackage(list);
  // Rows right away: only what is kept; the downloads come when they finish.
  CPluginPackageMap rows;
  ASSERT_EQ(LocalDAL::CPluginInfoDal::GetAllPluginMap(rows), 0);
  // Check the size before using rows[...], because operator[] adds an empty entry for a missing
  // key.
  EXPECT_EQ(rows.size(), 2u);
  EXPECT_EQ(rows["same"].pluginUrl, folder + "same_1.dll");
  EXPECT_EQ(rows["same"].pluginActived, 1);
  EXPECT_EQ(rows["web"].pluginUrl, "noslash");

  const std::vector<int> ids = PendingIds();
  EXPECT_EQ(ids.size(), 3u);  // lost, newer, foreign
  ReleaseFinishedDownloads();
  ASSERT_TRUE(DownloadsFinish(ids));
  rows.clear();
  ASSERT_EQ(LocalDAL::CPluginInfoDal::GetAllPluginMap(rows), 0);
  // The two kept rows plus the three finished downloads give 5.
  EXPECT_EQ(rows.size(), 5u);
  // The file name is built from serial number and version: "lost" at version 1 gives lost_1.dll,
  // "newer" at version 2 gives newer_2.dll.
  EXPECT_EQ(rows["lost"].pluginUrl, folder + "lost_1.dll");
  // The fresh download keeps the activation flag of the stored row, which was 1.
  EXPECT_EQ(rows["lost"].pluginActived, 1);
  EXPECT_EQ(rows["newer"].pluginUrl, folder + "newer_2.dll");
  EXPECT_EQ(rows["foreign"].pluginUrl, folder + "foreign_2.dll");
  // count() is used here because, unlike operator[], it does not insert the keys it looks for.
  EXPECT_EQ(rows.count("gone") + rows.count("noslash") + rows.count("evil"), 0u);

  EXPECT_EQ(ReadFile(DiskPath(folder + "newer_2.dll")), "DLL v2");
  EXPECT_FALSE(Exists(folder + "newer_1.dll"));  // the old version's file is deleted
  EXPECT_TRUE(Exists(outside));                  // a path outside the folder never is
  EXPECT_TRUE(Exists(folder + "gone_1.dll"));    // nor the file of a withdrawn plug-in
  // This is the name "../../x" would give if its slashes were merely replaced by underscores. The
  // version is refused altogether, not cleaned up.
  EXPECT_FALSE(Exists(folder + "evil_.._.._x.dll"));

  EXPECT_EQ(Rows(DB_PLUGIN, "SELECT pluginSerialNo, pluginVersion FROM PluginInfo ORDER BY pluginSerialNo;"),
            "foreign|2\nlost|1\nnewer|2\nsame|1\nweb|1\n");

  // An empty list changes nothing.
  dc_.DownloadPluginPackage(CPluginInfos());
  rows.clear();
  LocalDAL::CPluginInfoDal::GetAllPluginMap(rows);
  EXPECT_EQ(rows.size(), 5u);
}

TEST_F(Downloads, AFinishedDownloadWithoutItsFileRegistersNothing) {
  const std::string folder = LocalDAL::CPluginInfoDal::GetPluginDir();
  {
    std::lock_guard<std::mutex> guard(dc_.pluginDownloadLock);
    // Plants a pending download by hand, with an id no real task supplied and a path where no file
    // was written.
    dc_.pluginDownloads[9001] = Stored("missing", "1", folder + "missing_1.dll", 0);
  }
  dc_.OnPluginDownloaded(9002);  // unknown ids change nothing
  EXPECT_TRUE(dc_.HasPluginDownload(9001));
  // The pending entry is removed even though the file is missing; just the row is withheld.
  dc_.OnPluginDownloaded(9001);
  EXPECT_FALSE(dc_.HasPluginDownload(9001));
  CPluginPackageMap rows;
  LocalDAL::CPluginInfoDal::GetAllPluginMap(rows);
  EXPECT_TRUE(rows.empty());
}

// The name is the pin, a dot and the extension from the last path segment, with query and fragment
// cut off first: b.png?v=1.2#x.y gives "png". The dot in a.b/c belongs to a folder, so the
// extension is empty and the name ends in the dot. Other characters in the pin or the extension
// refuse the whole name.
TEST_F(Downloads, AvatarFileNamesComeOnlyFromPlainNames) {
  const std::string folder = WideStringToUtf8(GetAvatarFolder()) + "\\";
  struct Case {
    std::string url, pin, name;  // name empty: refused
  } cases[] = {
      {"http://img.host/a/b.jpg", "cust01", "cust01.jpg"},
      {"http://img.host/a/b", "cust01", "cust01."},
      {"http://img.host/a/b.png?v=1.2#x.y", "cust_01-x", "cust_01-x.png"},
      {"http://img.host/a.b/c", "cust01", "cust01."},
      {"http://img.host/a/b.j%2Fg", "cust01", ""},
      {"http://img.host/a/b.jpg", "../cust01", ""},
      {"http://img.host/a/b.jpg", "a/b", ""},
      {"http://img.host/a/b.jpg", "顾客", ""},
      {"http://img.host/a/b.jpg", "", ""},
  };
  for (const Case& c : cases) {
    // The preset text shows that a refused call leaves the output path as it was.
    std::string path = "untouched";
    const bool made = dc_.MakeAvatarPath(c.url, c.pin, path);
    EXPECT_EQ(made, !c.name.empty()) << c.url << " " << c.pin;
    EXPECT_EQ(path, made ? folder + c.name : "untouched") << c.url << " " << c.pin;
  }
}

TEST_F(Downloads, ACustomerMessageFetchesTheCustomersHeadImage) {
  const std::string link = Uploaded("face.png", "PNG bytes");
  std::string path;
  // Works out the expected path from the same link and pin that the message will carry.
  ASSERT_TRUE(dc_.MakeAvatarPath(link, "cust01", path));
  ReceiveMessageWithHeadImage("m", "cust01", link);
  ASSERT_TRUE(WaitForFile(path)) << path;
  EXPECT_EQ(ReadFile(DiskPath(path)), "PNG bytes");
}

namespace {

// The task results of a download that nobody hears of (window 0), waited for.
std::vector<std::string> WaitForResults(int taskId) {
  // GetTaskResult gives null until the task has results. After about 15 seconds an empty list is
  // returned, which then fails the comparison with the expected error line.
  for (int i = 0; i < 300; ++i) {
    if (const std::vector<std::string>* results = GetTaskResult(taskId)) return *results;
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
  return {};
}

}  // namespace

// Head images and plug-in packages longer than their settings allow are not
// kept: the transfer stops and no file and no plug-in row appear.
TEST_F(Downloads, HeadImagesAndPackagesStopBeyondTheirLimits) {
  const std::string settings = dir_.file("Vantrel.settings");
  // Both limits are 8 bytes, while the contents uploaded below are 26 bytes long. The same link
  // serves as head image and as package.
  WriteFile(settings, "AvatarMaxBytes = 8\nPluginPackageMaxBytes = 8\n");
  setenv("VANTREL_SETTINGS", settings.c_str(), 1);
  // The settings are read again here, so the variable has to be set before this call.
  BuildSettings::Reload();
  const std::string link = Uploaded("face.png", "PNG bytes, more than eight");

  // The avatar's task is the one queued right after this probe.
  const std::string nowhere = "http://127.0.0.34/", probePath = dir_.file("probe");
  // The message gives the test no task id, so the id is worked out from the probe's: the next task
  // gets probe + 1. Nothing else may queue a download between this line and the message.
  const int probe = DownLoadFile(&nowhere, 0, &probePath);
  std::string path;
  ASSERT_TRUE(dc_.MakeAvatarPath(link, "cust02", path));
  ReceiveMessageWithHeadImage("m2", "cust02", link);
  EXPECT_EQ(WaitForResults(probe + 1), std::vector<std::string>{"DownLoad Error,code:113"});
  EXPECT_FALSE(Exists(path));

  CPluginInfos list;
  list.items = {Plugin("big", "1", link)};
  dc_.DownloadPluginPackage(list);
  const std::vector<int> ids = PendingIds();
  ASSERT_EQ(ids.size(), 1u);
  // A plug-in's pending id is also its task id, so its result can be waited for directly.
  EXPECT_EQ(WaitForResults(ids[0]), std::vector<std::string>{"DownLoad Error,code:113"});
  const std::string folder = LocalDAL::CPluginInfoDal::GetPluginDir();
  EXPECT_FALSE(Exists(folder + "big_1.dll"));
  CPluginPackageMap rows;
  LocalDAL::CPluginInfoDal::GetAllPluginMap(rows);
  EXPECT_EQ(rows.count("big"), 0u);

  // Removes the setting and reloads, so that the 8-byte limits do not carry over into tests that
  // run later in this process.
  unsetenv("VANTREL_SETTINGS");
  BuildSettings::Reload();
}
