/*
 * Reads the rows that match a query, turns them into one XML document and saves it where the
 * waiter chooses. ExportHistory drives the steps: ReadRows picks the store and builds the whole
 * document in memory, AskExportPath gets the name, and WriteExportFile puts the file in place.
 * Reading comes before the dialog, so an empty result gives its tip without asking for a path.
 * Every outcome comes back as a string, and only a cancelled dialog or a refused overwrite gives
 * an empty one.
 */
#include "ui/replies/HistoryExport.h"

#include <commdlg.h>
#include <tinyxml.h>
#include <win/file.h>

#include <atomic>
#include <cstdio>

#include "app/RunLog.h"
#include "app/StringConvert.h"
#include "datacenter/DataCenter.h"
#include "localdb/DiscussGroupInfoDAL.h"
#include "localdb/SysMessage.h"
#include "ui/main/MessageBox.h"
#include "ui/replies/HistorySelection.h"

namespace {

std::string U8(const std::wstring& text) { return WideStringToUtf8(text); }

// A path as the desktop writes it, for the waiter's eyes.
std::wstring Shown(const std::wstring& path) { return Utf8ToWide(platform::NativePath(path)); }

// InsertEndChild stores a clone, so the local elements may go out of scope; later changes to them
// would not reach the parent.
void AddText(TiXmlElement& parent, const char* name, const std::string& text) {
  TiXmlElement child(name);
  child.InsertEndChild(TiXmlText(text.c_str()));
  parent.InsertEndChild(child);
}

// Empty text leaves the element out altogether, whereas AddText would write an empty one.
void AddOptional(TiXmlElement& parent, const char* name, const std::wstring& text) {
  if (!text.empty()) AddText(parent, name, U8(text));
}

// TinyXML's print with four blanks of indent; our line ends are CR LF.
std::string Print(const TiXmlElement& root) {
  TiXmlDocument document;
  document.InsertEndChild(root);
  TiXmlPrinter printer;
  printer.SetIndent("    ");
  printer.SetLineBreak("\r\n");
  document.Accept(&printer);
  // The buffer belongs to the printer, so the text is copied out before the printer goes.
  return std::string(printer.CStr(), printer.Size());
}

// Parts are joined without a separator: text as it is, a picture as its local path, a file as a
// fixed marker without its name. Null and other elements add nothing.
std::string ChatContent(const CChatMsgRecord& record) {
  std::string content;
  for (Element* element : record.elements) {
    if (!element) continue;
    switch (element->GetType()) {
      case ELEMENT_TEXT:
        content += element->content;
        break;
      case ELEMENT_IMAGE:
        content += static_cast<ImageEle*>(element)->GetLocalPath();
        break;
      case ELEMENT_FILE:
        content += "【文件】";
        break;
      default:
        break;
    }
  }
  return content;
}

// The conversation and own account arrive already in UTF-8, so whichever answer is chosen goes
// into the document unconverted. Flag 3 has no case and gets the default.
std::string ChatPin(const CChatMsgRecord& record, const std::string& conversation, const std::string& own) {
  switch (record.msgHaveFlag) {
    case 0:
      return conversation;
    case 1:
      return own;
    case 2:
      return "客服";
    case 4:
      return record.from;
    default:
      return "系统";
  }
}

bool EndsWith(const std::wstring& text, const wchar_t* tail) {
  const std::wstring end(tail);
  // The size test comes first, since the subtraction would wrap round for a text shorter than the
  // tail.
  return text.size() >= end.size() && text.compare(text.size() - end.size(), end.size(), end) == 0;
}

constexpr wchar_t kNoSystemRows[] = L"未查询到相关的系统消息，不能导出。";
constexpr wchar_t kNoOrderRows[] = L"未查询到相关的订单消息，不能导出。";
constexpr wchar_t kNoChatRows[] = L"未查询到相关的历史聊天记录，不能导出。";
constexpr wchar_t kNoticesDone[] = L"导出通知消息成功，导出位置：\r\n";
constexpr wchar_t kOrdersDone[] = L"导出订单消息成功，导出位置：\r\n";
constexpr wchar_t kChatDone[] = L"导出聊天记录成功，导出位置：\r\n";
constexpr wchar_t kNotWritten[] = L"导出失败，无法写入文件：\r\n";

// The rows of one format: the document, or empty when nothing matched.
struct ExportRows {
  std::string document;
  // Both tips point at the constants above, so nothing has to be freed and they stay valid after
  // ReadRows returns.
  const wchar_t* empty;
  const wchar_t* done;
};

ExportRows ReadRows(ExportRequest& request) {
  LocalDAL::HistoryQuery& query = request.query;
  switch (StoreOf(request.selValue, request.selKind)) {
    case HistoryStore::Notices: {
      std::vector<CSysMessageRecord> rows;
      LocalDAL::CSysMessage::GetAllMessage(query, rows);
      return {rows.empty() ? "" : NoticesDocument(rows), kNoSystemRows, kNoticesDone};
    }
    case HistoryStore::Orders: {
      std::vector<COrderMessageRecord> rows;
      LocalDAL::CSysMessage::GetAllOrderMessage(query, rows);
      return {rows.empty() ? "" : OrdersDocument(rows), kNoOrderRows, kOrdersDone};
    }
    case HistoryStore::Unified: {
      std::vector<CUnifiedSysMsgRecord> rows;
      CDataCenter::Instance().GetSysMsgsByTypes(rows, UnifiedTypeIds(request.selKind), query);
      return {rows.empty() ? "" : UnifiedDocument(rows), kNoSystemRows, kNoticesDone};
    }
    // Whatever the three message stores do not cover is a chat and is read below the switch.
    default:
      break;
  }
  std::vector<CChatMsgRecord> records;
  // Team chats are looked up by their group id in selValue; the others go through the data centre,
  // where request.local names the source.
  if (request.selKind == kKindTeam) {
    LocalDAL::CDiscussGroupInfoDAL::GetDiscussMsgByPage(&records, query, U8(request.selValue));
  } else {
    CDataCenter::Instance().GetHistoryPage(query, records, request.selText, request.local);
  }
  std::string document = records.empty() ? "" : ChatDocument(records, request.selText, request.ownPin);
  // Done only after ChatDocument has read the elements: the flag makes each record the owner of
  // its element pointers just before the records go out of scope.
  for (CChatMsgRecord& record : records) record.ownsElements = true;
  return {document, kNoChatRows, kChatDone};
}

}  // namespace

