// The conversation on screen: storing received messages, queueing loads for
// the worker, showing what it read, the edit menus, links and the input
// box's kept text.
#include <trostel/RichEdit.h>

#include "app/RunLog.h"
#include "app/StringConvert.h"
#include "datacenter/DataCenter.h"
#include "localdb/ChatRecord.h"
#include "model/ChatMessages.h"
#include "ui/chat/ChatInputParts.h"
#include "ui/chat/ChatRender.h"
#include "ui/chat/DlgWorkbench.h"
#include "datacenter/IncomingRecord.h"
#include "ui/chat/RichEditOleEx.h"
#include "ui/chat/WorkbenchLinks.h"
#include "ui/chat/WorkbenchWorker.h"
#include "ui/main/SendModeMenu.h"

using namespace Trostel;

namespace {

CDataCenter& Center() { return CDataCenter::Instance(); }

}  // namespace

// ---- storing and loading ----------------------------------------------------------------

bool CDlgWorkbench::StoreIncomingMessage(const CChat_Msg& message, int kind, bool leaveMark) {
  // The data centre stores live messages before they are acknowledged; only
  // what it has not stored (transferred history) is stored here.
  const int taskId =
      message.stored ? message.storedDownloadTask : ::StoreIncomingMessage(message, kind, leaveMark ? 1 : 0, m_hWnd);
  // A download the data centre started can finish before its message gets
  // here: then nothing is pending any more.
  if (taskId == -1 || m_finishedDownloads.erase(taskId)) return true;
  // Remembers whose picture is loading, so that OnDownloadProgress can reload the right session.
  // The false below tells the caller that the message is not complete yet.
  m_downloadSessions[taskId] = Utf8ToWide(message.envSid);
  return false;
}

void CDlgWorkbench::RefreshIfCurrent(const std::wstring& sessionId) {
  // Sent rather than posted, so the request has been handled when this returns. Other sessions
  // need no reload: theirs is not the one on screen.
  if (IsCurrent(sessionId)) ::SendMessageW(m_hWnd, WM_WORKBENCH_DEFERRED, WBD_LOAD_SESSION, 0);
}

void CDlgWorkbench::SetCurrentSession(const std::wstring& sid, const std::wstring& pin, int pid) {
  // The members and the worker must name the same session, so a change goes through here rather
  // than through the members alone.
  m_currentSid = sid;
  m_currentPin = pin;
  m_currentPid = pid;
  if (!m_worker) m_worker = CWorkbenchWorker::Create(m_hWnd);
  m_worker->SetCurrentSession(sid);
}

void CDlgWorkbench::QueueSessionLoad(bool clear, bool all, const std::wstring& sessionId) {
  if (sessionId.empty()) return;
  // A worker created this late has missed the earlier SetCurrentSession, so it is told the session
  // before its first load.
  if (!m_worker) {
    m_worker = CWorkbenchWorker::Create(m_hWnd);
    m_worker->SetCurrentSession(m_currentSid);
  }
  m_worker->QueueSessionLoad(clear, all, sessionId);
}

LRESULT CDlgWorkbench::OnTaskDone(WPARAM code, LPARAM lParam, bool& handled) {
  handled = true;
  // lParam depends on the code: a yes or no for clearing the view, a pointer to the records for
  // showing them. The records are read here and not taken over.
  if (code == WTD_CLEAR_VIEW) {
    if (lParam) ClearRichEdit(m_view);
  } else if (code == WTD_SHOW_MESSAGES) {
    ShowLoadedMessages(reinterpret_cast<std::vector<CChatMsgRecord>*>(lParam));
  }
  return 0;
}

void CDlgWorkbench::OnDownloadProgress(WPARAM taskId, LPARAM percent) {
  // Progress below 100 changes nothing on screen; the session is reloaded once, when the picture
  // is there.
  if (percent != 100) return;
  auto entry = m_downloadSessions.find(static_cast<int>(taskId));
  if (entry == m_downloadSessions.end()) {
    // Kept for a message still on its way; task ids are never reused, so
    // an old entry only costs its few bytes.
    m_finishedDownloads.insert(static_cast<int>(taskId));
    return;
  }
  // Copied, because erasing the entry destroys the string it holds.
  const std::wstring sid = entry->second;
  m_downloadSessions.erase(entry);
  RefreshIfCurrent(sid);
}

// ---- showing ---------------------------------------------------------------------------------

static ChatViewContext ViewContext(const std::wstring& customer, const CHARFORMAT2W& font, HWND host) {
  // Built anew for each display, so a changed font or customer counts from the next record shown.
  ChatViewContext context;
  context.ownAccount = Center().OwnPin();
  context.customerAccount = customer;
  context.chatFont = font;
  context.host = host;
  return context;
}

void CDlgWorkbench::ShowLoadedMessages(std::vector<CChatMsgRecord>* records) {
  if (!records || records->empty()) return;
  // The last record decides: a msgHaveFlag of 0 there asks for a reload on the next opening.
  // SendInput takes the mark back once the waiter answers.
  m_reloadOnOpen = records->back().msgHaveFlag == 0;
  ShowRecords(m_view, records);
}

void CDlgWorkbench::ShowRecords(CRichEditUI* edit, std::vector<CChatMsgRecord>* records) {
  // The :: reaches the free function; without it the name would find this class's own ShowRecords.
  if (edit && records) ::ShowRecords(edit, *records, ViewContext(m_currentPin, m_chatFont, m_hWnd));
}

