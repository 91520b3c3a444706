// How the waiter hears of something new: a tone, the toast, the tray icon
// blinking and the main window's unread counts, each as the message
// settings say. One object lives with the main window, which forwards its
// timers 204-214 here; the chat windows call it for new chat messages.
#pragma once

#include "app/IniConfig.h"
#include "ui/main/ClientWindows.h"

class CMessagePrompt : public IMessagePrompt {
 public:
  static constexpr UINT ID_TIMER_TRAY_BLINK = 204;
  static constexpr UINT ID_TIMER_PROMPT_REPEAT = 205;
  static constexpr UINT ID_TIMER_PROMPT_HOLD_LEAVE = 206;
  static constexpr UINT ID_TIMER_PROMPT_HOLD_NOTICE = 207;
  static constexpr UINT ID_TIMER_PROMPT_HOLD_ORDER = 208;

  CMessagePrompt(Trostel::CPaintManagerUI* paintManager, const PromptTray& tray);

  void SetMainWindow(HWND mainWindow) override { m_owner = mainWindow; }
  void SetOwnStatus(int status) override { m_presenceStatus = status; }
  int Mode() const override { return m_mode; }
  void SetMode(int mode) override { m_mode = mode; }
  void PopNewChatMessage(int kind) override;
  // kind: 0 leave messages, 1 orders, 2 notices, 3 unified system messages.
  void Prompt(int kind) override;
  void OnTimer(Trostel::TNotifyUI& msg) override;
  void ReloadSetting() override;
  void StopFlash() override;

  int CurrentKind() const { return m_currentKind; }
  int HoldFlags() const { return m_holdFlags; }
  const MessageSettings& Settings() const { return m_settings; }

 private:
  void OnTimerId(UINT id);
  void PlayTone(const wchar_t* file) const;
  void StartTimer(UINT id, UINT elapse);
  void KillTimer(UINT id);
  void BlinkTray();
  void RepeatToast();

  Trostel::CPaintManagerUI* m_paintManager;
  NOTIFYICONDATAW* m_trayIcon;
  MessageSettings m_settings{};
  HICON m_normalIcon;
  HICON m_onlineIcon;
  HICON m_offlineIcon;
  int m_currentKind = 7;
  int m_mode = 3;
  int m_presenceStatus = 1;
  int m_holdFlags = 0;
  HWND m_owner = nullptr;
};

// Unread items of a kind: 0 leave messages, 1 order messages, 2 notices,
// 3 groups of unified system messages.
int UnreadCountOf(int kind);
// What decides whether a prompt of `kind` happens: for kinds 2 and 3 the
// notices, else the groups of unified system messages.
int PromptUnreadCount(int kind);
