/*
 * Keeps the remarks in the CustomerRemark table of DB_BASE. remarkCustomer deletes the pin's row
 * when the remark is empty and otherwise looks for a stored row to choose between update and
 * insert, while GetAllCustomerRemark copies the table into a map.
 */
#include "localdb/RemarkCustomer.h"

#include <memory>

#include "localdb/DALCommon.h"
#include "localdb/DALRows.h"
#include "localdb/WideBind.h"

namespace LocalDAL {

namespace {

const char kSource[] = "RemarkCustomer";

DALMethod Method(const char* name, int line) { return {name, kSource, line, line}; }

}  // namespace

int CRemarkCustomer::remarkCustomer(const std::wstring& pin, const std::wstring& remark) {
  if (pin.empty()) return 0;
  return CallDataAccess(DB_BASE, Method("LocalDAL::CRemarkCustomer::remarkCustomer", __LINE__), [&](SQLite::CSQLiteDB& db) {
    if (remark.empty()) {
      Statement remove(db.CompileStatement("DELETE FROM CustomerRemark WHERE pin = ?;"));
      BindWide(*remove, 1, pin);
      remove->ExecDML();
      return;
    }
    Statement select(db.CompileStatement("SELECT remark FROM CustomerRemark WHERE pin = ?;"));
    BindWide(*select, 1, pin);
    // ExecQuery has already made the first step, so Eof tells at once whether the pin has a row,
    // even one with an empty remark.
    const bool stored = !select->ExecQuery()->Eof();
    select.reset();  // ends the read before the write
    // Both texts take the remark as parameter 1 and the pin as parameter 2, so the same two binds
    // serve either one.
    Statement write(db.CompileStatement(stored ? "UPDATE CustomerRemark SET remark = ? WHERE pin = ?;"
                                               : "INSERT INTO CustomerRemark (remark, pin) VALUES (?, ?);"));
    BindWide(*write, 1, remark);
    BindWide(*write, 2, pin);
    write->ExecDML();
  });
}

int CRemarkCustomer::GetAllCustomerRemark(std::map<std::wstring, std::wstring>& remarks) {
  return CallDataAccess(DB_BASE, Method("LocalDAL::CRemarkCustomer::GetAllCustomerRemark", __LINE__), [&](SQLite::CSQLiteDB& db) {
    Statement select(db.CompileStatement("SELECT pin, remark FROM CustomerRemark;"));
    ForEachRow(*select, [&](SQLite::CSQLiteQuery& row) {
      remarks.emplace(SQLiteTextToWide(row.GetStringField(0)), SQLiteTextToWide(row.GetStringField(1)));
    });
  });
}

}  // namespace LocalDAL
