// The desktop services without a display: their state stays in the process,
// where the layer's callers and these tests see it.
#include <windows.h>

#include <commdlg.h>
#include <mmsystem.h>
#include <shellapi.h>

#include <gtest/gtest.h>

#include <cstdlib>
#include <future>
#include <thread>

#include "test_desktop_support.h"

using namespace desktoptest;

namespace {

// Before the layer first asks whether there is a display.
const bool kHeadless = [] { return setenv("VANTREL_HEADLESS", "1", 1) == 0; }();

class HeadlessClipboard : public ::testing::Test {
 protected:
  void SetUp() override {
    // The variable is set during static initialisation, so by now it only has to be confirmed.
    ASSERT_TRUE(kHeadless);
    window_ = MakeWindow();
  }
  void TearDown() override { DestroyWindow(window_); }
  HWND window_ = nullptr;
};

TEST_F(HeadlessClipboard, TextIsOfferedInBothFormsThroughCodePage936) {
  ASSERT_TRUE(OpenClipboard(window_));
  ASSERT_TRUE(EmptyClipboard());
  // The text mixes what code page 936 can hold, including the euro sign as 0x80, with two
  // characters it cannot.
  HGLOBAL wide = UnicodeBlock(L"你好 €™ 😀");
  EXPECT_EQ(SetClipboardData(CF_UNICODETEXT, wide), wide);
  EXPECT_TRUE(CloseClipboard());
  EXPECT_EQ(GetClipboardOwner(), window_);
  EXPECT_TRUE(IsClipboardFormatAvailable(CF_TEXT));
  EXPECT_FALSE(IsClipboardFormatAvailable(CF_DIB));

  // Opened without a window this time, for reading only, and the same handle must come back.
  ASSERT_TRUE(OpenClipboard(nullptr));
  EXPECT_EQ(GetClipboardData(CF_UNICODETEXT), wide);
  HANDLE ansi = GetClipboardData(CF_TEXT);
  ASSERT_NE(ansi, nullptr);
  // Two bytes each for the first two characters, then 0x80 for the euro sign and a question mark
  // for each of the two others.
  EXPECT_EQ(BytesOf(ansi), "\xc4\xe3\xba\xc3 \x80? ?");
  EXPECT_EQ(GetClipboardData(CF_TEXT), ansi);  // made once
  EXPECT_TRUE(CloseClipboard());

  ASSERT_TRUE(OpenClipboard(window_));
  ASSERT_TRUE(EmptyClipboard());
  // Now the other way round: only code page text is given, and the Unicode form has to be made
  // from it.
  SetClipboardData(CF_TEXT, AnsiBlock("\xb9\xcb\xbf\xcd abc"));
  EXPECT_EQ(UnicodeOf(GetClipboardData(CF_UNICODETEXT)), L"顾客 abc");
  EXPECT_TRUE(CloseClipboard());
}

TEST_F(HeadlessClipboard, UnicodeTextStopsAtTheBlockEnd) {
  // The block holds three characters and no zero, so the conversion has to stop at the size of the
  // block or it would read past it.
  const wchar_t unterminated[] = {L'a', L'b', L'c'};
  ASSERT_TRUE(OpenClipboard(window_));
  ASSERT_TRUE(EmptyClipboard());
  SetClipboardData(CF_UNICODETEXT, Block(unterminated, sizeof unterminated));
  EXPECT_EQ(BytesOf(GetClipboardData(CF_TEXT)), "abc");
  EXPECT_TRUE(CloseClipboard());
}

TEST_F(HeadlessClipboard, HandlesBelongToTheClipboardUntilItIsEmptied) {
  ASSERT_TRUE(OpenClipboard(window_));
  ASSERT_TRUE(EmptyClipboard());
  HGLOBAL first = UnicodeBlock(L"first");
  SetClipboardData(CF_UNICODETEXT, first);
  HGLOBAL second = UnicodeBlock(L"second");
  SetClipboardData(CF_UNICODETEXT, second);  // replaces and frees the first
  // `first` is now a stale handle. Asking about it must fail cleanly, which shows that the
  // clipboard freed it.
  EXPECT_EQ(GlobalLock(first), nullptr);
  EXPECT_EQ(GetLastError(), DWORD(ERROR_INVALID_HANDLE));
  EXPECT_EQ(UnicodeOf(GetClipboardData(CF_UNICODETEXT)), L"second");
  ASSERT_TRUE(EmptyClipboard());
  // A size of 0 is the answer for a handle that is no longer valid, so emptying freed the second
  // block.
  EXPECT_EQ(GlobalSize(second), SIZE_T(0));
  EXPECT_FALSE(IsClipboardFormatAvailable(CF_UNICODETEXT));
  // The clipboard is still open, so null here means that there is no data and not that access was
  // refused.
  EXPECT_EQ(GetClipboardData(CF_UNICODETEXT), nullptr);
  EXPECT_TRUE(CloseClipboard());
}

TEST_F(HeadlessClipboard, OnlyTheWindowThatOpenedItMayUseIt) {
  EXPECT_FALSE(CloseClipboard());
  EXPECT_EQ(GetLastError(), DWORD(ERROR_CLIPBOARD_NOT_OPEN));
  HGLOBAL text = UnicodeBlock(L"x");
  EXPECT_EQ(SetClipboardData(CF_UNICODETEXT, text), nullptr);
  EXPECT_EQ(GetLastError(), DWORD(ERROR_CLIPBOARD_NOT_OPEN));
  EXPECT_FALSE(EmptyClipboard());
  EXPECT_EQ(GetClipboardData(CF_UNICODETEXT), nullptr);
  // The refused SetClipboardData did not take the block over, so it is still ours to free.
  GlobalFree(text);

  // `opened` holds this thread back until the other has the clipboard, and `release` keeps it open
  // there until the checks are done.
  std::promise<void> opened, release;
  // The window is made, used and destroyed on the same thread, and the clipboard is closed by the
  // thread that opened it.
  std::thread holder([&] {
    HWND other = MakeWindow();
    EXPECT_TRUE(OpenClipboard(other));
    opened.set_value();
    release.get_future().wait();
    EXPECT_TRUE(CloseClipboard());
    DestroyWindow(other);
  });
  opened.get_future().wait();
  EXPECT_FALSE(OpenClipboard(window_));
  EXPECT_EQ(GetLastError(), DWORD(ERROR_ACCESS_DENIED));
  // Opening without a window gets no exception while another thread's window holds the clipboard.
  EXPECT_FALSE(OpenClipboard(nullptr));
  EXPECT_NE(GetOpenClipboardWindow(), nullptr);
  EXPECT_FALSE(CloseClipboard());  // not ours to close
  release.set_value();
  holder.join();
  EXPECT_TRUE(OpenClipboard(window_));
  EXPECT_TRUE(OpenClipboard(window_));  // again by the same window
  EXPECT_TRUE(CloseClipboard());
  // The clipboard is closed at this point, so the refusal is due to the handle, which names no
  // window.
  EXPECT_FALSE(OpenClipboard(reinterpret_cast<HWND>(0x7fff0)));
}

TEST_F(HeadlessClipboard, DibIsKeptAsGivenAndOfferedAsBitmap) {
  std::string dib = MakeDib(SamplePixels(), kSampleWidth, kSampleHeight, true);
  HGLOBAL data = Block(dib.data(), dib.size());
  ASSERT_TRUE(OpenClipboard(window_));
  ASSERT_TRUE(EmptyClipboard());
  SetClipboardData(CF_DIB, data);
  EXPECT_TRUE(IsClipboardFormatAvailable(CF_BITMAP));
  // The very block that was given comes back, while the bitmap below is made from it.
  EXPECT_EQ(GetClipboardData(CF_DIB), data);
  HBITMAP bitmap = static_cast<HBITMAP>(GetClipboardData(CF_BITMAP));
  EXPECT_TRUE(CloseClipboard());
  ASSERT_NE(bitmap, nullptr);
  // This runs after the close: a bitmap made from the program's own data stays valid until the
  // clipboard is emptied.
  cairo_surface_t* pixels = platform::detail::BitmapSurface(bitmap);
  ASSERT_NE(pixels, nullptr);
  int width = 0, height = 0;
  EXPECT_TRUE(SamePixels(PixelsOf(pixels, &width, &height), SamplePixels()));
  cairo_surface_destroy(pixels);
}

TEST(HeadlessGlobalMemory, RefusesWhatItDidNotHandOut) {
  int local = 0;
  // The address of a local variable stands for a pointer that GlobalAlloc never returned; each
  // call must recognise it without touching the memory.
  EXPECT_EQ(GlobalLock(&local), nullptr);
  EXPECT_FALSE(GlobalUnlock(&local));
  EXPECT_EQ(GlobalSize(&local), SIZE_T(0));
  // GlobalFree returns the handle on failure and null on success, so null in gives null out.
  EXPECT_EQ(GlobalFree(&local), static_cast<HGLOBAL>(&local));
  EXPECT_EQ(GlobalFree(nullptr), nullptr);
  // A flag the layer does not accept gives null and no block.
  EXPECT_EQ(GlobalAlloc(0x8000, 4), nullptr);

  HGLOBAL memory = GlobalAlloc(GHND, 16);
  ASSERT_NE(memory, nullptr);
  EXPECT_EQ(GlobalSize(memory), SIZE_T(16));
  auto* bytes = static_cast<unsigned char*>(GlobalLock(memory));
  // GHND includes zero-initialisation, so all 16 bytes must be 0.
  EXPECT_EQ(std::string(reinterpret_cast<char*>(bytes), 16), std::string(16, '\0'));
  // Locks are counted and both give the same address.
  EXPECT_EQ(GlobalLock(memory), bytes);
  EXPECT_TRUE(GlobalUnlock(memory));  // still locked once
  // FALSE here is no failure: it says that the lock count has reached 0.
  EXPECT_FALSE(GlobalUnlock(memory));
  EXPECT_EQ(GlobalFree(memory), nullptr);
  EXPECT_EQ(GlobalLock(memory), nullptr);
}

}  // namespace

