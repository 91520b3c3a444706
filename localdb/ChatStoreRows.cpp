/*
 * Stores chat records as message and part rows and folds such rows back into records. For writing,
 * ChatMessageWriter inserts a message row, takes its new id, and puts the element texts, cut into
 * pieces of about 300 bytes, under that id as part rows. For reading, the ids of the matching
 * messages are listed first, the page is settled from their count, and each message on the page is
 * then read with its parts and turned into one record. Table names come from a ChatTables value,
 * so the same code serves the local store and the fetched history.
 */
#include "localdb/ChatStoreRows.h"

#include "localdb/ChatRecord.h"

#include <algorithm>
#include <cstdio>
#include <ctime>
#include <memory>

namespace LocalDAL {

namespace {

// The least a piece holds when more text follows it, not the most. The last character may run
// over: 299 single bytes followed by a three-byte character make a piece of 302 bytes.
constexpr size_t kPartBytes = 300;

// Judges by the lead byte alone and looks at no following byte. Under Utf8Lead 0x41 counts as 1,
// 0xC3 as 2 and 0xE4 as 3; under TwoByteHigh both 0xC3 and 0xE4 count as 2.
size_t CharLength(unsigned char lead, PartCut cut) {
  if (cut == PartCut::TwoByteHigh) return lead > 0x7F ? 2 : 1;
  return lead >= 0xE0 ? 3 : lead >= 0xC0 ? 2 : 1;
}

// The caller owns the new element. An unknown kind gives null, which FillRecords leaves out while
// keeping the record itself.
Element* MakeElement(int kind, const char* text, const char* msgEx, bool isAbsolutePath) {
  switch (kind) {
    case ELEMENT_TEXT: {
      auto* e = new TextEle;
      e->content = text;
      return e;
    }
    case ELEMENT_IMAGE: {
      auto* e = new ImageEle;
      e->content = text;
      e->isAbsolutePath = isAbsolutePath;
      return e;
    }
    case ELEMENT_FILE: {
      auto* e = new FileEle;
      e->content = text;
      e->fileName = msgEx;
      e->isAbsolutePath = isAbsolutePath;
      return e;
    }
    default:
      return nullptr;
  }
}

}  // namespace

std::vector<std::string> CutPartText(const std::string& text, PartCut cut) {
  std::vector<std::string> pieces;
  const size_t n = text.size();
  size_t pos = 0;
  // A text of exactly 300 bytes skips the loop and stays whole. With 700 single-byte characters
  // the loop cuts 300 and 300, and the last 100 are added after it.
  while (n - pos > kPartBytes) {
    const size_t start = pos;
    while (pos - start < kPartBytes && pos < n) {
      // A lead byte near the end of a malformed text never reaches past it.
      const size_t length = CharLength(static_cast<unsigned char>(text[pos]), cut);
      pos += length < n - pos ? length : n - pos;
    }
    pieces.push_back(text.substr(start, pos - start));
  }
  // An empty text still gives one empty piece, so its element gets a row and comes back on
  // reading. When the loop has used up the text, as with 301 bytes whose last character takes two,
  // no empty piece is added.
  if (pos < n || pieces.empty()) pieces.push_back(text.substr(pos));
  return pieces;
}

void AddMsgInfoRows(SQLite::CSQLiteStatement& insert, int msgID, const std::string& text, int kind,
                    const std::string& msgEx, bool isAbsolutePath, PartCut cut) {
  // Each piece becomes a full row with the same kind, MsgEx and path flag, because FillRecords
  // builds one element from each row without looking at its neighbours. A text of 700 single-byte
  // characters therefore comes back as three text elements.
  for (const std::string& piece : CutPartText(text, cut)) {
    insert.BindInt(1, msgID);
    insert.BindText(2, piece.c_str());
    insert.BindInt(3, kind);
    insert.BindText(4, msgEx.c_str());
    insert.BindInt(5, isAbsolutePath ? 1 : 0);
    insert.ExecDML();
    // The statement has to be reset before the next piece can be bound; SQLite refuses new values
    // on a statement that has been stepped and not reset.
    insert.Reset();
  }
}

void AddHistoryMsgInfoRows(SQLite::CSQLiteStatement& insert, int msgID, const std::string& text, int kind,
                           const std::string& msgEx, bool isAbsolutePath) {
  AddMsgInfoRows(insert, msgID, text, kind, msgEx, isAbsolutePath, PartCut::TwoByteHigh);
}

void AddElementRows(SQLite::CSQLiteStatement& insert, int msgID, const std::vector<Element*>& elements,
                    PartCut cut) {
  static const std::string kNone;
  for (const Element* element : elements) {
    if (!element) continue;
    // The reported type decides the cast below, so an element's GetType must agree with its real
    // class.
    switch (element->GetType()) {
      case ELEMENT_TEXT:
        AddMsgInfoRows(insert, msgID, element->content, ELEMENT_TEXT, kNone, false, cut);
        break;
      case ELEMENT_IMAGE:
        AddMsgInfoRows(insert, msgID, element->content, ELEMENT_IMAGE, kNone,
                       static_cast<const ImageEle*>(element)->isAbsolutePath, cut);
        break;
      case ELEMENT_FILE: {
        const auto* file = static_cast<const FileEle*>(element);
        AddMsgInfoRows(insert, msgID, file->content, ELEMENT_FILE, file->fileName, file->isAbsolutePath, cut);
        break;
      }
      default:
        break;
    }
  }
}

// Only neighbouring rows are compared, so the query must keep the rows of one message together; a
// message split by another one's rows would become two records. Rows with ids 7, 7, 9 give two
// records, the first with up to two elements.
void FillRecords(SQLite::CSQLiteQuery* row, std::vector<CChatMsgRecord>* out, int firstPart, HeaderReader header) {
  if (!out) return;
  int current = -1;
  bool started = false;
  for (; !row->Eof(); row->NextRow()) {
    const int id = row->GetIntField(0);
    // The started flag makes the first row open a record whatever its id is, even one equal to the
    // initial -1.
    if (!started || id != current) {
      started = true;
      current = id;
      CChatMsgRecord record;
      header(*row, record);
      out->push_back(record);
    }
    Element* element = MakeElement(row->GetIntField(firstPart + 1), row->GetStringField(firstPart),
                                   row->GetStringField(firstPart + 2), row->GetIntField(firstPart + 3) == 1);
    if (element) out->back().elements.push_back(element);
  }
}

void DropRecordsFrom(std::vector<CChatMsgRecord>* out, size_t first) {
  if (!out) return;
  // Passing the size the vector had before a read undoes just that read. The elements are freed
  // before the record goes, since the record does not delete them itself.
  while (out->size() > first) {
    DeleteElements(out->back());
    out->pop_back();
  }
}

PageSql BuildPageSql(const PagedMessageRead& read, bool keyword, bool start, bool end) {
  std::string filter = " FROM " + std::string(read.messages) + " m WHERE ";
  if (keyword) {
    // The matching text parts are found in one pass over the parts, and only
    // their messages are read: probing the parts of every message of a
    // customer reads the whole history page by page in random order.
    filter += "m.id IN (SELECT msgID FROM " + std::string(read.parts) +
              " WHERE messageType = 0 AND message LIKE ?) AND ";
  }
  // The order of the conditions fixes the order of the parameters: pattern, key, start, end.
  // ReadMessagePage binds them in this order, so the two must change together.
  filter += read.keyFilter;
  // The bounds are compared as text with the "YYYY-MM-DD HH:MM:SS" form that datetime() gives. It
  // drops fractions, so a stamp ending in 12:00:00.500 still meets an end time of 12:00:00.
  if (start) filter += " AND datetime(m.stamp) >= ?";
  if (end) filter += " AND datetime(m.stamp) <= ?";
  // Equal stamps are ordered by id so that pages never overlap.
  return {"SELECT m.id" + filter + " ORDER BY m.stamp, m.id;", "SELECT " + std::string(read.columns) + " FROM " +
                                                                    read.messages + " m JOIN " + read.parts +
                                                                    " p ON p.msgID = m.id WHERE m.id = ? ORDER BY p.id;"};
}

void ReadMessagePage(SQLite::CSQLiteDB& db, const PagedMessageRead& read, const std::string& key, HistoryQuery& query,
                     std::vector<CChatMsgRecord>* out) {
  const std::unique_ptr<char[]> keyword = WideToSQLiteText(query.keyword.c_str());
  const std::unique_ptr<char[]> start = WideToSQLiteText(query.startTime.c_str());
  const std::unique_ptr<char[]> end = WideToSQLiteText(query.endTime.c_str());
  const std::string pattern = std::string("%") + keyword.get() + "%";
  const bool byKeyword = !query.keyword.empty();
  const PageSql sql = BuildPageSql(read, byKeyword, !query.startTime.empty(), !query.endTime.empty());

  // One pass over the matches gives the count and the page: counting and
  // then paging with the same filter would search the history twice.
  std::unique_ptr<SQLite::CSQLiteStatement> matches(db.CompileStatement(sql.matches.c_str()));
  // The numbers shift with the optional conditions: with a keyword the key is parameter 2, without
  // one it is parameter 1.
  int param = 1;
  if (byKeyword) matches->BindText(param++, pattern.c_str());
  matches->BindText(param++, key.c_str());
  if (!query.startTime.empty()) matches->BindText(param++, start.get());
  if (!query.endTime.empty()) matches->BindText(param++, end.get());
  std::vector<int> ids;
  for (SQLite::CSQLiteQuery* row = matches->ExecQuery(); !row->Eof(); row->NextRow()) ids.push_back(row->GetIntField(0));
  int offset = 0;
  // The rule sees the full number of matches and may settle the query's page fields as well as the
  // offset. When it returns false, nothing is appended.
  if (!ApplyPagingRule(static_cast<int>(ids.size()), query, offset)) return;

  std::unique_ptr<SQLite::CSQLiteStatement> message(db.CompileStatement(sql.message.c_str()));
  // The last page may be short: 45 matches with offset 40 and page size 20 read the ids at 40 to
  // 44.
  const size_t last = std::min(ids.size(), static_cast<size_t>(offset) + static_cast<size_t>(query.pageSize));
  for (size_t i = static_cast<size_t>(offset); i < last; ++i) {
    message->BindInt(1, ids[i]);
    FillRecords(message->ExecQuery(), out, read.firstPart, read.header);
    // Makes the statement ready for the next id; the row pointer from ExecQuery is finished with
    // by then.
    message->Reset();
  }
}

// The order is sessions, messages, parts. The names go straight into the SQL text, as SQLite takes
// no parameter for a table name.
const ChatTables kLocalChatTables = {"SidInfo", "Message", "MsgInfo"};
const ChatTables kHistoryChatTables = {"HistorySidInfo", "HistoryMessage", "HistoryMsgInfo"};

int GetSessionId(SQLite::CSQLiteDB& db, const ChatTables& tables, const std::string& sid) {
  std::unique_ptr<SQLite::CSQLiteStatement> select(
      db.CompileStatement(("SELECT id FROM " + std::string(tables.sessions) + " WHERE sid = ?;").c_str()));
  select->BindText(1, sid.c_str());
  SQLite::CSQLiteQuery* row = select->ExecQuery();  // owned by the statement
  return row->Eof() ? 0 : row->GetIntField(0);
}

// Does not look for an existing row of the sid; GetSessionId answers that beforehand.
int AddSessionRow(SQLite::CSQLiteDB& db, const ChatTables& tables, const CChatMsgRecord& record) {
  std::unique_ptr<SQLite::CSQLiteStatement> insert(db.CompileStatement(
      ("INSERT INTO " + std::string(tables.sessions) +
       "(sid, FromUserType, RecentStatus, p_id, pin, userLevel, userAddr) VALUES(?, ?, 0, ?, ?, ?, ?);")
          .c_str()));
  insert->BindText(1, record.sid.c_str());
  insert->BindInt(2, record.fromUserType);
  insert->BindInt(3, record.pId);
  insert->BindText(4, record.pin.c_str());
  insert->BindText(5, record.userLevel.c_str());
  insert->BindText(6, record.userAddr.c_str());
  insert->ExecDML();
  return static_cast<int>(db.LastRowId());
}

// Both inserts are compiled once and reused for every Add. The writer keeps a reference to the
// database, which must outlive it.
ChatMessageWriter::ChatMessageWriter(SQLite::CSQLiteDB& db, const ChatTables& tables, PartCut cut)
    : db_(db),
      cut_(cut),
      message_(db.CompileStatement(("INSERT INTO " + std::string(tables.messages) +
                                    "(sidID, MsgHaveFlag, messageType, stamp, Flag, font, dwSize, dwColor) "
                                    "VALUES(?, ?, ?, ?, ?, ?, ?, ?);")
                                       .c_str())),
      part_(db.CompileStatement(("INSERT INTO " + std::string(tables.parts) +
                                 "(msgID, message, messageType, MsgEx, isAbsolutePath) VALUES(?, ?, ?, ?, ?);")
                                    .c_str())) {}

void ChatMessageWriter::Add(int sidID, const CChatMsgRecord& record) {
  message_->BindInt(1, sidID);
  message_->BindInt(2, record.msgHaveFlag);
  message_->BindInt(3, record.messageType);
  message_->BindText(4, record.stamp.c_str());
  message_->BindInt(5, record.flag);
  message_->BindText(6, record.fontName.c_str());
  message_->BindInt(7, record.fontSize);
  message_->BindInt(8, record.fontColor);
  message_->ExecDML();
  message_->Reset();
  // The id must be taken before the parts are written, because each part insert changes the
  // connection's last row id.
  const int msgID = static_cast<int>(db_.LastRowId());
  AddElementRows(*part_, msgID, record.elements, cut_);
}

// The order is bound to ReadChatHeader, which reads columns 1 to 7, and to kChatFirstPart: eight
// header columns, 0 to 7, put the part columns at 8 to 11.
const char kChatReadColumns[] =
    "m.id, m.MsgHaveFlag, m.messageType, datetime(m.stamp), m.Flag, m.font, m.dwSize, m.dwColor, "
    "p.message, p.messageType, p.MsgEx, p.isAbsolutePath";

void ReadChatHeader(SQLite::CSQLiteQuery& row, CChatMsgRecord& record) {
  record.msgHaveFlag = row.GetIntField(1);
  record.messageType = row.GetIntField(2);
  record.stamp = row.GetStringField(3);
  record.flag = row.GetIntField(4);
  record.fontName = row.GetStringField(5);
  record.fontSize = row.GetIntField(6);
  record.fontColor = row.GetIntField(7);
}

namespace {

// The "m" is the alias BuildPageSql gives the message table, and the pin is the one key parameter.
std::string PinFilter(const ChatTables& tables) {
  return "m.sidID IN (SELECT id FROM " + std::string(tables.sessions) + " WHERE pin = ?)";
}

}  // namespace

void ReadPinPage(SQLite::CSQLiteDB& db, const ChatTables& tables, const std::string& pin, HistoryQuery& query,
                 std::vector<CChatMsgRecord>* out) {
  // The read description only points into this string, so it must live until the page has been
  // read.
  const std::string keyFilter = PinFilter(tables);
  const PagedMessageRead read = {tables.messages, tables.parts, keyFilter.c_str(), kChatReadColumns, kChatFirstPart,
                                 ReadChatHeader};
  ReadMessagePage(db, read, pin, query, out);
}

// Builds its description just as ReadPinPage does, so the text matches what that read runs; a
// change to one belongs in the other.
PageSql PinPageSql(const ChatTables& tables, bool keyword, bool start, bool end) {
  const std::string keyFilter = PinFilter(tables);
  const PagedMessageRead read = {tables.messages, tables.parts, keyFilter.c_str(), kChatReadColumns, kChatFirstPart,
                                 ReadChatHeader};
  return BuildPageSql(read, keyword, start, end);
}

void ReadPinsOfPartyKind(SQLite::CSQLiteDB& db, const ChatTables& tables, int fromUserType,
                         std::vector<RecentReferInfo>* list) {
  // The newest session of each pin stands for it.
  const std::string sessions(tables.sessions);
  // The party kind is tested inside the grouping, so MAX(id) picks the newest session of that
  // kind: sessions 3 and 9 of a pin give one entry, for 9.
  std::unique_ptr<SQLite::CSQLiteStatement> select(db.CompileStatement(
      ("SELECT id, sid, RecentStatus, p_id, pin, userLevel, userAddr FROM " + sessions +
       " WHERE id IN (SELECT MAX(id) FROM " + sessions + " WHERE FromUserType = ? GROUP BY pin) ORDER BY id;")
          .c_str()));
  select->BindInt(1, fromUserType);
  for (SQLite::CSQLiteQuery* row = select->ExecQuery(); !row->Eof(); row->NextRow()) {
    RecentReferInfo entry;
    entry.id = row->GetIntField(0);
    entry.sid = SQLiteTextToWide(row->GetStringField(1));
    entry.RecentStatus = row->GetIntField(2);
    entry.p_id = row->GetIntField(3);
    entry.pin = SQLiteTextToWide(row->GetStringField(4));
    entry.userLevel = SQLiteTextToWide(row->GetStringField(5));
    entry.userAddr = SQLiteTextToWide(row->GetStringField(6));
    entry.msgid = -1;
    if (list) list->push_back(std::move(entry));
  }
}

bool ParseStoredStamp(const std::string& text, int64_t& seconds) {
  struct tm parts {};
  // All six numbers must be found. Scanning stops after the seconds, so a trailing ".250" is
  // ignored.
  if (std::sscanf(text.c_str(), "%d-%d-%d %d:%d:%d", &parts.tm_year, &parts.tm_mon, &parts.tm_mday, &parts.tm_hour,
                  &parts.tm_min, &parts.tm_sec) != 6)
    return false;
  // struct tm counts years from 1900 and months from 0, so 2024-03 becomes 124 and 2.
  parts.tm_year -= 1900;
  parts.tm_mon -= 1;
  parts.tm_isdst = 0;
  const time_t value = mktime(&parts);
  // The output is written only on success; a failure leaves the caller's value as it was.
  if (value == static_cast<time_t>(-1)) return false;
  seconds = static_cast<int64_t>(value);
  return true;
}

}  // namespace LocalDAL
