// The crash reporter's peers: the object storage and the defect service
// (tests/peers/defect_service.py), with a settings file that points the
// reporter at them, and runs of the real Mireth program.
#pragma once

#include <map>
#include <string>
#include <vector>

#include "StoragePeer.h"
#include "TestSupport.h"

class ReporterPeers {
 public:
  // Storage on storageAddr:80, the defect service on defectAddr:80.
  bool Start(const std::string& storageAddr, const std::string& defectAddr);

  // The settings every program run here reads (VANTREL_SETTINGS) and its
  // temporary folder (TMPDIR).
  std::map<std::string, std::string> Environment() const;
  // The client's dump folder of those runs ("Vantrel" in their temporary
  // folder, private), and a dump written there.
  std::string DumpFolder() const { return dir.file("tmp/Vantrel"); }
  std::string WriteDump(const std::string& bytes, const std::string& name = kDumpName);
  static constexpr const char* kDumpName = "4.5.13240-20261218-061502-4242-4243.dmp";
  // Runs Mireth with `argument` (none when null); its exit status.
  int RunReporter(const char* argument);

  // The defect service's records, one JSON object per request.
  std::vector<std::string> Reports();
  // Waits (bounded) until `count` reports arrived.
  bool WaitForReports(size_t count);
  // Answer mode of the defect service: "ok", "fault", "stall".
  void DefectMode(const std::string& mode);

  // The report the reporter must send for these values, byte for byte.
  static std::string ExpectedReport(const std::string& link, const std::string& pin, const std::string& sid);
  // The link the storage gives the one stored object (empty when not one).
  std::string StoredLink();
  // The bytes behind a link the storage returned.
  std::string Download(const std::string& link);

  StoragePeer storage;
  testsupport::TempDir dir;

 private:
  testsupport::ChildProcess defect_;
  std::string defectAddr_;
};

// The "arg0" text of one record line (JSON-decoded); empty when absent.
std::string Arg0Of(const std::string& record);
// The "errors" array of one record line as it stands in the JSON.
std::string ErrorsOf(const std::string& record);
