#include "client/ProgramWindows.h"

#include "ui/chat/DlgWorkbench.h"
#include "ui/main/MessageBox.h"
#include "ui/replies/QuickReplies.h"
#include "ui/replies/ReplyEditer.h"
#include "ui/settings/DlgSuggestion.h"

namespace {

// The windows and pages the workbench hosts, as far as this program has them.
WorkbenchNeighbours ProgramNeighbours() {
  WorkbenchNeighbours neighbours;
  neighbours.quickReplyPage = &MakeQuickReplySettingPage;
  neighbours.quickReplyPopup = &MakeQuickReplyPopupWindow;
  return neighbours;
}

}  // namespace

std::unique_ptr<IMessagePrompt> ProgramWindows::CreateMessagePrompt(Trostel::CPaintManagerUI*) { return nullptr; }

IWorkbench* ProgramWindows::CreateWorkbench(const HotKeySetting& showRight, IMessagePrompt* prompt, HWND mainWindow,
                                            IGetOption* option) {
  SetWorkbenchNeighbours(ProgramNeighbours());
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

void ProgramWindows::OpenMsgManager(const std::wstring&, int, int) {}

void ProgramWindows::ShowMessageAssist(HWND) {}

void ProgramWindows::ShowSysSettingDlg(int, HWND) {}

void ProgramWindows::ShowSuggestionDlg() { ::ShowSuggestionDlg(); }

void ProgramWindows::ShowReminder(HWND owner, const std::wstring& text) { ShowMessageBox(owner, text.c_str(), 0); }

bool ProgramWindows::EditPhrase(HWND owner, const std::wstring& caption, const std::wstring& label, int limit,
                                std::wstring& text) {
  return EditShortText(owner, caption, label, limit, text);
}
