// libFuzzer target: received chat mark-up through entity decoding, the
// matcher and the element scanner, and arbitrary patterns through the matcher.
#include <cstddef>
#include <cstdint>
#include <string>

#include "app/StringConvert.h"
#include "model/AtlRegex.h"
#include "model/ChatMsgRecord.h"
#include "model/EmoticonTable.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static const bool tableBuilt = BuildEmoticonTable();
  (void)tableBuilt;
  const std::string input(reinterpret_cast<const char*>(data), size);

  // Mark-up, scanned the way a received body is (the scanner itself starts no
  // download), then written back and cut for sending.
  std::vector<Element*> elements;
  ScanHtmlElements(elements, DecodeChatEntities(input), 0);
  std::vector<std::string> pieces;
  SplitElementsForSend(elements, pieces);
  JoinElementsHtml(elements);
  for (Element* element : elements) delete element;

  // Pattern and text: the first line is the pattern.
  const size_t cut = input.find('\n');
  if (cut != std::string::npos) {
    CAtlRegex regex;
    if (regex.Parse(Utf8ToWide(input.substr(0, cut)))) {
      size_t start = 0, length = 0;
      regex.Match(Utf8ToWide(input.substr(cut + 1)), start, length);
    }
  }
  return 0;
}
