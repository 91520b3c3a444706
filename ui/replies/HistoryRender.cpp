/*
 * Draws message history into a rich edit view. Notices, orders and unified messages are first
 * turned into chat records, so RenderRecords handles a single type: for each record it adds a date
 * line when the day changes, then a coloured header, then the indented body. Everything is
 * inserted at the end of the view and formatted through the selection, which all the helpers share
 * and move. Start positions must therefore be noted before an insertion and the range selected
 * again before it is formatted.
 */
#include "ui/replies/HistoryRender.h"

#include <cwchar>
#include <map>

#include "app/IniConfig.h"
#include "app/LocalFileManage.h"
#include "app/StringConvert.h"
#include "datacenter/DataCenter.h"
#include "ui/chat/ChatRender.h"
#include "ui/chat/RichEditOleEx.h"

using Trostel::CRichEditUI;

namespace {

// A twip is a twentieth of a point, so this is 11 points.
constexpr LONG kBodyIndent = 220;  // twips
constexpr COLORREF kPeerColour = RGB(90, 190, 59);
constexpr COLORREF kOwnColour = RGB(48, 160, 201);
constexpr COLORREF kServiceColour = RGB(255, 0, 0);
constexpr COLORREF kSystemColour = RGB(153, 153, 153);

// The reference is good only until the next record is added, which may move the vector's storage.
CChatMsgRecord& NewRecord(std::vector<CChatMsgRecord>& records, const std::wstring& sender,
                          const std::wstring& time, const std::wstring& text) {
  records.emplace_back();
  CChatMsgRecord& record = records.back();
  record.ownsElements = true;
  // Flag 0 makes HistoryHeaderOf draw the record as a peer's: the sender goes through the nickname
  // lookup and gets the peer colour.
  record.msgHaveFlag = 0;
  record.fontName = "宋体";
  record.fontSize = 14;
  record.fontColor = 0;
  record.from = WideStringToUtf8(sender);
  record.stamp = WideStringToUtf8(time);
  // Handed over to the record, which is flagged above as the owner of its elements.
  auto* element = new TextEle;
  element->content = WideStringToUtf8(text);
  record.elements.push_back(element);
  return record;
}

void SetFace(CHARFORMAT2W& format, const wchar_t* face) {
  wcsncpy(format.szFaceName, face, LF_FACESIZE - 1);
  // wcsncpy writes no terminator when the name fills the space, so the last place is set by hand.
  format.szFaceName[LF_FACESIZE - 1] = L'\0';
}

// What goes in next lands at the end; a link before it never carries on
// into the text that follows.
void CaretToEnd(CRichEditUI* view) {
  const LONG end = view->GetTextLength();
  view->SetSel(end, end);
  CHARFORMAT2W plain{};
  plain.cbSize = sizeof plain;
  // With only the link bit in the mask and no effects set, this switches the link off and leaves
  // size and colour alone.
  plain.dwMask = CFM_LINK;
  view->SetSelectionCharFormat(plain);
}

void Insert(CRichEditUI* view, const std::wstring& text) {
  CaretToEnd(view);
  view->ReplaceSel(text.c_str(), false);
}

void SetStartIndent(CRichEditUI* view, LONG cpMin, LONG cpMax, LONG indent) {
  PARAFORMAT2 para{};
  para.cbSize = sizeof para;
  para.dwMask = PFM_STARTINDENT;
  para.dxStartIndent = indent;
  view->SetSel(cpMin, cpMax);
  view->SetParaFormat(para);
}

void InsertPicture(CRichEditUI* view, const std::wstring& path, HWND host) {
  CaretToEnd(view);
  InsertImageObject(view, path.c_str(), host, GetSysColor(COLOR_WINDOW));
}

CHARFORMAT2W BodyFormat(const CChatMsgRecord& record, const HistoryPageContext& context) {
  // Own messages take the page's font whole. Others set just size and colour, so face and effects
  // stay as the view has them.
  if (record.msgHaveFlag == 1) return context.ownFont;
  CHARFORMAT2W format{};
  format.cbSize = sizeof format;
  format.dwMask = CFM_SIZE | CFM_COLOR;
  format.yHeight = HistoryBodyTwips(record.fontSize);
  format.crTextColor = static_cast<COLORREF>(record.fontColor);
  return format;
}

// True when a file link went in: its own format then stays.
bool AppendBody(CRichEditUI* view, const CChatMsgRecord& record, const CHARFORMAT2W& body, HWND host) {
  bool link = false;
  for (Element* element : record.elements) {
    if (!element) continue;
    switch (element->GetType()) {
      case ELEMENT_TEXT:
        Insert(view, Utf8ToWide(element->content));
        break;
      case ELEMENT_IMAGE:
        InsertPicture(view, Utf8ToWide(static_cast<ImageEle*>(element)->GetLocalPath()), host);
        break;
      case ELEMENT_FILE: {
        auto* file = static_cast<FileEle*>(element);
        CaretToEnd(view);
        // The link gets the body format here, because AppendRecord will not apply it afterwards.
        AppendDownloadLink(view, body, Utf8ToWide(file->GetLocalPath()), Utf8ToWide(file->fileName));
        link = true;
        break;
      }
      default:
        break;
    }
  }
  return link;
}

void AppendHeader(CRichEditUI* view, const HistoryHeader& header, const std::string& stamp) {
  // Taken before the insertion; without it the new header could not be told from the text already
  // there.
  const LONG start = view->GetTextLength();
  Insert(view, header.name + L"\t" + Utf8ToWide(stamp) + L" \n");
  // In the view's own size and plain: inserted at the end, a header would
  // otherwise take the size and effects of the body before it.
  CHARFORMAT2W colour{};
  colour.cbSize = sizeof colour;
  view->GetDefaultCharFormat(colour);
  // The mask is narrowed after GetDefaultCharFormat has filled the structure. Bold, italic and
  // underline are named in it with no effects set, which turns them off.
  colour.dwMask = CFM_COLOR | CFM_SIZE | CFM_BOLD | CFM_ITALIC | CFM_UNDERLINE;
  colour.dwEffects = 0;
  colour.crTextColor = header.colour;
  view->SetSel(start, view->GetTextLength());
  view->SetSelectionCharFormat(colour);
  // A new paragraph takes over the indent of the one before, so the header has to go back to 0
  // after an indented body.
  SetStartIndent(view, start, view->GetTextLength(), 0);
}

void AppendRecord(CRichEditUI* view, const CChatMsgRecord& record, const HistoryPageContext& context,
                  const HistoryHeader& header) {
  AppendHeader(view, header, record.stamp);
  const CHARFORMAT2W body = BodyFormat(record, context);
  const LONG bodyStart = view->GetTextLength();
  const bool link = AppendBody(view, record, body, context.host);
  // Ends the body and leaves a blank line before the next header. It goes in before the range is
  // measured, so it is formatted with the body.
  Insert(view, L"\n\n");
  view->SetSel(bodyStart, view->GetTextLength());
  // Applied over the whole range, the body format would overwrite the link's own, so a record with
  // a file link is left as inserted.
  if (!link) view->SetSelectionCharFormat(body);
  SetStartIndent(view, bodyStart, view->GetTextLength(), kBodyIndent);
  view->SetSelNone();
}

}  // namespace

