// The workbench's rules that need no window: what each body command of a
// customer message does, the sort orders, the row texts, markers, the list
// menus per account type, the window's edge hit test and the links.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <thread>
#include <memory>
#include <vector>

#include "ui/chat/DlgWorkbench.h"
#include "ui/chat/WorkbenchCustomer.h"
#include "ui/chat/WorkbenchLinks.h"
#include "tests/support/TestSupport.h"
#include <win/utf8.h>

using namespace customer;

namespace {

TEST(WorkbenchRules, BodyCommandTable) {
  // One expected rule per body command, in the order of the initialisers: the command, whether the
  // window flashes, how the message is stored, whether there is a prompt, the event handed to the
  // row, the leave mark, and whether handling ends after storing.
  struct Row {
    int command;
    bool flash;
    StoredAs stored;
    bool prompt;
    // Not simply the command again: 0x100, 0x10000 and 0x1000000 all give 16, and 0x1000 gives 0.
    int event;
    bool leave;
    bool stop;
  };
  const Row rows[] = {
      {0x100, true, StoredAs::kSystem, true, 16, false, false},
      {0x1000, true, StoredAs::kSystem, true, 0, false, false},
      {1, true, StoredAs::kSystem, true, 1, false, false},
      {0x11100000, true, StoredAs::kSystem, false, 0, false, true},
      {0x10000, false, StoredAs::kService, false, 16, false, false},
      {0x1000000, false, StoredAs::kCustomer, false, 16, false, false},
      {0x11000000, false, StoredAs::kCustomer, false, 0x11000000, false, false},
      {0x10000000, true, StoredAs::kCustomer, true, 0x10000000, false, false},
      {0x100000, false, StoredAs::kCustomer, false, 0x100000, true, false},
      {0, true, StoredAs::kCustomer, true, 0, false, false},
      // Unknown commands take the last row.
      {0x2, true, StoredAs::kCustomer, true, 0, false, false},
      {-1, true, StoredAs::kCustomer, true, 0, false, false},
  };
  for (const Row& row : rows) {
    const BodyCommandRule& rule = RuleOf(row.command);
    // Names the failing command in the output as a decimal number, so 0x100 appears as 256.
    SCOPED_TRACE(row.command);
    EXPECT_EQ(row.flash, rule.flash);
    EXPECT_EQ(row.stored, rule.storedAs);
    EXPECT_EQ(row.prompt, rule.prompt);
    EXPECT_EQ(row.event, rule.rowEvent);
    EXPECT_EQ(row.leave, rule.leaveMark);
    EXPECT_EQ(row.stop, rule.stopAfterStore);
  }
}

// Transferred messages are sorted into system, service or customer only; neither flashing nor
// prompting is asked about. Both commands that open a row offline contain the bit 0x100000, which
// 0x10000000 lacks.
TEST(WorkbenchRules, TransferredMessagesAreStoredByKindOnly) {
  EXPECT_EQ(StoredAs::kSystem, TransferredStoredAs(0x100));
  EXPECT_EQ(StoredAs::kSystem, TransferredStoredAs(0x1000));
  EXPECT_EQ(StoredAs::kSystem, TransferredStoredAs(1));
  EXPECT_EQ(StoredAs::kService, TransferredStoredAs(0x10000));
  EXPECT_EQ(StoredAs::kCustomer, TransferredStoredAs(0x100000));
  EXPECT_EQ(StoredAs::kCustomer, TransferredStoredAs(0));
  EXPECT_TRUE(OpensOffline(0x100000));
  EXPECT_TRUE(OpensOffline(0x11100000));
  EXPECT_FALSE(OpensOffline(0x10000000));
}

TEST(WorkbenchRules, RowTexts) {
  EXPECT_EQ(L"s-1 [客户 | 金牌会员 北京]", MakeDescription(L"s-1", L"金牌会员", L"北京"));
  // The session is the part in front of the bracket. A text without a bracket is taken whole, so a
  // bare session passes through unchanged.
  EXPECT_EQ(L"s-1", SessionOf(L"s-1 [客户 |  ]"));
  EXPECT_EQ(L"s-1", SessionOf(L"s-1"));
  EXPECT_EQ(L" 09:05", RowTimeText(L"2026-12-18 09:05:33"));
  // The digits are kept as they were written: 9:5 is not filled up to 09:05. A text that is no
  // time gives an empty string.
  EXPECT_EQ(L" 9:5", RowTimeText(L"2026-12-18 9:5:3"));
  EXPECT_EQ(L"", RowTimeText(L"not a time"));
  EXPECT_EQ(L"", RowTimeText(L""));
  EXPECT_EQ(L"我拍了照片，您看一下", RowMessageText("我拍了照片，您看一下<a rel=\"gallery\" href=\"http://h/p.jpg\"><img src=\"p.jpg\"/></a>"));
  // Tags have to be removed before entities are decoded. In the other order "&lt;b&gt;" would turn
  // into a tag and vanish from the text.
  EXPECT_EQ(L"a <b> c", RowMessageText("a &lt;b&gt; c"));
  EXPECT_EQ(L"", RowMessageText("<img src=\"e.gif\">"));
  // 98 is the last number shown exactly; from 99 on the badge says "99+".
  EXPECT_EQ(L"99+", Trostel::CCustomersUI::UnreadText(99));
  EXPECT_EQ(L"98", Trostel::CCustomersUI::UnreadText(98));
  EXPECT_EQ(L"  9", Trostel::CCustomersUI::UnreadText(9));
}

TEST(WorkbenchRules, MessageTimeParsesLocalTimeOrGivesZero) {
  // MessageTime reads local time, so the zone is fixed to UTC to get the same numbers on every
  // machine. tzset makes the C library take the new value.
  setenv("TZ", "UTC", 1);
  tzset();
  EXPECT_EQ(86400, MessageTime("1970-01-02 00:00:00"));
  // 20809 whole days since 1970 make 1797897600 seconds, and 01:01:01 adds 3661.
  EXPECT_EQ(1797901261, MessageTime("2026-12-22 01:01:01"));
  EXPECT_EQ(0, MessageTime("yesterday"));
  EXPECT_EQ(0, MessageTime(""));
}

TEST(WorkbenchRules, MarkerCyclesOneTwoZero) {
  EXPECT_EQ(2, NextMarker(1));
  EXPECT_EQ(0, NextMarker(2));
  EXPECT_EQ(1, NextMarker(0));
  // A value outside the cycle is treated like 0 and goes on to 1, so an odd stored marker recovers
  // with one click.
  EXPECT_EQ(1, NextMarker(7));
  EXPECT_STREQ(L"file='redflag.png' source='0,0,16,16'", MarkerImage(1));
  EXPECT_STREQ(L"file='redflag.png' source='48,0,65,16'", MarkerImage(2));
  // No marker still has a picture of its own, while an unknown value gives an empty string and not
  // a null pointer.
  EXPECT_STREQ(L"file='redflag.png' source='32,0,48,16'", MarkerImage(0));
  EXPECT_STREQ(L"", MarkerImage(3));
}

// Nodes built outside a list, with the fields the sorts read.
struct Nodes {
  // Owns the nodes. Each one is allocated by itself, so the pointers handed out by Add stay valid
  // when the vector grows.
  std::vector<std::unique_ptr<CustomerNode>> all;
  CustomerNode* Add(int online, int join, int waiting, int unanswered) {
    all.push_back(std::make_unique<CustomerNode>());
    CustomerNode* n = all.back().get();
    // The accessors give access to the field itself, so they can be assigned to.
    Online(n) = online;
    JoinTime(n) = join;
    WaitingSince(n) = waiting;
    Unanswered(n) = unanswered;
    return n;
  }
};

TEST(WorkbenchRules, SortsPutOnlineRowsFirstThenTheField) {
  Nodes nodes;
  CustomerNode* onEarly = nodes.Add(1, 100, 100, 1);
  CustomerNode* onLate = nodes.Add(1, 200, kNothingWaiting, 5);
  // Earliest to join, longest waiting and with the most unanswered messages: going by the field
  // alone this node would lead several of the orders. It shows that presence is compared first.
  CustomerNode* offEarly = nodes.Add(0, 50, 50, 9);
  struct Case {
    const wchar_t* command;
    CustomerNode* first;
    CustomerNode* second;
  };
  // Each case gives the expected order of the two online nodes. By joining, 100 comes before 200
  // ascending; by unanswered messages, 5 comes before 1 descending; by waiting time, the node with
  // nothing waiting counts as the shortest wait.
  const Case cases[] = {
      {L"menuSortJionAsc", onEarly, onLate},       {L"menuSortJionDesc", onLate, onEarly},
      // Ascending wait: answered rows first, then the most recent waits.
      {L"menuSortWaitAsc", onLate, onEarly},       {L"menuSortWaitDesc", onEarly, onLate},
      {L"menuSortReplyAsc", onEarly, onLate},      {L"menuSortReplyDesc", onLate, onEarly},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.command);
    CCustomListSorter sorter(CCustomListSorter::ForCommand(c.command));
    EXPECT_TRUE(sorter.Compare(c.first, c.second));
    // Checked in both directions, since a comparison that holds both ways is no valid order for
    // sorting.
    EXPECT_FALSE(sorter.Compare(c.second, c.first));
    // Whatever the field says, an online row comes before an offline one.
    EXPECT_TRUE(sorter.Compare(c.first, offEarly));
    EXPECT_TRUE(sorter.Compare(c.second, offEarly));
    EXPECT_FALSE(sorter.Compare(offEarly, c.first));
  }
  // An unknown command gives a null comparison, which callers have to check before they build a
  // sorter from it.
  EXPECT_EQ(nullptr, CCustomListSorter::ForCommand(L"menuSortOther"));
}

