// Fuzz target: skins, attribute lists, image strings and label mark-up from
// arbitrary bytes. Built with libFuzzer under clang (fuzz_trostel_skin), and
// driven by a bounded mutation loop in test_fuzz otherwise.
#include <cstddef>
#include <cstdint>
#include <string>

#include <trostel/UIlib.h>
#include <win/utf8.h>

namespace {
void Quiet(LPCTSTR, void*) {}

struct AnyTag : Trostel::IDialogBuilderCallback {
  Trostel::CControlUI* CreateControl(LPCTSTR className) override {
    return className && className[0] == L'X' ? new Trostel::CContainerUI : nullptr;
  }
};
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using namespace Trostel;
  SetLogSink(&Quiet, nullptr);
  std::wstring text = platform::Utf8ToWide(std::string(reinterpret_cast<const char*>(data), size));

  {
    CPaintManagerUI pm;
    CDialogBuilder builder;
    AnyTag callback;
    CControlUI* root = builder.Create(STRINGorID(text.c_str()[0] == L'<' ? text.c_str() : L"<"), nullptr, &callback, &pm);
    if (root) {
      pm.AttachDialog(root);
      pm.SetClientSize({320, 240});
      pm.UpdateLayout();
      // Build again from the cached markup, into the tree.
      if (auto* container = static_cast<CContainerUI*>(root->GetInterface(L"Container"))) {
        CDialogBuilder again;
        again.Create(STRINGorID(text.c_str()), nullptr, &callback, &pm, container);
        pm.UpdateLayout();
      }
    }
  }

  THtmlText html = ParseShowHtml(text.c_str());
  TFontInfo font;
  MeasureShowHtml(html, &font);
  (void)html.PlainText();

  CLabelUI label;
  label.ApplyAttributeList(text.c_str());
  label.SetShowHtml(true);
  label.SetText(text.c_str());
  (void)label.GetShownText();
  TDrawInfo info;
  info.Parse(text.c_str());
  DWORD color;
  ParseColor(text.c_str(), &color);

  CRichEditUI edit;
  edit.SetPos({0, 0, 80, 80});
  edit.SetText(text.c_str());
  edit.SetSel(static_cast<LONG>(size % 7), static_cast<LONG>(size % 13));
  edit.ReplaceSel(text.substr(0, 8).c_str(), true);
  (void)edit.GetLineCount();
  edit.Undo();
  SetLogSink(nullptr, nullptr);
  return 0;
}
