#include "client/ProgramWindows.h"

#include "ui/chat/DlgWorkbench.h"
#include "ui/main/MessageBox.h"
#include "ui/replies/DlgMsgManager.h"
#include "ui/replies/MessageAssist.h"
#include "ui/settings/DlgSuggestion.h"

std::unique_ptr<IMessagePrompt> ProgramWindows::CreateMessagePrompt(Trostel::CPaintManagerUI*) { return nullptr; }

IWorkbench* ProgramWindows::CreateWorkbench(const HotKeySetting& showRight, IMessagePrompt* prompt, HWND mainWindow,
                                            IGetOption* option) {
  // The window deletes itself when the program's exit destroys it.
  auto* workbench = new CDlgWorkbench(showRight, prompt);
  if (!workbench->CreateHidden(mainWindow, option)) {
    delete workbench;
    return nullptr;
  }
  return workbench;
}

HWND ProgramWindows::CreateChatDialog(const std::wstring&, const std::wstring&, IMessagePrompt*, IGetOption*, HWND) {
  return nullptr;
}

HWND ProgramWindows::CreateTeamChatDialog(const std::string&, const std::wstring&, IMessagePrompt*, IGetOption*,
                                          HWND) {
  return nullptr;
}

HWND ProgramWindows::ShowCreateGroupDialog(IGetOption*) { return nullptr; }

void ProgramWindows::OpenMsgManager(const std::wstring& key, int value, int type) {
  ::OpenMsgManager(key, value, type);
}

void ProgramWindows::ShowMessageAssist(HWND owner) { ::ShowMessageAssist(owner); }

void ProgramWindows::ShowSysSettingDlg(int, HWND) {}

void ProgramWindows::ShowSuggestionDlg() { ::ShowSuggestionDlg(); }

void ProgramWindows::ShowReminder(HWND owner, const std::wstring& text) { ShowMessageBox(owner, text.c_str(), 0); }
