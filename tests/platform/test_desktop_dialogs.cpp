// The open, save and folder dialogs: answered through the layer as a user
// would, and once by the desktop's real chooser under Xvfb, typed into with
// xdotool.
#include <windows.h>

#include <commdlg.h>
#include <shlobj.h>

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <future>
#include <thread>

#include "DesktopXvfb.h"
#include "TestSupport.h"
#include "test_desktop_support.h"

using namespace desktoptest;
using platform::FileDialogRequest;

namespace {

// The whole program runs with a display when there is one, so the real
// chooser can start; the answered dialogs never start it.
std::string noDisplay;
// Set during static initialisation, before a test runs. `noDisplay` has to be defined above it,
// since it receives the reason that is later shown when the real chooser test is skipped.
const bool kHasXvfb = testsupport::UseDesktopXvfb(&noDisplay);

// Installs a function that answers dialogs in place of a user and removes it at the end of the
// scope. Without the removal a later dialog could call a lambda whose captured locals are gone.
struct AnswerScope {
  explicit AnswerScope(platform::FileDialogAnswer answer) { platform::SetFileDialogAnswer(std::move(answer)); }
  ~AnswerScope() { platform::SetFileDialogAnswer(nullptr); }
};

// Fills the fields the tests share. The structure holds only pointers to the buffer and the
// filter, so both must outlive it, and `size` counts characters, not bytes.
OPENFILENAMEW Dialog(HWND owner, wchar_t* buffer, DWORD size, LPCWSTR filter) {
  OPENFILENAMEW dialog{};
  dialog.lStructSize = sizeof dialog;
  dialog.hwndOwner = owner;
  dialog.lpstrFilter = filter;
  dialog.lpstrFile = buffer;
  dialog.nMaxFile = size;
  dialog.lpstrInitialDir = L"C:\\";
  dialog.Flags = OFN_EXPLORER | OFN_FILEMUSTEXIST | OFN_PATHMUSTEXIST;
  return dialog;
}

// Names and patterns alternate, each ended by a zero, and an empty string ends the list. The zero
// that closes the literal supplies that last one.
const wchar_t kPictureFilter[] =
    L"图片文件(*.png,*.gif,*.jpg,*.bmp)\0*.png;*.gif;*.jpg;*.bmp\0GIF(*.gif)\0*.gif\0所有文件(*.*)\0*.*\0";

TEST(FileDialogs, OpenHandsTheRequestOverAndTakesThePath) {
  HWND owner = MakeWindow();
  FileDialogRequest seen{};
  AnswerScope scope([&](const FileDialogRequest& request) {
    seen = request;
    return std::optional<std::wstring>(L"/tmp/客服/picture.PNG");
  });
  wchar_t path[MAX_PATH] = L"";
  // Room for "picture" and its zero only, so the title loses the extension.
  wchar_t title[8];
  OPENFILENAMEW dialog = Dialog(owner, path, MAX_PATH, kPictureFilter);
  // The structure counts filters from 1 and the request from 0, so the handler sees 1.
  dialog.nFilterIndex = 2;
  dialog.lpstrFileTitle = title;
  dialog.nMaxFileTitle = 8;
  ASSERT_TRUE(GetOpenFileNameW(&dialog));
  EXPECT_EQ(seen.kind, platform::FileDialogKind::Open);
  EXPECT_EQ(seen.owner, owner);
  EXPECT_EQ(seen.initialFolder, L"C:\\");
  ASSERT_EQ(seen.filters.size(), 3u);
  EXPECT_EQ(seen.filters[0], std::make_pair(std::wstring(L"图片文件(*.png,*.gif,*.jpg,*.bmp)"), std::wstring(L"*.png;*.gif;*.jpg;*.bmp")));
  EXPECT_EQ(seen.filters[2].second, L"*.*");
  EXPECT_EQ(seen.filterIndex, 1);
  EXPECT_EQ(seen.flags, DWORD(OFN_EXPLORER | OFN_FILEMUSTEXIST | OFN_PATHMUSTEXIST));

  // The answer comes back with backslashes and no drive letter, and NativePath must turn it into
  // the original path again.
  EXPECT_EQ(std::wstring(path), L"\\tmp\\客服\\picture.PNG");
  EXPECT_EQ(platform::NativePath(path), "/tmp/客服/picture.PNG");
  // Both offsets are character positions within the returned path.
  EXPECT_EQ(std::wstring(path + dialog.nFileOffset), L"picture.PNG");
  EXPECT_EQ(std::wstring(path + dialog.nFileExtension), L"PNG");
  EXPECT_EQ(std::wstring(title), L"picture");  // cut to its buffer
  // The index moves from 2 to 1: the first filter lists *.png, and upper case in the name makes no
  // difference. The third would match too but comes later.
  EXPECT_EQ(dialog.nFilterIndex, 1u) << "the first filter whose patterns hold the extension";
  DestroyWindow(owner);
}

TEST(FileDialogs, TheChosenFilterFollowsTheExtensionOfTheChosenName) {
  std::optional<std::wstring> reply;
  // Captures `reply` by reference, so each case only has to set it before opening the dialog.
  AnswerScope scope([&](const FileDialogRequest&) { return reply; });
  // Each pattern list ends in a semicolon, and the empty pattern behind it must not match every
  // name.
  const wchar_t filter[] = L"CSV(*.csv)\0*.csv;\0文本文件(*.txt)\0*.txt;\0XML文件(*.xml)\0*.xml;\0";
  const struct {
    const wchar_t* chosen;
    // The chosen filter starts at 2. XML matches the third whatever its case, .dat matches none
    // and leaves 2, and the .csv of the last case belongs to a folder, so it must not select the
    // first.
    DWORD filter;
  } cases[] = {{L"/home/me/list.XML", 3}, {L"/home/me/list.txt", 2}, {L"/home/me/list.dat", 2},
               {L"/home/me.csv/list", 2}};
  for (const auto& c : cases) {
    wchar_t path[MAX_PATH] = L"";
    OPENFILENAMEW dialog = Dialog(nullptr, path, MAX_PATH, filter);
    dialog.nFilterIndex = 2;
    reply = c.chosen;
    ASSERT_TRUE(GetSaveFileNameW(&dialog));
    EXPECT_EQ(dialog.nFilterIndex, c.filter) << std::wstring(c.chosen).size();
  }
}

TEST(FileDialogs, SaveAddsTheDefaultExtensionAndReportsCancelsAndShortBuffers) {
  std::optional<std::wstring> reply;
  AnswerScope scope([&](const FileDialogRequest&) { return reply; });
  const wchar_t filter[] = L"png Files (*.png)\0*.png\0jpg files(*.jpg)\0*.jpg\0";
  wchar_t path[MAX_PATH] = L"C:\\Users\\me\\shot";
  OPENFILENAMEW dialog = Dialog(nullptr, path, MAX_PATH, filter);
  // Given without a dot; the dialog has to add it, so "shot" becomes "shot.png".
  dialog.lpstrDefExt = L"png";

  reply = L"/home/me/shot";
  ASSERT_TRUE(GetSaveFileNameW(&dialog));
  EXPECT_EQ(std::wstring(path), L"\\home\\me\\shot.png");
  // A name that already has an extension keeps it, even though it is not the default one.
  reply = L"/home/me.d/shot.jpg";
  ASSERT_TRUE(GetSaveFileNameW(&dialog));
  EXPECT_EQ(std::wstring(path), L"\\home\\me.d\\shot.jpg");
  // The dot in the folder name does not count as an extension. With no default either, the offset
  // must point at the closing zero, which reads as an empty string.
  reply = L"/home/me.d/noext";
  dialog.lpstrDefExt = nullptr;
  ASSERT_TRUE(GetSaveFileNameW(&dialog));
  EXPECT_EQ(std::wstring(path + dialog.nFileExtension), L"");

  // An empty answer is a cancel: the call returns FALSE with error 0, which is how callers tell it
  // from the failures below.
  reply.reset();
  EXPECT_FALSE(GetSaveFileNameW(&dialog));
  EXPECT_EQ(CommDlgExtendedError(), 0u);

  reply = L"/a/rather/long/name.txt";
  // The path has 23 characters and needs a zero as well, so 8 places cannot hold it.
  wchar_t small[8] = L"";
  OPENFILENAMEW tight = Dialog(nullptr, small, 8, filter);
  EXPECT_FALSE(GetSaveFileNameW(&tight));
  EXPECT_EQ(CommDlgExtendedError(), DWORD(FNERR_BUFFERTOOSMALL));

  OPENFILENAMEW wrong = Dialog(nullptr, path, MAX_PATH, filter);
  // Any size other than that of the structure is refused as an error, not as a cancel.
  wrong.lStructSize = 76;
  EXPECT_FALSE(GetSaveFileNameW(&wrong));
  EXPECT_EQ(CommDlgExtendedError(), DWORD(CDERR_STRUCTSIZE));
}

// Atomic because the timer counts on the thread that opened the dialog while the answering
// function reads the value on another.
std::atomic<int> ticks{0};
void CALLBACK CountTick(HWND, UINT, UINT_PTR, DWORD) { ++ticks; }

TEST(FileDialogs, CallerKeepsServingWhileTheOwnerIsDisabled) {
  HWND owner = MakeWindow();
  // The child is passed as owner of the dialog, yet the window to be disabled is its top-level
  // parent.
  HWND child = CreateWindowExW(0, L"DesktopTestWindow", L"", WS_CHILD, 0, 0, 10, 10, owner, nullptr, nullptr, nullptr);
  // The counter is shared with the test of the real chooser, so each starts it from 0.
  ticks = 0;
  SetTimer(owner, 7, 10, CountTick);
  std::atomic<bool> ownerWasDisabled{false};
  // Starts at -1, which is no valid text length, so a send that never happened is noticed.
  std::atomic<LRESULT> sent{-1};
  // The references are valid because the dialog does not return before this function has answered.
  AnswerScope scope([&](const FileDialogRequest&) {
    ownerWasDisabled = !IsWindowEnabled(owner);
    // A send from another thread is served inside the dialog's loop.
    sent = SendMessageW(owner, WM_GETTEXTLENGTH, 0, 0);
    // The answer is held back until three timer ticks have been served, or for 5 seconds at most
    // so that a stalled loop fails the test and does not hang it.
    auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(5);
    while (ticks < 3 && std::chrono::steady_clock::now() < deadline) std::this_thread::sleep_for(std::chrono::milliseconds(5));
    return std::optional<std::wstring>(L"/tmp/a.txt");
  });
  wchar_t path[MAX_PATH] = L"";
  OPENFILENAMEW dialog = Dialog(child, path, MAX_PATH, nullptr);
  ASSERT_TRUE(GetOpenFileNameW(&dialog));
  EXPECT_TRUE(ownerWasDisabled);  // the top-level window, for a child owner
  EXPECT_TRUE(IsWindowEnabled(owner));
  EXPECT_EQ(sent, LRESULT(wcslen(L"desktop test")));
  EXPECT_GE(ticks, 3);
  KillTimer(owner, 7);
  DestroyWindow(owner);
}

TEST(FileDialogs, QuitEndsTheDialogAsCancelledAndStaysPosted) {
  // Taken here because the answering function runs on another thread, where the same call would
  // give that thread's id.
  const DWORD caller = GetCurrentThreadId();
  // The dialog returns at the quit while its thread still runs: that thread
  // shares nothing with this body's frame.
  std::promise<void> answered;
  // A shared future can be copied into the lambda, whereas a plain one would make the lambda
  // impossible to copy into a std::function.
  std::shared_future<void> released = answered.get_future().share();
  AnswerScope scope([caller, released](const FileDialogRequest&) {
    // The quit is posted while the dialog is open, and its code 5 must come out again below.
    PostThreadMessageW(caller, WM_QUIT, 5, 0);
    released.wait();  // the user never answers before the quit
    return std::optional<std::wstring>(L"/tmp/late.txt");
  });
  wchar_t path[MAX_PATH] = L"";
  OPENFILENAMEW dialog = Dialog(nullptr, path, MAX_PATH, nullptr);
  EXPECT_FALSE(GetOpenFileNameW(&dialog));
  EXPECT_EQ(CommDlgExtendedError(), 0u);
  EXPECT_EQ(std::wstring(path), L"");
  MSG msg{};
  // The dialog has to leave the quit for the caller's own loop. Removing it here also keeps it
  // from ending the loop of a later test.
  ASSERT_TRUE(PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE));
  EXPECT_EQ(msg.message, UINT(WM_QUIT));
  EXPECT_EQ(msg.wParam, WPARAM(5));
  // Lets the waiting thread finish.
  answered.set_value();
}

