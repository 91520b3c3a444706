// The avatar cache: the cached picture of a pin found whatever the letter
// case, the grey copy while offline, the default heads, names that must stay
// inside the Avatar folder, and downloads through the storage SDK against
// the storage peer.
#include <gtest/gtest.h>

#include <atomic>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <mutex>

#include "TestSupport.h"
#include "UiHarness.h"
#include "app/LocalFileManage.h"
#include "app/StringConvert.h"
#include "brixasdk/BrixaSDK.h"
#include "datacenter/DataCenter.h"
#include "model/NoticeMessages.h"
#include "ui/main/AvatarCache.h"

namespace fs = std::filesystem;
using trostel_test::UiHarness;

namespace {

const std::string kStorage = "127.0.0.171";
const std::string kAccessKey = "0123456789abcdef0123456789abcdef01234567";
const std::string kSecretKey = "89abcdef0123456789abcdef0123456789abcdef";

// The SDK's progress, recorded per task by a window on the harness thread.
std::mutex progressLock;
std::map<int, std::vector<long>> progress;

LRESULT CALLBACK ProgressProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
  if (message == WM_BRIXA_DOWNLOAD_PROGRESS || message == WM_BRIXA_UPLOAD_PROGRESS) {
    std::lock_guard<std::mutex> guard(progressLock);
    progress[static_cast<int>(wParam)].push_back(static_cast<long>(lParam));
    return 0;
  }
  return DefWindowProcW(hwnd, message, wParam, lParam);
}

std::string Native(const std::wstring& path) {
  std::string native = WideStringToUtf8(path);
  for (char& c : native)
    if (c == '\\') c = '/';
  return native;
}

class AvatarCache : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    documents = new testsupport::TempDir;
    setenv("VANTREL_DOCUMENTS", documents->path().c_str(), 1);
    ASSERT_TRUE(SetUserFolderName(L"waiter01"));
  }
  static void TearDownTestSuite() {
    delete peer;
    peer = nullptr;
    delete documents;
  }
  void SetUp() override {
    folder = Native(GetAvatarFolder());
    for (const auto& entry : fs::directory_iterator(folder)) fs::remove_all(entry.path());
    CDataCenter::Instance().SetUserMap({});
  }
  void Put(const std::string& name, const std::string& bytes) { testsupport::WriteFile(folder + "/" + name, bytes); }
  static std::string Picture() { return testsupport::ReadFile(testsupport::SourceDir() + "/skin/head_female.png"); }
  std::wstring Inside(const std::string& name) { return GetAvatarFolder() + L"\\" + Utf8ToWide(name); }

  // The storage peer and the SDK pointed at it, once for the program.
  static bool StartStorage() {
    if (peer) return true;
    peer = new testsupport::ChildProcess;
    if (!testsupport::StartPeer(*peer, "storage", kStorage, 80, {"--key", kAccessKey + ":" + kSecretKey, "--lifetime", "600"}))
      return false;
    std::string endpoint = "http://" + kStorage, access = kAccessKey, secret = kSecretKey, files = "files",
                images = "img";
    InitBrixaEx(&endpoint, &access, &secret, &files, &images, 3);
    return true;
  }
  HWND ProgressWindow() {
    return ui.Get<HWND>([] {
      WNDCLASSEXW wc{};
      wc.cbSize = sizeof wc;
      wc.lpfnWndProc = ProgressProc;
      wc.lpszClassName = L"AvatarProgress";
      RegisterClassExW(&wc);
      return CreateWindowExW(0, L"AvatarProgress", L"", 0, 0, 0, 0, 0, nullptr, nullptr, nullptr, nullptr);
    });
  }
  // The task's last value once it is one of the final ones.
  long WaitForTask(int task) {
    long last = 0;
    ui.WaitFor(
        [&] {
          std::lock_guard<std::mutex> guard(progressLock);
          const auto& values = progress[task];
          if (values.empty()) return false;
          last = values.back();
          return last == 100 || last < 0;
        },
        30000);
    return last;
  }
  // Stores an object in the peer by a signed upload, as the server's side
  // would have it, and returns its public address.
  std::string Store(const std::string& name, const std::string& bytes) {
    const std::string path = scratch.file("object");
    testsupport::WriteFile(path, bytes);
    const std::string script =
        "import base64, hashlib, hmac, sys, urllib.request\n"
        "host, access, secret, name, source = sys.argv[1:6]\n"
        "path = '/platform/img/' + name\n"
        "text = 'PUT\\n\\nimage/png\\nnull\\n' + path\n"
        "sign = base64.b64encode(hmac.new(secret.encode(), text.encode(), hashlib.sha1).digest()).decode()\n"
        "request = urllib.request.Request('http://' + host + path, data=open(source, 'rb').read(), method='PUT',\n"
        "    headers={'Token': 'kwellan ' + access + ':' + sign, 'Content-Type': 'image/png'})\n"
        "urllib.request.urlopen(request, timeout=10)\n";
    EXPECT_EQ(testsupport::RunCommand({testsupport::Python(), "-c", script, kStorage, kAccessKey, kSecretKey, name, path}), 0)
        << name;
    return "http://" + kStorage + "/outLinkServicePoint/img/" + name;
  }

  static testsupport::TempDir* documents;
  static testsupport::ChildProcess* peer;
  std::string folder;
  testsupport::TempDir scratch;
  UiHarness ui;
};
testsupport::TempDir* AvatarCache::documents = nullptr;
testsupport::ChildProcess* AvatarCache::peer = nullptr;

