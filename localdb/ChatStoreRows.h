// Rows shared by the three message stores (local chat, fetched history,
// discussion groups): content elements cut into part rows and read back,
// message rows turned into records, and the one paged history read.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "localdb/DALCommon.h"
#include "model/ChatMsgRecord.h"

struct RecentReferInfo;

namespace LocalDAL {

// Where a long part is cut. Both take characters until a row holds at least
// 300 bytes; they differ in how long they take a character to be.
enum class PartCut {
  // Lead byte 0xE0 and up: three bytes; 0xC0 and up: two; else one.
  Utf8Lead,
  // Any byte above 0x7F starts a two-byte character (the fetched history's
  // rule; it may cut inside a character).
  TwoByteHigh,
};

// The pieces a part text is stored as, in text order.
std::vector<std::string> CutPartText(const std::string& text, PartCut cut);

// Writes one content element as one or more part rows through `insert`,
// whose parameters are msgID, message, messageType, MsgEx, isAbsolutePath.
void AddMsgInfoRows(SQLite::CSQLiteStatement& insert, int msgID, const std::string& text, int kind,
                    const std::string& msgEx, bool isAbsolutePath, PartCut cut = PartCut::Utf8Lead);
void AddHistoryMsgInfoRows(SQLite::CSQLiteStatement& insert, int msgID, const std::string& text, int kind,
                           const std::string& msgEx, bool isAbsolutePath);
// The rows of every text, image and file element of a record; other kinds
// are not stored.
void AddElementRows(SQLite::CSQLiteStatement& insert, int msgID, const std::vector<Element*>& elements,
                    PartCut cut = PartCut::Utf8Lead);

// Message header columns of a read into the record (everything before the
// part columns).
using HeaderReader = void (*)(SQLite::CSQLiteQuery& row, CChatMsgRecord& record);

// Appends one non-owning record per run of rows with the same message id
// (column 0) and one new element per row, from the part columns starting at
// `firstPart` (message, messageType, MsgEx, isAbsolutePath). The caller
// deletes the elements.
void FillRecords(SQLite::CSQLiteQuery* row, std::vector<CChatMsgRecord>* out, int firstPart, HeaderReader header);

// Frees the elements of the records from `first` on and drops the records.
void DropRecordsFrom(std::vector<CChatMsgRecord>* out, size_t first);

// One paged read of a message table keyed by a session or group.
struct PagedMessageRead {
  const char* messages;  // message table
  const char* parts;     // its part table
  const char* keyFilter;  // condition on "m" with one parameter: the key
  const char* columns;    // selected columns: header, then the part columns
  int firstPart;
  HeaderReader header;
};

// The statements of a paged read. `matches` gives the id of every matching
// message in page order (stamp, then id); its parameters in order: the LIKE
// pattern (with a keyword), the key, the start and end times (when given).
// `message` gives the rows of one message, its parts in order; its one
// parameter is the message id.
struct PageSql {
  std::string matches;
  std::string message;
};
PageSql BuildPageSql(const PagedMessageRead& read, bool keyword, bool start, bool end);

// Counts the messages of `key` that match the query (keyword in text parts,
// time range on datetime(stamp)), settles the page and appends that page of
// messages, oldest first, each with all its parts.
void ReadMessagePage(SQLite::CSQLiteDB& db, const PagedMessageRead& read, const std::string& key, HistoryQuery& query,
                     std::vector<CChatMsgRecord>* out);

// The session, message and part tables of a chat store: the local one or
// the fetched history, which share their columns.
struct ChatTables {
  const char* sessions;
  const char* messages;
  const char* parts;
};
extern const ChatTables kLocalChatTables;
extern const ChatTables kHistoryChatTables;

// The id of the session row of `sid`, 0 when there is none.
int GetSessionId(SQLite::CSQLiteDB& db, const ChatTables& tables, const std::string& sid);
// A session row from the record's session fields, flag mark 0; its id.
int AddSessionRow(SQLite::CSQLiteDB& db, const ChatTables& tables, const CChatMsgRecord& record);

// The prepared inserts of one store's message and part rows.
class ChatMessageWriter {
 public:
  ChatMessageWriter(SQLite::CSQLiteDB& db, const ChatTables& tables, PartCut cut);
  // The message row under session `sidID` and the rows of its elements.
  void Add(int sidID, const CChatMsgRecord& record);

 private:
  SQLite::CSQLiteDB& db_;
  PartCut cut_;
  std::unique_ptr<SQLite::CSQLiteStatement> message_;
  std::unique_ptr<SQLite::CSQLiteStatement> part_;
};

// Columns of a chat read: message id, MsgHaveFlag, messageType,
// datetime(stamp), Flag, font, dwSize, dwColor, then the part columns.
extern const char kChatReadColumns[];
constexpr int kChatFirstPart = 8;
void ReadChatHeader(SQLite::CSQLiteQuery& row, CChatMsgRecord& record);

// One page of the messages of every session of a pin.
void ReadPinPage(SQLite::CSQLiteDB& db, const ChatTables& tables, const std::string& pin, HistoryQuery& query,
                 std::vector<CChatMsgRecord>* out);
PageSql PinPageSql(const ChatTables& tables, bool keyword, bool start, bool end);

// One entry per pin among the sessions of a party kind, without message.
void ReadPinsOfPartyKind(SQLite::CSQLiteDB& db, const ChatTables& tables, int fromUserType,
                         std::vector<RecentReferInfo>* list);

// A stored "%Y-%m-%d %H:%M:%S" stamp (with or without ".fff") as seconds of
// local time; false when the text is no date.
bool ParseStoredStamp(const std::string& text, int64_t& seconds);

}  // namespace LocalDAL
