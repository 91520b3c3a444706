// A window with a chat view and an input box, handling what the rich-edit
// callback's clipboard reader sends as the chat windows do: a picture is
// inserted at the input's caret as an object, text replaces the selection.
#pragma once

#include <trostel/UIlib.h>

#include "SkinWindow.h"
#include "model/EmoticonTable.h"
#include "ui/chat/RichEditOleEx.h"

namespace chatedit {

inline const wchar_t kSkin[] = LR"(<Window size="420,300">
  <VerticalLayout bkcolor="#FFFFFFFF">
    <RichEdit name="view" height="200" readonly="true" textcolor="#FF000000" bkcolor="#FFFFFFFF" textpadding="4,4,4,4"/>
    <RichEdit name="input" textcolor="#FF000000" bkcolor="#FFF4F8FC"/>
  </VerticalLayout>
</Window>)";

inline Trostel::CRichEditUI* Rich(trostel_test::SkinWindow* window, LPCTSTR name) {
  return static_cast<Trostel::CRichEditUI*>(window->Find(name));
}

// Call on the UI thread once the window exists; the callback lives as long
// as the returned object.
inline std::unique_ptr<IRichEditOleEx> ServePastes(trostel_test::SkinWindow* window) {
  auto callback = std::make_unique<IRichEditOleEx>(window->GetHWND());
  Rich(window, L"view")->SetCallback(callback.get());
  Rich(window, L"input")->SetCallback(callback.get());
  window->onMessage = [window](UINT message, WPARAM, LPARAM lParam) {
    Trostel::CRichEditUI* input = Rich(window, L"input");
    if (message == WM_INSERT_IMAGE) {
      InsertImageObject(input, reinterpret_cast<LPCWSTR>(lParam), window->GetHWND(), GetSysColor(COLOR_WINDOW));
      return true;
    }
    if (message == WM_INSERT_TEXT) {
      input->ReplaceSel(reinterpret_cast<LPCWSTR>(lParam), true);
      return true;
    }
    return false;
  };
  return callback;
}

}  // namespace chatedit
