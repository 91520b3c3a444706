// libFuzzer target: the skin archive reader on any file: opening it, its
// entry names and reading entries by the names skins use.
#include <cstddef>
#include <cstdint>
#include <string>

#include <win/utf8.h>

#include "TestSupport.h"
#include "trostel/UIlib.h"
#include "trostel/src/ResourceZip.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using namespace Trostel;
  static const testsupport::TempDir* folder = new testsupport::TempDir;
  SetLogSink([](LPCTSTR, void*) {}, nullptr);
  const std::string path = folder->file("skinRes.zip");
  testsupport::WriteFile(path, std::string(reinterpret_cast<const char*>(data), size));
  // A fresh name makes the reader open the rewritten file.
  reszip::SetArchive(L"");
  reszip::SetArchive(platform::Utf8ToWide(path));
  std::string entry;
  for (const wchar_t* name : {L"main.xml", L"Skin\\Login.XML", L"./skin//img/a.png", L"x", L"skin/"})
    reszip::Read(name, entry);
  return 0;
}