void CDlgWorkbench::ShowRecord(CChatMsgRecord& record, bool scroll) {
  if (m_view) ::ShowRecord(m_view, record, ViewContext(m_currentPin, m_chatFont, m_hWnd), scroll);
}

// ---- edit menus and menu commands ---------------------------------------------------------

void CDlgWorkbench::ShowEditMenu(POINT point) {
  CControlUI* under = m_PaintManager.FindControl(point);
  std::wstring xml;
  // A click on other controls opens no menu. The two edits compared here are also what makes the
  // cast to CRichEditUI below valid.
  if (under && under == m_view) {
    xml = ViewMenuXml(!SelectedPicturePath(m_view).empty(), m_plugins->BuildPluginMenu());
  } else if (under && under == m_input) {
    xml = InputMenuXml();
  } else {
    return;
  }
  // The chosen command arrives later in OnMenuCommand and does not say which edit it was for, so
  // the edit is kept here for OnEditCommand.
  m_menuEdit = static_cast<CRichEditUI*>(under);
  POINT at = point;
  ::ClientToScreen(m_hWnd, &at);
  auto* menu = new CMenuWnd(m_hWnd);
  menu->Init(nullptr, xml.c_str(), at);
}

void CDlgWorkbench::OnEditCommand(const std::wstring& command) {
  CRichEditUI* edit = m_menuEdit;
  // Null until an edit menu has been opened for the first time.
  if (!edit) return;
  if (command == L"MenuCopy") edit->Copy();
  else if (command == L"MenuPaste") edit->Paste();
  else if (command == L"MenuCut") edit->Cut();
  else if (command == L"MenuClear") ClearRichEdit(edit);
  else if (command == L"SaveAs") {
    // The selection is asked for again, since it can differ from the one the menu was built with;
    // without a selected picture nothing is saved.
    const std::wstring path = SelectedPicturePath(edit);
    if (!path.empty()) ::SaveImageAs(m_hWnd, path);
  }
}

void CDlgWorkbench::OnMenuCommand(TNotifyUI& msg) {
  if (!msg.pSender) return;
  const std::wstring command = msg.pSender->GetName().str();
  // Must list the same names as the branches of OnEditCommand. A command missing here would go to
  // the plug-ins and the reply page; one missing there would do nothing.
  static const wchar_t* const kEditCommands[] = {L"MenuCopy", L"MenuPaste", L"MenuCut", L"MenuClear", L"SaveAs"};
  for (const wchar_t* edit : kEditCommands) {
    if (command == edit) {
      OnEditCommand(command);
      return;
    }
  }
  // ForCommand doubles as the test for a sort command, being null for other names. The send mode
  // is 0 for Enter and 1 for Ctrl+Enter.
  if (command == L"delNode") Defer(WBD_DELETE_CONTACT);
  else if (command == L"addBlack") Defer(WBD_ADD_TO_BLACKLIST);
  else if (CCustomListSorter::ForCommand(command)) SortConsulting(command);
  else if (command == L"menuEnter" || command == L"menuCtrlEnter") SetSendMode(command == L"menuEnter" ? 0 : 1);
  else {
    // What is left goes to both receivers, so each has to ignore names that are not its own.
    m_plugins->OnPluginMenuCommand(msg);
    m_replyPage->OnItemMenu(msg);
  }
}

void CDlgWorkbench::SetSendMode(int mode) {
  m_sendMode = mode;
  SetUserConfigInt(L"SendSetting", L"SendMode", mode);
}

// ---- input box ---------------------------------------------------------------------------------

void CDlgWorkbench::InsertPicture(LPCWSTR path) {
  if (!m_input) return;
  // An unreadable picture is logged and leaves the text unchanged; the box gets the focus either
  // way.
  InsertImageObject(m_input, path, m_hWnd, ::GetSysColor(COLOR_WINDOW));
  if (m_PaintManager.GetFocus() != m_input) m_input->SetFocus();
}

void CDlgWorkbench::InsertText(LPCWSTR text) {
  if (!m_input) return;
  // Text goes in at the caret, or in place of what is selected.
  m_input->ReplaceSel(text, true);
  m_input->SetFocus();
}

void CDlgWorkbench::RestoreUnsentInput() {
  if (!m_input) return;
  // Cleared before the lookup: a session with nothing kept must show an empty box and not the
  // previous customer's text.
  ClearRichEdit(m_input);
  m_input->SetFocus();
  auto entry = m_unsent.find(m_currentSid);
  if (entry != m_unsent.end()) WriteParts(entry->second.elements);
}

void CDlgWorkbench::WriteParts(const std::vector<Element*>& parts) {
  WriteInputParts(m_input, parts, m_hWnd, m_chatFont);
}

// ---- links and programs ------------------------------------------------------------------------

void CDlgWorkbench::OpenLink(TNotifyUI& msg) {
  // GetInterface answers null for a control that is not a rich edit, so a notification from
  // another kind of sender ends here.
  auto* edit = msg.pSender ? static_cast<CRichEditUI*>(msg.pSender->GetInterface(L"RichEdit")) : nullptr;
  if (!edit) return;
  OpenWorkbenchLink(m_hWnd, edit->GetLinkAt(static_cast<LONG>(msg.wParam)).str());
}

void CDlgWorkbench::OnCalculator(TNotifyUI&) { StartCalculator(m_hWnd); }