// Unknown types still get a general name, because the header needs one; OrderTypeLabel answers
// with empty text instead.
std::wstring OrderSenderName(int type) {
  switch (type) {
    case 1:
      return L"新增订单";
    case 2:
      return L"锁定订单";
    case 3:
      return L"删除订单";
    default:
      return L"订单";
  }
}

std::vector<CChatMsgRecord> NoticesToRecords(const std::vector<CSysMessageRecord>& rows) {
  std::vector<CChatMsgRecord> records;
  records.reserve(rows.size());
  for (const CSysMessageRecord& row : rows) NewRecord(records, L"通知消息", row.createtime, row.title + L" \n" + row.summary);
  return records;
}

std::vector<CChatMsgRecord> OrdersToRecords(const std::vector<COrderMessageRecord>& rows) {
  std::vector<CChatMsgRecord> records;
  records.reserve(rows.size());
  for (const COrderMessageRecord& row : rows) {
    const std::wstring sender = OrderSenderName(row.type);
    // For type 1 and order 123 the text starts "新增订单 123", with the content on the next line.
    NewRecord(records, sender, row.createtime, sender + L" " + row.orderId + L" \n" + row.content);
  }
  return records;
}

std::vector<CChatMsgRecord> UnifiedToRecords(const std::vector<CUnifiedSysMsgRecord>& rows) {
  std::vector<CChatMsgRecord> records;
  records.reserve(rows.size());
  for (const CUnifiedSysMsgRecord& row : rows) {
    // Without a subject the content stands alone, so no blank first line appears.
    const std::wstring text = row.subject.empty() ? row.content : row.subject + L" \n" + row.content;
    NewRecord(records, row.subtypedesc, row.createtime, text);
  }
  return records;
}

