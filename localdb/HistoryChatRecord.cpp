/*
 * Keeps fetched history in tables of its own by passing kHistoryChatTables to the row helpers of
 * ChatStoreRows.h. SyncPin prepares sessions for pins, SyncMessage swaps in a fetched batch, and
 * the two readers look the result up by pin or by party kind.
 */
#include "localdb/HistoryChatRecord.h"

#include <memory>

#include "localdb/ChatStoreRows.h"

namespace LocalDAL {

namespace {

const char kSource[] = "HistoryChatRecord";

DALMethod Method(const char* name, int line) { return {name, kSource, line, line}; }

}  // namespace

int CHistoryChatRecord::SyncPin(const std::vector<std::string>& pins, int fromUserType) {
  return CallDataAccess(DB_MESSAGE, Method("LocalDAL::CHistoryChatRecord::SyncPin", __LINE__),
                        [&](SQLite::CSQLiteDB& db) {
                          CTransactionGuard guard(&db);
                          guard.Begin();
                          for (const std::string& pin : pins) {
                            if (GetSessionId(db, kHistoryChatTables, pin) >= 1) continue;
                            CChatMsgRecord session;
                            // The lookup above is given the pin where SyncMessage passes a
                            // message's sid, so the pin is stored as sid too. Without it a later
                            // run would not find this row and would add another.
                            session.sid = pin;
                            session.pin = pin;
                            session.fromUserType = fromUserType;
                            AddSessionRow(db, kHistoryChatTables, session);
                          }
                          guard.Commit();
                        });
}

int CHistoryChatRecord::SyncMessage(const std::vector<CChatMsgRecord>& messages) {
  // An empty batch names no pin, so nothing is deleted and the earlier messages stay; front()
  // below also needs at least one element.
  if (messages.empty()) return 0;
  return CallDataAccess(
      DB_MESSAGE, Method("LocalDAL::CHistoryChatRecord::SyncMessage", __LINE__), [&](SQLite::CSQLiteDB& db) {
        const CChatMsgRecord& first = messages.front();
        // Outside the transaction: the session stays even when the batch fails.
        int sidID = GetSessionId(db, kHistoryChatTables, first.sid);
        if (sidID < 1) sidID = AddSessionRow(db, kHistoryChatTables, first);
        ChatMessageWriter writer(db, kHistoryChatTables, PartCut::TwoByteHigh);
        CTransactionGuard guard(&db);
        guard.Begin();
        // The parts must go first, because they are found through their HistoryMessage rows; in
        // the other order the subquery would come up empty and the parts would be left behind.
        // Both deletes go by pin, not by sidID: if a pin has sessions 4 and 9, the messages of
        // both are removed, and the new ones all go under the single sidID found above.
        for (const char* sql :
             {"DELETE FROM HistoryMsgInfo WHERE msgID IN (SELECT id FROM HistoryMessage WHERE sidID IN "
              "(SELECT id FROM HistorySidInfo WHERE pin = ?));",
              "DELETE FROM HistoryMessage WHERE sidID IN (SELECT id FROM HistorySidInfo WHERE pin = ?);"}) {
          std::unique_ptr<SQLite::CSQLiteStatement> remove(db.CompileStatement(sql));
          remove->BindText(1, first.pin.c_str());
          remove->ExecDML();
        }
        for (const CChatMsgRecord& message : messages) writer.Add(sidID, message);
        guard.Commit();
      });
}

int CHistoryChatRecord::GetHistoryMsg(const std::string& pin, HistoryQuery& query,
                                      std::vector<CChatMsgRecord>* messages) {
  return CallDataAccess(DB_MESSAGE, Method("LocalDAL::CHistoryChatRecord::GetHistoryMsg", __LINE__),
                        [&](SQLite::CSQLiteDB& db) { ReadPinPage(db, kHistoryChatTables, pin, query, messages); });
}

// The party kind asked for here is the one SyncPin puts into the sessions it creates.
int CHistoryChatRecord::GetHistoryRecentReferList(std::vector<RecentReferInfo>* list, int fromUserType) {
  return CallDataAccess(
      DB_MESSAGE, Method("LocalDAL::CHistoryChatRecord::GetHistoryRecentReferList", __LINE__),
      [&](SQLite::CSQLiteDB& db) { ReadPinsOfPartyKind(db, kHistoryChatTables, fromUserType, list); });
}

}  // namespace LocalDAL
