// The windows the main window opens through IClientWindows, as far as they
// exist in this program: the feedback dialog, the message prompt with its
// toast, the phrase editor, the workbench with its quick replies and the
// colleague and team chat windows. The create-team dialog,
// message manager, message-assist window and settings dialog still answer
// as the stand-ins do.
#pragma once

#include "ui/main/ClientWindows.h"

class ProgramWindows : public IClientWindows {
 public:
  std::unique_ptr<IMessagePrompt> CreateMessagePrompt(Trostel::CPaintManagerUI* owner, const PromptTray& tray) override;
  IWorkbench* CreateWorkbench(const HotKeySetting& showRight, IMessagePrompt* prompt, HWND mainWindow,
                              IGetOption* option) override;
  HWND CreateChatDialog(const std::wstring& peer, const std::wstring& caption, IMessagePrompt* prompt,
                        IGetOption* option, HWND owner) override;
  HWND CreateTeamChatDialog(const std::string& teamId, const std::wstring& teamName, IMessagePrompt* prompt,
                            IGetOption* option, HWND owner) override;
  HWND ShowCreateGroupDialog(IGetOption* option) override;
  void OpenMsgManager(const std::wstring& key, int value, int type) override;
  void ShowMessageAssist(HWND owner) override;
  void ShowSysSettingDlg(int flag, HWND owner) override;
  void ShowSuggestionDlg() override;
  void ShowReminder(HWND owner, const std::wstring& text) override;
  void ShowReminderAt(HWND owner, const std::wstring& text, POINT topLeft) override;
  bool EditPhrase(HWND owner, const std::wstring& caption, const std::wstring& label, int limit,
                  std::wstring& text) override;
};