std::wstring OrderTypeLabel(int type) {
  switch (type) {
    case 1:
      return L"新增";
    case 2:
      return L"锁定";
    case 3:
      return L"删除";
    // An unknown type still gets a type attribute in the document, with an empty value.
    default:
      return L"";
  }
}

std::string NoticesDocument(const std::vector<CSysMessageRecord>& rows) {
  TiXmlElement root("SystemMessage");
  for (const CSysMessageRecord& row : rows) {
    TiXmlElement item("Item");
    item.SetAttribute("time", U8(row.createtime).c_str());
    AddText(item, "Title", U8(row.title));
    AddText(item, "Content", U8(row.summary));
    AddOptional(item, "URL", row.url);
    root.InsertEndChild(item);
  }
  return Print(root);
}

// Shares the root name with NoticesDocument, but its items also carry a type attribute and leave
// out an empty title.
std::string UnifiedDocument(const std::vector<CUnifiedSysMsgRecord>& rows) {
  TiXmlElement root("SystemMessage");
  for (const CUnifiedSysMsgRecord& row : rows) {
    TiXmlElement item("Item");
    item.SetAttribute("type", U8(row.subtypedesc).c_str());
    item.SetAttribute("time", U8(row.createtime).c_str());
    AddOptional(item, "Title", row.subject);
    AddText(item, "Content", U8(row.content));
    AddOptional(item, "URL", row.url);
    root.InsertEndChild(item);
  }
  return Print(root);
}

std::string OrdersDocument(const std::vector<COrderMessageRecord>& rows) {
  TiXmlElement root("OrderMessage");
  for (const COrderMessageRecord& row : rows) {
    TiXmlElement item("Item");
    item.SetAttribute("id", U8(row.orderId).c_str());
    item.SetAttribute("type", U8(OrderTypeLabel(row.type)).c_str());
    item.SetAttribute("time", U8(row.createtime).c_str());
    AddText(item, "Content", U8(row.content));
    AddOptional(item, "URL", row.url);
    root.InsertEndChild(item);
  }
  return Print(root);
}