TEST(FileDialogs, FolderPickerReturnsAnItemListOfTheFolder) {
  FileDialogRequest seen{};
  AnswerScope scope([&](const FileDialogRequest& request) {
    seen = request;
    // The slash at the end must vanish, both from the display name and from the path.
    return std::optional<std::wstring>(L"/home/me/下载/");
  });
  wchar_t name[MAX_PATH] = L"";
  BROWSEINFOW info{};
  // Receives only the last part of the path, not the whole of it.
  info.pszDisplayName = name;
  info.lpszTitle = L"选择文件夹";
  info.ulFlags = BIF_RETURNONLYFSDIRS | BIF_NEWDIALOGSTYLE;
  PIDLIST_ABSOLUTE list = SHBrowseForFolderW(&info);
  ASSERT_NE(list, nullptr);
  EXPECT_EQ(seen.kind, platform::FileDialogKind::Folder);
  EXPECT_EQ(seen.title, L"选择文件夹");
  EXPECT_EQ(std::wstring(name), L"下载");
  wchar_t path[MAX_PATH] = L"";
  ASSERT_TRUE(SHGetPathFromIDListW(list, path));
  EXPECT_EQ(std::wstring(path), L"\\home\\me\\下载");
  // The list is allocated for the caller, who frees it.
  CoTaskMemFree(list);
  // A well-formed list with one item: size 6, counting its own two bytes, four bytes of content,
  // then a zero size as the end. It is refused because the content is not a folder the picker
  // made.
  const BYTE foreign[] = {6, 0, 'x', 'y', 'z', 'w', 0, 0};
  EXPECT_FALSE(SHGetPathFromIDListW(reinterpret_cast<PCIDLIST_ABSOLUTE>(foreign), path));
}