// Colour, bold, italic and underline follow the chat settings, while face and height are fixed at
// 宋体 and 200 twips (10 points).
CHARFORMAT2W LoadHistoryFont() {
  int colour = 0;
  std::wstring face, size;
  bool bold = false, italic = false, underline = false;
  LoadChatFont(colour, face, size, bold, italic, underline);
  CHARFORMAT2W format{};
  format.cbSize = sizeof format;
  format.dwMask = 0xE0000007;
  format.yHeight = 200;
  format.crTextColor = static_cast<COLORREF>(colour);
  format.dwEffects = (bold ? CFE_BOLD : 0) | (italic ? CFE_ITALIC : 0) | (underline ? CFE_UNDERLINE : 0);
  SetFace(format, L"宋体");
  return format;
}

// Sizes from 9 to 32 points are converted at 20 twips each, so 14 gives 280. Anything outside,
// such as 8 or 33, falls back to 200.
LONG HistoryBodyTwips(int points) { return points >= 9 && points <= 32 ? points * 20 : 200; }

// The part before the first blank. A stamp without one gives empty text, and RenderRecords then
// draws no date line.
std::wstring HistoryDateOf(const std::string& stamp) {
  const size_t blank = stamp.find(' ');
  return blank == std::string::npos ? std::wstring() : Utf8ToWide(stamp.substr(0, blank));
}

namespace {

std::wstring Nickname(const HistoryPageContext& context, const std::wstring& pin) {
  // A lookup supplied by the context wins over the data centre; RenderRecords puts its cache in
  // through this.
  if (context.nickname) return context.nickname(pin);
  std::wstring name;
  CDataCenter::Instance().GetNickName(name, pin);
  return name;
}

}  // namespace

HistoryHeader HistoryHeaderOf(const CChatMsgRecord& record, const HistoryPageContext& context) {
  auto nickname = [&](const std::wstring& pin) { return Nickname(context, pin); };
  switch (record.msgHaveFlag) {
    case 0:
      // A record without a sender is shown under the conversation's own name.
      return {nickname(record.from.empty() ? context.conversation : Utf8ToWide(record.from)), kPeerColour};
    case 1:
      return {nickname(context.ownPin), kOwnColour};
    case 2:
      return {L"客服", kServiceColour};
    case 4:
      return {nickname(Utf8ToWide(record.from)), kPeerColour};
    default:
      return {L"系统", kSystemColour};
  }
}

std::wstring HistorySeparatorPicture() { return GetModuleFolder() + L"//skin//horizontal_border.bmp"; }

void AppendDateSeparator(CRichEditUI* view, const std::wstring& text, HWND host) {
  const std::wstring picture = HistorySeparatorPicture();
  // Every date line in the view's own size, whatever the body before it.
  CaretToEnd(view);
  CHARFORMAT2W plain{};
  plain.cbSize = sizeof plain;
  // Read before mask and effects are set, as the call fills the structure; what is kept from it is
  // the size and colour.
  view->GetDefaultCharFormat(plain);
  plain.dwMask = CFM_COLOR | CFM_SIZE | CFM_BOLD | CFM_ITALIC | CFM_UNDERLINE | CFM_LINK;
  plain.dwEffects = 0;
  view->SetSelectionCharFormat(plain);
  // The format was set on an empty selection and counts for the text typed there next, so the text
  // goes in directly without moving the caret again.
  view->ReplaceSel(L"\n \t\t", false);
  InsertPicture(view, picture, host);
  Insert(view, text);
  InsertPicture(view, picture, host);
  Insert(view, L"\n \n");
}

// Appends to whatever the view already holds; clearing it is up to the caller.
void RenderRecords(CRichEditUI* view, const std::vector<CChatMsgRecord>& records, const HistoryPageContext& context) {
  if (!view) return;
  // One lookup per name and page: a nickname unknown locally asks the server.
  std::map<std::wstring, std::wstring> names;
  // A copy, so the caller's context keeps its own lookup.
  HistoryPageContext cached = context;
  cached.nickname = [&](const std::wstring& pin) {
    auto found = names.find(pin);
    if (found != names.end()) return found->second;
    // Asks with the original context; the cached one would call this lambda again without end. An
    // empty nickname is kept too and not asked for twice.
    return names[pin] = Nickname(context, pin);
  };
  std::wstring lastDate;
  for (const CChatMsgRecord& record : records) {
    const std::wstring date = HistoryDateOf(record.stamp);
    // Compared with the last date drawn only: records out of date order would repeat a date line.
    if (!date.empty() && date != lastDate) {
      AppendDateSeparator(view, L"  " + date + L"  ", context.host);
      lastDate = date;
    }
    // The cached context serves the header, where names are looked up; the body needs only font
    // and host, so the original will do.
    AppendRecord(view, record, context, HistoryHeaderOf(record, cached));
  }
  view->EndDown();
}
