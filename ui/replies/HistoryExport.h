// The message manager's export: every row of the selected conversation or
// message type that the search text and date range match, written as one
// XML document (UTF-8, no declaration, four blanks of indent, CR LF) under a
// name the waiter chooses. The file is written beside the target first and
// then put in its place, so a failed export never destroys the file it was
// to replace.
//
// Threads: UI thread only (the save dialog and the question are modal).
#pragma once

#include <functional>
#include <string>
#include <vector>

#include <windows.h>

#include "localdb/DALCommon.h"
#include "localdb/SysMessageRecord.h"
#include "model/ChatMsgRecord.h"

// The four documents, as TinyXML prints them with CR LF line ends.
std::string NoticesDocument(const std::vector<CSysMessageRecord>& rows);
std::string UnifiedDocument(const std::vector<CUnifiedSysMsgRecord>& rows);
std::string OrdersDocument(const std::vector<COrderMessageRecord>& rows);
// "pin" by origin: 0 the conversation, 1 the own account, 2 "客服", a team
// member (4) the member's account, anything else "系统".
std::string ChatDocument(const std::vector<CChatMsgRecord>& records, const std::wstring& conversation,
                         const std::wstring& ownPin);

// The order type's label in the export: "新增", "锁定", "删除" or empty.
std::wstring OrderTypeLabel(int type);

// The export's name for the filter chosen in the save dialog (1 text, 2
// XML): the XML filter gets ".xml" unless the name ends with it (kind 1),
// anything else ".txt" unless it ends with it (kind 2). Case matters.
int ExportKindForPath(std::wstring& path, int filterIndex);

// Writes `text` to a temporary file beside `path` and moves it over `path`;
// false (and `path` as it was) when any step fails.
bool WriteExportFile(const std::wstring& path, const std::string& text);

// What the export needs of the manager.
struct ExportRequest {
  HWND owner = nullptr;
  std::wstring selText;   // display text of the selection
  std::wstring selValue;  // session, group or pseudo session id
  int selKind = 0;
  bool local = true;  // the local chat store, else the fetched history
  std::wstring ownPin;
  LocalDAL::HistoryQuery query;  // the manager's search text and dates
};

// The save dialog and the overwrite question: 0 cancelled (or the
// overwrite refused), else the kind with `path` completed.
int AskExportPath(HWND owner, std::wstring& path);

// Reads every matching row, asks for the path and writes the document. The
// answer is the tip to show; empty when the waiter cancelled.
std::wstring ExportHistory(ExportRequest request);
