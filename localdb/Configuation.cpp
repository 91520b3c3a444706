/*
 * Reads and writes settings as single rows of the Configuation table in the DB_BASE file, found by
 * key. Both public writers besides SetConfiguation go through it, and both typed readers go
 * through GetConfiguation, so the SQL for each direction stands in one place. A reader's fallback
 * is whatever the record held before the call, because a missing row or a failed read leaves it
 * untouched.
 */
#include "localdb/Configuation.h"

#include <climits>
#include <cstdlib>
#include <memory>

#include "localdb/DALCommon.h"
#include "app/StringConvert.h"

namespace LocalDAL {

namespace {

using Statement = std::unique_ptr<SQLite::CSQLiteStatement>;

const char kSource[] = "Configuation";

DALMethod Method(const char* name, int line) { return {name, kSource, line, line}; }

// atoi's reading, kept inside int range for values out of it.
int LeadingInt(const std::string& text) {
  // Parsing stops at the first character that is not a digit, so "12abc" gives 12 and an empty
  // text gives 0.
  long value = std::strtol(text.c_str(), nullptr, 10);
  if (value > INT_MAX) return INT_MAX;
  if (value < INT_MIN) return INT_MIN;
  return static_cast<int>(value);
}

}  // namespace

int CConfiguation::SetConfiguation(const CConfiguationRecord& record) {
  return CallDataAccess(DB_BASE, Method("LocalDAL::CConfiguation::SetConfiguation", __LINE__), [&](SQLite::CSQLiteDB& db) {
    // The table does not enforce unique keys, so an insert cannot detect an existing row; this
    // count decides between update and insert.
    Statement count(db.CompileStatement("SELECT COUNT(*) FROM Configuation WHERE [key] = ?;"));
    count->BindText(1, record.key.c_str());
    if (count->ExecScalar() > 0) {
      Statement update(db.CompileStatement("UPDATE Configuation SET [value] = ?, [type] = ? WHERE [key] = ?;"));
      update->BindText(1, record.value.c_str());
      update->BindInt(2, record.type);
      update->BindText(3, record.key.c_str());
      update->ExecDML();
      return;
    }
    Statement insert(db.CompileStatement("INSERT INTO Configuation ([key], [value], [type]) VALUES (?, ?, ?);"));
    insert->BindText(1, record.key.c_str());
    insert->BindText(2, record.value.c_str());
    insert->BindInt(3, record.type);
    insert->ExecDML();
  });
}

int CConfiguation::SetConfiguationInt(const std::string& key, int value) {
  return SetConfiguation({0, key, IntToStr(value), CONFIG_TYPE_NUMBER});
}

int CConfiguation::SetWelcomeConfig(const std::string& text, bool enabled) {
  SetConfiguation({0, CONFIG_WELCOME_CONTENT, text, CONFIG_TYPE_TEXT});
  SetConfiguation({0, CONFIG_WELCOME_FLAG, enabled ? "1" : "0", CONFIG_TYPE_NUMBER});
  return 0;
}

int CConfiguation::GetConfiguation(const std::string& key, CConfiguationRecord& record) {
  CallDataAccess(DB_BASE, Method("LocalDAL::CConfiguation::GetConfiguation", __LINE__), [&](SQLite::CSQLiteDB& db) {
    Statement select(db.CompileStatement("SELECT [value], [type] FROM Configuation WHERE [key] = ?;"));
    select->BindText(1, key.c_str());
    SQLite::CSQLiteQuery* row = select->ExecQuery();  // owned by the statement
    if (row->Eof()) return;
    std::string value = row->GetStringField(0);
    const int type = row->GetIntField(1);
    // The record is filled only after both columns were read, so an exception while reading cannot
    // leave it half changed.
    record.key = key;
    record.value = std::move(value);
    record.type = type;
  });
  return 0;
}

int CConfiguation::GetConfiguationInt(const std::string& key) {
  CConfiguationRecord record;
  GetConfiguation(key, record);
  return LeadingInt(record.value);
}

std::string CConfiguation::GetConfiguationStr(const std::string& key, const std::string& defaultText) {
  CConfiguationRecord record;
  // Set before the read, so the default survives when no row overwrites it.
  record.value = defaultText;
  GetConfiguation(key, record);
  return record.value;
}

}  // namespace LocalDAL