TEST_F(AvatarCache, CachedPictureFoundWhateverTheLetterCaseFirstByName) {
  Put("WAITER02.Png", Picture());
  Put("waiter03.png", Picture());
  Put("waiter03.jpg", Picture());
  Put("waiter04_offline.jpg", Picture());  // no online picture of its own
  std::wstring path;
  EXPECT_TRUE(GetHeadImagePath(L"waiter02", path, false));
  EXPECT_EQ(path, Inside("WAITER02.Png"));
  EXPECT_TRUE(GetHeadImagePath(L"waiter03", path, false));
  EXPECT_EQ(path, Inside("waiter03.jpg"));
  EXPECT_FALSE(GetHeadImagePath(L"waiter04", path, false));
  EXPECT_EQ(path, L"head_male.png");
  // A picture that arrives after a lookup is found by the next one.
  EXPECT_FALSE(GetHeadImagePath(L"late01", path, false));
  Put("late01.gif", Picture());
  EXPECT_TRUE(GetHeadImagePath(L"late01", path, false));
  EXPECT_EQ(path, Inside("late01.gif"));
  // A pin with a dot of its own: its files, not those of the shorter pin.
  Put("shop.a.png", Picture());
  EXPECT_TRUE(GetHeadImagePath(L"shop.a", path, false));
  EXPECT_EQ(path, Inside("shop.a.png"));
  EXPECT_TRUE(GetHeadImagePath(L"shop", path, false));  // "shop.*" takes it too
  EXPECT_FALSE(GetHeadImagePath(L"shop.b", path, false));
}

TEST_F(AvatarCache, OfflineContactGetsAGreyCopyMadeOnceAndReused) {
  Put("waiter05.png", Picture());
  std::wstring path;
  // Not cached yet: made now, and shown.
  EXPECT_FALSE(GetHeadImagePath(L"waiter05", path, true));
  EXPECT_EQ(path, Inside("waiter05_offline.jpg"));
  ASSERT_TRUE(fs::exists(folder + "/waiter05_offline.jpg"));
  const std::string grey = testsupport::ReadFile(folder + "/waiter05_offline.jpg");
  EXPECT_EQ(grey.substr(0, 3), std::string("\xFF\xD8\xFF"));  // a JPEG
  EXPECT_TRUE(GetHeadImagePath(L"waiter05", path, true));
  EXPECT_EQ(path, Inside("waiter05_offline.jpg"));
  // Online the picture itself shows.
  EXPECT_TRUE(GetHeadImagePath(L"waiter05", path, false));
  EXPECT_EQ(path, Inside("waiter05.png"));
}

TEST_F(AvatarCache, DefaultHeadsBySexAndPresence) {
  COrgUserEntry female, male;
  female.pin = L"lady01";
  female.bMale = false;
  male.pin = L"man01";
  male.bMale = true;
  CDataCenter::Instance().SetUserMap({{"lady01", female}, {"man01", male}});
  Put("broken01.png", "not a picture");
  const struct {
    const wchar_t* pin;
    bool offline;
    const wchar_t* head;
  } cases[] = {
      {L"lady01", false, L"head_female.png"}, {L"man01", false, L"head_male.png"},
      {L"stranger", false, L"head_male.png"}, {L"lady01", true, L"offlinehead.png"},
      {L"man01", true, L"offlinehead.png"},   {L"broken01", true, L"offlinehead.png"},
  };
  for (const auto& c : cases) {
    std::wstring path, name;
    EXPECT_FALSE(GetHeadImagePath(c.pin, path, c.offline)) << WideStringToUtf8(c.pin);
    EXPECT_EQ(path, c.head) << WideStringToUtf8(c.pin) << " offline " << c.offline;
    GetDefaultHeadImage(c.pin, c.offline, name);
    EXPECT_EQ(name, c.head);
  }
  // A picture that does not load leaves no grey copy behind.
  EXPECT_FALSE(fs::exists(folder + "/broken01_offline.jpg"));
}

