// Skins read from the program's skin archive ("skinRes.zip"), built here
// with Python's zipfile: entries matched without regard to "\\" or letter
// case, files the archive lacks read from disk, damaged archives logged.
#include <gtest/gtest.h>

#include <filesystem>
#include <mutex>

#include <win/file.h>

#include "SkinWindow.h"
#include "TestSupport.h"
#include "UiHarness.h"

using namespace Trostel;

namespace {

// Builds small archives and skins in a temporary folder and tells by control names which source a
// skin was read from. Each test points the process-wide paths of CPaintManagerUI at that folder,
// names the archive and then loads skins by file name, raw data, or a whole window. Log lines are
// collected in the fixture, so a fallback to disk can be checked by its message as well as by its
// result. The process-wide settings have to be undone after each test.
std::string Hex(const std::string& bytes) {
  static const char kDigits[] = "0123456789abcdef";
  std::string hex;
  // The unsigned type keeps bytes above 0x7F from becoming negative indexes: 0x89 gives 8 and then
  // 9.
  for (unsigned char c : bytes) {
    hex.push_back(kDigits[c >> 4]);
    hex.push_back(kDigits[c & 15]);
  }
  return hex;
}

// Entries as (name, content) pairs; contents travel as hex so any bytes do.
void MakeZip(const std::string& path, const std::vector<std::pair<std::string, std::string>>& entries) {
  // With -c the script finds the path in sys.argv[1] and the name and content pairs from index 2
  // on. Mode 'w' replaces an archive that is already there.
  std::vector<std::string> argv = {"/usr/bin/python3", "-c",
                                   "import sys, zipfile\n"
                                   "with zipfile.ZipFile(sys.argv[1], 'w', zipfile.ZIP_DEFLATED) as z:\n"
                                   "    for i in range(2, len(sys.argv), 2):\n"
                                   "        z.writestr(sys.argv[i], bytes.fromhex(sys.argv[i + 1]))\n",
                                   path};
  for (const auto& e : entries) {
    argv.push_back(e.first);
    argv.push_back(Hex(e.second));
  }
  // A failed ASSERT leaves this helper but not the calling test, which goes on with the failure
  // recorded.
  ASSERT_EQ(testsupport::RunCommand(argv), 0);
}

class SkinZipTest : public ::testing::Test {
 protected:
  void SetUp() override {
    std::filesystem::create_directories(dir.file("skin"));
    CPaintManagerUI::SetInstancePath((platform::WindowsPath(dir.path()) + L"\\").c_str());
    CPaintManagerUI::SetResourcePath((platform::WindowsPath(dir.file("skin")) + L"\\").c_str());
    // The sink takes a plain function, so the lambda captures nothing and gets the fixture through
    // the context pointer. The lock guards the log against lines from other threads.
    SetLogSink(
        [](LPCTSTR line, void* context) {
          auto* self = static_cast<SkinZipTest*>(context);
          std::lock_guard<std::mutex> guard(self->logLock);
          self->log.push_back(line);
        },
        this);
  }
  void TearDown() override {
    CPaintManagerUI::SetResourceZip(L"");
    // The sink holds a pointer to this fixture and must be gone before the fixture is.
    SetLogSink(nullptr, nullptr);
  }
  bool Logged(const std::wstring& part) {
    std::lock_guard<std::mutex> guard(logLock);
    for (const auto& line : log) {
      if (line.find(part) != std::wstring::npos) return true;
    }
    return false;
  }
  // Builds a skin by file name and answers the names of its root's children.
  std::wstring Build(LPCTSTR file) {
    CPaintManagerUI pm;
    CDialogBuilder builder;
    CControlUI* root = builder.Create(STRINGorID(file), nullptr, nullptr, &pm);
    if (!root) return L"(none)";
    std::wstring names;
    // A root that is no container gives null here, and the result is then an empty string,
    // distinct from the "(none)" of a failed build.
    auto* container = static_cast<CContainerUI*>(root->GetInterface(L"Container"));
    for (int i = 0; container && i < container->GetCount(); ++i) names += container->GetItemAt(i)->GetName().str() + L";";
    // The root was not attached to the manager, so it is deleted here, while the manager it was
    // built with still exists.
    delete root;
    return names;
  }

  testsupport::TempDir dir;
  std::mutex logLock;
  std::vector<std::wstring> log;
};

}  // namespace