std::string ChatDocument(const std::vector<CChatMsgRecord>& records, const std::wstring& conversation,
                         const std::wstring& ownPin) {
  const std::string peer = U8(conversation), own = U8(ownPin);
  TiXmlElement root("ChatMessage");
  for (const CChatMsgRecord& record : records) {
    TiXmlElement item("Item");
    item.SetAttribute("pin", ChatPin(record, peer, own).c_str());
    // The stamp is UTF-8 already, unlike the wide createtime of the other row types.
    item.SetAttribute("time", record.stamp.c_str());
    AddText(item, "Content", ChatContent(record));
    root.InsertEndChild(item);
  }
  return Print(root);
}

// The name is only ever extended, never corrected: "log.xml" under the text filter becomes
// "log.xml.txt" (kind 2), and "log.XML" under the XML filter becomes "log.XML.xml" (kind 1).
int ExportKindForPath(std::wstring& path, int filterIndex) {
  if (filterIndex == 2) {
    if (!EndsWith(path, L".xml")) path += L".xml";
    return 1;
  }
  if (!EndsWith(path, L".txt")) path += L".txt";
  return 2;
}

bool WriteExportFile(const std::wstring& path, const std::string& text) {
  // Process id and serial keep temporary names apart, between processes and between calls: process
  // 4120 writes "a.txt.part4120-1" first, then "-2".
  static std::atomic<unsigned> serial{0};
  const std::wstring temporary =
      path + L".part" + std::to_wstring(GetCurrentProcessId()) + L"-" + std::to_wstring(++serial);
  FILE* file = platform::FOpen(std::wstring_view(temporary), "wb");
  if (!file) return false;
  bool written = fwrite(text.data(), 1, text.size(), file) == text.size();
  // The call stands left of && on purpose: flush and close run even after a failed write, so the
  // handle is not leaked, and one failure keeps the result false.
  written = fflush(file) == 0 && written;
  written = platform::FClose(file) == 0 && written;
  // Moved only after closing, since the open file could block the move. Being in the same folder,
  // it is renamed rather than copied.
  if (written && MoveFileExW(temporary.c_str(), path.c_str(), MOVEFILE_REPLACE_EXISTING)) return true;
  // Reached when writing or moving failed; only the temporary file is removed.
  DeleteFileW(temporary.c_str());
  return false;
}

int AskExportPath(HWND owner, std::wstring& path) {
  // Zeroed because the dialog takes its initial name from here. A chosen path that does not fit
  // makes the dialog fail, which counts as a cancel.
  wchar_t buffer[MAX_PATH] = {};
  OPENFILENAMEW dialog{};
  dialog.lStructSize = sizeof dialog;
  dialog.hwndOwner = owner;
  // The order of the pairs matters: nFilterIndex counts from 1, and ExportKindForPath takes 2 for
  // XML.
  dialog.lpstrFilter = L"文本文件(*.txt)\0*.txt;\0XML文件(*.xml)\0*.xml;\0\0";
  dialog.lpstrFile = buffer;
  dialog.nMaxFile = MAX_PATH;
  dialog.lpstrInitialDir = L"C:\\";
  if (!GetSaveFileNameW(&dialog)) return 0;
  path = buffer;
  const int kind = ExportKindForPath(path, static_cast<int>(dialog.nFilterIndex));
  // Checked on the completed name: typing "a" must ask about "a.txt", the file that would really
  // be replaced.
  if (GetFileAttributesW(path.c_str()) != INVALID_FILE_ATTRIBUTES) {
    const std::wstring question = L"\"" + Shown(path) + L"\"文件已存在，点击确定将覆盖文件，请确认！";
    if (ShowMessageBox(owner, question.c_str(), 1, -1) != 1) return 0;
  }
  return kind;
}

// The request is taken by value, so the paging set here does not reach the caller's query.
std::wstring ExportHistory(ExportRequest request) {
  // Every matching row as one page.
  request.query.pageSize = -1;
  request.query.pageCount = 0;
  const ExportRows rows = ReadRows(request);
  // Any matched row yields at least the root element, so empty text can only mean that nothing
  // matched.
  if (rows.document.empty()) return rows.empty;
  std::wstring path;
  // The kind only tells go from stop here: both kinds write the same XML text.
  if (AskExportPath(request.owner, path) == 0) return std::wstring();
  if (!WriteExportFile(path, rows.document)) {
    RUNLOG(LOG_ERROR, "history export not written: ", U8(path));
    return kNotWritten + Shown(path);
  }
  return rows.done + Shown(path);
}
