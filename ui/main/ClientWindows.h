// The windows of the chat, replies and settings folders that the login and
// main windows open or drive. Those folders build on this one, so the main
// window reaches them through this interface, which the program fills in at
// start-up; until then the stand-ins open nothing and answer "none".
#pragma once

#include <memory>
#include <string>

#include <shellapi.h>
#include <trostel/UIlib.h>

#include "app/IniConfig.h"

// Presence lookup the main window offers the list controls and the
// workbench: the presence status of a person, 0 offline.
class IGetOption {
 public:
  virtual int GetOption(LPCWSTR id) = 0;

 protected:
  ~IGetOption() = default;
};

// The customer-service workbench (created once, hidden, never destroyed
// before exit).
class IWorkbench {
 public:
  virtual ~IWorkbench() = default;
  virtual HWND GetHWND() const = 0;
  virtual void SelectCustomer(const std::wstring& account) = 0;
  virtual void ApplyPendingOffline() = 0;
  virtual void SetShowRightHotKey(const HotKeySetting& showRight) = 0;
  // Whether a customer of the consulting list is online, for accounts whose
  // presence the data centre does not hold.
  virtual bool IsCustomerOnline(const std::wstring& account) const {
    (void)account;
    return false;
  }
};

// Tray flashing, tones and toasts for unread items (modes 3 none, 0 tray
// flash, 1 toast, 2 repeated toast).
class IMessagePrompt {
 public:
  virtual ~IMessagePrompt() = default;
  virtual void SetMainWindow(HWND mainWindow) = 0;
  virtual void SetOwnStatus(int status) = 0;
  virtual int Mode() const = 0;
  // kind: 0 chat, 1 order, 2 and 3 notices.
  virtual void Prompt(int kind) = 0;
  // A new chat message: kind 0 from a customer, 1 from a colleague or team.
  virtual void PopNewChatMessage(int kind) { (void)kind; }
  // Timers 204-214 on the main window's "bg".
  virtual void OnTimer(Trostel::TNotifyUI& msg) = 0;
  virtual void ReloadSetting() = 0;
  virtual void StopFlash() = 0;
  // The main window ends a prompt's blinking on a tray click with mode 3.
  virtual void SetMode(int mode) { (void)mode; }
};

// The main window's tray icon as the prompt blinks it: the record (window,
// id, callback message, tip) that the main window keeps current with every
// change it makes, and the icons of its table.
struct PromptTray {
  NOTIFYICONDATAW* record = nullptr;
  HICON normalIcon = nullptr;   // resource 107, blinked and shown online
  HICON offlineIcon = nullptr;  // resource 132, shown offline
};

class IClientWindows {
 public:
  virtual ~IClientWindows() = default;

  virtual std::unique_ptr<IMessagePrompt> CreateMessagePrompt(Trostel::CPaintManagerUI* owner,
                                                              const PromptTray& tray) = 0;
  // The workbench window, created hidden with the main window as owner; null
  // when none can be made.
  virtual IWorkbench* CreateWorkbench(const HotKeySetting& showRight, IMessagePrompt* prompt, HWND mainWindow,
                                      IGetOption* option) = 0;
  // A colleague's or a team's chat window, created with `caption`, owned by
  // `owner` and not yet shown; 0 when none can be made.
  virtual HWND CreateChatDialog(const std::wstring& peer, const std::wstring& caption, IMessagePrompt* prompt,
                                IGetOption* option, HWND owner) = 0;
  virtual HWND CreateTeamChatDialog(const std::string& teamId, const std::wstring& teamName, IMessagePrompt* prompt,
                                    IGetOption* option, HWND owner) = 0;
  // The single create-team window "创建小队", made or brought forward.
  virtual HWND ShowCreateGroupDialog(IGetOption* option) = 0;
  // The single message manager "消息管理器", made or brought forward, then a
  // session selected by `type`: 0 the customer or colleague `key`, 1 the
  // notices, 2 the order messages, 3 the system messages of type id `value`,
  // 4 the team `key`. An empty key selects nothing.
  virtual void OpenMsgManager(const std::wstring& key, int value, int type) = 0;
  // The single message-assist window "消息盒子".
  virtual void ShowMessageAssist(HWND owner) = 0;
  // The single settings window "系统设置"; sends WM_SETTINGS_CHANGED to the
  // main window after saving.
  virtual void ShowSysSettingDlg(int flag, HWND owner) = 0;
  // The single feedback window "意见反馈".
  virtual void ShowSuggestionDlg() = 0;
  // The shared toast with the title "温馨提醒" and `text`.
  virtual void ShowReminder(HWND owner, const std::wstring& text) = 0;
  // The same toast with its top-left corner at `topLeft` (screen).
  virtual void ShowReminderAt(HWND owner, const std::wstring& text, POINT topLeft) {
    (void)topLeft;
    ShowReminder(owner, text);
  }
  // The modal phrase editor titled `caption` with `label` above the text,
  // at most `limit` characters; true on OK with the edited `text`.
  virtual bool EditPhrase(HWND owner, const std::wstring& caption, const std::wstring& label, int limit,
                          std::wstring& text) {
    (void)owner, (void)caption, (void)label, (void)limit, (void)text;
    return false;
  }
};

// The program's windows, or the stand-ins when none were set.
IClientWindows& ClientWindows();
// `windows` stays owned by the caller; null restores the stand-ins.
void SetClientWindows(IClientWindows* windows);