// Two conditions act separately: only offline rows can be deleted, and account type 3 gets no
// black-list entry. An online row under type 3 has neither, so the menu text is empty and there is
// nothing to show.
TEST(WorkbenchRules, ListMenuByPresenceAndAccountType) {
  CustomerNode offline, online;
  Online(&offline) = 0;
  Online(&online) = 1;
  const std::wstring offline1 = CDlgWorkbench::ListMenuXml(&offline, 1);
  EXPECT_NE(std::wstring::npos, offline1.find(L"name=\"delNode\" text=\"删除离线用户    \""));
  EXPECT_NE(std::wstring::npos, offline1.find(L"name=\"addBlack\" text=\"添加到黑名单    \""));
  EXPECT_NE(std::wstring::npos, offline1.find(L"alpha=\"210\""));
  const std::wstring offline3 = CDlgWorkbench::ListMenuXml(&offline, 3);
  EXPECT_NE(std::wstring::npos, offline3.find(L"delNode"));
  EXPECT_EQ(std::wstring::npos, offline3.find(L"addBlack"));
  const std::wstring online0 = CDlgWorkbench::ListMenuXml(&online, 0);
  EXPECT_EQ(std::wstring::npos, online0.find(L"delNode"));
  EXPECT_NE(std::wstring::npos, online0.find(L"addBlack"));
  EXPECT_TRUE(CDlgWorkbench::ListMenuXml(&online, 3).empty());
}

