// The history pager against real controls and a real encrypted chat store:
// a walk over the arrows as a table (page asked, page the store answered,
// what the controls show), the search text and dates it reads, and a window
// without the pager's controls.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "SkinWindow.h"
#include "UiHarness.h"
#include "app/StringConvert.h"
#include "localdb/ChatRecord.h"
#include "tests/localdb/LocalDbTestSupport.h"
#include "ui/chat/HistoryPager.h"

using namespace Trostel;

namespace {

const wchar_t kPagerSkin[] = LR"(<Window size="400,120"><VerticalLayout>
  <RichEdit name="txtCondition" height="22"/>
  <HorizontalLayout height="22"><Edit name="txtStartDate"/><Edit name="txtEndDate"/></HorizontalLayout>
  <HorizontalLayout height="22">
    <Button name="btnFirst" width="20"/><Button name="btnPrev" width="20"/>
    <Edit name="txtIdx" width="30" readonly="true"/><Label name="lblTotal" width="65" text="页/共0页"/>
    <Button name="btnNext" width="20"/><Button name="btnLast" width="20"/>
  </HorizontalLayout>
</VerticalLayout></Window>)";

constexpr char kPeer[] = "colleague_wang";

CChatMsgRecord Message(const std::string& stamp, const std::string& text) {
  CChatMsgRecord record;
  record.ownsElements = true;
  record.sid = record.pin = kPeer;
  record.stamp = stamp;
  auto* part = new TextEle;
  part->content = text;
  record.elements.push_back(part);
  return record;
}

// 121 messages on 2014-03-01 (three pages: 60, 60, 1), five of them about
// shipping, then one at the last second of 2014-03-02 and one at the first
// of the 3rd.
void Seed() {
  for (int i = 0; i < 121; ++i) {
    char stamp[32];
    snprintf(stamp, sizeof stamp, "2014-03-01 %02d:%02d:00", 8 + i / 60, i % 60);
    const std::string text = i % 25 == 3 ? "明天发货 " + std::to_string(i) : "消息 " + std::to_string(i);
    ASSERT_EQ(0, LocalDAL::CChatRecord::AddMessage(Message(stamp, text)));
  }
  ASSERT_EQ(0, LocalDAL::CChatRecord::AddMessage(Message("2014-03-02 23:59:59", "last second")));
  ASSERT_EQ(0, LocalDAL::CChatRecord::AddMessage(Message("2014-03-03 00:00:00", "next day")));
}

struct Shown {
  std::wstring index, total;
  bool first, prev, next, last;
  bool operator==(const Shown& o) const {
    return index == o.index && total == o.total && first == o.first && prev == o.prev && next == o.next &&
           last == o.last;
  }
};

std::ostream& operator<<(std::ostream& out, const Shown& s) {
  return out << WideStringToUtf8(s.index) << " " << WideStringToUtf8(s.total) << " arrows " << s.first << s.prev
             << s.next << s.last;
}

class HistoryPagerTest : public localdbtest::UserDbTest {
 protected:
  void SetUp() override {
    UserDbTest::SetUp();
    window = ui.Get<trostel_test::SkinWindow*>([] { return trostel_test::SkinWindow::Open(kPagerSkin); });
    pager.manager = &window->GetPaintManager();
  }
  void TearDown() override {
    ui.DestroyAllWindows();
    UserDbTest::TearDown();
  }
  void SetText(LPCTSTR name, const std::wstring& text) {
    ui.Run([&] { window->Find(name)->SetText(text.c_str()); });
  }
  // One arrow as a chat window runs it: query, read the page, show it.
  // Gives the first message's text of the page.
  std::string Move(int move, LocalDAL::HistoryQuery* asked = nullptr) {
    std::string first;
    ui.Run([&] {
      LocalDAL::HistoryQuery query;
      pager.ReadQuery(move, query);
      if (asked) *asked = query;
      std::vector<CChatMsgRecord> page;
      EXPECT_EQ(0, LocalDAL::CChatRecord::GetHistoryMsg(kPeer, query, &page));
      pager.UpdatePageInfo(query.page, query.pageCount);
      if (!page.empty() && !page.front().elements.empty()) first = page.front().elements.front()->content;
      for (CChatMsgRecord& record : page) record.ownsElements = true;
    });
    return first;
  }
  Shown Controls() {
    return ui.Get<Shown>([&] {
      auto on = [&](LPCTSTR name) { return window->Find(name)->IsEnabled(); };
      return Shown{window->Find(L"txtIdx")->GetText().str(), window->Find(L"lblTotal")->GetText().str(),
                   on(L"btnFirst"), on(L"btnPrev"), on(L"btnNext"), on(L"btnLast")};
    });
  }

  trostel_test::UiHarness ui;
  trostel_test::SkinWindow* window = nullptr;
  CHistoryPager pager;
};

