// The new-phrase dialog: one or more phrases, one per line, into a chosen
// group, which can be created on the spot. Groups and phrases go to the
// notify window (the settings page's owner) as WM_QUICK_REPLY_SAVED.
#pragma once

#include <memory>
#include <string>

#include <trostel/UIlib.h>

class IRichEditOleEx;

class CDlgNewQuickReply : public Trostel::WindowImplBase {
 public:
  explicit CDlgNewQuickReply(HWND notifyWindow);
  ~CDlgNewQuickReply() override;

  LPCTSTR GetWindowClassName() const override { return L"NewQuickReply"; }
  Trostel::CDuiString GetSkinFolder() override { return L"skin\\"; }
  Trostel::CDuiString GetSkinFile() override { return L"NewQuickReply.xml"; }
  void InitWindow() override;
  void Notify(Trostel::TNotifyUI& msg) override;
  void OnClick(Trostel::TNotifyUI& msg) override;
  LRESULT HandleMessage(UINT uMsg, WPARAM wParam, LPARAM lParam) override;
  void OnFinalMessage(HWND hWnd) override;

  // A group of the combo; `tag` comes back as wParam with its phrases.
  void AddGroupItem(const std::wstring& text, UINT_PTR tag);
  void SelectGroup(int position);
  // Opens on the add-group panel.
  void StartWithNewGroup();

  bool AddGroup();
  bool SavePhrases();

 private:
  void ShowCommentEdit();
  void FocusControl(LPCTSTR name);

  HWND m_notify;
  Trostel::CRichEditUI* m_comment = nullptr;
  Trostel::CComboUI* m_group = nullptr;
  std::unique_ptr<IRichEditOleEx> m_ole;
};
