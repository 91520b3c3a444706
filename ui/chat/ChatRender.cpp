/*
 * Appends chat records to the end of a rich edit: a header in a fixed plain style, then the
 * elements as text, picture or download link, and finally the indents laid over the finished
 * ranges. Insertions go through MoveToEnd, which sets both the caret and the insertion format, so
 * the steps rely on the selection left before them and must keep their order. Ranges for indents
 * and links start at a text length taken before the insertion. The other functions build menu XML
 * from shared pieces and copy a selected picture to a file that does not exist yet.
 */
#include "ui/chat/ChatRender.h"

#include <commdlg.h>

#include <cwchar>

#include "app/RunLog.h"
#include "app/StringConvert.h"
#include "ui/chat/RichEditOleEx.h"
#include "ui/main/MessageBox.h"

using Trostel::CRichEditUI;

namespace {

constexpr LONG kBodyIndent = 220;  // twips
constexpr COLORREF kCustomerColour = 3915354;
constexpr COLORREF kOwnColour = 13213744;
constexpr COLORREF kServiceColour = 255;
constexpr COLORREF kSystemColour = 10066329;

// wcsncpy writes no terminator when the face fills the buffer, so the last character is set to
// null by hand; a longer name is cut to LF_FACESIZE - 1 = 31 characters.
void SetFace(CHARFORMAT2W& format, const std::wstring& face) {
  wcsncpy(format.szFaceName, face.c_str(), LF_FACESIZE - 1);
  format.szFaceName[LF_FACESIZE - 1] = L'\0';
}

// What is inserted next goes at the end in `format`. Text after a link would
// carry the link on (a header becoming a link to itself), so plain text
// says it is no link.
void MoveToEnd(CRichEditUI* edit, const CHARFORMAT2W& format) {
  CHARFORMAT2W plain = format;
  // A mask with CFM_LINK and effects without CFE_LINK switch the link off; without the mask bit
  // the edit would keep the link state found at the caret. A format that has CFE_LINK passes
  // unchanged.
  if (!(plain.dwEffects & CFE_LINK)) plain.dwMask |= CFM_LINK;
  const LONG end = edit->GetTextLength();
  const CHARRANGE selection = edit->GetSel();
  if (selection.cpMin != end || selection.cpMax != end) edit->SetSel(end, end);
  edit->SetSelectionCharFormat(plain);
}

void AppendFormatted(CRichEditUI* edit, const std::wstring& text, const CHARFORMAT2W& format) {
  MoveToEnd(edit, format);
  edit->ReplaceSel(text.c_str(), false);
}

// Leaves the range selected, so an insertion straight after it would replace that text. MoveToEnd
// before the next insertion, or SetSelNone in DrawRecord, ends the selection.
void SetStartIndent(CRichEditUI* edit, LONG cpMin, LONG cpMax, LONG indent) {
  PARAFORMAT2 para{};
  para.cbSize = sizeof para;
  para.dwMask = PFM_STARTINDENT;
  para.dxStartIndent = indent;
  edit->SetSel(cpMin, cpMax);
  edit->SetParaFormat(para);
}

void AppendHeader(CRichEditUI* edit, const CChatMsgRecord& record, const ChatViewContext& context) {
  const SenderHeader header = HeaderOf(record, context);
  // Every header in the view's own size and plain, whatever the message
  // before it was written in.
  CHARFORMAT2W format{};
  format.cbSize = sizeof format;
  edit->GetDefaultCharFormat(format);
  // Assigned rather than added to: with zero effects these bits switch bold, italic, underline and
  // strikeout off and end the automatic colour, so crTextColor counts. The size stays that of the
  // default format.
  format.dwMask = CFM_COLOR | CFM_FACE | CFM_SIZE | CFM_BOLD | CFM_ITALIC | CFM_UNDERLINE | CFM_STRIKEOUT;
  format.dwEffects = 0;
  format.crTextColor = header.colour;
  SetFace(format, L"宋体");
  const LONG start = edit->GetTextLength();
  AppendFormatted(edit, L"\n" + header.name + L"\t" + Utf8ToWide(record.stamp) + L" \n", format);
  // A new paragraph takes over the indent of the one before it, here the previous message's body,
  // so the header is set back to 0.
  SetStartIndent(edit, start, edit->GetTextLength(), 0);
}

void AppendElement(CRichEditUI* edit, Element* element, const CHARFORMAT2W& body, const ChatViewContext& context) {
  switch (element->GetType()) {
    case ELEMENT_TEXT:
      AppendFormatted(edit, Utf8ToWide(element->content), body);
      return;
    case ELEMENT_IMAGE: {
      const std::wstring path = Utf8ToWide(static_cast<ImageEle*>(element)->GetLocalPath());
      MoveToEnd(edit, body);
      InsertImageObject(edit, path.c_str(), context.host, GetSysColor(COLOR_WINDOW));
      return;
    }
    case ELEMENT_FILE: {
      auto* file = static_cast<FileEle*>(element);
      AppendDownloadLink(edit, body, Utf8ToWide(file->GetLocalPath()), Utf8ToWide(file->fileName));
      return;
    }
    default:
      return;
  }
}

void DrawRecord(CRichEditUI* edit, CChatMsgRecord& record, const ChatViewContext& context, const CHARFORMAT2W& body) {
  AppendHeader(edit, record, context);
  // Taken after the header, so that the body indent below leaves the header line alone.
  const LONG bodyStart = edit->GetTextLength();
  for (Element* element : record.elements) {
    if (element) AppendElement(edit, element, body, context);
  }
  // Every part went in in the body's format already (a file's name and link
  // in theirs), so the body needs no second pass.
  AppendFormatted(edit, L"\n", body);
  SetStartIndent(edit, bodyStart, edit->GetTextLength(), kBodyIndent);
  edit->SetSelNone();
  // The record answers for its elements from here on, even if it came in without owning them; a
  // caller must not free them as well.
  record.ownsElements = true;
}

CHARFORMAT2W BodyFormat(const CChatMsgRecord& record, const ChatViewContext& context) {
  if (record.msgHaveFlag == 1) return context.chatFont;
  CHARFORMAT2W format{};
  format.cbSize = sizeof format;
  ApplyRecordFont(format, record);
  return format;
}

const wchar_t kMenuHead[] =
    L"<?xml version=\"1.0\" encoding=\"utf-8\"?>"
    L"<Window size=\"150,200\" roundcorner=\"4,4,4,4\">"
    L"<Font name=\"宋体\" size=\"12\" default=\"true\" />"
    L"<Menu itemselectedbkcolor=\"0xff378ece\" inset=\"2,2,2,2\" itemtextpadding=\"30,0,0,0\" "
    L"bkimage=\"file='bg.png' corner='30,8,8,8'\">";
const wchar_t kMenuTail[] = L"</Menu></Window>";

std::wstring MenuItem(const wchar_t* name, const wchar_t* text) {
  return std::wstring(L"<MenuElement name=\"") + name + L"\" text=\"" + text + L"\" />";
}

}  // namespace

