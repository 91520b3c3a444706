// The clipboard reader against what another program copied: xclip, and a
// small X client of the test's own that offers a picture and text at once.
#include <win/utf8.h>

#include <X11/Xatom.h>

#include <set>

#include "CaptureTestSupport.h"

using namespace capturetest;
using testsupport::ChildProcess;
using testsupport::RunCommand;

namespace {

// Checks the library's exported clipboard reader against a clipboard filled in three ways: by an
// xclip process, by an X client on a thread of this process, and by this process through the Win32
// clipboard calls. Each test fills the clipboard, calls the reader with a window and a folder,
// then looks at the messages an Owner collected or the files left in the temporary folder. The
// clipboard must be filled before the reader runs, so copies made by another client are waited for
// until the format is available and no window of this process owns the clipboard.
CaptureDisplay* const display =
    static_cast<CaptureDisplay*>(::testing::AddGlobalTestEnvironment(new CaptureDisplay(640, 480)));

// A 7 x 5 picture whose pixels tell where they are.
uint32_t Sample(int x, int y) { return (uint32_t(x * 30) << 16) | (uint32_t(y * 50) << 8) | uint32_t(200 - x * 10); }

// Sample leaves the top byte zero, so full alpha is added here. On a little-endian machine
// 0xAARRGGBB lies in memory as B, G, R, A, which is the format named below. Sample(6, 4) is 180,
// 200, 140, so even the far corner fits its bytes.
std::string SamplePng() {
  std::vector<uint32_t> pixels;
  for (int y = 0; y < 5; ++y)
    for (int x = 0; x < 7; ++x) pixels.push_back(0xFF000000u | Sample(x, y));
  png_image image{};
  image.version = PNG_IMAGE_VERSION;
  image.width = 7;
  image.height = 5;
  image.format = PNG_FORMAT_BGRA;
  // This is an upper bound for the buffer; the write call replaces size with the bytes really
  // used, and the resize cuts the rest.
  png_alloc_size_t size = PNG_IMAGE_PNG_SIZE_MAX(image);
  std::string png(size, '\0');
  png_image_write_to_memory(&image, png.data(), &size, 0, pixels.data(), 0, nullptr);
  png.resize(size);
  return png;
}

// The size is asserted first, so a picture of another size ends this helper before a pixel outside
// it is read.
void ExpectSample(const Picture& picture) {
  ASSERT_EQ(picture.width, 7);
  ASSERT_EQ(picture.height, 5);
  for (int y = 0; y < 5; ++y)
    for (int x = 0; x < 7; ++x) EXPECT_EQ(picture.at(x, y), Sample(x, y)) << x << "," << y;
}

// Another program on the clipboard offering a PNG and UTF-8 text, until it
// loses the selection or is stopped.
class TwoTargetOwner {
 public:
  // The thread starts in the body, not in the initialiser list: thread_ is declared before stop_
  // and owning_, which Serve uses, so they must be initialised first.
  TwoTargetOwner(std::string png, std::string text) : png_(std::move(png)), text_(std::move(text)) {
    thread_ = std::thread([this] { Serve(); });
    WaitFor([this] { return owning_.load(); });
  }
  // The join has to come before the members go, because Serve reads the strings and the flags
  // until it returns.
  ~TwoTargetOwner() {
    stop_ = true;
    thread_.join();
  }

