// The feedback dialog: a suggestion and a contact, sent with the client's
// version and the operating system; one per process.
#pragma once

#include <trostel/UIlib.h>

class CDlgSuggestion : public Trostel::WindowImplBase {
 public:
  LPCTSTR GetWindowClassName() const override { return L"SuggestionDlg"; }
  Trostel::CDuiString GetSkinFolder() override { return L"skin\\"; }
  Trostel::CDuiString GetSkinFile() override { return L"suggestion.xml"; }
  Trostel::UILIB_RESOURCETYPE GetResourceType() const override { return Trostel::UILIB_ZIP; }
  void InitWindow() override;
  void OnClick(Trostel::TNotifyUI& msg) override;
  LRESULT HandleMessage(UINT uMsg, WPARAM wParam, LPARAM lParam) override;
  void OnFinalMessage(HWND hWnd) override;

  // The open dialog, or null.
  static CDlgSuggestion* Current();

 private:
  void Submit();
};

// Shows the dialog, creating it when there is none.
void ShowSuggestionDlg();