SenderHeader HeaderOf(const CChatMsgRecord& record, const ChatViewContext& context) {
  switch (record.msgHaveFlag) {
    case 0:
      return {record.from.empty() ? context.customerAccount : Utf8ToWide(record.from), kCustomerColour};
    case 1:
      return {context.ownAccount, kOwnColour};
    case 2:
      return {L"客服", kServiceColour};
    default:
      return {L"系统", kSystemColour};
  }
}

void ApplyRecordFont(CHARFORMAT2W& format, const CChatMsgRecord& record) {
  format.dwMask |= CFM_SIZE | CFM_COLOR | CFM_FACE;
  // While CFE_AUTOCOLOR is set the edit ignores crTextColor, so it is cleared; the other effects
  // of the caller's format stay.
  format.dwEffects &= ~static_cast<DWORD>(CFE_AUTOCOLOR);
  const int size = record.fontSize;
  // yHeight is in twips, 20 to the point: size 12 gives 240, while 8 or 40 falls outside the range
  // and gives 200, which is 10 pt.
  format.yHeight = size >= 9 && size <= 32 ? size * 20 : 200;
  format.crTextColor = static_cast<COLORREF>(record.fontColor);
  SetFace(format, record.fontName.empty() ? std::wstring(L"宋体") : Utf8ToWide(record.fontName));
}

void ShowRecords(CRichEditUI* edit, std::vector<CChatMsgRecord>& records, const ChatViewContext& context) {
  if (!edit) return;
  for (CChatMsgRecord& record : records) DrawRecord(edit, record, context, BodyFormat(record, context));
  edit->EndDown();
}

