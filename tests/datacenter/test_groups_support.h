// What the team and stored-notice tests share: fresh per-user files for each
// test, and recording windows whose lines show what the data centre's sent
// payloads carried (a team change's gid and name, a team message's text, a
// refusal's text).
#pragma once

#include <string>
#include <vector>

#include "LocalDbTestSupport.h"
#include "RecordingWindows.h"
#include "app/StringConvert.h"
#include "datacenter/DataCenter.h"

namespace dctest {

// The lines of one window, in order.
inline std::vector<std::string> Of(const std::string& window, const std::vector<std::string>& lines) {
  std::vector<std::string> mine;
  for (const std::string& line : lines)
    if (line.compare(0, window.size() + 1, window + ":") == 0) mine.push_back(line);
  return mine;
}

class WindowsTest : public localdbtest::UserDbTest {
 protected:
  void SetUp() override {
    UserDbTest::SetUp();
    windows_.SetDescriber([](const RecordingWindows::Entry& e) -> std::string {
      if (e.message == WM_GROUP_CHANGED) {
        const auto* change = reinterpret_cast<const CDataCenter::GroupChange*>(e.wParam);
        return change->gid + "," + WideStringToUtf8(change->name);
      }
      if (e.message != WM_DATACENTER_NOTIFY) return "";
      if (e.wParam == DCN_GROUP_CHAT_MESSAGE) return reinterpret_cast<const CGroupChatMsg*>(e.lParam)->content;
      if (e.wParam == DCN_SYNC_REFUSED) return WideStringToUtf8(*reinterpret_cast<const std::wstring*>(e.lParam));
      return "";
    });
  }

  // Everything received so far, posted messages included; then forgotten.
  std::vector<std::string> Take() {
    windows_.Drain();
    std::vector<std::string> lines = windows_.Lines();
    windows_.Clear();
    return lines;
  }

  RecordingWindows windows_{{"main", "workbench", "manager", "team"}};
};

}  // namespace dctest
