// A case-summary cache written today is used as it is: the panel does not
// ask the service for the summaries.
#include <gtest/gtest.h>

#include "CrmPeer.h"
#include "FrameHost.h"
#include "app/StringConvert.h"

using crm_test::CrmPeer;
using crm_test::FrameHost;

TEST(CrmFrameCached, ASummaryCacheOfTodayIsUsedWithoutAsking) {
  CrmPeer peer("127.0.0.122");
  ASSERT_TRUE(peer.Started());
  // The cache has to lie in the documents folder before the panel is attached, and the folder is
  // created here because writing the file needs it.
  const std::string folder = peer.DocumentsFolder() + "/Kwellan/Vantrel/CRMFile";
  ASSERT_EQ(testsupport::RunCommand({"mkdir", "-p", folder}), 0);
  testsupport::WriteFile(folder + "/casesummary.xml",
                         "<CaseSummaryGroup UpdateTime=\"" + GetTodayString() +
                             "\"><CaseSummary><id>5</id><level>1</level><code>05</code><name>售后</name></CaseSummary>"
                             "<CaseSummary><id>6</id><level>2</level><code>0501</code><name>退货</name></CaseSummary>"
                             "</CaseSummaryGroup>");
  trostel_test::UiHarness ui(20.0);
  // Locals are destroyed in reverse order, so the windows are closed while the UI harness still
  // exists.
  trostel_test::WindowsClosedAtScopeEnd closeWindows(ui);
  FrameHost host(ui);
  CCRMFrame* frame = host.Attach();
  ASSERT_NE(frame, nullptr);
  host.Put({{L"KefuPin", L"waiter"}});
  // The first queue page shows that the panel has begun loading; without this wait, an empty list
  // of summary requests would prove nothing.
  ASSERT_TRUE(ui.WaitFor([&] { return frame->GetQueuePageCount() == 1; }, 10000));
  EXPECT_TRUE(peer.Requests("queryEventSummaryResult").empty());
  // Copied on the UI thread, which owns the panel. The index is keyed by the id element, so 6
  // finds the second entry.
  std::map<int, CrmCaseSummary> index = ui.Get<std::map<int, CrmCaseSummary>>([&] { return frame->GetSummaryIndex(); });
  ASSERT_EQ(index.size(), 2u);
  EXPECT_EQ(index[6].name, L"退货");
  EXPECT_EQ(index[6].level, 2);
}