namespace {

TEST(HeadlessLastInput, ReportsTheTickTheLayerWasGiven) {
  LASTINPUTINFO info{sizeof info, 0};
  ASSERT_TRUE(GetLastInputInfo(&info));
  EXPECT_LE(info.dwTime, GetTickCount());
  // When the count is still below 301000 the subtraction wraps, but the unsigned difference taken
  // below remains correct.
  platform::SetLastInputTick(GetTickCount() - 301000);
  ASSERT_TRUE(GetLastInputInfo(&info));
  EXPECT_GE(GetTickCount() - info.dwTime, 301000u);
  EXPECT_FALSE(GetLastInputInfo(nullptr));
}

}  // namespace

namespace {

TEST(HeadlessTray, KeepsIconsAndAnswersAsTheTrayWould) {
  HWND window = MakeWindow();
  NOTIFYICONDATAW data{};
  data.cbSize = 952;
  data.hWnd = window;
  // The window and this number together identify the icon in all later calls.
  data.uID = 100;
  data.uFlags = NIF_MESSAGE | NIF_TIP;
  data.uCallbackMessage = 0x46E;
  wcscpy(data.szTip, L"用户:a\nKwellan在线客服");
  // An icon has to be added before it can be changed, and adding it twice is refused as well.
  EXPECT_FALSE(Shell_NotifyIconW(NIM_MODIFY, &data));
  ASSERT_TRUE(Shell_NotifyIconW(NIM_ADD, &data));
  EXPECT_FALSE(Shell_NotifyIconW(NIM_ADD, &data));
  platform::TrayIconState state{};
  ASSERT_TRUE(platform::GetTrayIcon(window, 100, &state));
  EXPECT_EQ(state.callbackMessage, 0x46Eu);
  EXPECT_EQ(state.tip, L"用户:a\nKwellan在线客服");
  // Without a display the icon is only remembered, not shown in a tray.
  EXPECT_FALSE(state.docked);

  // Fields count only with their flag; a tip without its zero stops at the field's end.
  data.uFlags = NIF_TIP;
  // NIF_MESSAGE is not set now, so this 0 must be ignored and the earlier message number kept.
  data.uCallbackMessage = 0;
  // Fills all 128 places and leaves no closing zero, so the reader has to stop by the size of the
  // field.
  std::fill(std::begin(data.szTip), std::end(data.szTip), L'x');
  ASSERT_TRUE(Shell_NotifyIconW(NIM_MODIFY, &data));
  ASSERT_TRUE(platform::GetTrayIcon(window, 100, &state));
  EXPECT_EQ(state.callbackMessage, 0x46Eu);
  EXPECT_EQ(state.tip, std::wstring(128, L'x'));

  // The click arrives as a posted message with the number chosen above, the icon's id in wParam
  // and the mouse message in lParam.
  EXPECT_TRUE(platform::ClickTrayIcon(window, 100, WM_LBUTTONUP));
  MSG msg{};
  ASSERT_TRUE(PeekMessageW(&msg, window, 0x46E, 0x46E, PM_REMOVE));
  EXPECT_EQ(msg.wParam, WPARAM(100));
  EXPECT_EQ(msg.lParam, LPARAM(WM_LBUTTONUP));

  // Windows announces a new taskbar with this registered message. The restart drops all icons and
  // must post it to the window, so that a program knows to add its icon again.
  const UINT created = RegisterWindowMessageW(L"TaskbarCreated");
  platform::RestartTray();
  EXPECT_EQ(platform::TrayIconCount(), 0u);
  ASSERT_TRUE(PeekMessageW(&msg, window, created, created, PM_REMOVE));
  EXPECT_FALSE(platform::ClickTrayIcon(window, 100, WM_LBUTTONUP));
  // Adding works again after the restart. A second delete of the same icon fails, since the first
  // removed it.
  data.uFlags = NIF_MESSAGE;
  data.uCallbackMessage = 0x46E;
  ASSERT_TRUE(Shell_NotifyIconW(NIM_ADD, &data));
  EXPECT_TRUE(Shell_NotifyIconW(NIM_DELETE, &data));
  EXPECT_FALSE(Shell_NotifyIconW(NIM_DELETE, &data));
  DestroyWindow(window);
  // The window is gone, so an icon that would report to it is refused.
  EXPECT_FALSE(Shell_NotifyIconW(NIM_ADD, &data));
}

}  // namespace

