// Python's own JSON writer as the outside reference for the compact writer.
#pragma once

#include <gtest/gtest.h>
#include <json/json.h>

#include <sstream>
#include <string>
#include <vector>

#include "TestSupport.h"

namespace modeltest {

// Python's sort_keys/compact/raw-UTF-8 dump of each value, with the final
// "\n". The values travel to python through jsoncpp's own writer, so python
// sees the object, not our text of it.
inline std::vector<std::string> PythonDumps(const std::vector<Json::Value>& values) {
  Json::StreamWriterBuilder builder;
  builder["indentation"] = "";
  builder["emitUTF8"] = false;  // \u escapes keep every document on one line
  std::string input;
  for (const Json::Value& value : values) input += Json::writeString(builder, value) + "\n";
  const std::string script =
      "import sys, json\n"
      "for line in sys.stdin.buffer.read().decode('utf-8').splitlines():\n"
      "    text = json.dumps(json.loads(line), sort_keys=True, separators=(',', ':'), ensure_ascii=False) + '\\n'\n"
      "    sys.stdout.buffer.write(text.encode('utf-8', 'surrogatepass').hex().encode() + b'\\n')\n";
  std::string output;
  std::vector<std::string> dumps;
  if (testsupport::RunCommand({testsupport::Python(), "-c", script}, &output, input) != 0) return dumps;
  std::istringstream lines(output);
  std::string hex;
  while (std::getline(lines, hex)) {
    std::string bytes;
    for (size_t i = 0; i + 1 < hex.size(); i += 2) bytes.push_back(static_cast<char>(std::stoi(hex.substr(i, 2), nullptr, 16)));
    dumps.push_back(bytes);
  }
  return dumps;
}

inline std::string PythonDump(const Json::Value& value) {
  std::vector<std::string> dumps = PythonDumps({value});
  return dumps.empty() ? "<python failed>" : dumps[0];
}

// The value of a JSON text, for building fixtures compactly.
inline Json::Value J(const std::string& text) {
  Json::Value value;
  Json::CharReaderBuilder builder;
  std::istringstream in(text);
  std::string errors;
  if (!Json::parseFromStream(builder, in, &value, &errors)) ADD_FAILURE() << "bad fixture: " << text;
  return value;
}

}  // namespace modeltest

#include "model/JsonAdapter.h"
#include "model/JsonSerializable.h"

namespace modeltest {

// The compact text of what a record writes.
inline std::string WriteRecord(IJsonSerializable& record) {
  Json::Value object;
  record.ToJson(object);
  return JsonRule::Write(object);
}

// Checks that each record's line equals python's dump of the same object.
inline void ExpectWritesLikePython(const std::vector<IJsonSerializable*>& records) {
  std::vector<Json::Value> objects;
  for (IJsonSerializable* record : records) {
    objects.emplace_back();
    record->ToJson(objects.back());
  }
  std::vector<std::string> expected = PythonDumps(objects);
  ASSERT_EQ(expected.size(), objects.size());
  for (size_t i = 0; i < objects.size(); ++i) EXPECT_EQ(JsonRule::Write(objects[i]), expected[i]) << "record " << i;
}

// Runs `read` and returns the conversion error it raised, or "" for none.
template <class Read>
std::string ErrorOf(Read read) {
  try {
    read();
  } catch (const std::runtime_error& error) {
    return error.what();
  }
  return "";
}

}  // namespace modeltest
