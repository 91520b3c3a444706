// Team notices through the data centre: rows of the real DiscussMessage.db
// and the messages recording windows receive, in order.
#include <gtest/gtest.h>

#include "LocalDbTestSupport.h"
#include "datacenter/DataCenter.h"
#include "localdb/DiscussGroupInfoDAL.h"
#include "model/ChatMsgRecord.h"
#include "net/GroupSession.h"
#include "net/NetLayerInterface.h"
#include "test_groups_support.h"

using LocalDAL::CDiscussGroupInfoDAL;
using Lines = std::vector<std::string>;

namespace {

// Serves as the session's account, the owner of the teams and a member's pin, so the tests can
// tell the own account from colleague02.
const char kOwnPin[] = "waiter01";

// The group session learns its account from a successful group login; no
// connection exists here, so the login's own follow-ups go nowhere.
void SetGroupSessionAccount(const std::string& pin) {
  // The listener is taken out while OnAuthResult runs, so the login result sets the account
  // without reaching a data centre, and is put back afterwards. The notice points to a local
  // result, which lives long enough because the call is made directly.
  CNetLayerInterface& layer = CNetLayerInterface::Instance();
  IDataLisener* listener = layer.listener;
  layer.listener = nullptr;
  CAuthResult result;
  result.envTo = pin;
  result.envAid = "aid-1";
  CGroupNetNotice notice{SDT_AUTH_RESULT, &result, L"", true};
  CGroupSession::Instance().OnAuthResult(&notice);
  layer.listener = listener;
}

// Hands group notices straight to OnGroupData and checks two outcomes: the rows in the team
// database and the lines the recording windows "main" and "team" took. The session's account is
// set once for the suite, while each test has its own data centre.
class GroupsTest : public dctest::WindowsTest {
 protected:
  static void SetUpTestSuite() { SetGroupSessionAccount(kOwnPin); }
  void SetUp() override {
    // The base SetUp has to run first, since the main window is taken from windows_ on the next
    // line.
    WindowsTest::SetUp();
    center_.SetMainWindow(windows_["main"]);
  }

  // Delivers one notice as the group session does: the payload lives for the call only.
  template <typename Payload>
  void Deliver(int kind, Payload payload) {
    // The notice holds only an untyped pointer to this function's own copy. The compiler does not
    // check that kind and Payload belong together, so each caller has to pair them correctly.
    CNetNotice notice{kind, &payload, L""};
    center_.OnGroupData(notice);
  }

  // Registers the recording window "team" under the gid.
  void TeamWindow(const std::string& gid, bool visible) {
    // Passing true does not show the window, it only leaves its state alone. A test that hid the
    // window has to call ShowWindow itself.
    if (!visible) ShowWindow(windows_["team"], SW_HIDE);
    center_.RegisterWindowByKey(windows_["team"], gid);
  }

  // Fills each column that Groups() reads, so a stored row can be compared as one whole line.
  static CDiscussGroupInfo Group(const std::string& gid, const std::string& name = "周末值班") {
    CDiscussGroupInfo group;
    group.gid = gid;
    group.name = name;
    group.intro = "intro";
    group.notice = "公告";
    group.kind = "discussion_group";
    group.owner = kOwnPin;
    group.approvalRule = "preapproval";
    group.max = 80;
    group.created = "2026-12-01 09:00:00";
    return group;
  }
  // Sex and kind are given as the words the server uses; the rows hold numbers for them.
  static CGroupRosterInfo Roster(const std::string& uid, const std::string& sex, const std::string& kind) {
    CGroupRosterInfo item;
    item.user.uid = uid;
    item.user.nickname = "昵称" + uid;
    item.user.avatar = uid + ".png";
    item.user.sex = sex;
    item.user.kind = kind;
    item.namecard = "card-" + uid;
    return item;
  }
  // Columns come joined by "|" and rows end in a newline. ORDER BY keeps the text the same
  // whatever order the rows were inserted in.
  std::string Members(const std::string& gid) const {
    return Rows(DB_DISCUSSGROUP, "SELECT pin, nickname, avatar, sex, kind, role, namecard FROM DiscussGroupMember "
                                 "WHERE gid='" + gid + "' ORDER BY pin;");
  }
  std::string Groups() const {
    return Rows(DB_DISCUSSGROUP, "SELECT gid, name, maxnumber, intro, kind, notice, owner, approvalRule, "
                                 "sercreatetime FROM DiscussGroupInfo ORDER BY gid;");
  }

