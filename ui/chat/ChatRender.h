// Chat records drawn into a rich edit as the workbench's history view and
// the chat-history tab show them: a coloured header line per message
// (sender and time), then the body in the message's font, indented, with
// pictures as animated objects and offered files as "下载" links to their
// local path. Also the two edit menus of the chat rich edits and the copy
// step of "另存为".
//
// Threads: UI thread only.
#pragma once

#include <string>
#include <vector>

#include <windows.h>

#include <trostel/RichEdit.h>

#include "model/ChatMsgRecord.h"

// What a view needs to know beyond the records.
struct ChatViewContext {
  std::wstring ownAccount;       // shown for the waiter's own messages
  std::wstring customerAccount;  // shown for a customer message without sender name
  CHARFORMAT2W chatFont{};       // body of the waiter's own messages
  HWND host = nullptr;           // window the picture objects belong to
};

// The header's name and colour (Windows RGB) by sender kind: 0 customer,
// 1 the waiter, 2 "客服", anything else "系统".
struct SenderHeader {
  std::wstring name;
  COLORREF colour = 0;
};
SenderHeader HeaderOf(const CChatMsgRecord& record, const ChatViewContext& context);

// Size, colour and face of a received message: sizes 9 to 32 pt as they
// are, others 10 pt; no face gives "宋体".
void ApplyRecordFont(CHARFORMAT2W& format, const CChatMsgRecord& record);

// Appends every record in order and scrolls to the end; each record takes
// ownership of its elements, so they go with the list.
void ShowRecords(Trostel::CRichEditUI* edit, std::vector<CChatMsgRecord>& records, const ChatViewContext& context);
// One record with the chat font for its body (the waiter's own message);
// scrolls to the end only when asked.
void ShowRecord(Trostel::CRichEditUI* edit, CChatMsgRecord& record, const ChatViewContext& context, bool scroll);

// Appends `text` + four blanks in `format`, then "下载" as a link to
// `target` in the same format with the link effect.
void AppendDownloadLink(Trostel::CRichEditUI* edit, const CHARFORMAT2W& format, const std::wstring& target,
                        const std::wstring& text);

// Stops the animated pictures, then clears the text and its links.
void ClearRichEdit(Trostel::CRichEditUI* edit);

// The history view's edit menu: copy and clear, then "SaveAs" when a
// picture is selected, else `pluginItems` (menu elements as XML text).
std::wstring ViewMenuXml(bool pictureSelected, const std::wstring& pluginItems);
// The input box's edit menu: copy, cut, paste, clear all.
std::wstring InputMenuXml();
// A read-only view's edit menu: copy only.
std::wstring CopyMenuXml();
// The file of the first picture in the selection; empty when none.
std::wstring SelectedPicturePath(Trostel::CRichEditUI* edit);

// The copy step of "另存为": the picture stays where it is, so later views
// still show it. An existing target is never replaced.
enum class PictureCopy { kCopied, kTargetExists, kFailed };
PictureCopy CopyPictureTo(const std::wstring& source, const std::wstring& target);
// The whole "另存为": the save dialog (owner, initial name the picture's
// path), "该文件名已存在！" for an existing name, else the copy.
void SaveImageAs(HWND owner, const std::wstring& path);
