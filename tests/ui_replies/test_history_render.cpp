// The message manager's page drawn into a real rich edit: system rows
// turned into records, a date line per new day, header names and colours by
// origin, the body font rule, own messages in the history font, and a file
// link keeping its own format.
#include <gtest/gtest.h>

#include <trostel/UIlib.h>

#include "../trostel/RichEditFixtures.h"
#include "app/StringConvert.h"
#include "TestSupport.h"
#include "ui/replies/HistoryRender.h"

using namespace Trostel;

namespace {

// A rich edit attached to its own paint manager and given a size, so that RenderRecords works on a
// real control. Positions from Find are passed straight to FormatAt and IndentAt, which relies on
// Text keeping one character for each position in the control.
struct View {
  CPaintManagerUI pm;
  CRichEditUI* edit = new CRichEditUI;
  View() {
    pm.AttachDialog(edit);
    edit->SetPos({0, 0, 500, 300});
  }
  CRichEditUI* operator->() { return edit; }
  // Paragraph ends read as "\n".
  std::wstring Text() const {
    // The range from 0 to -1 is the whole text. Each CR is replaced by a single LF, so the length
    // and all positions stay the same.
    std::wstring text = edit->GetTextRange(0, -1).str();
    for (wchar_t& c : text)
      if (c == L'\r') c = L'\n';
    return text;
  }
  // A missing text gives npos, which the cast turns into -1; callers can test for a negative
  // position.
  LONG Find(const std::wstring& text) const { return static_cast<LONG>(Text().find(text)); }
  CHARFORMAT2W FormatAt(LONG cp) const {
    CHARFORMAT2W format{};
    // The structure's size tells a rich edit which version of the format it is given, so it has to
    // be set before the query.
    format.cbSize = sizeof format;
    EXPECT_TRUE(edit->GetCharFormat(cp, format));
    return format;
  }
  LONG IndentAt(LONG cp) const {
    PARAFORMAT2 para{};
    para.cbSize = sizeof para;
    EXPECT_TRUE(edit->GetParaFormat(cp, para));
    return para.dxStartIndent;
  }
};

// The nickname callback puts brackets around every pin but the own one. A bracketed name in the
// page therefore went through the lookup, while a bare 客服 or 系统 did not. The own font differs from
// the one in Record in colour, so the two can be told apart.
HistoryPageContext Context() {
  HistoryPageContext context;
  context.conversation = L"cust01";
  context.ownPin = L"waiter01";
  context.ownFont.cbSize = sizeof context.ownFont;
  context.ownFont.dwMask = 0xE0000007;
  context.ownFont.yHeight = 200;
  context.ownFont.dwEffects = CFE_ITALIC;
  context.ownFont.crTextColor = RGB(7, 8, 9);
  wcscpy(context.ownFont.szFaceName, L"宋体");
  context.nickname = [](const std::wstring& pin) { return pin == L"waiter01" ? L"小王" : L"[" + pin + L"]"; };
  return context;
}

CChatMsgRecord Record(int origin, const std::string& stamp, const std::string& text) {
  CChatMsgRecord record;
  record.ownsElements = true;
  record.msgHaveFlag = origin;
  record.stamp = stamp;
  record.fontSize = 12;
  record.fontColor = RGB(200, 10, 20);
  auto* element = new TextEle;
  element->content = text;
  record.elements.push_back(element);
  return record;
}

// at() throws on a record without elements, so a conversion that produced none fails the test
// instead of reading outside the vector.
std::string TextOf(const CChatMsgRecord& record) { return record.elements.at(0)->content; }

}  // namespace

