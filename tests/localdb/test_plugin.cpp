// The plug-in records and settings, on the real PluginMessage.db.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "LocalDbTestSupport.h"
#include "localdb/PluginInfoDal.h"

using LocalDAL::CPluginInfoDal;

namespace {

CPluginPackage Package(int categoryId, const std::string& serial, const std::string& version = "1.0",
                       const std::string& name = "plug") {
  CPluginPackage p;
  p.categoryName = "分类";
  p.categoryId = categoryId;
  p.pluginSerialNo = serial;
  p.pluginName = name;
  p.pluginLogo = "logo.png";
  p.pluginPublisher = "pub";
  p.pluginDate = "2026-12-01";
  p.pluginVersion = version;
  p.pluginSummary = "summary";
  p.pluginUrl = "http://127.0.0.1/p";
  p.pluginActived = 1;
  p.pluginDef = 2;
  p.pluginType = "web";
  return p;
}

class PluginTest : public localdbtest::UserDbTest {
 protected:
  std::string Plugins() const {
    return Rows(DB_PLUGIN, "SELECT categoryId, pluginSerialNo, pluginName, pluginVersion FROM PluginInfo "
                           "ORDER BY categoryId, pluginSerialNo;");
  }
};

TEST_F(PluginTest, AddedPluginIsReadInBothForms) {
  ASSERT_EQ(0, CPluginInfoDal::AddAPlugin(Package(9, "A1")));
  EXPECT_EQ("分类|9|A1|plug|logo.png|pub|2026-12-01|1.0|summary|http://127.0.0.1/p|1|2|web\n",
            Rows(DB_PLUGIN, "SELECT categoryName, categoryId, pluginSerialNo, pluginName, pluginLogo, "
                            "pluginPublisher, pluginDate, pluginVersion, pluginSummary, pluginUrl, pluginActived, "
                            "pluginDef, pluginType FROM PluginInfo;"));

  std::vector<CPluginRecord> records(1);  // appended to
  ASSERT_EQ(0, CPluginInfoDal::GetAllPlugins(records));
  ASSERT_EQ(2u, records.size());
  const CPluginRecord& r = records[1];
  EXPECT_EQ(L"分类", r.categoryName);
  EXPECT_EQ(9, r.category);
  EXPECT_EQ(L"A1", r.key);
  EXPECT_EQ(L"2026-12-01", r.date);
  EXPECT_EQ(L"1.0", r.version);
  EXPECT_EQ(L"http://127.0.0.1/p", r.url);
  EXPECT_EQ(L"web", r.type);
  EXPECT_EQ(1, r.active);
  EXPECT_EQ(2, r.def);

  CPluginPackageMap packages;
  ASSERT_EQ(0, CPluginInfoDal::GetAllPluginMap(packages));
  ASSERT_EQ(1u, packages.count("A1"));
  const CPluginPackage& p = packages["A1"];
  EXPECT_EQ("分类", p.categoryName);
  EXPECT_EQ("summary", p.pluginSummary);
  EXPECT_EQ(1, p.pluginActived);
  EXPECT_EQ(2, p.pluginDef);
}

TEST_F(PluginTest, AddReplacesOnlyTheSameCategoryAndSerial) {
  ASSERT_EQ(0, CPluginInfoDal::AddAPlugin(Package(9, "S", "1.0", "first")));
  ASSERT_EQ(0, CPluginInfoDal::AddAPlugin(Package(9, "S", "2.0", "second")));
  ASSERT_EQ(0, CPluginInfoDal::AddAPlugin(Package(10, "S", "3.0", "other category")));
  EXPECT_EQ("9|S|second|2.0\n10|S|other category|3.0\n", Plugins());
  // The map is keyed by serial alone: the row read last wins.
  CPluginPackageMap packages;
  ASSERT_EQ(0, CPluginInfoDal::GetAllPluginMap(packages));
  ASSERT_EQ(1u, packages.size());
  EXPECT_EQ("other category", packages["S"].pluginName);
}

TEST_F(PluginTest, WithdrawnVersionsAreHiddenButReplacedBySave) {
  ASSERT_EQ(0, CPluginInfoDal::AddAPlugin(Package(1, "shown")));
  ASSERT_EQ(0, CPluginInfoDal::AddAPlugin(Package(1, "withdrawn", "-1")));
  ASSERT_EQ("", Rows(DB_PLUGIN, "INSERT INTO PluginInfo (categoryName, pluginSerialNo, pluginVersion) "
                                "VALUES ('c', 'unversioned', NULL);"));
  std::vector<CPluginRecord> records;
  ASSERT_EQ(0, CPluginInfoDal::GetAllPlugins(records));
  ASSERT_EQ(1u, records.size());
  EXPECT_EQ(L"shown", records[0].key);
  CPluginPackageMap packages;
  ASSERT_EQ(0, CPluginInfoDal::GetAllPluginMap(packages));
  ASSERT_EQ(1u, packages.size());

  CPluginPackageMap saved{{"b", Package(2, "b")}, {"a", Package(3, "a")}};
  ASSERT_EQ(0, CPluginInfoDal::SavePluginMap(saved));
  EXPECT_EQ("a\nb\n", Rows(DB_PLUGIN, "SELECT pluginSerialNo FROM PluginInfo ORDER BY id;"));  // key order
  ASSERT_EQ(0, CPluginInfoDal::SavePluginMap({}));
  EXPECT_EQ("0\n", Rows(DB_PLUGIN, "SELECT COUNT(*) FROM PluginInfo;"));
}

TEST_F(PluginTest, FailedSaveKeepsTheOldRows) {
  ASSERT_EQ(0, CPluginInfoDal::AddAPlugin(Package(1, "old")));
  // A trigger refuses one package of the batch.
  ASSERT_EQ("", Rows(DB_PLUGIN, "CREATE TRIGGER refuse BEFORE INSERT ON PluginInfo WHEN NEW.pluginSerialNo = 'bad' "
                                "BEGIN SELECT RAISE(ABORT, 'refused'); END;"));
  CPluginPackageMap saved{{"good", Package(1, "good")}, {"bad", Package(1, "bad")}};
  EXPECT_EQ(19, CPluginInfoDal::SavePluginMap(saved));
  EXPECT_EQ(19, CPluginInfoDal::AddAPlugin(Package(1, "bad")));
  EXPECT_EQ("1|old|plug|1.0\n", Plugins());
}

TEST_F(PluginTest, SettingsAreReplacedPerType) {
  std::string information = "unchanged";
  EXPECT_EQ(0, CPluginInfoDal::GetPluginSetting(information, "SELECTPLUGINS"));
  EXPECT_EQ("unchanged", information);
  ASSERT_EQ(0, CPluginInfoDal::SavePluginSetting("A1,B2", "SELECTPLUGINS"));
  ASSERT_EQ(0, CPluginInfoDal::SavePluginSetting("C3", "SELECTPLUGINS"));
  ASSERT_EQ(0, CPluginInfoDal::SavePluginSetting("other", "OTHER"));
  EXPECT_EQ("OTHER|other\nSELECTPLUGINS|C3\n",
            Rows(DB_PLUGIN, "SELECT SettingType, Infomation FROM PluginSetting ORDER BY SettingType;"));
  ASSERT_EQ(0, CPluginInfoDal::GetPluginSetting(information, "SELECTPLUGINS"));
  EXPECT_EQ("C3", information);
}

TEST_F(PluginTest, PluginFolderIsMadeAndFilesAndFoldersAreFound) {
  const std::string dir = CPluginInfoDal::GetPluginDir();
  ASSERT_FALSE(dir.empty());
  EXPECT_EQ('\\', dir.back());
  const std::string folder = dir.substr(0, dir.size() - 1);
  EXPECT_TRUE(CPluginInfoDal::IsFileExist(folder));
  ASSERT_EQ(0, CPluginInfoDal::AddAPlugin(Package(1, "x")));  // makes the database file in it
  EXPECT_TRUE(CPluginInfoDal::IsFileExist(dir + "PluginMessage.db"));
  EXPECT_FALSE(CPluginInfoDal::IsFileExist(dir + "missing.dll"));
  EXPECT_FALSE(CPluginInfoDal::IsFileExist(""));
}

}  // namespace
