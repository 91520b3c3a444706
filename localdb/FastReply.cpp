/*
 * Reads and replaces the quick-reply groups, their phrases and the automatic replies. Each public
 * method hands its SQL as a lambda to CallDataAccess on DB_BASE and returns the int that comes
 * back. The readers share a link with the writer: AddFastReplyGroup numbers the orderid columns by
 * which the groups and their phrases are later sorted. Reading a full set takes two steps, first
 * the groups, then GetFastReplyMessage with each group's id.
 */
#include "localdb/FastReply.h"

#include <memory>

#include "localdb/DALCommon.h"
#include "localdb/DALRows.h"
#include "localdb/WideBind.h"

namespace LocalDAL {

namespace {

const char kSource[] = "FastReply";

DALMethod Method(const char* name, int line) { return {name, kSource, line, line}; }

// Appends one entry per row of (id, text).
void ReadTexts(SQLite::CSQLiteStatement& select, std::vector<CReplyTextRecord>& out, bool numbered) {
  ForEachRow(select, [&](SQLite::CSQLiteQuery& row) {
    CReplyTextRecord entry;
    // Taken before the push_back, so it equals the entry's position in the whole list: with two
    // entries already in out, the first row read gets index 2.
    if (numbered) entry.index = static_cast<int>(out.size());
    entry.id = row.GetIntField(0);
    entry.text = SQLiteTextToWide(row.GetStringField(1));
    out.push_back(std::move(entry));
  });
}

}  // namespace

int CFastReply::GetFastReplyGroup(std::vector<CFastReplyGroupRecord>& groups) {
  return CallDataAccess(DB_BASE, Method("LocalDAL::CFastReply::GetFastReplyGroup", __LINE__), [&](SQLite::CSQLiteDB& db) {
    Statement select(db.CompileStatement("SELECT id, name FROM FastReplyGroup ORDER BY orderid ASC;"));
    ForEachRow(*select, [&](SQLite::CSQLiteQuery& row) {
      CFastReplyGroupRecord group;
      group.id = row.GetIntField(0);
      group.name = SQLiteTextToWide(row.GetStringField(1));
      groups.push_back(std::move(group));
    });
  });
}

int CFastReply::GetFastReplyMessage(int groupId, std::vector<CReplyTextRecord>& phrases) {
  return CallDataAccess(DB_BASE, Method("LocalDAL::CFastReply::GetFastReplyMessage", __LINE__), [&](SQLite::CSQLiteDB& db) {
    Statement select(db.CompileStatement(
        "SELECT id, message FROM ReplyMessage WHERE groupID = ? AND type = ? ORDER BY orderid ASC;"));
    select->BindInt(1, groupId);
    select->BindInt(2, FAST_REPLY_PHRASE_TYPE);
    ReadTexts(*select, phrases, false);
  });
}

int CFastReply::AddFastReplyGroup(const std::vector<CFastReplyGroupRecord>& groups) {
  return CallDataAccess(DB_BASE, Method("LocalDAL::CFastReply::AddFastReplyGroup", __LINE__), [&](SQLite::CSQLiteDB& db) {
    CTransactionGuard guard(&db);
    guard.Begin();
    db.ExecDML("DELETE FROM FastReplyGroup;");
    // ReplyMessage also holds rows of other types, so this delete is filtered, while
    // FastReplyGroup is emptied outright. With an empty list both deletes still run and are
    // committed, which clears all groups and phrases.
    Statement removePhrases(db.CompileStatement("DELETE FROM ReplyMessage WHERE type = ?;"));
    removePhrases->BindInt(1, FAST_REPLY_PHRASE_TYPE);
    removePhrases->ExecDML();

    Statement insertGroup(db.CompileStatement("INSERT INTO FastReplyGroup (id, name, orderid) VALUES (?, ?, ?);"));
    Statement insertPhrase(db.CompileStatement(
        "INSERT INTO ReplyMessage (id, message, groupID, type, orderid) VALUES (?, ?, ?, ?, ?);"));
    // Two groups with two and one phrases get group orders 1 and 2 and phrase orders 1, 2 and 3.
    // The second group's phrases then start at 3, which does no harm because GetFastReplyMessage
    // sorts within one groupID.
    int groupOrder = 1;
    int phraseOrder = 1;
    for (const CFastReplyGroupRecord& group : groups) {
      insertGroup->BindInt(1, group.id);
      BindWide(*insertGroup, 2, group.name);
      insertGroup->BindInt(3, groupOrder++);
      insertGroup->ExecDML();
      for (const CReplyTextRecord& phrase : group.phrases) {
        insertPhrase->BindInt(1, phrase.id);
        BindWide(*insertPhrase, 2, phrase.text);
        insertPhrase->BindInt(3, group.id);
        insertPhrase->BindInt(4, FAST_REPLY_PHRASE_TYPE);
        insertPhrase->BindInt(5, phraseOrder++);
        insertPhrase->ExecDML();
      }
    }
    guard.Commit();
  });
}

int CFastReply::AddAutoReply(const std::vector<CReplyTextRecord>& replies) {
  return CallDataAccess(DB_BASE, Method("LocalDAL::CFastReply::AddAutoReply", __LINE__), [&](SQLite::CSQLiteDB& db) {
    // Only id and text are stored, so the order of the list is lost: replies given with ids 7 and
    // 3 come back from GetAutoReply as 3 and 7.
    ReplaceRows(db, "DELETE FROM AutoReply;", "INSERT INTO AutoReply (id, content) VALUES (?, ?);", replies,
                [](SQLite::CSQLiteStatement& insert, const CReplyTextRecord& reply) {
                  insert.BindInt(1, reply.id);
                  BindWide(insert, 2, reply.text);
                });
  });
}

int CFastReply::GetAutoReply(std::vector<CReplyTextRecord>& replies) {
  return CallDataAccess(DB_BASE, Method("LocalDAL::CFastReply::GetAutoReply", __LINE__), [&](SQLite::CSQLiteDB& db) {
    Statement select(db.CompileStatement("SELECT id, content FROM AutoReply ORDER BY id ASC;"));
    ReadTexts(*select, replies, true);
  });
}

}  // namespace LocalDAL
