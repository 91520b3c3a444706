// Binding a wide text of the windows as the UTF-8 the databases hold.
#pragma once

#include <string>

#include "localdb/DALCommon.h"

namespace LocalDAL {

inline void BindWide(SQLite::CSQLiteStatement& statement, int param, const std::wstring& text) {
  statement.BindText(param, WideToSQLiteText(text.c_str()).get());  // the statement keeps its own copy
}

}  // namespace LocalDAL