TEST(FileDialogs, RealChooserTypedIntoWithXdotool) {
  if (!kHasXvfb) GTEST_SKIP() << noDisplay;
  for (const char* program : {"zenity", "xdotool"}) {
    if (testsupport::RunCommand({"sh", "-c", std::string("command -v ") + program}) != 0)
      GTEST_SKIP() << program << " is not installed";
  }
  testsupport::TempDir dir;
  // ASCII: xdotool types other characters by remapping a key, which races the chooser.
  const std::string chosen = dir.file("reply.txt");
  // Set by this thread once the dialog has returned, and read by the typing thread to stop its
  // retries.
  std::atomic<bool> finished{false};
  std::thread user([&] {
    // The chooser takes a moment to take keys after its window appears: type
    // again until it has answered.
    for (int attempt = 0; attempt < 5 && !finished; ++attempt) {
      std::string out;
      // The search waits for the window to appear, so the outer timeout keeps a missing window
      // from blocking the thread, and the join below, for good.
      if (testsupport::RunCommand({"timeout", "10", "xdotool", "search", "--sync", "--onlyvisible", "--name", "VantrelSaveTest"}, &out) != 0) continue;
      // One window id is printed per line, and the first is used.
      std::string window = out.substr(0, out.find('\n'));
      // The pause grows with each attempt, from 300 ms to 1.5 seconds.
      std::this_thread::sleep_for(std::chrono::milliseconds(300 + attempt * 300));
      testsupport::RunCommand({"xdotool", "windowfocus", "--sync", window});
      // Selects what is already in the name field, so a second attempt replaces the text and does
      // not add to it.
      testsupport::RunCommand({"xdotool", "key", "--clearmodifiers", "ctrl+a"});
      testsupport::RunCommand({"xdotool", "type", "--delay", "10", chosen});
      testsupport::RunCommand({"xdotool", "key", "Return"});
      // Gives the chooser up to 1.5 seconds to close before typing again.
      for (int i = 0; i < 30 && !finished; ++i) std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
  });
  HWND owner = MakeWindow();
  ticks = 0;
  SetTimer(owner, 9, 10, CountTick);
  wchar_t path[MAX_PATH] = L"";
  OPENFILENAMEW dialog = Dialog(owner, path, MAX_PATH, L"文本文件(*.txt)\0*.txt;\0");
  // A named variable because the dialog keeps only the pointer from c_str().
  std::wstring folder = platform::WindowsPath(dir.path());
  dialog.lpstrInitialDir = folder.c_str();
  // Must be the same text that the typing thread searches for.
  dialog.lpstrTitle = L"VantrelSaveTest";
  dialog.Flags = OFN_EXPLORER | OFN_PATHMUSTEXIST;
  // The result is kept and asserted only after the join. An ASSERT that returned here would
  // destroy a running thread object, which ends the program.
  BOOL ok = GetSaveFileNameW(&dialog);
  finished = true;
  user.join();
  KillTimer(owner, 9);
  DestroyWindow(owner);
  ASSERT_TRUE(ok) << CommDlgExtendedError();
  EXPECT_EQ(platform::NativePath(path), chosen);
  // Timer ticks kept arriving, so the caller's messages were served while the chooser was open.
  EXPECT_GT(ticks, 10);
}

}  // namespace
