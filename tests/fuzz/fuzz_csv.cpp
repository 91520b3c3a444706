// libFuzzer target: the delimited text reader (quick-reply import) on any
// file: the header, every row and the column look-ups, and the line splitter
// on the raw bytes.
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include <win/utf8.h>

#include "TestSupport.h"
#include "app/CsvFile.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static const testsupport::TempDir* folder = new testsupport::TempDir;
  const std::string text(reinterpret_cast<const char*>(data), size);
  const std::string path = folder->file("replies.csv");
  testsupport::WriteFile(path, text);

  CCsvFile csv;
  if (csv.Open(platform::Utf8ToWide(path), true)) {
    const int title = csv.FindColumn("标题");
    const int content = csv.FindColumn("内容");
    std::string cells;
    while (csv.ReadRow()) {
      const std::vector<std::string>& row = csv.Row();
      for (int column : {title, content})
        if (column >= 0 && size_t(column) < row.size()) cells += row[size_t(column)];
    }
    csv.Close();
  }
  std::vector<std::string> fields;
  CCsvFile::SplitLine(text, fields);
  return 0;
}