TEST(WorkbenchRules, SortMenuHasThreeGroupsOfTwo) {
  const std::wstring xml = CDlgWorkbench::SortMenuXml();
  for (const wchar_t* name : {L"menuSortJionAsc", L"menuSortJionDesc", L"menuSortWaitAsc", L"menuSortWaitDesc",
                              L"menuSortReplyAsc", L"menuSortReplyDesc"}) {
    EXPECT_NE(std::wstring::npos, xml.find(name)) << name;
  }
  EXPECT_NE(std::wstring::npos, xml.find(L"text=\"接入时间 \""));
  EXPECT_NE(std::wstring::npos, xml.find(L"text=\"等待时间    \""));
  EXPECT_NE(std::wstring::npos, xml.find(L"text=\"未回复次数    \""));
  EXPECT_NE(std::wstring::npos, xml.find(L"submark.png"));
  // The list menu carries an alpha attribute, the sort menu does not.
  EXPECT_EQ(std::wstring::npos, xml.find(L"alpha="));
}

TEST(WorkbenchRules, EdgeHitTwoPixelsAllRound) {
  // With edges at 100, 500, 100 and 400, x = 498 still belongs to the right edge and 497 does not;
  // on the left it is 102 and 103. The bottom corners have hit codes of their own, while near the
  // top corners the side edge wins.
  const RECT window{100, 100, 500, 400};
  struct Case {
    POINT at;
    LRESULT hit;
  };
  const Case cases[] = {
      {{498, 398}, HTBOTTOMRIGHT}, {{498, 200}, HTRIGHT},     {{497, 200}, 0},
      {{102, 398}, HTBOTTOMLEFT},  {{102, 200}, HTLEFT},      {{103, 200}, 0},
      {{300, 398}, HTBOTTOM},      {{300, 397}, 0},           {{300, 102}, HTTOP},
      {{300, 103}, 0},             {{498, 101}, HTRIGHT},     {{101, 101}, HTLEFT},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(c.hit, CDlgWorkbench::EdgeHit(window, c.at)) << c.at.x << "," << c.at.y;
  }
}

