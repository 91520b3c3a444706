// The tables, default rows and versions the builder writes into new files,
// read back by the sqlcipher shell.
#include <gtest/gtest.h>

#include <map>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "LocalDbTestSupport.h"
#include "TestSupport.h"
#include "localdb/DBBuilder.h"
#include "localdb/SQLiteDB.h"

using LocalDAL::CDBBuilder;

namespace {

// Build encrypts the file with this key and the shell reads it back with the same one. The two
// must agree, or every query on the file fails.
const char kKey[] = "schema-key";

// "name type" of every column in order, per table, as the shell's
// table_info lists them (one shell run per file).
std::map<std::string, std::string> Columns(const std::string& path, const std::map<std::string, std::string>& tables) {
  std::string sql;
  // The .print line puts an "@name" marker before the columns of each table, which lets the loop
  // below split one output into tables.
  for (const auto& table : tables) sql += ".print @" + table.first + "\nPRAGMA table_info(" + table.first + ");\n";
  std::istringstream rows(localdbtest::Query(path, kKey, sql));
  std::map<std::string, std::string> columns;
  std::string row, table;
  while (std::getline(rows, row)) {
    if (!row.empty() && row[0] == '@') {
      table = row.substr(1);
      // Creates the entry even when no column rows follow, so a missing table shows up as an empty
      // string in the comparison.
      columns[table];
      continue;
    }
    std::vector<std::string> fields;
    std::istringstream cells(row);
    // A table_info row is split at '|' into position, name, type and further cells.
    // "0|id|integer|0||1" gives fields[1] "id" and fields[2] "integer", which are joined as "id
    // integer".
    for (std::string cell; std::getline(cells, cell, '|');) fields.push_back(cell);
    // A line with fewer than three cells is no column row but, for instance, a failure text. The
    // empty map then makes the caller's comparison fail.
    if (fields.size() < 3) return {};
    std::string& out = columns[table];
    out += (out.empty() ? "" : ",") + fields[1] + " " + fields[2];
  }
  return columns;
}

// The expected outcome of building one kind of file. `version` is the number expected in
// data_version. That table itself is not listed in `tables`, because the test adds it for every
// kind.
struct KindCase {
  EDBType kind;
  int version;
  std::map<std::string, std::string> tables;  // name -> columns
};

// Shared by OrganizationUser and NewOrganizationUser, which adds one more column. These strings
// must stay above kKinds: globals in one source file are initialized in order of definition, and
// kKinds copies them.
const std::string kUserColumns =
    "id integer,pin varchar(20),nickname varchar(50),type tinyint,GroupID integer,UserImage varchar(100),bMale bool,"
    "userType varchar(15)";
// Live and history tables have the same columns, so each pair shares one string.
const std::string kSidColumns =
    "id integer,sid varchar(50),FromUserType tinyint,RecentStatus int,p_id int,pin varchar(20),userLevel varchar(20),"
    "userAddr varchar(300)";
const std::string kMessageColumns =
    "id integer,sidID int,MsgHaveFlag int,messageType tinyint,stamp datetime,Flag tinyint,font varchar(30),dwSize int,"
    "dwColor int,createTime datetime";
const std::string kMsgInfoColumns =
    "id integer,msgID int,message varchar(1000),MsgEx varchar(300),isAbsolutePath tinyint,messageType tinyint";

// The comparison is on exact text, so the order of the columns and the case of the type names
// count: "INT" and "int" differ. A change to a table or version in the builder needs the same
// change here.
const KindCase kKinds[] = {
    {DB_COMMON,
     1001,
     {{"UserLoginInfo",
       "pin varchar(30),PassWord varchar(100),RememberPwd tinyint,AutoLogin tinyint,loginStates tinyint,"
       "createtime datetime"}}},
    {DB_BASE,
     1009,
     {{"Organization", "id long,GroupName varchar(100),GroupType varchar(15),FatherGroup integer"},
      {"OrganizationUser", kUserColumns},
      {"NewOrganizationUser", kUserColumns + ",infoEx varchar(50)"},
      {"Configuation", "id integer,key varchar(100),value varchar(500),type tinyint"},
      {"UserGroup", "id integer,GroupName varchar(100),type tinyint,order tinyint"},
      {"UserInfo",
       "id integer,GroupID int,sid varchar(100),pin varchar(20),username varchar(50),count integer,"
       "online_flag tinyint,p_id varchar(15),createtime datetime,updateTime datetime,UserImage varchar(100),"
       "del_flag tinyint"},
      {"SystemMessage",
       "id integer,noticeid integer,noticeLogId integer,outNoticeId integer,title varchar(100),"
       "summary varchar(500),url varchar(300),receiver varchar(50),type integer,flag integer,createtime datetime"},
      {"OrderMessage",
       "id integer,msgId varchar(50),venderid varchar(50),orderId varchar(50),content varchar(500),url varchar(300),"
       "handlePin varchar(50),type integer,flag integer,createtime datetime"},
      {"SystemMessageType", "id integer,typedesc varchar(100),typeid integer"},
      {"UnifiedSystemMessage",
       "id integer,typeid integer,typedesc varchar(50),subtypeid integer,subtypedesc varchar(50),"
       "subject varchar(100),content varchar(500),url varchar(300),flag integer,createtime datetime,"
       "expand1 varchar(300),expand2 integer,messageid varchar(50)"},
      {"ServerGroup", "id integer,GroupName varchar(100),type tinyint,order tinyint"},
      {"ServerGroupUser", "id integer,GroupID int,pin varchar(100)"},
      {"ReplyMessage", "id integer,message varchar(600),groupID int,type tinyint,orderid integer"},
      {"FastReplyGroup", "id integer,name varchar(100),orderid integer"},
      {"SkillGroup", "id integer,groupID integer,groupName varchar(100),type int"},
      {"AutoReply", "autoid integer,id integer,content varchar(200)"},
      {"CustomerRemark", "id integer,pin varchar(100),remark varchar(100)"},
      {"UserReferInfoEx", "id integer,sid varchar(50),content varchar(3000),type int,createtime datetime"}}},
    {DB_MESSAGE,
     1001,
     {{"SidInfo", kSidColumns},
      {"HistorySidInfo", kSidColumns},
      {"Message", kMessageColumns},
      {"HistoryMessage", kMessageColumns},
      {"MsgInfo", kMsgInfoColumns},
      {"HistoryMsgInfo", kMsgInfoColumns}}},
    {DB_DISCUSSGROUP,
     1002,
     {{"DiscussGroupInfo",
       "id integer,gid varchar(50),maxnumber int,name varchar(100),intro varchar(1000),kind varchar(30),"
       "notice varchar(1000),owner varchar(100),approvalRule varchar(50),sercreatetime datetime,createTime datetime"},
      {"DiscussGroupMessage",
       "id integer,gidID varchar(50),from varchar(100),to varchar(50),stamp datetime,Flag tinyint,isHistory tinyint,"
       "isShare tinyint,font varchar(30),dwSize int,dwColor int,createTime datetime"},
      {"DiscussGroupMsgInfo",
       "id integer,msgID int,message varchar(1000),MsgEx varchar(300),MsgDesc varchar(300),isAbsolutePath tinyint,"
       "messageType tinyint"},
      {"DiscussGroupMember",
       "id integer,gid varchar(50),pin varchar(50),nickname varchar(100),avatar varchar(100),sex tinyint,"
       "kind tinyint,role tinyint,namecard varchar(50)"}}},
    {DB_PLUGIN,
     1000,
     {{"PluginInfo",
       "id integer,categoryName VARCHAR(50),categoryId INT,pluginSerialNo VARCHAR(32),pluginName VARCHAR(100),"
       "pluginLogo VARCHAR(50),pluginPublisher VARCHAR(20),pluginVersion VARCHAR(20),pluginDate datetime,"
       "pluginSummary VARCHAR(500),pluginUrl VARCHAR(200),pluginDef TinyInt,pluginType varchar(15),"
       "pluginActived TinyInt,pluginPath varchar(100),pluginExInfo varchar(100),pluginExInfo2 varchar(100),"
       "created DATETIME"},
      {"PluginSetting", "id integer,SettingType varchar(50),Infomation varchar(800),ExInfo varchar(100),created DATETIME"}}},
};

// The builder is given a plain function to ask for the account type, which cannot carry state of
// its own, so the tests pass the value through this global.
int g_accountType = 0;
int TestAccountType() { return g_accountType; }

// Each test builds files in its own temporary folder and reads them back with the shell. The
// account type source is set on the builder class and not on an object, so it outlives a test
// unless it is taken back.
class SchemaTest : public ::testing::Test {
 protected:
  void SetUp() override { CDBBuilder::SetAccountTypeSource(TestAccountType); }
  void TearDown() override {
    // Without this reset the next user of the builder in the same process would still see the
    // account type of this test.
    CDBBuilder::SetAccountTypeSource(nullptr);
    g_accountType = 0;
  }

