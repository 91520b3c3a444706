// The callback every chat rich edit of the client gets: pastes and drops go
// through the screen-capture library's clipboard reader (a picture becomes a
// PNG file, text plain text, both sent to the owner window) and the edit
// inserts nothing itself; an object leaving the text stops its animation.
// Also the one way a chat rich edit shows a picture file.
//
// Threads: UI thread only (the rich edit calls it while handling input).
#pragma once

#include <windows.h>

#include <trostel/RichEdit.h>

class IRichEditOleEx : public Trostel::IRichEditCallbackUI {
 public:
  // `owner` receives WM_INSERT_IMAGE and WM_INSERT_TEXT for what is pasted.
  // One instance serves all rich edits of its owner and lives as long as
  // the owner window.
  explicit IRichEditOleEx(HWND owner) : m_hOwner(owner) {}
  HWND GetOwner() const { return m_hOwner; }

  // Every object may be inserted.
  HRESULT QueryInsertObject(const Trostel::TRichEditObject& object) override;
  // Ends the object's animation; the edit always goes on deleting it.
  HRESULT DeleteObject(Trostel::TRichEditObject& object) override;
  // Asked with really false: S_OK. A paste or drop asked really: the
  // clipboard goes to the owner through the capture library and E_FAIL
  // keeps the edit from inserting anything; other operations E_NOTIMPL.
  // Without the capture library the edit's own paste runs (S_OK).
  HRESULT QueryAcceptData(UINT operation, bool really) override;

 private:
  HWND m_hOwner;
};

// Inserts the picture file at the selection of `edit` as an animated object
// and repaints. The edit draws the object itself, over its own background,
// so `host` and `background` (the colour callers want under transparent
// pixels) need no object of their own. A picture the bounded decoder cannot
// read (missing, truncated, too large, not a picture) is skipped and
// logged: false.
bool InsertImageObject(Trostel::CRichEditUI* edit, LPCTSTR path, HWND host, COLORREF background);

// The capture library's clipboard reader, loaded by its exported name; null
// when the library is not there.
using GetClipBoardDataFn = BOOL (*)(HWND owner, LPCWSTR folder);
GetClipBoardDataFn ClipboardReader();
