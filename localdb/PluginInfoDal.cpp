/*
 * Stores plug-in rows and setting texts in DB_PLUGIN, with the column list kColumns shared by the
 * insert and the row readers. InsertPackage writes a row by position, and ReadVisible passes each
 * visible row to GetAllPlugins or GetAllPluginMap, which build wide or UTF-8 records from it. The
 * saving methods delete first and insert afterwards inside one transaction, so a replaced row and
 * its successor change together. Since readers skip version "-1", a map loaded with
 * GetAllPluginMap and saved with SavePluginMap loses the hidden rows.
 */
#include "localdb/PluginInfoDal.h"

#include <memory>

#include "localdb/DALCommon.h"

namespace LocalDAL {

namespace {

using Statement = std::unique_ptr<SQLite::CSQLiteStatement>;

const char kSource[] = "PluginInfoDal";

DALMethod Method(const char* name, int line) { return {name, kSource, line, line}; }

// The order is shared by position: categoryName is field 0, categoryId 1, the eight texts from
// pluginSerialNo to pluginUrl 2 to 9, then pluginActived 10, pluginDef 11 and pluginType 12. A new
// column needs changes in CompileInsert, InsertPackage and both row readers.
const char kColumns[] =
    "categoryName, categoryId, pluginSerialNo, pluginName, pluginLogo, pluginPublisher, pluginDate, pluginVersion, "
    "pluginSummary, pluginUrl, pluginActived, pluginDef, pluginType";

// The version column is text: "-1" marks a withdrawn plug-in, and NULL fails
// the comparison as well.
std::string SelectVisible() { return std::string("SELECT ") + kColumns + " FROM PluginInfo WHERE pluginVersion <> '-1';"; }

Statement CompileInsert(SQLite::CSQLiteDB& db) {
  return Statement(db.CompileStatement(
      (std::string("INSERT INTO PluginInfo (") + kColumns + ") VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?);").c_str()));
}

void InsertPackage(SQLite::CSQLiteStatement& insert, const CPluginPackage& p) {
  // Parameters count from 1 but result fields from 0, so pluginSerialNo is parameter 3 here and
  // field 2 in ReadPackage. After the eight texts param stands at 11, for pluginActived.
  int param = 1;
  insert.BindText(param++, p.categoryName.c_str());
  insert.BindInt(param++, p.categoryId);
  for (const std::string* text : {&p.pluginSerialNo, &p.pluginName, &p.pluginLogo, &p.pluginPublisher, &p.pluginDate,
                                  &p.pluginVersion, &p.pluginSummary, &p.pluginUrl}) {
    insert.BindText(param++, text->c_str());
  }
  insert.BindInt(param++, p.pluginActived);
  insert.BindInt(param++, p.pluginDef);
  insert.BindText(param++, p.pluginType.c_str());
  insert.ExecDML();
  insert.Reset();
}

CPluginPackage ReadPackage(SQLite::CSQLiteQuery& row) {
  CPluginPackage p;
  p.categoryName = row.GetStringField(0);
  p.categoryId = row.GetIntField(1);
  std::string* texts[] = {&p.pluginSerialNo, &p.pluginName, &p.pluginLogo, &p.pluginPublisher,
                          &p.pluginDate,     &p.pluginVersion, &p.pluginSummary, &p.pluginUrl};
  int field = 2;
  for (std::string* text : texts) *text = row.GetStringField(field++);
  p.pluginActived = row.GetIntField(10);
  p.pluginDef = row.GetIntField(11);
  p.pluginType = row.GetStringField(12);
  return p;
}

// Calls `take(row)` for every visible row in storage order.
template <class Take>
void ReadVisible(SQLite::CSQLiteDB& db, Take&& take) {
  // The statement owns the cursor and ends with this function, so `take` must copy what it needs
  // from the row and not keep a reference to it.
  Statement select(db.CompileStatement(SelectVisible().c_str()));
  for (SQLite::CSQLiteQuery* row = select->ExecQuery(); !row->Eof(); row->NextRow()) take(*row);
}

}  // namespace

// The key is the pair, so the same serial number in two categories makes two rows, which
// GetAllPluginMap later folds into one entry. The transaction keeps a failed insert from costing
// the plug-in its old row.
int CPluginInfoDal::AddAPlugin(CPluginPackage package) {
  return CallDataAccess(DB_PLUGIN, Method("LocalDAL::CPluginInfoDal::AddAPlugin", __LINE__), [&](SQLite::CSQLiteDB& db) {
    Statement remove(db.CompileStatement("DELETE FROM PluginInfo WHERE categoryId = ? AND pluginSerialNo = ?;"));
    remove->BindInt(1, package.categoryId);
    remove->BindText(2, package.pluginSerialNo.c_str());
    CTransactionGuard guard(&db);
    guard.Begin();
    remove->ExecDML();
    InsertPackage(*CompileInsert(db), package);
    guard.Commit();
  });
}

int CPluginInfoDal::GetAllPlugins(std::vector<CPluginRecord>& records) {
  return CallDataAccess(DB_PLUGIN, Method("LocalDAL::CPluginInfoDal::GetAllPlugins", __LINE__), [&](SQLite::CSQLiteDB& db) {
    ReadVisible(db, [&](SQLite::CSQLiteQuery& row) {
      CPluginRecord r;
      r.categoryName = SQLiteTextToWide(row.GetStringField(0));
      r.category = row.GetIntField(1);
      // Same field order as in ReadPackage under other names; key takes pluginSerialNo.
      std::wstring* texts[] = {&r.key, &r.name, &r.logo, &r.publisher, &r.date, &r.version, &r.summary, &r.url};
      int field = 2;
      for (std::wstring* text : texts) *text = SQLiteTextToWide(row.GetStringField(field++));
      r.active = row.GetIntField(10);
      r.def = row.GetIntField(11);
      r.type = SQLiteTextToWide(row.GetStringField(12));
      records.push_back(std::move(r));
    });
  });
}

int CPluginInfoDal::GetAllPluginMap(CPluginPackageMap& packages) {
  return CallDataAccess(DB_PLUGIN, Method("LocalDAL::CPluginInfoDal::GetAllPluginMap", __LINE__), [&](SQLite::CSQLiteDB& db) {
    ReadVisible(db, [&](SQLite::CSQLiteQuery& row) {
      CPluginPackage package = ReadPackage(row);
      // std::move is only a cast, so operator[] still copies the intact serial number as the key
      // before the assignment empties the package.
      packages[package.pluginSerialNo] = std::move(package);
    });
  });
}

int CPluginInfoDal::SavePluginMap(const CPluginPackageMap& packages) {
  return CallDataAccess(DB_PLUGIN, Method("LocalDAL::CPluginInfoDal::SavePluginMap", __LINE__), [&](SQLite::CSQLiteDB& db) {
    CTransactionGuard guard(&db);
    guard.Begin();
    db.ExecDML("DELETE FROM PluginInfo;");
    Statement insert = CompileInsert(db);
    // The map's key is not written; the row takes the serial number held in the package. An empty
    // map leaves the table empty.
    for (const auto& entry : packages) InsertPackage(*insert, entry.second);
    guard.Commit();
  });
}

int CPluginInfoDal::SavePluginSetting(const std::string& information, std::string settingType) {
  return CallDataAccess(DB_PLUGIN, Method("LocalDAL::CPluginInfoDal::SavePluginSetting", __LINE__), [&](SQLite::CSQLiteDB& db) {
    Statement remove(db.CompileStatement("DELETE FROM PluginSetting WHERE SettingType = ?;"));
    CTransactionGuard guard(&db);
    guard.Begin();
    remove->BindText(1, settingType.c_str());
    remove->ExecDML();
    // Inserted after the delete, which would otherwise remove the new row too; this leaves one row
    // per SettingType.
    Statement insert(db.CompileStatement("INSERT INTO PluginSetting (SettingType, Infomation) VALUES (?, ?);"));
    insert->BindText(1, settingType.c_str());
    insert->BindText(2, information.c_str());
    insert->ExecDML();
    guard.Commit();
  });
}

int CPluginInfoDal::GetPluginSetting(std::string& information, std::string settingType) {
  return CallDataAccess(DB_PLUGIN, Method("LocalDAL::CPluginInfoDal::GetPluginSetting", __LINE__), [&](SQLite::CSQLiteDB& db) {
    Statement select(db.CompileStatement("SELECT Infomation FROM PluginSetting WHERE SettingType = ? LIMIT 1;"));
    select->BindText(1, settingType.c_str());
    SQLite::CSQLiteQuery* row = select->ExecQuery();  // owned by the statement
    // A missing setting still ends in 0 and not in -1, so a caller sees it only by the value it
    // put into information beforehand. A stored NULL replaces that value with an empty text.
    if (!row->Eof()) information = row->GetStringField(0);
  });
}

std::string CPluginInfoDal::GetPluginDir() { return CDBBuilder::getPluginDBFolder(); }

bool CPluginInfoDal::IsFileExist(std::string path) { return IsUtf8FileExist(path); }

}  // namespace LocalDAL