namespace {

TEST(HeadlessFileDialogs, WithoutAChooserOrAnAnswerNothingIsChosen) {
  // The buffer starts with text in it to show that a failed dialog does not write to it.
  wchar_t path[MAX_PATH] = L"kept";
  OPENFILENAMEW dialog{};
  dialog.lStructSize = sizeof dialog;
  dialog.lpstrFile = path;
  dialog.nMaxFile = MAX_PATH;
  EXPECT_FALSE(GetOpenFileNameW(&dialog));
  // A dialog that could not start reports an error, unlike a cancel, which reports 0.
  EXPECT_EQ(CommDlgExtendedError(), DWORD(CDERR_INITIALIZATION));
  EXPECT_EQ(std::wstring(path), L"kept");
}

}  // namespace

namespace {

TEST(HeadlessSound, KeepsTheRequestsAndPlaysNothing) {
  // The list of requests belongs to the whole process and may hold entries from earlier tests.
  platform::ClearSoundRequests();
  // FALSE because nothing was played, yet the request is still recorded with its name and flags.
  EXPECT_FALSE(PlaySoundW(L"Sound\\BELL7.wav", nullptr, SND_FILENAME | SND_ASYNC | SND_NODEFAULT));
  // A null name asks for the current sound to stop. It succeeds even with nothing playing and
  // counts as the second request.
  EXPECT_TRUE(PlaySoundW(nullptr, nullptr, 0));
  auto requests = platform::SoundRequests();
  ASSERT_EQ(requests.size(), 2u);
  EXPECT_EQ(requests[0].sound, L"Sound\\BELL7.wav");
  EXPECT_EQ(requests[0].flags, DWORD(SND_FILENAME | SND_ASYNC | SND_NODEFAULT));
  EXPECT_FALSE(requests[0].played);
}

}  // namespace
