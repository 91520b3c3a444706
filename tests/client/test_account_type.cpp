// The start-up lets the stores read the logged-in account's type from the
// data centre: a new UserData.db of a shop's service account gets all six
// message categories, read back with the sqlcipher shell. Runs in a copy of
// this program, whose folder holds CommonConfig.ini alone.
#include <cstdlib>
#include <string>

#include <gtest/gtest.h>

#include "app/LocalFileManage.h"
#include "client/Startup.h"
#include "datacenter/DataCenter.h"
#include "localdb/DBBuilder.h"
#include "localdb/DBChecker.h"
#include "tests/app/OwnFolder.h"
#include "win/file.h"
#include "tests/support/TestSupport.h"

namespace {

std::string Categories(int accountType, const std::wstring& folder) {
  CDataCenter& center = StartDataCentre();
  // What the login answer records before the user folder is set.
  center.accountType = accountType;
  SetUserFolderName(folder);
  // The main window's first read of UserData.db makes the file.
  LocalDAL::CDBChecker::checkBaseDB();
  center.LoadWelcomeSetting();
  std::string rows;
  testsupport::RunCommand({"sqlcipher", "-bail", platform::NativePath(LocalDAL::CDBBuilder::getDBFilePathUtf8(DB_BASE))}, &rows,
                          "PRAGMA key='" + LocalDAL::CDBBuilder::getDBKey() +
                              "';\nSELECT typeid, typedesc FROM SystemMessageType ORDER BY typeid;\n");
  return rows;
}

const char kSixCategories[] = "0|通知消息\n1|订单消息\n2|价格消息\n3|工单消息\n4|售后消息\n5|其他消息\n";

// Each account type in a process of its own: the user folder is fixed once set.
void ExpectCategories(int type, const std::string& expected) {
  testsupport::TempDir documents;
  if (!owntest::InOwnFolder({{"VANTREL_DOCUMENTS", documents.path()}, {"VANTREL_SETTINGS", "/nonexistent"}})) return;
  EXPECT_EQ(Categories(type, L"waiter_" + std::to_wstring(type)), expected);
}

TEST(AccountTypeAtStart, AServiceAccountOfTypeOneGetsEveryCategory) { ExpectCategories(1, kSixCategories); }
TEST(AccountTypeAtStart, AServiceAccountOfTypeTwoGetsEveryCategory) { ExpectCategories(2, kSixCategories); }
TEST(AccountTypeAtStart, AStaffAccountGetsTheNoticesOnly) { ExpectCategories(0, "0|通知消息\n"); }

}  // namespace