TEST(WorkbenchRules, LinksOpenWebPagesAndFoldersOnly) {
  struct Case {
    const wchar_t* target;
    LinkAction action;
    const wchar_t* handedOn;
  };
  const Case cases[] = {
      {L"http://shop.example/a?b=1", LinkAction::kBrowser, L"http://shop.example/a?b=1"},
      {L"HTTPS://shop.example/", LinkAction::kBrowser, L"HTTPS://shop.example/"},
      {L"www.example.cn/item", LinkAction::kBrowser, L"http://www.example.cn/item"},
      {L"/home/w/Documents/Kwellan/ChatFile/报价.xlsx", LinkAction::kFolder, L"/home/w/Documents/Kwellan/ChatFile"},
      {L"C:\\Users\\w\\ChatFile\\a.doc", LinkAction::kFolder, L"C:\\Users\\w\\ChatFile"},
      {L"file:///etc/passwd", LinkAction::kRefused, L""},
      {L"javascript:alert(1)", LinkAction::kRefused, L""},
      {L"ftp://example.cn/", LinkAction::kRefused, L""},
      {L"", LinkAction::kRefused, L""},
  };
  for (const Case& c : cases) {
    // A fresh string for each case, so nothing from the case before can make a refused target look
    // right or wrong.
    std::wstring handedOn;
    EXPECT_EQ(c.action, ClassifyLink(c.target, handedOn)) << c.target;
    EXPECT_EQ(c.handedOn, handedOn);
  }
}

}  // namespace

namespace {

// A folder first on PATH with stand-ins for xdg-open and a calculator that
// write what they were started with into `record`.
class RecordingOpeners {
 public:
  RecordingOpeners() {
    for (const char* name : {"xdg-open", "gnome-calculator"}) {
      const std::string path = dir_.file(name);
      // The script appends, so every start adds a line of its own: the program's name and its
      // first argument.
      testsupport::WriteFile(path, std::string("#!/bin/sh\necho \"") + name + " $1\" >> '" + record() + "'\n");
      // Without the execute permission the search along PATH would pass the script over.
      chmod(path.c_str(), 0755);
    }
    oldPath_ = getenv("PATH") ? getenv("PATH") : "";
    // Put in front, the folder wins over installed programs of the same name, while the rest of
    // PATH still serves for everything else.
    setenv("PATH", (dir_.path() + ":" + oldPath_).c_str(), 1);
  }
  // The destructor's body runs before the members are destroyed, so PATH has stopped naming the
  // temporary folder by the time it goes away.
  ~RecordingOpeners() { setenv("PATH", oldPath_.c_str(), 1); }
  std::string record() const { return dir_.file("record.txt"); }
  // The lines recorded once `count` of them are there (bounded wait).
  std::string Lines(size_t count) const {
    std::string text;
    // The programs run as separate processes and may write after the call has returned. 500 rounds
    // of 10 ms wait for about five seconds; after that the text so far is returned, and the
    // caller's checks show what is lacking.
    for (int i = 0; i < 500; ++i) {
      text = testsupport::ReadFile(record());
      // Line breaks are counted, so a line that is only partly written does not count yet.
      if (static_cast<size_t>(std::count(text.begin(), text.end(), '\n')) >= count) break;
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return text;
  }

 private:
  testsupport::TempDir dir_;
  std::string oldPath_;
};

TEST(WorkbenchLinksOpened, WebPagesAndFoldersReachTheDesktopOthersNever) {
  RecordingOpeners openers;
  testsupport::TempDir files;
  const std::string received = files.file("报价单.xlsx");
  // The file really exists, so its folder can be opened. The path under /no/such/folder below has
  // no folder to show and must be refused.
  testsupport::WriteFile(received, "x");
  EXPECT_TRUE(OpenWorkbenchLink(nullptr, L"https://shop.example/item?id=1"));
  EXPECT_TRUE(OpenWorkbenchLink(nullptr, L"www.example.cn"));
  EXPECT_TRUE(OpenWorkbenchLink(nullptr, platform::Utf8ToWide(received)));
  EXPECT_FALSE(OpenWorkbenchLink(nullptr, L"file:///etc/passwd"));
  EXPECT_FALSE(OpenWorkbenchLink(nullptr, L"/no/such/folder/file.txt"));
  EXPECT_TRUE(StartCalculator(nullptr));
  // Four calls are expected to start something. The lines may come in any order, so each is
  // searched for by itself.
  const std::string lines = openers.Lines(4);
  EXPECT_NE(std::string::npos, lines.find("xdg-open https://shop.example/item?id=1\n")) << lines;
  EXPECT_NE(std::string::npos, lines.find("xdg-open http://www.example.cn\n")) << lines;
  EXPECT_NE(std::string::npos, lines.find("xdg-open " + files.path() + "\n")) << lines;
  // The calculator gets no argument, so an empty $1 leaves a space before the line break.
  EXPECT_NE(std::string::npos, lines.find("gnome-calculator \n")) << lines;
  EXPECT_EQ(std::string::npos, lines.find("passwd")) << lines;
  // The received file's own name must not show up, since only its folder is opened.
  EXPECT_EQ(std::string::npos, lines.find("xlsx")) << lines;
}

}  // namespace
