// The toast window behind ShowMessageToast.
#pragma once

#include <string>

#include <trostel/UIlib.h>

#include "ui/replies/ToastContent.h"

// Holds the state of the loaded notification and of its fade. Open must succeed before LoadKind or
// PlaceAtCorner is called, since both work on the window.
class CMessagePopDlg : public Trostel::WindowImplBase {
 public:
  // OnTimer switches on these ids, so they must stay distinct.
  static constexpr UINT ID_TIMER_TOAST_CLOSE = 101;
  static constexpr UINT ID_TIMER_TOAST_HOVER = 102;
  static constexpr UINT ID_TIMER_TOAST_FADE = 103;
  static constexpr int kWidth = 264;
  static constexpr int kFadeMs = 500;
  // Used as a divisor for both the timer interval and the opacity, so it must stay above zero.
  static constexpr int kFadeSteps = 10;

  CMessagePopDlg(HWND owner, int kind);
  ~CMessagePopDlg() override;

  // The shared class name of the toast and the message box: find the toast
  // by g_messageToast, never by class.
  LPCTSTR GetWindowClassName() const override { return L"MessageAssistWindow"; }
  Trostel::CDuiString GetSkinFolder() override { return L"skin\\"; }
  Trostel::CDuiString GetSkinFile() override { return L"message_pop_frame.xml"; }
  void OnFinalMessage(HWND hWnd) override;
  void OnClick(Trostel::TNotifyUI& msg) override;
  LRESULT OnNcHitTest(UINT uMsg, WPARAM wParam, LPARAM lParam, BOOL& bHandled) override;
  void Notify(Trostel::TNotifyUI& msg) override;
  Trostel::CControlUI* CreateControl(LPCTSTR className) override;

  bool Open();
  void LoadKind(int kind, const std::wstring& text);
  void PlaceAtCorner(int kind, UINT flags);
  void ApplyContent(const ToastContent& content);

  int Kind() const { return m_kind; }
  const std::wstring& EntryId() const { return m_entryId; }
  int MessageId() const { return m_messageId; }
  int EntryFamily() const { return m_entryFamily; }
  HWND Owner() const { return m_owner; }
  bool Fading() const { return m_fadeStep >= 0; }

 private:
  bool FillKind();
  bool FillChat(bool leave, ToastContent& content);
  bool FillNotice(ToastContent& content);
  void OnTimer(UINT id);
  void StartTimer(UINT id, UINT elapse);
  void StopTimer(UINT id);
  void FadeOut(bool closeAfter);
  void FadeStep();
  void OpenLink(Trostel::TNotifyUI& msg);
  void Ignore();

  HWND m_owner;
  int m_kind;
  // Set by FillChat and empty for notices and reminders; OnClick opens a chat only when it is
  // filled.
  std::wstring m_entryId;
  std::wstring m_reminderText;
  // Id of the loaded notice. Ignore marks a record as read only for values above 0, so -1 means
  // none.
  int m_messageId = -1;
  int m_entryFamily = 0;
  // -1 while no fade runs, otherwise the steps done so far, from 0 to 9 between ticks.
  int m_fadeStep = -1;
  bool m_closeAfterFade = false;
};

// The toast's height for a kind; -1 above 6 (the height stays).
int ToastHeight(int kind);