TEST_F(SkinZipTest, SkinsAndImagesComeFromTheArchiveWithDiskAsFallback) {
  // Names differ on purpose in case and slashes between the archive, the Include and the calls
  // below. The image holds a zero byte, hence the explicit length of 13.
  MakeZip(dir.file("skin/skinRes.zip"),
          {{"skin/Main.XML", "<Window><VerticalLayout><Button name=\"zipped\"/><Include source=\"parts\\Row.xml\"/></VerticalLayout></Window>"},
           {"skin/parts/row.xml", "<Label name=\"row\"/>"},
           {"skin/img/logo.png", std::string("\x89PNG\r\n\x1a\n\0tail", 13)},
           {"other.xml", "<Window><Label name=\"atRoot\"/></Window>"}});
  testsupport::WriteFile(dir.file("skin/disk.xml"), "<Window><VerticalLayout><Label name=\"fromDisk\"/></VerticalLayout></Window>");
  // The same skin name exists on disk and in the archive with different labels, so the result
  // shows which one was read.
  testsupport::WriteFile(dir.file("skin/main.xml"), "<Window><VerticalLayout><Label name=\"shadowed\"/></VerticalLayout></Window>");

  // Without an archive the disk's files are used.
  EXPECT_EQ(Build(L"main.xml"), L"shadowed;");
  CPaintManagerUI::SetResourceZip(L"skinRes.zip");
  EXPECT_EQ(CPaintManagerUI::GetResourceZip(), L"skinRes.zip");
  EXPECT_EQ(Build(L"main.xml"), L"zipped;row;");
  // The literal stands for two backslashes in a row, and the path repeats the skin folder in
  // capitals; both still lead to the same entry.
  EXPECT_EQ(Build(L"SKIN\\\\main.xml"), L"zipped;row;");
  EXPECT_EQ(Build(L"disk.xml"), L"fromDisk;");
  EXPECT_EQ(Build(L"missing.xml"), L"(none)");
  EXPECT_TRUE(Logged(L"skin file not found: missing.xml"));

  std::string data;
  ASSERT_TRUE(CPaintManagerUI::LoadResourceData(L"img\\Logo.PNG", data));
  EXPECT_EQ(data, std::string("\x89PNG\r\n\x1a\n\0tail", 13));
  // This entry lies at the archive's root, outside skin/, and is found as well.
  EXPECT_TRUE(CPaintManagerUI::LoadResourceData(L"other.xml", data));
  EXPECT_FALSE(CPaintManagerUI::LoadResourceData(L"img\\none.png", data));
  // The string held other.xml's bytes before the failed load, so a miss also clears old content.
  EXPECT_TRUE(data.empty());

  // A rewritten archive is read again.
  MakeZip(dir.file("skin/skinRes.zip"), {{"skin/main.xml", "<Window><VerticalLayout><Label name=\"v2\"/></VerticalLayout></Window>"}});
  // Two writes in quick succession can carry nearly the same time. Moving this one five seconds
  // ahead makes the archive plainly newer.
  std::filesystem::last_write_time(dir.file("skin/skinRes.zip"), std::filesystem::file_time_type::clock::now() + std::chrono::seconds(5));
  EXPECT_EQ(Build(L"main.xml"), L"v2;");
}

TEST_F(SkinZipTest, DamagedOrMissingArchiveLeavesTheDiskSkins) {
  testsupport::WriteFile(dir.file("skin/main.xml"), "<Window><VerticalLayout><Label name=\"disk\"/></VerticalLayout></Window>");
  CPaintManagerUI::SetResourceZip(L"skinRes.zip");
  EXPECT_EQ(Build(L"main.xml"), L"disk;");  // no archive at all
  // The file starts with the signature of a zip entry but has no directory behind it, so opening
  // it fails, the disk's skin is used and the failure is logged.
  testsupport::WriteFile(dir.file("skin/skinRes.zip"), std::string("PK\x03\x04 this is not really a zip"));
  EXPECT_EQ(Build(L"main.xml"), L"disk;");
  EXPECT_TRUE(Logged(L"does not open"));
}

TEST_F(SkinZipTest, ZipWindowsLoadTheirSkinFromTheProgramsArchive) {
  // Beside the program rather than in the skin folder works too.
  MakeZip(dir.file("skinRes.zip"), {{"skin/frame.xml", "<Window size=\"220,120\"><VerticalLayout name=\"root\"><Button name=\"ok\"/></VerticalLayout></Window>"}});
  // The folder and the file name together give skin\frame.xml, which matches the entry
  // skin/frame.xml.
  class ZipWindow : public trostel_test::SkinWindow {
   public:
    ZipWindow() : SkinWindow(L"frame.xml", L"ZipWindow") {}
    CDuiString GetSkinFolder() override { return CDuiString(L"skin\\"); }
    UILIB_RESOURCETYPE GetResourceType() const override { return UILIB_ZIP; }
  };
  trostel_test::UiHarness ui;
  HWND hwnd = ui.Get<HWND>([] {
    auto* window = new ZipWindow;
    // The window is created 10 by 10, so the client width of 220 checked below can only come from
    // the skin's size.
    return window->Create(nullptr, L"zip", WS_VISIBLE | WS_POPUP, 0, 0, 0, 10, 10);
  });
  CPaintManagerUI* pm = ui.WaitForWindow(L"ZipWindow");
  ASSERT_NE(pm, nullptr);
  EXPECT_TRUE(ui.Get<bool>([&] { return pm->FindControl(L"ok") != nullptr; }));
  EXPECT_EQ(ui.Get<LONG>([&] { RECT rc; GetClientRect(hwnd, &rc); return rc.right; }), 220);
  // A window has to be destroyed on the thread that created it, so this runs on the UI thread.
  ui.Run([&] { DestroyWindow(hwnd); });
}
