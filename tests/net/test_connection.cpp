// The connection's host list and the failures of a connect without a server.
#include <wininet.h>

#include <gtest/gtest.h>

#include "ChatPeer.h"
#include "net/NetworkMgmt.h"

namespace {

using Hosts = std::vector<std::string>;

// Each case loads a host list, steps to a starting index, applies one change and compares list and
// index. A good login rotates the list, so A, B, C at index 1 becomes B, C, A at index 0. A switch
// puts the new host right behind the current one and moves a listed host instead of doubling it. A
// merge keeps the current host in front and drops the other old ones: with B current, X, B, Y
// gives B, X, Y, and index 1 then points at X.
TEST(NetworkConnection, HostListChanges) {
  struct Case {
    const char* name;
    Hosts hosts;
    unsigned index;
    std::function<void(CNetworkConnection&)> change;
    Hosts expected;
    unsigned expectedIndex;
  };
  const Case cases[] = {
      {"login keeps the current host first", {"A", "B", "C"}, 1, [](CNetworkConnection& c) { c.SetLoginState(true); },
       {"B", "C", "A"}, 0},
      {"failed login only rewinds", {"A", "B", "C"}, 2, [](CNetworkConnection& c) { c.SetLoginState(false); },
       {"A", "B", "C"}, 0},
      {"server-requested switch", {"B", "C", "A"}, 0, [](CNetworkConnection& c) { c.OnSwitchHost("D"); },
       {"B", "D", "C", "A"}, 0},
      {"switch to a listed host", {"B", "C", "A"}, 0, [](CNetworkConnection& c) { c.OnSwitchHost("A"); },
       {"B", "A", "C"}, 0},
      {"merge keeps the index", {"A", "B"}, 1, [](CNetworkConnection& c) { c.MergeHostList({"X", "B", "Y"}); },
       {"B", "X", "Y"}, 1},
  };
  for (const Case& test : cases) {
    SCOPED_TRACE(test.name);
    nettest::Recorder recorder;
    CNetworkMgmt session(&recorder);
    CNetworkConnection& connection = *session.Connection();
    connection.SetHostList(test.hosts);
    // A fresh list starts at index 0, so this many steps reach the case's starting host.
    for (unsigned i = 0; i < test.index; ++i) connection.AdvanceIndex();
    test.change(connection);
    EXPECT_EQ(test.expected, connection.Hosts());
    EXPECT_EQ(test.expectedIndex, connection.Index());
  }
}

TEST(NetworkConnection, AnExhaustedHostListIsReportedOnce) {
  platform::SetConnectedStateOverride(1);
  nettest::Recorder recorder;
  {
    // The session ends with this block, while the recorder it reports to still exists.
    CNetworkMgmt session(&recorder);
    // Nothing listens on the first; the second does not resolve.
    session.Connection()->SetHostList({"127.0.0.13", "no-such-host.invalid"});
    CLoginSuccessInfo login;
    session.Connection()->StartConnect(login);
    ASSERT_TRUE(nettest::WaitUntil([&] { return !recorder.Statuses().empty(); }));
    // A second report could only follow the first, so the test waits a little longer before
    // counting.
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
  }
  ASSERT_EQ(1u, recorder.Statuses().size());
  EXPECT_FALSE(recorder.Statuses()[0].success);
  EXPECT_FALSE(recorder.Statuses()[0].reconnect);
  platform::SetConnectedStateOverride(-1);
}

TEST(NetworkConnection, DestroyingASessionEndsAnAttemptWithoutReports) {
  nettest::Recorder recorder;
  // Offline: the reconnect thread is held in its wait for the network.
  platform::SetConnectedStateOverride(0);
  {
    CNetworkMgmt session(&recorder);
    session.Connection()->SetHostList({"127.0.0.13"});
    session.Connection()->StartReConnect();
    // Gives the reconnect thread time to reach its wait, so that the destructor meets an attempt
    // under way.
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
  }
  platform::SetConnectedStateOverride(-1);
  EXPECT_TRUE(recorder.Statuses().empty());
}

}  // namespace