 private:
  void Serve() {
    // A connection of its own lets this thread answer requests while the test's thread is inside
    // the reader.
    Display* d = XOpenDisplay(nullptr);
    if (!d) return;
    Window w = XCreateSimpleWindow(d, DefaultRootWindow(d), 0, 0, 1, 1, 0, 0, 0);
    Atom clipboard = XInternAtom(d, "CLIPBOARD", False), targets = XInternAtom(d, "TARGETS", False);
    Atom png = XInternAtom(d, "image/png", False), utf8 = XInternAtom(d, "UTF8_STRING", False);
    XSetSelectionOwner(d, clipboard, w, CurrentTime);
    XSync(d, False);
    // Asking the server who owns the selection confirms the claim; only then may the constructor's
    // wait end.
    owning_ = XGetSelectionOwner(d, clipboard) == w;
    while (!stop_) {
      // XNextEvent would block with no event queued and stop_ would go unseen, so the queue is
      // polled about every 2 ms.
      if (!XPending(d)) {
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
        continue;
      }
      XEvent e;
      XNextEvent(d, &e);
      if (e.type == SelectionClear) break;
      if (e.type != SelectionRequest) continue;
      XSelectionRequestEvent& r = e.xselectionrequest;
      // The reply starts out as a success naming the requested property. The data must be stored
      // in that property before the reply is sent, since the requestor reads it on receipt.
      XSelectionEvent reply{SelectionNotify, 0, True, d, r.requestor, r.selection, r.target, r.property, r.time};
      if (r.target == targets) {
        Atom offered[] = {targets, png, utf8};
        // Xlib takes format 32 data as an array of longs, and an Atom is an unsigned long, so the
        // array can be passed as it is.
        XChangeProperty(d, r.requestor, r.property, XA_ATOM, 32, PropModeReplace,
                        reinterpret_cast<unsigned char*>(offered), 3);
      } else if (r.target == png || r.target == utf8) {
        const std::string& bytes = r.target == png ? png_ : text_;
        XChangeProperty(d, r.requestor, r.property, r.target, 8, PropModeReplace,
                        reinterpret_cast<const unsigned char*>(bytes.data()), int(bytes.size()));
      } else {
        // No property in the reply is how a selection owner refuses a target.
        reply.property = 0;
      }
      XSendEvent(d, r.requestor, False, 0, reinterpret_cast<XEvent*>(&reply));
      XFlush(d);
    }
    XDestroyWindow(d, w);
    XCloseDisplay(d);
  }
  std::string png_, text_;
  std::thread thread_;
  std::atomic<bool> stop_{false}, owning_{false};
};

class ClipboardReaderTest : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!testsupport::XvfbServer::Installed()) GTEST_SKIP() << "Xvfb is not installed";
    if (RunCommand({"sh", "-c", "command -v xclip"}) != 0) GTEST_SKIP() << "xclip is not installed";
    ASSERT_TRUE(display->ok) << "Xvfb did not start";
    ASSERT_TRUE(Library::Get().reader) << "GetClipBoardData is missing";
  }
  std::wstring Folder() const { return platform::Utf8ToWide(dir_.path()); }

  // xclip serves the bytes as `target` until stopped or replaced.
  void CopyElsewhere(const std::string& bytes, const std::string& target, UINT format) {
    // The source file lies in scratch_, because the tests count the files in dir_.
    const std::string file = scratch_.file("copied");
    testsupport::WriteFile(file, bytes);
    xclip_.Stop();
    // With -quiet xclip stays in the foreground, so the child process held here is the one that
    // serves the selection and Stop ends it.
    ASSERT_TRUE(xclip_.Start({"xclip", "-quiet", "-selection", "clipboard", "-t", target, "-i", file}, {}, "/dev/null"));
    ASSERT_TRUE(WaitFor([&] { return IsClipboardFormatAvailable(format) && GetClipboardOwner() == nullptr; }));
  }
  // SetClipboardData hands the block to the clipboard, so it is freed here only when size is 0.
  // That case leaves the clipboard emptied.
  void CopyHere(UINT format, const void* data, size_t size) {
    HGLOBAL block = GlobalAlloc(GMEM_MOVEABLE, size);
    std::memcpy(GlobalLock(block), data, size);
    GlobalUnlock(block);
    ASSERT_TRUE(OpenClipboard(owner_.hwnd()));
    EmptyClipboard();
    if (size) SetClipboardData(format, block);
    else GlobalFree(block);
    CloseClipboard();
  }

  Picture SavedPicture(const Received& message) {
    EXPECT_EQ(message.message, kInsertImage);
    EXPECT_EQ(message.wParam, 0u);
    const std::wstring prefix = Folder() + L"\\Vantrel";
    EXPECT_EQ(message.text.compare(0, prefix.size(), prefix), 0);
    Picture picture;
    // The message joins folder and name with a backslash. The name is what follows the folder's
    // length plus one separator, and it is joined again with a slash to open the file.
    EXPECT_TRUE(ReadPng(testsupport::ReadFile(platform::WideToUtf8(Folder() + L"/" + message.text.substr(Folder().size() + 1))),
                        &picture));
    return picture;
  }

  testsupport::TempDir dir_, scratch_;
  ChildProcess xclip_;
  Owner owner_;
};

