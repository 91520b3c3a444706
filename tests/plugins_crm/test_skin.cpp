// The panel's compiled-in skin: only what the UI library reads, and every
// control the panel and its views look up by name.
#include <gtest/gtest.h>

#include <trostel/UIlib.h>

#include <set>

#include "app/StringConvert.h"
#include "plugins/crm/CrmSkin.h"

// Checks the skin as text, without building a control. A control renamed in the skin but not in
// the code would otherwise surface only when a lookup by name fails at run time.
TEST(CrmSkin, UsesOnlyWhatTheLibraryReadsAndDefinesEveryNamedControl) {
  const std::wstring skin = Utf8ToWide(std::string(CrmSkinText()));
  Trostel::TSkinReport report;
  ASSERT_TRUE(Trostel::CheckSkin(skin.c_str(), report));
  // Problems are listed one by one, so a single run shows them all.
  for (const std::wstring& problem : report.problems) ADD_FAILURE() << WideStringToUtf8(problem);
  // The set drops repeated names, so a smaller size than the report's list means a duplicate, and
  // a lookup by that name would be ambiguous.
  const std::set<std::wstring> names(report.names.begin(), report.names.end());
  EXPECT_EQ(names.size(), report.names.size()) << "a name is given twice";
  for (const wchar_t* name :
       {L"btnPersonalQueue", L"btnEventDetail", L"btnRefresh", L"lbCommonTips", L"MainTab", L"PersonalQueue",
        L"lbQueueCount", L"lbNowPage", L"btnPrePage", L"btnFirstPage", L"btnLastPage", L"btnNextPage", L"txtTurnPage",
        L"btnTurnPage", L"lbFinishCaseCount", L"lbDealingCaseCount", L"lbCloseFailCount", L"lbUnDealCaseCount",
        L"lbDetailEventNum", L"lbDetailOrderNum", L"lbDetailEventState", L"lbDetailEventSource",
        L"lbDetailEventOwner", L"CenterHLUI", L"btnSelectCaseSummary", L"lbCaseSummary", L"FirstSummary",
        L"SecondSummary", L"btnSave", L"btnReturn", L"btnSaveClose", L"lbSaveCloseTips", L"lbSaveTips", L"txtOrderLog",
        L"cbSynOrder", L"btnAddToLogs", L"lbAddToLogsTips", L"btnOrderLog", L"btnWebLeaveMsg", L"btnOrderRework",
        L"btnWOS", L"LogTab", L"CRMOrderLogRoot", L"CRMLeaveMsgRoot", L"CRMOrderReworkRoot", L"WOSRoot",
        L"lbReworkCount", L"lbReworkNowPage", L"btnReworkPrePage", L"btnReworkFirstPage", L"btnReworkLastPage",
        L"btnReworkNextPage", L"txtReworkTurnPage", L"btnReworkTurnPage"}) {
    EXPECT_TRUE(names.count(name)) << WideStringToUtf8(name);
  }
}

// Builds the real control tree and checks the state before any answer arrives. The tips label
// starts hidden because the panel shows it with its failure message, and btnSelectCaseSummary
// starts disabled until the summaries are there.
TEST(CrmSkin, BuildsWithTheInitialStates) {
  Trostel::CDialogBuilder builder;
  const std::wstring skin = Utf8ToWide(std::string(CrmSkinText()));
  Trostel::CControlUI* root = builder.Create(Trostel::STRINGorID(skin.c_str()));
  ASSERT_NE(root, nullptr);
  auto* container = static_cast<Trostel::CContainerUI*>(root->GetInterface(L"Container"));
  ASSERT_NE(container, nullptr);
  // The results are used directly, which relies on the names the previous test looks for.
  auto find = [&](const wchar_t* name) { return container->FindSubControl(name); };
  EXPECT_STREQ(find(L"btnPersonalQueue")->GetText(), L"个人队列");
  EXPECT_EQ(find(L"btnPersonalQueue")->GetBkColor(), 0xFFD1E9F3u);
  EXPECT_FALSE(find(L"lbCommonTips")->IsVisible());
  EXPECT_FALSE(find(L"btnSave")->IsEnabled());
  EXPECT_FALSE(find(L"btnSelectCaseSummary")->IsEnabled());
  EXPECT_STREQ(find(L"lbSaveCloseTips")->GetText(), L"非事件追踪人不能关闭事件");
  // The static_cast does no check at run time, so the element type in the skin must match the
  // class named here.
  EXPECT_TRUE(static_cast<Trostel::CCheckBoxUI*>(find(L"cbSynOrder"))->IsSelected());
  EXPECT_STREQ(find(L"txtTurnPage")->GetText(), L"1");
  EXPECT_EQ(find(L"CenterHLUI")->GetFixedHeight(), 160);
  EXPECT_EQ(static_cast<Trostel::CTileLayoutUI*>(find(L"FirstSummary"))->GetColumns(), 5);
  EXPECT_EQ(static_cast<Trostel::CTileLayoutUI*>(find(L"SecondSummary"))->GetColumns(), 4);
  // The tree was never attached to a window or paint manager, so the test still owns it.
  delete root;
}
