// Second client process of the usage-statistics tests. "store <count> <tag>"
// stores <count> message-box records whose event carries so = tag and
// num = 0, 1, ...; "upload <count> <tag>" runs the upload routine <count>
// times. The store and the service come from VANTREL_DOCUMENTS and
// VANTREL_SETTINGS.
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <string>

#include "app/StringConvert.h"
#include "app/UsageStatistics.h"

int main(int argc, char** argv) {
  if (argc != 4) {
    fprintf(stderr, "usage: %s store|upload count tag\n", argv[0]);
    return 2;
  }
  const std::string role = argv[1];
  const int count = atoi(argv[2]);
  CUsageStatistics* statistics = CUsageStatistics::GetInstance();
  statistics->SetPin(Utf8ToWide(argv[3]));
  for (int i = 0; i < count; ++i) {
    if (role == "store") {
      statistics->AddMessageRecords({{"2026-12-17 08:00:00", "op", argv[3], "1", std::to_string(i)}});
      usleep(1000);
    } else if (role == "upload") {
      UploadStatistics(statistics);
      usleep(20000);
    } else {
      return 2;
    }
  }
  return 0;
}