  // Builds a new file of `kind` and closes it; returns the builder's result.
  int Build(EDBType kind, const std::string& path) {
    // The connection is local, so it is closed when the function returns and the shell can then
    // open a finished file. The result of build is taken before that happens.
    SQLite::CSQLiteDB db(path, 0);
    db.Open(kKey);
    return CDBBuilder::build(&db, kind);
  }

  testsupport::TempDir dir_;
};

TEST_F(SchemaTest, EveryKindGetsItsTablesColumnsAndOneVersionRow) {
  for (const KindCase& c : kKinds) {
    // Adds the kind to each failure message inside the loop, since the checks themselves do not
    // name it.
    SCOPED_TRACE(c.kind);
    const std::string path = dir_.file("kind" + std::to_string(c.kind) + ".db");
    ASSERT_EQ(0, Build(c.kind, path));
    // The version table belongs to every kind, so it is added to a copy of the expected tables
    // here.
    std::map<std::string, std::string> all = c.tables;
    all["data_version"] = "id integer,versionno integer";
    EXPECT_EQ(all, Columns(path, all));
    std::string expectedNames;
    // A std::map iterates its string keys in byte order, which is what COLLATE BINARY gives.
    // Capitals sort before small letters, so data_version comes last in both lists.
    for (const auto& table : all) expectedNames += table.first + "\n";
    // The full list of names also catches tables that nobody expects, which the column check
    // cannot see. SQLite creates sqlite_sequence by itself for AUTOINCREMENT columns, so it is
    // left out.
    EXPECT_EQ(expectedNames, localdbtest::Query(path, kKey,
                                                "SELECT name FROM sqlite_master WHERE type='table' AND "
                                                "name <> 'sqlite_sequence' ORDER BY name COLLATE BINARY;"));
    // A second version row would print a second line and fail the comparison.
    EXPECT_EQ(std::to_string(c.version) + "\n", localdbtest::Query(path, kKey, "SELECT versionno FROM data_version;"));
  }
  // 7 is not a known kind, and build answers with -1 instead of an SQLite code.
  EXPECT_EQ(-1, Build(static_cast<EDBType>(7), dir_.file("kind7.db")));
}

TEST_F(SchemaTest, CategoryRowsFollowTheAccountType) {
  // Account types 1 and 2 get all six categories. For 0 and 3 only the first one, with typeid 0,
  // is written.
  struct Case {
    int accountType;
    const char* rows;
  } cases[] = {{0, "0|通知消息\n"},
               {3, "0|通知消息\n"},
               {1, "0|通知消息\n1|订单消息\n2|价格消息\n3|工单消息\n4|售后消息\n5|其他消息\n"},
               {2, "0|通知消息\n1|订单消息\n2|价格消息\n3|工单消息\n4|售后消息\n5|其他消息\n"}};
  for (const Case& c : cases) {
    // Has to be set before Build, because the rows are chosen while the file is being built.
    g_accountType = c.accountType;
    // One file per account type, so that rows of an earlier case cannot mix with the next.
    const std::string path = dir_.file("type" + std::to_string(c.accountType) + ".db");
    ASSERT_EQ(0, Build(DB_BASE, path));
    EXPECT_EQ(c.rows, localdbtest::Query(path, kKey, "SELECT typeid, typedesc FROM SystemMessageType ORDER BY id;"))
        << c.accountType;
  }
}

TEST_F(SchemaTest, DefaultsConstraintsAndASecondRun) {
  const std::string base = dir_.file("base.db");
  const std::string plugin = dir_.file("plugin.db");
  ASSERT_EQ(0, Build(DB_BASE, base));
  ASSERT_EQ(0, Build(DB_PLUGIN, plugin));
  ASSERT_EQ(0, Build(DB_BASE, base));  // finds its group and adds none

  // One line means that the second run added no second default group. The brackets are needed
  // because ORDER is an SQL keyword.
  EXPECT_EQ("常用联系人|1|1\n", localdbtest::Query(base, kKey, "SELECT GroupName, type, [order] FROM ServerGroup;"));
  // The INSERT prints nothing, so the output is the default of pluginActived alone. The row stays
  // in the file for the next query.
  EXPECT_EQ("0\n", localdbtest::Query(plugin, kKey,
                                       "INSERT INTO PluginInfo(categoryName) VALUES('c'); "
                                       "SELECT pluginActived FROM PluginInfo;"));
  // Local-time defaults carry milliseconds.
  EXPECT_EQ("23\n", localdbtest::Query(plugin, kKey, "SELECT length(created) FROM PluginInfo;"));

  // Uses the wrapper instead of the shell here, because the error code of the failing insert is
  // wanted.
  SQLite::CSQLiteDB db(base, 0);
  db.Open(kKey);
  db.ExecDML("INSERT INTO UserReferInfoEx(sid, content, type) VALUES('s1', 'c', 1);");
  try {
    // Same sid and type with different content: uniqueness covers the pair only, so this must
    // throw 19, SQLITE_CONSTRAINT. The next line is reached only if it does not.
    db.ExecDML("INSERT INTO UserReferInfoEx(sid, content, type) VALUES('s1', 'other', 1);");
    ADD_FAILURE() << "duplicate (sid, type) accepted";
  } catch (const SQLite::CSQLiteException& e) {
    EXPECT_EQ(19, e.ErrorCode());
  }
  // The index is also looked up by name, so a rename fails here even if the constraint still
  // works.
  EXPECT_EQ(1, db.ExecScalar("SELECT count(*) FROM sqlite_master WHERE name = 'UserReferInfoEx_Index';"));
}

TEST_F(SchemaTest, FailedBuildRollsBackAndReturnsTheCode) {
  const std::string path = dir_.file("broken.db");
  {
    // A view under a table's name: the table looks missing, its CREATE fails.
    SQLite::CSQLiteDB db(path, 0);
    // The inner block closes this connection before Build opens the same file.
    db.Open(kKey);
    db.ExecDML("CREATE VIEW SkillGroup AS SELECT 1;");
  }
  // 1 is SQLITE_ERROR, passed on as the return value and not thrown.
  EXPECT_EQ(1, Build(DB_BASE, path));
  // Only the view from above is left. Any table made earlier in the same build has been rolled
  // back with the failing one.
  EXPECT_EQ("SkillGroup\n", localdbtest::Query(path, kKey, "SELECT name FROM sqlite_master;"));
}

}  // namespace
