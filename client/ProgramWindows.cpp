/*
 * Creates the windows the main window asks for and passes simpler requests on to free functions.
 * The workbench and the chats follow one pattern: allocate the object, create its window, and
 * delete the object by hand only when that fails, because a live window later deletes its object
 * itself.
 */
#include "client/ProgramWindows.h"

#include "ui/chat/ChatDialog.h"
#include "ui/chat/DlgWorkbench.h"
#include "ui/replies/DlgMsgManager.h"
#include "ui/replies/MessageAssist.h"
#include "ui/replies/MessagePrompt.h"
#include "ui/replies/MessageToast.h"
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

// The caller owns the returned prompt; the workbench and the chats are handed it as a plain
// pointer. The notice hook ignores its number and answers with the result of
// RefreshMessageAssistSystemTab.
std::unique_ptr<IMessagePrompt> ProgramWindows::CreateMessagePrompt(Trostel::CPaintManagerUI* owner,
                                                                    const PromptTray& tray) {
  // An open message box shows notices itself instead of the toast.
  SetMessageBoxTakesNotice([](int) { return RefreshMessageAssistSystemTab(); });
  return std::make_unique<CMessagePrompt>(owner, tray);
}

IWorkbench* ProgramWindows::CreateWorkbench(const HotKeySetting& showRight, IMessagePrompt* prompt, HWND mainWindow,
                                            IGetOption* option) {
  // Set before the workbench exists, so that its constructor and CreateHidden can already find the
  // quick-reply factories.
  SetWorkbenchNeighbours(ProgramNeighbours());
  // The window deletes itself when the program's exit destroys it.
  auto* workbench = new CDlgWorkbench(showRight, prompt);
  // Without a window nothing would trigger the self-deletion, so the object is freed here and the
  // caller gets null.
  if (!workbench->CreateHidden(mainWindow, option)) {
    delete workbench;
    return nullptr;
  }
  return workbench;
}

// Chat windows delete themselves when they close.
HWND ProgramWindows::CreateChatDialog(const std::wstring& peer, const std::wstring& caption, IMessagePrompt* prompt,
                                      IGetOption* option, HWND owner) {
  auto* chat = new ChatDialog(peer, prompt, option);
  HWND hwnd = chat->CreateChat(owner, caption);
  // On success the pointer is dropped on purpose: the window keeps the object alive, and the
  // caller holds only the HWND.
  if (!hwnd) delete chat;
  return hwnd;
}

// Ownership is as in CreateChatDialog. The narrow team id with a name selects the other ChatDialog
// constructor, and the name also serves as the caption.
HWND ProgramWindows::CreateTeamChatDialog(const std::string& teamId, const std::wstring& teamName,
                                          IMessagePrompt* prompt, IGetOption* option, HWND owner) {
  auto* chat = new ChatDialog(teamId, teamName, prompt, option);
  HWND hwnd = chat->CreateChat(owner, teamName);
  if (!hwnd) delete chat;
  return hwnd;
}

HWND ProgramWindows::ShowCreateGroupDialog(IGetOption*) { return nullptr; }

// The leading "::" reaches the free function of the same name; without it the method would call
// itself without end.
void ProgramWindows::OpenMsgManager(const std::wstring& key, int value, int type) {
  ::OpenMsgManager(key, value, type);
}

void ProgramWindows::ShowMessageAssist(HWND owner) { ::ShowMessageAssist(owner); }

void ProgramWindows::ShowSysSettingDlg(int, HWND) {}

void ProgramWindows::ShowSuggestionDlg() { ::ShowSuggestionDlg(); }

void ProgramWindows::ShowReminder(HWND owner, const std::wstring& text) { ShowReminderToast(owner, text, nullptr); }

void ProgramWindows::ShowReminderAt(HWND owner, const std::wstring& text, POINT topLeft) {
  // The pointer refers to this call's own copy of the point, so it is valid only until the method
  // returns.
  ShowReminderToast(owner, text, &topLeft);
}

bool ProgramWindows::EditPhrase(HWND owner, const std::wstring& caption, const std::wstring& label, int limit,
                                std::wstring& text) {
  return EditShortText(owner, caption, label, limit, text);
}