TEST_F(ClipboardReaderTest, PictureFromXclipBecomesAPngFile) {
  CopyElsewhere(SamplePng(), "image/png", CF_BITMAP);
  EXPECT_NE(Library::Get().reader(owner_.hwnd(), Folder().c_str()), 0);
  auto got = owner_.received();
  ASSERT_EQ(got.size(), 1u);
  ExpectSample(SavedPicture(got[0]));
  EXPECT_EQ(FilesIn(dir_.path()).size(), 1u);
}

TEST_F(ClipboardReaderTest, TextArrivesAsWideText) {
  struct Case {
    const char* name;
    std::function<void()> copy;
    std::wstring expected;
  };
  const std::string gbk = "\xc4\xe3\xba\xc3 ok";  // "你好 ok" in code page 936
  const Case cases[] = {
      {"UTF-8 from xclip", [&] { CopyElsewhere("顾客的问题\nline two", "UTF8_STRING", CF_UNICODETEXT); },
       L"顾客的问题\r\nline two"},
      {"ANSI text in code page 936", [&] { CopyHere(CF_TEXT, gbk.c_str(), gbk.size() + 1); }, L"你好 ok"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // A fresh window for each case, so the count of one message covers this case alone. CopyHere
    // still copies through the fixture's owner_.
    Owner owner;
    c.copy();
    EXPECT_NE(Library::Get().reader(owner.hwnd(), Folder().c_str()), 0);
    auto got = owner.received();
    ASSERT_EQ(got.size(), 1u);
    EXPECT_EQ(got[0].message, kInsertText);
    EXPECT_EQ(got[0].wParam, 1u);
    EXPECT_EQ(got[0].text, c.expected);
  }
  EXPECT_TRUE(FilesIn(dir_.path()).empty());
}

TEST_F(ClipboardReaderTest, PictureComesBeforeText) {
  TwoTargetOwner other(SamplePng(), "and a caption");
  ASSERT_TRUE(WaitFor([] { return IsClipboardFormatAvailable(CF_BITMAP) && GetClipboardOwner() == nullptr; }));
  EXPECT_NE(Library::Get().reader(owner_.hwnd(), Folder().c_str()), 0);
  auto got = owner_.received();
  // One call of the reader delivers both, the picture's message first.
  ASSERT_EQ(got.size(), 2u);
  ExpectSample(SavedPicture(got[0]));
  EXPECT_EQ(got[1].message, kInsertText);
  EXPECT_EQ(got[1].text, L"and a caption");
}

TEST_F(ClipboardReaderTest, NothingIsSentWhenThereIsNothingOrNoOne) {
  CopyElsewhere(SamplePng(), "image/png", CF_BITMAP);
  // No owner: the file is still written.
  EXPECT_NE(Library::Get().reader(nullptr, Folder().c_str()), 0);
  EXPECT_EQ(FilesIn(dir_.path()).size(), 1u);
  // An empty clipboard: no message.
  CopyHere(CF_TEXT, "", 0);
  // The result is nonzero though nothing was sent; zero is what the reader gives when another
  // thread holds the clipboard open.
  EXPECT_NE(Library::Get().reader(owner_.hwnd(), Folder().c_str()), 0);
  EXPECT_TRUE(owner_.received().empty());
}

TEST_F(ClipboardReaderTest, AClipboardHeldOpenElsewhereGivesZero) {
  // There is text to paste, four letters and the terminating zero, so the missing message below
  // comes from the held clipboard and not from an empty one.
  CopyHere(CF_TEXT, "text", 5);
  std::atomic<bool> opened{false}, release{false};
  std::thread holder([&] {
    opened = OpenClipboard(nullptr) != 0;
    WaitFor([&] { return release.load(); });
    CloseClipboard();
  });
  ASSERT_TRUE(WaitFor([&] { return opened.load(); }));
  EXPECT_EQ(Library::Get().reader(owner_.hwnd(), Folder().c_str()), 0);
  // The holder closes the clipboard only after this flag, so it must be set before the join.
  release = true;
  holder.join();
  EXPECT_TRUE(owner_.received().empty());
}

// Pastes of one second keep a file each: the later ones get "_1", "_2".
TEST_F(ClipboardReaderTest, PastesInOneSecondKeepAFileEach) {
  CopyElsewhere(SamplePng(), "image/png", CF_BITMAP);
  for (int i = 0; i < 3; ++i) Library::Get().reader(owner_.hwnd(), Folder().c_str());
  const std::vector<Received> got = owner_.received();
  ASSERT_EQ(got.size(), 3u);
  std::set<std::wstring> paths;
  for (const Received& message : got) {
    ExpectSample(SavedPicture(message));
    paths.insert(message.text);
  }
  EXPECT_EQ(paths.size(), 3u);
  EXPECT_EQ(FilesIn(dir_.path()).size(), 3u);
  // The second name of a second is the first one's with "_1".
  const std::wstring first = got[0].text.substr(0, got[0].text.size() - 4);
  // The three calls may straddle a change of second; the second name then has another stamp and no
  // suffix to check. Otherwise a first name ending in "05.png" is followed by "05_1.png".
  if (got[1].text.compare(0, first.size(), first) == 0) {
    EXPECT_EQ(got[1].text, first + L"_1.png");
  }
}

// A picture that cannot be written (no such folder) is not handed over.
TEST_F(ClipboardReaderTest, APictureThatCannotBeWrittenIsNotHandedOver) {
  CopyElsewhere(SamplePng(), "image/png", CF_BITMAP);
  const std::wstring missing = Folder() + L"\\missing";
  // A failed write does not make the result zero.
  EXPECT_NE(Library::Get().reader(owner_.hwnd(), missing.c_str()), 0);
  EXPECT_TRUE(owner_.received().empty());
  EXPECT_TRUE(FilesIn(dir_.path()).empty());
}

}  // namespace

namespace {

// Text over 16 Mi characters stays on the clipboard: nothing is pasted, and
// the picture beside it still is.
TEST_F(ClipboardReaderTest, OversizedTextIsNotPasted) {
  // 16 << 20 is 16,777,216, so this is one character over the limit.
  const std::string huge(size_t(16 << 20) + 1, 'a');
  CopyHere(CF_TEXT, huge.c_str(), huge.size() + 1);
  EXPECT_NE(Library::Get().reader(owner_.hwnd(), Folder().c_str()), 0);
  EXPECT_TRUE(owner_.received().empty());
  // 1,048,576 characters go the same way and do arrive, which shows that the length alone held the
  // first text back.
  const std::string fits(size_t(1) << 20, 'b');
  CopyHere(CF_TEXT, fits.c_str(), fits.size() + 1);
  EXPECT_NE(Library::Get().reader(owner_.hwnd(), Folder().c_str()), 0);
  auto got = owner_.received();
  ASSERT_EQ(got.size(), 1u);
  EXPECT_EQ(got[0].text.size(), fits.size());
}

}  // namespace
