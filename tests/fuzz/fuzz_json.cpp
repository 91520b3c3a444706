// libFuzzer target: the model's JSON reader against jsoncpp's on any bytes.
// Both must accept the same texts and build the same values (what a failed
// read leaves behind included); the process aborts on the first difference.
#include <json/reader.h>
#include <json/writer.h>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <sstream>
#include <string>

#include "model/JsonAdapter.h"

namespace {

// jsoncpp's own writer shows a value with every byte of its texts; it tells
// an integer from a real ("1" against "1.0") and keeps -0.0.
std::string Show(const Json::Value& value) {
  static const std::unique_ptr<Json::StreamWriter> writer = [] {
    Json::StreamWriterBuilder builder;
    builder["indentation"] = "";
    builder["precision"] = 17;
    builder["emitUTF8"] = true;
    return std::unique_ptr<Json::StreamWriter>(builder.newStreamWriter());
  }();
  std::ostringstream out;
  writer->write(value, &out);
  return out.str();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static const std::unique_ptr<Json::CharReader> reader = [] {
    Json::CharReaderBuilder builder;
    builder["allowComments"] = true;
    builder["collectComments"] = false;
    return std::unique_ptr<Json::CharReader>(builder.newCharReader());
  }();
  const char* begin = reinterpret_cast<const char*>(data);
  Json::Value theirs;
  bool theirsOk = false;
  try {
    theirsOk = reader->parse(begin, begin + size, &theirs, nullptr);
  } catch (const std::exception&) {
    // Nesting past jsoncpp's limit: it throws, the model's reader fails.
    Json::Value ours;
    if (JsonRule::Parse(begin, begin + size, ours)) std::abort();
    return 0;
  }
  Json::Value ours;
  const bool oursOk = JsonRule::Parse(begin, begin + size, ours);
  if (oursOk != theirsOk || Show(ours) != Show(theirs)) {
    std::fprintf(stderr, "jsoncpp %d %s\nmodel   %d %s\n", theirsOk, Show(theirs).c_str(), oursOk, Show(ours).c_str());
    std::abort();
  }
  return 0;
}
