/*
 * Tests how a window's rectangle is stored as JSON text in the DLG_POSITION section of the user
 * configuration and put back later, and how the send mode and the Ctrl key together decide whether
 * a key press sends. The fixture points the documents folder at a temporary directory before the
 * body runs, and a body goes on only when owntest::InOwnFolder() is true. Expected results are
 * read from the stored text, the real window or the returned values. Simulated screen metrics and
 * key states outlive a single call, so the tests that change them put them back at the end.
 */
#include <cstdlib>
#include <string>

#include <gtest/gtest.h>

#include "app/IniConfig.h"
#include "app/LocalFileManage.h"
#include "app/WindowPositionStore.h"
#include "tests/app/OwnFolder.h"
#include "tests/support/TestSupport.h"
#include "windows.h"

namespace {

// Per-user Config.ini is fixed once per process: each test runs in its own copy.
class PerUser : public ::testing::Test {
 protected:
  void SetUp() override {
    setenv("VANTREL_DOCUMENTS", documents.path().c_str(), 1);
    if (getenv("VANTREL_TEST_COPY")) SetUserFolderName(L"waiter");
  }
  static HWND NewWindow(int x, int y, int width, int height) {
    // The static initialiser registers the class on the first call only; registering the same name
    // again would fail and return 0.
    static const ATOM registered = [] {
      WNDCLASSEXW windowClass{};
      windowClass.cbSize = sizeof(windowClass);
      windowClass.lpfnWndProc = DefWindowProcW;
      windowClass.lpszClassName = L"PositionTestWindow";
      return RegisterClassExW(&windowClass);
    }();
    EXPECT_NE(registered, 0);
    return CreateWindowExW(0, L"PositionTestWindow", L"", WS_OVERLAPPEDWINDOW, x, y, width, height, nullptr,
                           nullptr, nullptr, nullptr);
  }
  static std::wstring Stored(const wchar_t* key) {
    std::wstring value;
    // The getter takes the key before the section, while SetUserConfigString takes the section
    // first.
    GetUserConfigString(value, key, L"DLG_POSITION", L"<none>");
    return value;
  }

  testsupport::TempDir documents;
};

TEST_F(PerUser, SavedRectangleIsCompactJson) {
  if (!owntest::InOwnFolder()) return;
  HWND window = NewWindow(100, -136, 290, 696);
  CWindowPositionStore store(L"MAIN_DLG");
  // This call is also what gives the store its window: SaveWindowPosition takes no argument, so
  // the window must be remembered even when nothing is restored.
  EXPECT_FALSE(store.RestoreWindowPosition(window));  // nothing stored yet
  store.SaveWindowPosition();
  // The text holds edges, not sizes: right is 100 + 290 = 390 and bottom is -136 + 696 = 560.
  EXPECT_EQ(Stored(L"MAIN_DLG"), L"{\"bottom\":560,\"left\":100,\"right\":390,\"top\":-136}");

  // Minimised or maximised windows keep the last stored rectangle.
  SetWindowPos(window, nullptr, 5, 6, 50, 60, SWP_NOZORDER);
  // The window now stands at 5, 6 with size 50 x 60, so a save that went through would change the
  // stored text.
  for (int command : {SW_MINIMIZE, SW_MAXIMIZE}) {
    ShowWindow(window, command);
    store.SaveWindowPosition();
    EXPECT_EQ(Stored(L"MAIN_DLG"), L"{\"bottom\":560,\"left\":100,\"right\":390,\"top\":-136}");
    ShowWindow(window, SW_RESTORE);
  }
  DestroyWindow(window);
}

TEST_F(PerUser, RestoreAcceptsOnlyRectanglesOnTheVirtualScreen) {
  if (!owntest::InOwnFolder()) return;
  platform::ResetSystemMetrics();  // one 1920 x 1080 screen at (0, 0)
  // Only the top left corner decides: a bottom of 1200 passes on a screen 1080 high, while left
  // 1920 or top 1080 is already one pixel outside.
  struct {
    const wchar_t* stored;
    bool accepted;
  } cases[] = {
      {L"{\"bottom\":300,\"left\":10,\"right\":210,\"top\":20}", true},
      {L"{\"bottom\":1200,\"left\":10,\"right\":210,\"top\":1079}", true},
      {L"{\"bottom\":1200,\"left\":10,\"right\":210,\"top\":1080}", false},  // top below the screen
      {L"{\"bottom\":300,\"left\":10,\"right\":210,\"top\":-1}", false},
      {L"{\"bottom\":300,\"left\":-300,\"right\":0,\"top\":20}", false},
      {L"{\"bottom\":300,\"left\":1920,\"right\":2000,\"top\":20}", false},
      {L"{\"bottom\":300,\"left\":\"x\",\"right\":210,\"top\":20}", false},
      {L"not json", false},
      {L"[1,2]", false},
  };
  for (const auto& c : cases) {
    HWND window = NewWindow(1, 2, 3, 4);
    SetUserConfigString(L"DLG_POSITION", L"MSG_ASSIST_DLG", c.stored);
    CWindowPositionStore store(L"MSG_ASSIST_DLG");
    EXPECT_EQ(store.RestoreWindowPosition(window), c.accepted);
    RECT rect{};
    GetWindowRect(window, &rect);
    if (c.accepted) {
      EXPECT_EQ(rect.left, 10);
      EXPECT_EQ(rect.right, 210);
      // NewWindow creates the window without WS_VISIBLE, so a visible window shows that the
      // restore displayed it.
      EXPECT_TRUE(IsWindowVisible(window));
    } else {
      EXPECT_EQ(rect.left, 1);  // the window keeps its default place
    }
    DestroyWindow(window);
  }
  // A screen that reaches above the primary one takes negative tops.
  platform::SetSystemMetric(SM_YVIRTUALSCREEN, -200);
  // The virtual screen now begins at -200, so a top of -136 lies inside it; with the start at 0,
  // even -1 was refused above.
  HWND window = NewWindow(1, 2, 3, 4);
  SetUserConfigString(L"DLG_POSITION", L"MAIN_DLG", L"{\"bottom\":560,\"left\":100,\"right\":390,\"top\":-136}");
  CWindowPositionStore store(L"MAIN_DLG");
  EXPECT_TRUE(store.RestoreWindowPosition(window));
  platform::ResetSystemMetrics();
  DestroyWindow(window);
}

TEST_F(PerUser, SendKey) {
  if (!owntest::InOwnFolder()) return;
  struct {
    int mode;
    bool ctrl;
    bool sends;
  } cases[] = {{0, false, true}, {0, true, false}, {1, true, true}, {1, false, false}, {2, true, true}};
  for (const auto& c : cases) {
    SetUserConfigInt(L"SendSetting", L"SendMode", c.mode);
    platform::SetKeyState(VK_CONTROL, c.ctrl);
    // No case uses -1, so the check below proves that the mode was written, also when the key does
    // not send.
    int mode = -1;
    EXPECT_EQ(IsSendKeyPressed(&mode), c.sends) << c.mode << c.ctrl;
    EXPECT_EQ(mode, c.mode);
  }
  platform::SetKeyState(VK_CONTROL, false);
}

}  // namespace
