/*
 * Stands up the two servers the crash reporter talks to and runs the reporter against them. Start
 * comes first: it lays out the temporary directory with the settings, the private dump folder and
 * an empty record file, then starts both peers. The defect service shares files with the tests,
 * one for its records and one for its answer mode, so WaitForReports polls a file through Reports,
 * while StoredLink and Download ask the storage.
 */
#include "ReporterPeers.h"

#include <gtest/gtest.h>
#include <json/json.h>

#include <sys/stat.h>

#include <chrono>
#include <thread>

bool ReporterPeers::Start(const std::string& storageAddr, const std::string& defectAddr) {
  defectAddr_ = defectAddr;
  testsupport::WriteFile(dir.file("Vantrel.settings"),
                         "StorageHostName=" + std::string("http://") + storageAddr + "/\n" +
                             "StorageAccessKey=" + StoragePeer::kAccessKey + "\n" +
                             "StorageSecretKey=" + StoragePeer::kSecretKey + "\n" + "DefaultChatHost=" + defectAddr +
                             "\n");
  testsupport::WriteFile(dir.file("records"), "");
  // mkdir makes one level at a time, so tmp comes before the folder inside it. The reporter
  // refuses dumps from a folder the group may enter, hence 0700.
  mkdir(dir.file("tmp").c_str(), 0700);
  mkdir(DumpFolder().c_str(), 0700);
  if (!storage.Start(storageAddr)) return false;
  bool up = testsupport::StartPeer(defect_, "defect_service", defectAddr, 80,
                                   {"--record", dir.file("records"), "--control", dir.file("control")});
  EXPECT_TRUE(up) << "defect peer did not start on " << defectAddr;
  return up;
}

std::map<std::string, std::string> ReporterPeers::Environment() const {
  return {{"VANTREL_SETTINGS", dir.file("Vantrel.settings")}, {"TMPDIR", dir.file("tmp")}};
}

std::string ReporterPeers::WriteDump(const std::string& bytes, const std::string& name) {
  const std::string path = DumpFolder() + "/" + name;
  testsupport::WriteFile(path, bytes);
  return path;
}

// The result is a raw wait status, which callers take apart with WIFEXITED and WEXITSTATUS.
int ReporterPeers::RunReporter(const char* argument) {
  std::vector<std::string> argv = {testsupport::BinDir() + "/Mireth"};
  if (argument) argv.push_back(argument);
  testsupport::ChildProcess reporter;
  EXPECT_TRUE(reporter.Start(argv, Environment(), dir.file("reporter-output")));
  return reporter.Wait(std::chrono::seconds(60));
}

std::vector<std::string> ReporterPeers::Reports() {
  std::vector<std::string> lines;
  const std::string text = testsupport::ReadFile(dir.file("records"));
  for (size_t pos = 0, end; pos < text.size(); pos = end + 1) {
    end = text.find('\n', pos);
    if (end == std::string::npos) end = text.size();
    lines.push_back(text.substr(pos, end - pos));
  }
  return lines;
}

// The count covers all records since Start, as nothing here empties the file between runs: a
// second run waits for 2.
bool ReporterPeers::WaitForReports(size_t count) {
  for (auto end = std::chrono::steady_clock::now() + std::chrono::seconds(30); std::chrono::steady_clock::now() < end;) {
    if (Reports().size() >= count) return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  return false;
}

void ReporterPeers::DefectMode(const std::string& mode) { testsupport::WriteFile(dir.file("control"), mode); }

// The values go in without JSON escaping, so they must hold no quotes or backslashes.
std::string ReporterPeers::ExpectedReport(const std::string& link, const std::string& pin, const std::string& sid) {
  return R"({"developMessage":"vantrel crash a error!","errorMessage":"vantrel crash a error!","fileLink":")" + link +
         R"(","pin":")" + pin + R"(","sid":")" + sid + "\"}\n";
}

std::string ReporterPeers::StoredLink() {
  const std::vector<std::string> objects = storage.Objects();
  return objects.size() == 1 ? storage.Endpoint() + "outLinkServicePoint/" + objects[0] : "";
}

// A failure comes back as a text naming the status, so a comparison with the dump's bytes fails
// and shows why.
std::string ReporterPeers::Download(const std::string& link) {
  const std::string prefix = storage.Endpoint();
  if (link.rfind(prefix, 0) != 0) return "<not a link of the storage>";
  int status = 0;
  std::string body = storage.Get("/" + link.substr(prefix.size()), &status);
  return status == 200 ? body : "<status " + std::to_string(status) + ">";
}

namespace {

Json::Value Parse(const std::string& record) {
  Json::Value value;
  Json::CharReaderBuilder builder;
  std::string errors;
  std::unique_ptr<Json::CharReader> reader(builder.newCharReader());
  reader->parse(record.data(), record.data() + record.size(), &value, &errors);
  return value;
}

}  // namespace

std::string Arg0Of(const std::string& record) {
  const Json::Value value = Parse(record);
  return value["arg0"].isString() ? value["arg0"].asString() : "";
}

// Without indentation an empty array prints as [] on one line; a record that lacks the member
// prints null, so the two stay apart.
std::string ErrorsOf(const std::string& record) {
  Json::StreamWriterBuilder writer;
  writer["indentation"] = "";
  writer["emitUTF8"] = true;
  return Json::writeString(writer, Parse(record)["errors"]);
}
