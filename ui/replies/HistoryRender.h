// One page of the message manager's history drawn into its read-only rich
// edit: notices, order messages and unified system messages first become
// chat records, then every record gets a date line when its day changes, a
// coloured header (sender and time) and its body, indented.
//
// Threads: UI thread only.
#pragma once

#include <functional>
#include <string>
#include <vector>

#include <windows.h>

#include <trostel/RichEdit.h>

#include "localdb/SysMessageRecord.h"
#include "model/ChatMsgRecord.h"

// One record per row, in row order; each record owns its one text element.
std::vector<CChatMsgRecord> NoticesToRecords(const std::vector<CSysMessageRecord>& rows);
std::vector<CChatMsgRecord> OrdersToRecords(const std::vector<COrderMessageRecord>& rows);
std::vector<CChatMsgRecord> UnifiedToRecords(const std::vector<CUnifiedSysMsgRecord>& rows);

// The sender name of an order message by its type (1 new, 2 locked, 3
// deleted), "订单" for any other.
std::wstring OrderSenderName(int type);

// The waiter's own messages: 10 pt "宋体" in the colour and effects of the
// chat-font settings (the face of those settings is not used).
CHARFORMAT2W LoadHistoryFont();

// What a page needs beyond its records.
struct HistoryPageContext {
  std::wstring conversation;  // the selection's display text
  std::wstring ownPin;
  CHARFORMAT2W ownFont{};
  HWND host = nullptr;
  // Display name of an account; the data centre's nickname lookup when unset.
  std::function<std::wstring(const std::wstring&)> nickname;
};

// The header's name and colour (Windows RGB) of one record.
struct HistoryHeader {
  std::wstring name;
  COLORREF colour = 0;
};
HistoryHeader HistoryHeaderOf(const CChatMsgRecord& record, const HistoryPageContext& context);

// Body size in twips: 9 to 32 points as they are, anything else 10 points.
LONG HistoryBodyTwips(int points);

// The date part of a "date time" text; empty when the text holds no blank.
std::wstring HistoryDateOf(const std::string& stamp);

// Writes the records after what the view holds and scrolls to the end.
void RenderRecords(Trostel::CRichEditUI* view, const std::vector<CChatMsgRecord>& records,
                   const HistoryPageContext& context);

// One date line: the separator picture, the text, the picture again.
void AppendDateSeparator(Trostel::CRichEditUI* view, const std::wstring& text, HWND host);

// The separator picture beside the executable.
std::wstring HistorySeparatorPicture();