  CDataCenter center_;
};

TEST_F(GroupsTest, ChatMessageForAnUnopenedTeamOpensItThenReachesTheNewWindow) {
  // Plays the main window opening a chat window: it registers "team" while the change message is
  // being handled, so the data centre finds the window when it goes on to deliver the chat
  // message. The detail "g-100,新建小队" is cut at the comma, leaving the gid "g-100".
  windows_.SetReaction([&](const RecordingWindows::Entry& e) {
    if (e.message == WM_GROUP_CHANGED) TeamWindow(e.detail.substr(0, e.detail.find(',')), false);
  });
  CGroupChatMsg message;
  message.gid = "g-100";
  message.content = "大家好";
  Deliver(SDT_MESSAGE_CHAT, message);
  // The order matters: the team is opened first and the message follows. The 0 after "ptr" differs
  // from the 1 that a newly created team gives in a later test.
  EXPECT_EQ((Lines{"main:group-changed:ptr:0:g-100,新建小队", "team:notify:32:ptr:大家好"}), Take());
  // The message itself is the chat window's to store.
  Create(DB_DISCUSSGROUP);
  EXPECT_EQ("0\n", Rows(DB_DISCUSSGROUP, "SELECT count(*) FROM DiscussGroupMessage;"));

  // With its window registered, the next message goes straight there.
  windows_.SetReaction(nullptr);
  message.content = "第二条";
  Deliver(SDT_MESSAGE_CHAT, message);
  EXPECT_EQ(Lines{"team:notify:32:ptr:第二条"}, Take());

  // A message without a gid belongs to no team and is dropped without telling a window.
  message.gid = "";
  Deliver(SDT_MESSAGE_CHAT, message);
  EXPECT_TRUE(Take().empty());
}

TEST_F(GroupsTest, SharedFileIsStoredAndAnnouncedOnlyToAVisibleWindow) {
  CGroupChatFileMsg file;
  file.gid = "g-1";
  file.sender = "colleague02";
  file.datetime = "2026-12-17 08:00:00";
  file.name = "报价单.xlsx";
  file.url = "https://files.test/abc";
  TeamWindow("g-1", false);
  Deliver(SDT_MESSAGE_FILE, file);
  // The hidden window hears nothing, yet the file is stored, as the query below shows.
  EXPECT_TRUE(Take().empty());

  std::vector<CChatMsgRecord> shared;
  CDiscussGroupInfoDAL::GetAllShareFile("g-1", &shared);
  // ASSERT, because the lines below index the first record.
  ASSERT_EQ(1u, shared.size());
  EXPECT_EQ("colleague02", shared[0].from);
  EXPECT_EQ(16, shared[0].fontSize);
  ASSERT_EQ(1u, shared[0].elements.size());
  auto* element = dynamic_cast<FileEle*>(shared[0].elements[0]);
  ASSERT_NE(nullptr, element);
  EXPECT_EQ("报价单.xlsx", element->fileName);
  EXPECT_EQ("https://files.test/abc", element->content);  // the link is also its local text
  // The elements are raw pointers, so the loaded records have to be released by hand once the
  // checks are done.
  for (CChatMsgRecord& record : shared) DeleteElements(record);
  // A shared file is not an unread chat line.
  EXPECT_EQ(0, CDiscussGroupInfoDAL::GetGroupMsgNotReadCount("g-1"));

  ShowWindow(windows_["team"], SW_SHOWNORMAL);
  file.name = "second.txt";
  Deliver(SDT_MESSAGE_FILE, file);
  // One announcement against two stored files: visibility decides only the message, not the
  // storing.
  EXPECT_EQ(Lines{"team:notify:31:0"}, Take());
  EXPECT_EQ("2\n", Rows(DB_DISCUSSGROUP, "SELECT count(*) FROM DiscussGroupMessage WHERE isShare=1;"));
}

TEST_F(GroupsTest, CreatedTeamIsStoredOpenedAndItsInviteesInvited) {
  // Sets the invitees and a draft name, as if the own user had just asked for a new team. The name
  // in the server's answer then replaces the draft.
  center_.SetPendingGroup({L"colleague02", L"colleague03"}, L"草稿名");
  Deliver(SDT_IQ_GROUP_SET, Group("g-7"));
  EXPECT_EQ((Lines{"main:group-changed:ptr:1:g-7,周末值班", "main:notify:30:0"}), Take());
  EXPECT_EQ(L"周末值班", center_.PendingGroupName());
  EXPECT_EQ("g-7|周末值班|80|intro|discussion_group|公告|waiter01|preapproval|2026-12-01 09:00:00\n", Groups());

  // The same group again is a change of a known group: only its window hears.
  TeamWindow("g-7", false);
  Deliver(SDT_IQ_GROUP_SET, Group("g-7", "新名字"));
  // Team g-7 now has a row, so no group-changed goes to the main window. The team's window gets 33
  // instead, and the main window's 30 comes in both cases.
  EXPECT_EQ((Lines{"team:notify:33:0", "main:notify:30:0"}), Take());
  // A change to a known team leaves the pending name as the creation set it, although the team is
  // now called 新名字.
  EXPECT_EQ(L"周末值班", center_.PendingGroupName());

  Deliver(SDT_IQ_GROUP_SET, Group(""));
  EXPECT_TRUE(Take().empty());
}

TEST_F(GroupsTest, RostersReplaceMembersWithConvertedFields) {
  CGroupRosterList roster;
  roster.gid = "g-2";
  // Only the first entry spells out std::tuple; it fixes the element type for the braced ones
  // after it.
  for (auto [uid, sex, kind] : {std::tuple{"a1", "male", "waiter"}, {"b2", "female", "customer"},
                                {"c3", "unknown", "robot"}})
    roster.items.push_back(Roster(uid, sex, kind));
  TeamWindow("g-2", true);
  Deliver(SDT_IQ_GROUP_ROSTER_GET_RESULT, roster);
  // After the avatar come sex, kind and role. Male is 0, female 1 and another word 2; waiter is 1,
  // customer 2 and another word 0. So b2, a female customer, reads 1|2|0.
  EXPECT_EQ("a1|昵称a1|a1.png|0|1|0|card-a1\nb2|昵称b2|b2.png|1|2|0|card-b2\nc3|昵称c3|c3.png|2|0|0|card-c3\n",
            Members("g-2"));

  CRosterChangeMsg added;
  added.gid = "g-2";
  added.user = Roster("d4", "female", "waiter").user;
  // The name card comes from the message itself, so the row shows 新人 and not the "card-d4" that
  // Roster() makes.
  added.namecard = "新人";
  Deliver(SDT_IQ_ROSTER_ITEM_SET, added);
  EXPECT_NE(std::string::npos, Members("g-2").find("d4|昵称d4|d4.png|1|1|0|新人\n"));

  roster.items = {Roster("e5", "male", "customer")};
  Deliver(SDT_IQ_GROUP_ROSTER_GET_RESULT, roster);
  // The second roster replaces the list: all four earlier members are gone and just e5 is left.
  EXPECT_EQ("e5|昵称e5|e5.png|0|2|0|card-e5\n", Members("g-2"));
  // One line for each of the three deliveries, since nothing was taken from the queue before this.
  EXPECT_EQ(Lines(3, "team:notify:29:0"), Take());
}

TEST_F(GroupsTest, GroupListReplacesGroupsUnlessItHoldsNone) {
  CDiscussDroupInfoList list;
  // The entry without a gid is skipped, while the ones around it are still stored.
  list.groups = {Group("g-1", "一"), Group("", "no gid"), Group("g-2", "二")};
  Deliver(SDT_IQ_GROUP_GET_RESULT, list);
  EXPECT_NE(std::string::npos, Groups().find("g-1|一|"));
  EXPECT_NE(std::string::npos, Groups().find("g-2|二|"));
  EXPECT_EQ(std::string::npos, Groups().find("no gid"));

  // An empty list and a list whose only entry has no gid are treated alike: neither wipes the two
  // stored teams. The main window is still told each time, which gives three lines with the first
  // delivery.
  for (std::vector<CDiscussGroupInfo> none : {std::vector<CDiscussGroupInfo>{}, {Group("")}}) {
    list.groups = none;
    Deliver(SDT_IQ_GROUP_GET_RESULT, list);
    EXPECT_EQ("2\n", Rows(DB_DISCUSSGROUP, "SELECT count(*) FROM DiscussGroupInfo;"));
  }
  EXPECT_EQ(Lines(3, "main:notify:30:0"), Take());
}

// Starts from two teams, each with the own account and colleague02 as members and one message.
// Counts() therefore begins at "g-1,g-2|4|2", and the figures in the tests below follow from that.
class GroupsWithRows : public GroupsTest {
 protected:
  void SetUp() override {
    GroupsTest::SetUp();
    for (const char* gid : {"g-1", "g-2"}) {
      ASSERT_EQ(0, CDiscussGroupInfoDAL::AddAGroup(CDisGroupManger::ToGroupRecord(Group(gid))));
      for (const char* pin : {kOwnPin, "colleague02"})
        ASSERT_EQ(0, CDiscussGroupInfoDAL::AddAMember(CDisGroupManger::ToMemberRecord(gid, Roster(pin, "", ""))));
      GroupMsgHeader header{gid, "2026-12-17 08:00:00", "colleague02", "", 0, 0};
      CChatMsgRecord line = CChatMsgRecord::InitFromGroupHeader(header);
      line.elements.push_back(new TextEle());
      line.elements.back()->content = "hello";
      // The record is marked as owner of the TextEle allocated above, so the test does not delete
      // it itself.
      line.ownsElements = true;
      ASSERT_EQ(0, CDiscussGroupInfoDAL::AddGroupMessage(line));
    }
  }
  // Gives the remaining gids, then the number of members and of messages over both teams, so one
  // line shows what was removed and that the other team was left alone.
  std::string Counts() const {
    return Rows(DB_DISCUSSGROUP,
                "SELECT (SELECT group_concat(gid) FROM DiscussGroupInfo), (SELECT count(*) FROM DiscussGroupMember), "
                "(SELECT count(*) FROM DiscussGroupMessage);");
  }
};

TEST_F(GroupsWithRows, KickingTheOwnAccountForgetsTheTeamAndTellsItsWindowEvenHidden) {
  TeamWindow("g-1", false);
  CKickMsg kick;
  kick.gid = "g-2";
  kick.envTo = "colleague02";
  Deliver(SDT_PRESENCE_GROUP_KICK, kick);
  // Someone else was kicked: only that member's row goes, 4 to 3, and the team and its message
  // stay.
  EXPECT_EQ("g-1,g-2|3|2\n", Counts());
  kick.gid = "g-1";
  kick.envTo = kOwnPin;
  Deliver(SDT_PRESENCE_GROUP_KICK, kick);
  // The own account was kicked from g-1: the team, its two members and its message go, leaving the
  // one member and one message of g-2.
  EXPECT_EQ("g-2|1|1\n", Counts());
  // A sent message may overtake a post still queued: compare per window.
  const Lines seen = Take();
  EXPECT_EQ(Lines(2, "main:notify:30:0"), dctest::Of("main", seen));
  // The window is registered for g-1, so the kick in g-2 does not reach it. Being hidden does not
  // hold back the second one, unlike the notice of a shared file.
  EXPECT_EQ(Lines{"team:notify:34:0"}, dctest::Of("team", seen));
}

TEST_F(GroupsWithRows, LeavingTellsTheMainWindowOnlyForTheOwnAccount) {
  TeamWindow("g-2", true);
  CGroupRosterDelete gone;
  gone.gid = "g-2";
  gone.user.uid = "colleague02";
  Deliver(SDT_IQ_ROSTER_ITEM_DELETE, gone);
  EXPECT_EQ("g-1,g-2|3|2\n", Counts());
  EXPECT_EQ(Lines{"team:notify:29:0"}, Take());

  gone.user.uid = kOwnPin;
  // isSelf is set together with the own pin, so the notice describes the own account leaving.
  gone.isSelf = true;
  Deliver(SDT_IQ_ROSTER_ITEM_DELETE, gone);
  // The team goes with its last member row and its message; the two members and one message of g-1
  // remain.
  EXPECT_EQ("g-1|2|1\n", Counts());
  EXPECT_EQ((Lines{"main:notify:30:0", "team:notify:29:0"}), Take());
}

TEST_F(GroupsWithRows, DeletedTeamGoesWithItsRows) {
  TeamWindow("g-1", true);
  Deliver(SDT_IQ_GROUP_DELETE, Group("g-1"));
  // No member has to leave first: the one notice removes the team, both members and the message.
  EXPECT_EQ("g-2|2|1\n", Counts());
  EXPECT_EQ((Lines{"main:notify:30:0", "team:notify:29:0"}), Take());
}

TEST_F(GroupsWithRows, NothingHappensOnceClosingOrWithoutPayload) {
  TeamWindow("g-1", true);
  CNetNotice empty{SDT_IQ_GROUP_DELETE, nullptr, L""};
  // The two malformed notices are delivered before SetClosing, so their lack of effect cannot come
  // from the closing state.
  center_.OnGroupData(empty);
  CDiscussGroupInfo group = Group("g-1");
  CNetNotice wrong{SDT_PRESENCE_GROUP_KICK, &group, L""};  // a payload of another kind
  center_.OnGroupData(wrong);
  center_.SetClosing();
  Deliver(SDT_IQ_GROUP_DELETE, Group("g-1"));
  CGroupChatMsg message;
  // No window is registered for g-9, so before closing this message would have asked the main
  // window to open the team.
  message.gid = "g-9";
  Deliver(SDT_MESSAGE_CHAT, message);
  EXPECT_EQ("g-1,g-2|4|2\n", Counts());
  EXPECT_TRUE(Take().empty());
}

}  // namespace