TEST(HistoryRender, SystemRowsBecomeOneRecordEachWithTheirSenderAndText) {
  CSysMessageRecord notice;
  notice.createtime = L"2026-12-01 08:00:00";
  notice.title = L"停机公告";
  notice.summary = L"今晚维护";
  std::vector<CChatMsgRecord> notices = NoticesToRecords({notice});
  ASSERT_EQ(notices.size(), 1u);
  EXPECT_EQ(notices[0].from, "通知消息");
  EXPECT_EQ(notices[0].stamp, "2026-12-01 08:00:00");
  EXPECT_EQ(TextOf(notices[0]), "停机公告 \n今晚维护");
  EXPECT_EQ(notices[0].msgHaveFlag, 0);
  EXPECT_EQ(notices[0].fontName, "宋体");
  EXPECT_EQ(notices[0].fontSize, 14);
  EXPECT_TRUE(notices[0].ownsElements);

  struct Case {
    int type;
    std::string sender;
  } orderCases[] = {{1, "新增订单"}, {2, "锁定订单"}, {3, "删除订单"}, {7, "订单"}, {0, "订单"}};
  // The sender's name also opens the body, followed by the order id and the content on a new line;
  // type 1 gives "新增订单 9001". Types 7 and 0 share the general name. The markup characters must
  // stay unescaped, because this text is for display and not for XML.
  for (const Case& c : orderCases) {
    COrderMessageRecord order;
    order.type = c.type;
    order.orderId = L"9001";
    order.content = L"<b>&";
    order.createtime = L"2026-12-02 09:00:00";
    std::vector<CChatMsgRecord> orders = OrdersToRecords({order});
    EXPECT_EQ(orders.at(0).from, c.sender);
    EXPECT_EQ(TextOf(orders.at(0)), c.sender + " 9001 \n<b>&");
  }

  CUnifiedSysMsgRecord withSubject, without;
  withSubject.subtypedesc = L"促销价修改";
  withSubject.subject = L"价格";
  withSubject.content = L"已改";
  without.subtypedesc = L"售后";
  without.content = L"退货";
  std::vector<CChatMsgRecord> unified = UnifiedToRecords({withSubject, without});
  ASSERT_EQ(unified.size(), 2u);
  EXPECT_EQ(unified[0].from, "促销价修改");
  EXPECT_EQ(TextOf(unified[0]), "价格 \n已改");
  EXPECT_EQ(TextOf(unified[1]), "退货");
}

// Origin 0 looks up the conversation when from is empty and from itself otherwise, which is how
// the system rows show their sender. Origin 4 always looks up from, and 5 stands for an unlisted
// value that is drawn like the system.
TEST(HistoryRender, HeaderNameAndColourFollowTheOrigin) {
  struct Case {
    int origin;
    std::string from;
    std::wstring name;
    COLORREF colour;
  } cases[] = {
      {0, "", L"[cust01]", RGB(90, 190, 59)},      {0, "通知消息", L"[通知消息]", RGB(90, 190, 59)},
      {1, "", L"小王", RGB(48, 160, 201)},          {2, "", L"客服", RGB(255, 0, 0)},
      {3, "", L"系统", RGB(153, 153, 153)},         {4, "member7", L"[member7]", RGB(90, 190, 59)},
      {5, "", L"系统", RGB(153, 153, 153)},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.origin);
    View view;
    std::vector<CChatMsgRecord> records;
    records.push_back(Record(c.origin, "2026-12-18 09:05:07", "hi"));
    records.back().from = c.from;
    RenderRecords(view.edit, records, Context());
    const LONG header = view.Find(c.name + L"\t2026-12-18 09:05:07 \n");
    ASSERT_GE(header, 0) << WideStringToUtf8(view.Text());
    EXPECT_EQ(view.FormatAt(header).crTextColor, c.colour);
    EXPECT_EQ(view.IndentAt(header), 0);
    // The body is indented by 220 twips while its header starts at the margin, so the two need
    // separate paragraph formats.
    EXPECT_EQ(view.IndentAt(view.Find(L"hi")), 220);
  }
}

// The first two records share a day and get one date line between them. The third has a stamp
// without a date and gets none, and the fourth opens the second day.
TEST(HistoryRender, ADateLineOpensEveryNewDayOnly) {
  View view;
  std::vector<CChatMsgRecord> records;
  records.push_back(Record(0, "2026-12-17 23:59:59", "a"));
  records.push_back(Record(1, "2026-12-17 23:59:59", "b"));
  records.push_back(Record(0, "nodate", "c"));
  records.push_back(Record(0, "2026-12-18 00:00:00", "d"));
  RenderRecords(view.edit, records, Context());
  const std::wstring text = view.Text();
  auto count = [&](const std::wstring& needle) {
    size_t n = 0;
    for (size_t at = text.find(needle); at != std::wstring::npos; at = text.find(needle, at + 1)) ++n;
    return n;
  };
  // The two spaces on both sides belong to the date line. In a header the date follows a tab and
  // precedes a time, so headers are not counted.
  EXPECT_EQ(count(L"  2026-12-17  "), 1u);
  EXPECT_EQ(count(L"  2026-12-18  "), 1u);
  // The line comes before its day's first header, framed by the picture.
  EXPECT_LT(view.Find(L"  2026-12-18  "), view.Find(L"\t2026-12-18 00:00:00 \nd"));
  EXPECT_GT(view.Find(L"  2026-12-18  "), view.Find(L"nodate"));
  // The search runs backwards from the date, so a result of 0 means that the page begins with this
  // line's lead-in and that it does not occur again before the date.
  EXPECT_EQ(text.rfind(L"\n \t\t", view.Find(L"  2026-12-17  ")), 0u);
  EXPECT_EQ(view->GetObjectCount(), 4);  // two pictures per date line
  LONG at = -1;
  TRichEditObject* object = view->GetObjectAt(0, &at);
  ASSERT_NE(object, nullptr);
  EXPECT_NE(object->sPath.str().find(L"horizontal_border.bmp"), std::wstring::npos);
  EXPECT_EQ(HistoryDateOf("2026-12-18 00:00:00"), L"2026-12-18");
  // A date without a time part after it yields an empty string, just as a stamp with no date would
  // be expected to open no new day.
  EXPECT_EQ(HistoryDateOf("2026-12-18"), L"");
}