TEST_F(AvatarCache, HostilePinsFindNothingOutsideTheFolder) {
  // A picture one folder up, and one in the Avatar folder that a wildcard
  // pin would find.
  testsupport::WriteFile(fs::path(folder).parent_path().string() + "/secret.png", Picture());
  Put("someone.png", Picture());
  for (const wchar_t* pin : {L"..\\secret", L"../secret", L"*", L"some?ne", L"..", L""}) {
    std::wstring path;
    EXPECT_FALSE(GetHeadImagePath(pin, path, false)) << WideStringToUtf8(pin);
    EXPECT_EQ(path, L"head_male.png");
    EXPECT_FALSE(GetHeadImagePath(pin, path, true)) << WideStringToUtf8(pin);
    EXPECT_EQ(path, L"offlinehead.png");
  }
  EXPECT_FALSE(fs::exists(fs::path(folder).parent_path() / "secret_offline.jpg"));
  EXPECT_FALSE(RequestAvatarIfMissing(L""));
}

TEST_F(AvatarCache, WaiterAvatarsDownloadedIntoTheFolder) {
  ASSERT_TRUE(StartStorage());
  HWND window = ProgressWindow();
  const std::string picture = Picture();
  const std::string link = Store("face.png", picture);
  const std::string bare = Store("face", picture);
  std::vector<CWaiterPersonalInfo> records(4);
  records[0].pin = "online01";
  records[0].avatar = link;
  records[1].pin = "noext01";
  records[1].avatar = bare;
  records[2].pin = "nobody";  // no address: nothing to fetch
  records[3].pin = "..\\..\\escape";
  records[3].avatar = link;
  const int task = ui.Get<int>([&] { return DownloadWaiterAvatars(records, window); });
  ASSERT_GT(task, 0);
  EXPECT_EQ(WaitForTask(task), 100);
  EXPECT_EQ(testsupport::ReadFile(folder + "/online01.png"), picture);
  EXPECT_EQ(testsupport::ReadFile(folder + "/noext01."), picture);
  std::vector<std::string> names;
  for (const auto& entry : fs::recursive_directory_iterator(documents->path()))
    if (entry.path().filename().string().find("escape") != std::string::npos) names.push_back(entry.path().string());
  EXPECT_TRUE(names.empty()) << names.front();
  EXPECT_EQ(fs::directory_iterator(folder) == fs::directory_iterator(), false);

  // The online contact shows the picture, offline its grey copy.
  std::wstring path;
  EXPECT_TRUE(GetHeadImagePath(L"online01", path, false));
  EXPECT_EQ(path, Inside("online01.png"));
  EXPECT_FALSE(GetHeadImagePath(L"online01", path, true));
  EXPECT_EQ(path, Inside("online01_offline.jpg"));
  EXPECT_TRUE(GetHeadImagePath(L"noext01", path, false));
  EXPECT_EQ(path, Inside("noext01."));

  // Only hostile or empty records: nothing is queued.
  std::vector<CWaiterPersonalInfo> hostile(2);
  hostile[0].pin = "../escape";
  hostile[0].avatar = link;
  hostile[1].pin = "fine";
  hostile[1].avatar = "http://" + kStorage + "/outLinkServicePoint/img/x.png\\..\\..\\escape";
  EXPECT_EQ(ui.Get<int>([&] { return DownloadWaiterAvatars(hostile, window); }), 0);

  // A picture the server no longer has: the task fails and the default shows.
  std::vector<CWaiterPersonalInfo> missing(1);
  missing[0].pin = "missing01";
  missing[0].avatar = "http://" + kStorage + "/outLinkServicePoint/img/gone.png";
  const int failed = ui.Get<int>([&] { return DownloadWaiterAvatars(missing, window); });
  ASSERT_GT(failed, 0);
  EXPECT_EQ(WaitForTask(failed), -1);
  EXPECT_FALSE(GetHeadImagePath(L"missing01", path, false));
  EXPECT_EQ(path, L"head_male.png");
  ui.Run([window] { DestroyWindow(window); });
}

}  // namespace
