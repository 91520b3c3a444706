// What the client's two input boxes (the workbench's and the chat window's)
// share: the input as message parts and back, the links of an upload put
// into those parts, the font bar, and the picture-upload bar.
//
// Threads: UI thread only.
#pragma once

#include <string>
#include <vector>

#include <windows.h>

#include <trostel/UIlib.h>

#include "model/ChatMsgRecord.h"

// The open dialog for a picture, or with `filesFirst` for any file (its
// filter first); starts in the user's documents. Empty when cancelled.
std::wstring ChooseFile(HWND owner, bool filesFirst);
// .png, .gif, .jpg, .jpeg or .bmp, in any case.
bool IsPictureFile(const std::wstring& path);

// The input's parts in order: text runs cut at each object placeholder, each
// object a 670 x 240 picture of its file. `uploads` gets every picture's
// path, emoticons included, so an upload's links line up with the pictures.
// True when some picture is not an emoticon (the message needs an upload).
bool CollectInputParts(Trostel::CRichEditUI* input, std::vector<Element*>& parts, std::vector<std::string>& uploads);

// Gives the pictures and files of `record`, in order, the links of their
// upload. False when there are fewer links than such parts.
bool PlaceUploadLinks(CChatMsgRecord& record, const std::vector<std::string>& links);

// Writes parts at the end of an input box: text, pictures as objects, files
// as "下载" links in `font`.
void WriteInputParts(Trostel::CRichEditUI* input, const std::vector<Element*>& parts, HWND host,
                     const CHARFORMAT2W& font);

// A message whose upload failed goes back into the input box ahead of what
// was typed since; its files are dropped. Takes and frees `failed`'s parts.
void ReturnPartsToInput(Trostel::CRichEditUI* input, CChatMsgRecord& failed, HWND host, const CHARFORMAT2W& font);

// The font bar ("font_type", "font_size", "boldbtn", "italicbtn",
// "underlinebtn") of a window. The stored face and size are the lists'
// indexes as decimal text.
// Selects what is stored and gives the stored colour (a COLORREF).
COLORREF LoadFontBar(Trostel::CPaintManagerUI& manager);
// Stores the bar and the colour and hands face, size and colour to the
// network layer for outgoing messages.
void SaveFontBar(Trostel::CPaintManagerUI& manager, COLORREF colour);
// The font the bar shows: sizes 9 to 32 pt as chosen, any other 10 pt; no
// face gives "宋体".
CHARFORMAT2W FontOfBar(Trostel::CPaintManagerUI& manager, COLORREF colour);

// "processLayout" with its progress "fileproc" at `percent`; hidden at 100
// and at -1. True when the upload ended (100 or -1).
bool ShowUploadBar(Trostel::CPaintManagerUI& manager, int percent);

// After a key press that sent the input: drops the character its
// translation queued (the Enter's line break, Alt+S's "s"), so it does not
// land in the emptied input.
void DropKeyCharacter(HWND window, bool systemKey);
