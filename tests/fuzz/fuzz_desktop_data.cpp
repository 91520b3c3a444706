// libFuzzer target: what other programs hand over through the desktop: a
// dropped text/uri-list, and clipboard data (a packed DIB, a PNG, GBK and
// UTF-16 text) as the layer converts it and the capture library's clipboard
// reader saves and hands it to a window. The first byte picks the kind.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>

#include <cairo.h>
#include <win/utf8.h>
#include <windows.h>

#include "DesktopInternal.h"
#include "TestSupport.h"
#include "X11Internal.h"
#include "capture/Capvik.h"

namespace {

const testsupport::TempDir* folder = nullptr;

void Offer(UINT format, const std::string& bytes) {
  HGLOBAL block = GlobalAlloc(GMEM_MOVEABLE, bytes.size() + 2);
  char* memory = static_cast<char*>(GlobalLock(block));
  std::memcpy(memory, bytes.data(), bytes.size());
  memory[bytes.size()] = memory[bytes.size() + 1] = '\0';
  GlobalUnlock(block);
  if (!OpenClipboard(nullptr)) std::abort();
  EmptyClipboard();
  SetClipboardData(format, block);
  CloseClipboard();
}

void Paste() {
  GetClipBoardData(nullptr, platform::Utf8ToWide(folder->path()).c_str());
  for (const auto& entry : std::filesystem::directory_iterator(folder->path())) std::filesystem::remove(entry.path());
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  setenv("VANTREL_HEADLESS", "1", 1);
  folder = new testsupport::TempDir;
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size == 0) return 0;
  const std::string rest(reinterpret_cast<const char*>(data) + 1, size - 1);
  switch (data[0] % 4) {
    case 0:
      for (const std::string& path : platform::detail::FilesOfUriList(rest))
        if (path.empty() || path[0] != '/' || path.find('\0') != std::string::npos) std::abort();
      break;
    case 1: Offer(CF_DIB, rest), Paste(); break;
    case 2:
      if (cairo_surface_t* surface = platform::detail::desktop::DecodePng(rest)) cairo_surface_destroy(surface);
      break;
    default: Offer(data[0] % 8 < 4 ? CF_TEXT : CF_UNICODETEXT, rest), Paste(); break;
  }
  return 0;
}