void ShowRecord(CRichEditUI* edit, CChatMsgRecord& record, const ChatViewContext& context, bool scroll) {
  if (!edit) return;
  // Drawing moves the caret to the end; a reader scrolled up stays put.
  const SIZE before = edit->GetScrollPos();
  DrawRecord(edit, record, context, context.chatFont);
  if (scroll)
    edit->EndDown();
  else
    edit->SetScrollPos(before);
}

void AppendDownloadLink(CRichEditUI* edit, const CHARFORMAT2W& format, const std::wstring& target,
                        const std::wstring& text) {
  AppendFormatted(edit, text + L"    ", format);
  // AppendFormatted has left the caret at the end, where InsertUrl now writes; the length before
  // it marks where the link text begins for the format set below.
  const LONG linkStart = edit->GetTextLength();
  edit->InsertUrl(target.c_str(), L"下载");
  CHARFORMAT2W link = format;
  link.dwMask |= CFM_LINK;
  link.dwEffects |= CFE_LINK;
  edit->SetSel(linkStart, edit->GetTextLength());
  edit->SetSelectionCharFormat(link);
  edit->SetSelNone();
}

void ClearRichEdit(CRichEditUI* edit) {
  if (!edit) return;
  // Replacing the text stops every object's animation on its way out (and
  // tells the callback), then forgets the links with the text.
  edit->SetText(L"");
}

std::wstring ViewMenuXml(bool pictureSelected, const std::wstring& pluginItems) {
  std::wstring xml = kMenuHead;
  xml += MenuItem(L"MenuCopy", L"复制(C)");
  xml += MenuItem(L"MenuClear", L"清屏");
  // `pluginItems` goes into the XML as it stands, so it must be well-formed menu elements. With a
  // picture selected the plugin items are left out.
  xml += pictureSelected ? MenuItem(L"SaveAs", L"另存为") : pluginItems;
  return xml + kMenuTail;
}

std::wstring InputMenuXml() {
  return kMenuHead + MenuItem(L"MenuCopy", L"复制(C)") + MenuItem(L"MenuCut", L"剪切(T)") +
         MenuItem(L"MenuPaste", L"粘贴(P)") + MenuItem(L"MenuClear", L"清除全部") + kMenuTail;
}

std::wstring CopyMenuXml() { return kMenuHead + MenuItem(L"MenuCopy", L"复制(C)") + kMenuTail; }

std::wstring SelectedPicturePath(CRichEditUI* edit) {
  if (!edit) return std::wstring();
  CHARRANGE selection = edit->GetSel();
  // cpMax is exclusive, so a bare caret runs no round and gives an empty path.
  for (LONG cp = selection.cpMin; cp < selection.cpMax; ++cp) {
    if (Trostel::TRichEditObject* object = edit->GetObjectAtChar(cp)) return object->sPath.str();
  }
  return std::wstring();
}

PictureCopy CopyPictureTo(const std::wstring& source, const std::wstring& target) {
  if (GetFileAttributesW(target.c_str()) != INVALID_FILE_ATTRIBUTES) return PictureCopy::kTargetExists;
  // TRUE makes the copy itself refuse an existing file, which covers a target created after the
  // check above; that case is reported as kTargetExists too.
  if (CopyFileW(source.c_str(), target.c_str(), TRUE)) return PictureCopy::kCopied;
  if (GetLastError() == ERROR_FILE_EXISTS) return PictureCopy::kTargetExists;
  RUNLOG(LOG_ERROR, "picture not saved, error ", static_cast<int>(GetLastError()), ": ", WideStringToUtf8(target));
  return PictureCopy::kFailed;
}

void SaveImageAs(HWND owner, const std::wstring& path) {
  wchar_t name[MAX_PATH] = {};
  wcsncpy(name, path.c_str(), MAX_PATH - 1);
  OPENFILENAMEW dialog{};
  dialog.lStructSize = sizeof dialog;
  dialog.hwndOwner = owner;
  dialog.lpstrFilter = L"所有文件(*.*)\0*.*\0";
  dialog.lpstrFile = name;
  dialog.nMaxFile = MAX_PATH;
  dialog.lpstrTitle = L"保存";
  // No overwrite prompt is asked for, because an existing name is refused after the dialog and a
  // "yes" to replacing it would have no effect.
  dialog.Flags = OFN_EXPLORER | OFN_PATHMUSTEXIST;
  if (!GetSaveFileNameW(&dialog)) return;
  if (CopyPictureTo(path, name) == PictureCopy::kTargetExists) ShowMessageBox(owner, L"该文件名已存在！", 0);
}
