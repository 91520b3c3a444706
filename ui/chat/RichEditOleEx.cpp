/*
 * Diverts pastes and drops of a rich edit to an external clipboard reader, and inserts picture
 * files as animated objects. QueryAcceptData gets the reader from ClipboardReader and passes it
 * the owner window and the temp folder; its return code decides whether the edit still inserts
 * something itself. InsertImageObject is independent of the callback and works on the edit it is
 * given.
 */
#include "ui/chat/RichEditOleEx.h"

#include "app/LocalFileManage.h"
#include "app/RunLog.h"
#include "app/StringConvert.h"

using Trostel::CRichEditUI;
using Trostel::TRichEditObject;

GetClipBoardDataFn ClipboardReader() {
  // Loaded once; the library stays for the process, as the client's other
  // libraries do.
  static const GetClipBoardDataFn reader = [] {
    // A failed load is kept as well: the null stays for the rest of the process, and later calls
    // do not try again.
    HMODULE library = LoadLibraryW(L"Capvik.dll");
    if (!library) return GetClipBoardDataFn(nullptr);
    return reinterpret_cast<GetClipBoardDataFn>(reinterpret_cast<void*>(GetProcAddress(library, "GetClipBoardData")));
  }();
  return reader;
}

HRESULT IRichEditOleEx::QueryInsertObject(const TRichEditObject&) { return S_OK; }

HRESULT IRichEditOleEx::DeleteObject(TRichEditObject& object) {
  object.bAnimating = false;
  return S_OK;
}

HRESULT IRichEditOleEx::QueryAcceptData(UINT operation, bool really) {
  if (!really) return S_OK;
  if (operation != RECO_PASTE && operation != RECO_DROP) return E_NOTIMPL;
  GetClipBoardDataFn reader = ClipboardReader();
  if (!reader) {
    // A paste that does nothing would lose the waiter's text: let the edit
    // paste plain text itself.
    RUNLOG(LOG_ERROR, "clipboard reader of the capture library not available");
    return S_OK;
  }
  const std::wstring folder = GetTempFolder();
  reader(m_hOwner, folder.c_str());
  return E_FAIL;
}

bool InsertImageObject(CRichEditUI* edit, LPCTSTR path, HWND host, COLORREF background) {
  (void)host;
  (void)background;
  if (!edit || !path || !*path) return false;
  SIZE size{};
  // Decoding first yields the size the object needs and stops an unreadable file before anything
  // is put into the text.
  if (!edit->LoadPicture(path, &size)) {
    RUNLOG(LOG_ERROR, "picture not shown, unreadable: ", WideStringToUtf8(path));
    return false;
  }
  TRichEditObject object;
  object.sPath = path;
  object.szSize = size;
  object.bAnimated = true;
  if (!edit->InsertObject(object)) return false;
  edit->Invalidate();
  return true;
}