// Sizes of 9, 14 and 32 points are converted at 20 twips a point, so 14 gives 280. The values 0, 8
// and 40 are not accepted and fall back to 200 twips, which is 10 points.
TEST(HistoryRender, BodiesTakeTheirSizeRuleAndOwnMessagesTheHistoryFont) {
  struct Case {
    int points;
    LONG twips;
  } cases[] = {{8, 200}, {9, 180}, {14, 280}, {32, 640}, {40, 200}, {0, 200}};
  for (const Case& c : cases) EXPECT_EQ(HistoryBodyTwips(c.points), c.twips) << c.points;

  View view;
  std::vector<CChatMsgRecord> records;
  records.push_back(Record(0, "2026-12-18 09:00:00", "theirs"));
  records.back().fontSize = 40;
  // This record carries the same colour and face settings as any other from Record, so the values
  // checked below can only come from the context's own font.
  records.push_back(Record(1, "2026-12-18 09:01:00", "mine"));
  RenderRecords(view.edit, records, Context());
  CHARFORMAT2W theirs = view.FormatAt(view.Find(L"theirs"));
  EXPECT_EQ(theirs.yHeight, 200);
  EXPECT_EQ(theirs.crTextColor, static_cast<COLORREF>(RGB(200, 10, 20)));
  CHARFORMAT2W mine = view.FormatAt(view.Find(L"mine"));
  EXPECT_EQ(mine.crTextColor, static_cast<COLORREF>(RGB(7, 8, 9)));
  EXPECT_TRUE(mine.dwEffects & CFE_ITALIC);
  EXPECT_STREQ(mine.szFaceName, L"宋体");
  CHARRANGE selection = view->GetSel();
  EXPECT_EQ(selection.cpMin, selection.cpMax);
}

// The link shows a fixed word, and its target is the element's local path. The second record is
// there to prove that link formatting ends with the file and does not run on into the following
// header or body.
TEST(HistoryRender, AFileLinkKeepsItsFormatAndLinksToTheLocalPath) {
  View view;
  std::vector<CChatMsgRecord> records;
  records.push_back(Record(0, "2026-12-18 09:00:00", "见附件"));
  auto* file = new FileEle;
  file->content = "/tmp/files/报价.xlsx";
  file->fileName = "报价.xlsx";
  records.back().elements.push_back(file);
  records.push_back(Record(0, "2026-12-18 09:02:00", "next"));
  RenderRecords(view.edit, records, Context());
  const LONG link = view.Find(L"下载");
  ASSERT_GT(link, 0);
  EXPECT_EQ(view->GetLinkAt(link).str(), L"/tmp/files/报价.xlsx");
  EXPECT_TRUE(view.FormatAt(link).dwEffects & CFE_LINK);
  // The next header is no link.
  EXPECT_TRUE(view->GetLinkAt(view.Find(L"[cust01]\t2026-12-18 09:02:00")).IsEmpty());
  EXPECT_FALSE(view.FormatAt(view.Find(L"next")).dwEffects & CFE_LINK);
}

// Nothing is configured here, so these are the values used without stored settings: 200 twips, no
// effects, and the same mask that Context gives its own font.
TEST(HistoryRender, TheOwnFontComesFromTheChatFontSettingsWithItsOwnFace) {
  CHARFORMAT2W font = LoadHistoryFont();
  EXPECT_EQ(font.cbSize, sizeof font);
  EXPECT_EQ(font.dwMask, 0xE0000007u);
  EXPECT_EQ(font.yHeight, 200);
  EXPECT_EQ(font.dwEffects, 0u);
  EXPECT_STREQ(font.szFaceName, L"宋体");
}