TEST_F(HistoryPagerTest, ArrowsWalkThePagesAsTheStoreAnswers) {
  Seed();
  SetText(L"txtEndDate", L"2014-03-01");
  struct Step {
    int move;
    int asked;                // page the pager asks for
    const char* firstText;    // first message of the page read
    Shown shown;
  };
  const Step steps[] = {
      // A fresh pager asks "last" as page 0; the store answers the last page.
      {HISTORY_LAST, 0, "消息 120", {L"3", L"页/共3页", true, true, false, false}},
      {HISTORY_NEXT, 3, "消息 120", {L"3", L"页/共3页", true, true, false, false}},
      {HISTORY_PREV, 2, "消息 60", {L"2", L"页/共3页", true, true, true, true}},
      {HISTORY_PREV, 1, "消息 0", {L"1", L"页/共3页", false, false, true, true}},
      {HISTORY_PREV, 1, "消息 0", {L"1", L"页/共3页", false, false, true, true}},
      {HISTORY_NEXT, 2, "消息 60", {L"2", L"页/共3页", true, true, true, true}},
      {HISTORY_FIRST, 1, "消息 0", {L"1", L"页/共3页", false, false, true, true}},
      {HISTORY_LAST, 3, "消息 120", {L"3", L"页/共3页", true, true, false, false}},
      {7, 1, "消息 0", {L"1", L"页/共3页", false, false, true, true}},  // an unknown move: the first page
  };
  for (const Step& step : steps) {
    SCOPED_TRACE(step.firstText);
    LocalDAL::HistoryQuery asked;
    EXPECT_EQ(Move(step.move, &asked), step.firstText);
    EXPECT_EQ(asked.page, step.asked);
    EXPECT_EQ(asked.pageSize, 60);
    EXPECT_EQ(asked.pageCount, 0);
    EXPECT_EQ(Controls(), step.shown);
  }
}

TEST_F(HistoryPagerTest, TheSearchTextAndTheDatesNarrowThePages) {
  Seed();
  // Five messages mention shipping: one page, no arrow.
  SetText(L"txtCondition", L"发货");
  EXPECT_EQ(Move(HISTORY_LAST), "明天发货 3");
  EXPECT_EQ(Controls(), (Shown{L"1", L"页/共1页", false, false, false, false}));

  // Nothing matches: the store answers 0 of 0, which stands as the last page.
  pager.Reset();
  SetText(L"txtCondition", L"退款");
  EXPECT_EQ(Move(HISTORY_LAST), "");
  EXPECT_EQ(Controls(), (Shown{L"0", L"页/共0页", true, true, false, false}));

  // An end date takes its whole day, the start date from its first second.
  pager.Reset();
  SetText(L"txtCondition", L"");
  SetText(L"txtStartDate", L"2014-03-02");
  SetText(L"txtEndDate", L"2014-03-02");
  LocalDAL::HistoryQuery asked;
  EXPECT_EQ(Move(HISTORY_LAST, &asked), "last second");
  EXPECT_EQ(asked.startTime, L"2014-03-02 00:00:00");
  EXPECT_EQ(asked.endTime, L"2014-03-02 23:59:59");
  EXPECT_EQ(asked.keyword, L"");
  EXPECT_EQ(Controls(), (Shown{L"1", L"页/共1页", false, false, false, false}));
}

TEST_F(HistoryPagerTest, AWindowWithoutThePagersControlsIsLeftAlone) {
  Seed();
  auto* bare = ui.Get<trostel_test::SkinWindow*>([] {
    return trostel_test::SkinWindow::Open(LR"(<Window size="200,80"><VerticalLayout>
      <Label name="lblTotal" text="unchanged?"/><Button name="btnNext"/></VerticalLayout></Window>)");
  });
  CHistoryPager other(&bare->GetPaintManager());
  CHistoryPager none;
  ui.Run([&] {
    LocalDAL::HistoryQuery query;
    other.ReadQuery(HISTORY_LAST, query);
    EXPECT_TRUE(query.keyword.empty() && query.startTime.empty() && query.endTime.empty());
    std::vector<CChatMsgRecord> page;
    ASSERT_EQ(0, LocalDAL::CChatRecord::GetHistoryMsg(kPeer, query, &page));
    for (CChatMsgRecord& record : page) record.ownsElements = true;
    EXPECT_EQ(page.size(), 3u);  // 123 messages: the last page holds three
    other.UpdatePageInfo(query.page, query.pageCount);
    EXPECT_EQ(bare->Find(L"lblTotal")->GetText().str(), std::wstring(L"页/共3页"));
    EXPECT_FALSE(bare->Find(L"btnNext")->IsEnabled());
    none.ReadQuery(HISTORY_NEXT, query);
    none.UpdatePageInfo(2, 3);
    EXPECT_EQ(none.currentPage, 2);
    EXPECT_EQ(none.pageCount, 3);
  });
}

}  // namespace
