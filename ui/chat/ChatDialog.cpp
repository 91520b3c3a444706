/*
 * Runs the chat window for either one colleague or one team, chosen by the constructor and kept in
 * m_team. Window messages are looked up in route tables first and go to WindowImplBase if no route
 * ends them; control notifications are offered to the input object, then to a table, then to the
 * base. InitWindow looks up the controls and registers the window with the data centre, and
 * OnWindowInit then places it and asks for data. Closing cancels transfers and takes the
 * registration back, and the final message tells the owner and deletes the dialog.
 */
#include "ui/chat/ChatDialog.h"

#include <shellapi.h>

#include <trostel/MessageMap.h>
#include <trostel/RichEdit.h>

#include "app/IniConfig.h"
#include "brixasdk/BrixaSDK.h"
#include "datacenter/DataCenter.h"
#include "model/ChatMessages.h"
#include "model/EmoticonTable.h"
#include "model/GroupMessages.h"
#include "model/LoginMessages.h"
#include "net/GroupSession.h"
#include "ui/chat/RichEditOleEx.h"
#include "ui/chat/WorkbenchLinks.h"
#include "ui/main/PersonalCard.h"
#include "ui/main/SearchUserListWnd.h"
#include "ui/main/UiMessages.h"
#include "ui/main/UserList.h"

using namespace Trostel;

namespace {

constexpr UINT kChatIcon = 107;
constexpr int kEdge = 2;
constexpr int kCascadeLimit = 10;
constexpr DWORD kChatStyle = WS_OVERLAPPEDWINDOW;
constexpr DWORD kChatExStyle = WS_EX_APPWINDOW;
constexpr int kTipMs = 3000;
constexpr int kUnreadDelayMs = 500;

CDataCenter& Center() { return CDataCenter::Instance(); }

}  // namespace

ChatDialog::ChatDialog(const std::wstring& peerId, IMessagePrompt* prompt, IGetOption* presence)
    : m_team(false), m_presence(presence), m_peerId(peerId), m_prompt(prompt) {}

ChatDialog::ChatDialog(const std::string& teamId, const std::wstring& teamName, IMessagePrompt* prompt,
                       IGetOption* presence)
    : m_team(true), m_presence(presence), m_teamId(teamId), m_teamName(teamName), m_prompt(prompt) {}

ChatDialog::~ChatDialog() = default;

// The window is created without a parent. The owner is only remembered, as the receiver of the
// activated and closed messages.
HWND ChatDialog::CreateChat(HWND owner, const std::wstring& caption) {
  m_owner = owner;
  HWND hwnd = Create(nullptr, caption.c_str(), kChatStyle, kChatExStyle);
  if (hwnd) CenterWindow();
  return hwnd;
}

// One counter shared by all chat windows, so that each new one is shifted against the one before.
int& ChatDialog::CascadeCounter() {
  static int counter = 0;
  return counter;
}

POINT ChatDialog::NextCascadeOffset(int& counter) {
  // From 0 the counter goes to 1 and the offset is 5, 20. It climbs as far as 11, which gives 55,
  // 220, and the next call starts again at 0 with no offset.
  counter = counter > kCascadeLimit ? 0 : counter + 1;
  return {5 * counter, 20 * counter};
}

// ---- set-up --------------------------------------------------------------------------

CControlUI* ChatDialog::CreateControl(LPCTSTR className) {
  // Class names are compared without regard to case. Null tells the caller that the class is not
  // made here.
  if (CDuiString(className).CompareNoCase(L"UserList") == 0) return new CUIUserList(&m_PaintManager, 0);
  return nullptr;
}

// The order matters: the edits get their callback before the input is set up, and m_view has to be
// found before the transcript attaches to it. A control missing from the skin leaves a null
// pointer.
void ChatDialog::InitWindow() {
  m_view = static_cast<CRichEditUI*>(Find(L"view_richedit"));
  m_historyView = static_cast<CRichEditUI*>(Find(L"historyView"));
  m_chatInfo = Find(L"chatInfo");
  m_transfers = static_cast<CUIUserList*>(Find(L"transfiles"));
  m_pager.manager = &m_PaintManager;
  SetupEdits();
  m_input = std::make_unique<CChatInput>(*this);
  m_input->SetupInput();
  m_transcript.Attach(m_view, m_hWnd);
  if (m_team) {
    m_members = static_cast<CUIUserList*>(Find(L"groupusers"));
    // A team window is registered under its team id, a personal one under the colleague's account.
    // OnClose makes the same distinction.
    Center().RegisterWindowByKey(m_hWnd, m_teamId);
    SetupTeamControls();
    m_search = new CSearchUserListWnd;
    PlaceSearchDropDown();
    // The drop-down stays hidden until a search needs it.
    if (m_search->GetHWND()) ::ShowWindow(m_search->GetHWND(), SW_HIDE);
  } else {
    Center().RegisterChatWindow(m_hWnd, m_peerId);
    SetupPersonControls();
    FillPersonPanel();
  }
  ::DragAcceptFiles(m_hWnd, TRUE);
}

void ChatDialog::SetupEdits() {
  // One callback object serves all three edits. The dialog owns it, so the edits must be done with
  // it before the dialog is destroyed.
  m_oleCallback = std::make_unique<IRichEditOleEx>(m_hWnd);
  if (m_view) m_view->SetReadOnly(true);
  if (auto* input = static_cast<CRichEditUI*>(Find(L"input_richedit"))) input->SetUndoLimit(20);
  for (CRichEditUI* edit : {static_cast<CRichEditUI*>(Find(L"input_richedit")), m_view, m_historyView}) {
    if (edit) edit->SetCallback(m_oleCallback.get());
  }
}

void ChatDialog::OnWindowInit(TNotifyUI&) {
  RECT window{};
  ::GetWindowRect(m_hWnd, &window);
  // The shift is added to where the window already stands, and the same call makes it visible.
  const POINT offset = NextCascadeOffset(CascadeCounter());
  ::SetWindowPos(m_hWnd, nullptr, window.left + offset.x, window.top + offset.y, 0, 0,
                 SWP_SHOWWINDOW | SWP_NOSIZE | SWP_NOZORDER);
  if (m_team) {
    // Sent, so the team's details and shared files are loaded before this goes on. The 1 in the
    // file notice asks for a quiet reload.
    SendMessage(WM_DATACENTER_NOTIFY, DCN_GROUP_CREATED, 0);
    SendMessage(WM_DATACENTER_NOTIFY, DCN_GROUP_FILE, 1);
    // Posted, so the member list is filled only after this handler has returned to the message
    // loop.
    PostMessage(WM_DATACENTER_NOTIFY, DCN_GROUP_MEMBERS_CHANGED, 1);
    Center().groupSession.RequestGroupRoster(m_teamId);
  } else {
    Center().RequestPresence(m_peerId);
  }
  SetIcon(kChatIcon);
  // Unread messages are loaded half a second later from OnUnreadTimer, not while the window is
  // still being set up.
  StartTimer(ID_TIMER_CHAT_UNREAD, kUnreadDelayMs);
  ::SetForegroundWindow(m_hWnd);
  if (m_owner) ::PostMessageW(m_owner, WM_CHAT_ACTIVATED, reinterpret_cast<WPARAM>(m_hWnd), 0);
}

void ChatDialog::StartTimer(UINT id, UINT elapse) {
  // Timers belong to the control named bg. In a skin without it no timer starts, and nothing that
  // waits for one happens.
  if (CControlUI* bg = Find(L"bg")) m_PaintManager.SetTimer(bg, id, elapse);
}

void ChatDialog::StopTimer(UINT id) {
  if (CControlUI* bg = Find(L"bg")) m_PaintManager.KillTimer(bg, id);
}

bool ChatDialog::IsVisibleWindow() const { return m_hWnd && ::IsWindowVisible(m_hWnd); }

void ChatDialog::Toggle(LPCTSTR name) {
  if (CControlUI* control = Find(name)) control->SetVisible(!control->IsVisible());
}

// Shows the text for three seconds, after which OnTipTimer hides the layout.
void ChatDialog::ShowTip(const std::wstring& text) {
  if (CControlUI* tip = Find(L"lblTip")) tip->SetText(text.c_str());
  if (CControlUI* layout = Find(L"tipLayout")) layout->SetVisible(true);
  StartTimer(ID_TIMER_CHAT_TIP, kTipMs);
}

void ChatDialog::SetOption(DWORD value) {
  // The input object exists only from InitWindow on, while messages can arrive earlier. That is
  // why its users check the pointer.
  if (m_input) m_input->SetOption(value);
}

// ---- window messages ---------------------------------------------------------------------

LRESULT ChatDialog::HandleMessage(UINT uMsg, WPARAM wParam, LPARAM lParam) {
  // The handlers listed here see a message before WindowImplBase does. Those that return kPassOn
  // only add to the base's work and do not replace it.
  static constexpr MessageRoute<ChatDialog> kMessages[] = {
      {WM_MOVE, &ChatDialog::OnMove},
      {WM_ACTIVATE, &ChatDialog::OnActivate},
      {WM_KEYDOWN, &ChatDialog::OnKeyDownMessage},
      {WM_KEYUP, &ChatDialog::OnKeyUp},
      {WM_SYSKEYDOWN, &ChatDialog::OnSysKeyDown},
      {WM_SYSCOMMAND, &ChatDialog::OnSysCommandMessage},
      {WM_RBUTTONDOWN, &ChatDialog::OnRightButtonDown},
      {WM_DROPFILES, &ChatDialog::OnDropFilesMessage},
      {WM_MENU_ITEM_CLICK, &ChatDialog::OnMenuItemClick},
      {WM_DATACENTER_NOTIFY, &ChatDialog::OnDataCenterNotify},
      {WM_PRESENCE_NOTIFY, &ChatDialog::OnPresenceNotify},
      {WM_INSERT_IMAGE, &ChatDialog::OnInsertImage},
      {WM_INSERT_TEXT, &ChatDialog::OnInsertText},
      {WM_SEARCH_ITEM_CHOSEN, &ChatDialog::OnSearchItemChosen},
      {WM_DATACENTER_CHAT, &ChatDialog::OnDataCenterChat},
      {WM_SHOW_PERSONAL_CARD, &ChatDialog::OnShowPersonalCard},
      {WM_REFRESH_PRESENCE_ICONS, &ChatDialog::OnRefreshPresenceIcons},
      {WM_BRIXA_UPLOAD_PROGRESS, &ChatDialog::OnUploadProgressMessage},
      {WM_BRIXA_DOWNLOAD_PROGRESS, &ChatDialog::OnDownloadProgressMessage},
  };
  LRESULT result = 0;
  if (RouteMessage(this, kMessages, uMsg, wParam, lParam, result)) return result;
  return WindowImplBase::HandleMessage(uMsg, wParam, lParam);
}

Answer ChatDialog::OnMove(WPARAM, LPARAM) {
  // The drop-down is a window of its own and does not move along with the dialog, so it is placed
  // again while it is showing.
  if (m_search && m_search->GetHWND() && ::IsWindowVisible(m_search->GetHWND())) PlaceSearchDropDown();
  return kPassOn;
}

Answer ChatDialog::OnActivate(WPARAM state, LPARAM) {
  // The high word tells whether the window is minimised, so only the low word is compared.
  if (LOWORD(state) == WA_ACTIVE && m_owner) {
    ::SendMessageW(m_owner, WM_CHAT_ACTIVATED, reinterpret_cast<WPARAM>(m_hWnd), 0);
  }
  return kPassOn;
}

Answer ChatDialog::OnKeyDownMessage(WPARAM key, LPARAM) {
  if (m_input && m_input->OnKeyDown(key)) return 1;
  return kPassOn;
}

Answer ChatDialog::OnKeyUp(WPARAM key, LPARAM) {
  CControlUI* focus = m_PaintManager.GetFocus();
  // Handled on key up because by then the edit has taken in the character, and the search sees the
  // new text.
  if (focus && focus == Find(L"search_edit")) OnMemberSearchKey(key);
  return kPassOn;
}

Answer ChatDialog::OnSysKeyDown(WPARAM key, LPARAM) {
  if (m_input && m_input->OnSysKeyDown(key)) return 0;
  return kPassOn;
}

Answer ChatDialog::OnSysCommandMessage(WPARAM command, LPARAM) {
  if (!m_view) return kPassOn;
  // The transcript is hidden while the window is minimised. Any other system command shows it
  // again and scrolls to the newest message.
  if ((command & 0xFFF0) == SC_MINIMIZE) {
    m_view->SetVisible(false);
  } else {
    m_view->SetVisible(true);
    m_view->EndDown();
  }
  return kPassOn;
}

Answer ChatDialog::OnRightButtonDown(WPARAM wParam, LPARAM lParam) {
  // The base handles the click first, so the menu opens on the state that the click left behind.
  // Its result is returned in place of kPassOn, which would make the base handle the message a
  // second time.
  const LRESULT result = WindowImplBase::HandleMessage(WM_RBUTTONDOWN, wParam, lParam);
  if (m_input) m_input->ShowEditMenu({GET_X_LPARAM(lParam), GET_Y_LPARAM(lParam)});
  return result;
}

Answer ChatDialog::OnDropFilesMessage(WPARAM drop, LPARAM) {
  SendDroppedFile(reinterpret_cast<HDROP>(drop));
  return 0;
}

Answer ChatDialog::OnMenuItemClick(WPARAM wParam, LPARAM element) {
  // The lParam carries a pointer to the clicked element, which must still exist. The click is
  // turned into a notification and so takes the same way as those of the controls.
  if (element) m_PaintManager.SendNotify(reinterpret_cast<CControlUI*>(element), DUI_MSGTYPE_MENUCLICK, wParam, element);
  return kPassOn;
}

Answer ChatDialog::OnDataCenterNotify(WPARAM code, LPARAM lParam) {
  // The wParam picks the handler, and the meaning of the lParam depends on it: a pointer to a
  // message for the chat codes, a quiet flag for members and files.
  static constexpr CodeRoute<ChatDialog> kCodes[] = {
      {DCN_CONVERSATION_MESSAGE, &ChatDialog::OnColleagueNotice},    // 4
      {DCN_GROUP_MEMBERS_CHANGED, &ChatDialog::OnMembersChanged},    // 29
      {DCN_GROUP_FILE, &ChatDialog::OnSharedFilesChanged},           // 31
      {DCN_GROUP_CHAT_MESSAGE, &ChatDialog::OnTeamNotice},           // 32
      {DCN_GROUP_CREATED, &ChatDialog::OnTeamInfoChanged},           // 33
      {DCN_GROUP_KICKED, &ChatDialog::OnRemovedFromTeam},            // 34
  };
  Route(this, kCodes, code, lParam);
  return kPassOn;
}

Answer ChatDialog::OnPresenceNotify(WPARAM account, LPARAM presence) {
  if (!account) return kPassOn;
  const std::wstring who = reinterpret_cast<LPCWSTR>(account);
  if (m_team) {
    OnMemberPresence(who, presence);
  } else if (who == m_peerId && presence) {
    ShowPeerHead(reinterpret_cast<const CWaiter_Presence*>(presence)->state == 0);
  }
  return kPassOn;
}

Answer ChatDialog::OnInsertImage(WPARAM, LPARAM path) {
  if (path && m_input) m_input->InsertImage(reinterpret_cast<LPCWSTR>(path));
  return kPassOn;
}

Answer ChatDialog::OnInsertText(WPARAM, LPARAM text) {
  if (text && m_input) m_input->InsertText(reinterpret_cast<LPCWSTR>(text));
  return kPassOn;
}

Answer ChatDialog::OnDataCenterChat(WPARAM, LPARAM) {
  if (!m_team) FillPersonPanel();
  return kPassOn;
}

Answer ChatDialog::OnShowPersonalCard(WPARAM, LPARAM account) {
  if (account) ::ShowPersonalCard(reinterpret_cast<LPCWSTR>(account), 1, m_hWnd);
  return kPassOn;
}

Answer ChatDialog::OnUploadProgressMessage(WPARAM task, LPARAM percent) {
  // The progress is offered to both the input and the transfer list, as the message does not say
  // which of them started the task.
  if (m_input) m_input->OnUploadProgress(static_cast<int>(task), static_cast<int>(percent));
  OnTransferUpload(static_cast<int>(task), static_cast<int>(percent));
  return kPassOn;
}

Answer ChatDialog::OnDownloadProgressMessage(WPARAM task, LPARAM percent) {
  OnDownloadProgress(static_cast<int>(task), static_cast<int>(percent));
  OnTransferDownload(static_cast<int>(task), static_cast<int>(percent));
  return kPassOn;
}

void ChatDialog::OnColleagueNotice(LPARAM message) {
  // The mode is checked along with the pointer, so a team window ignores notices meant for
  // personal chats. OnTeamNotice does the reverse.
  if (message && !m_team) OnColleagueMessage(*reinterpret_cast<const CMessageInfo*>(message));
}

void ChatDialog::OnTeamNotice(LPARAM message) {
  if (message && m_team) OnTeamMessage(*reinterpret_cast<const CGroupChatMsg*>(message));
}

void ChatDialog::OnMembersChanged(LPARAM quietly) { ReloadMembers(quietly != 0); }
void ChatDialog::OnSharedFilesChanged(LPARAM quietly) { ReloadSharedFiles(quietly != 0); }
void ChatDialog::OnTeamInfoChanged(LPARAM) { ReloadTeamInfo(); }

// ---- notifications -----------------------------------------------------------------------

void ChatDialog::Notify(TNotifyUI& msg) {
  static constexpr NotifyRoute<ChatDialog> kNotifications[] = {
      {{DUI_MSGTYPE_WINDOWINIT}, &ChatDialog::OnWindowInit},
      {{DUI_MSGTYPE_KILLFOCUS, L"editname"}, &ChatDialog::OnRenameDone},
      {{DUI_MSGTYPE_KILLFOCUS, L"search_edit"}, &ChatDialog::OnSearchFocusLost},
      {{DUI_MSGTYPE_CLICK, nullptr}, &ChatDialog::OnClick},
      {{DUI_MSGTYPE_TIMER, nullptr}, &ChatDialog::OnTimer},
      {{DUI_MSGTYPE_SELECTCHANGED, L"groupInfo"}, &ChatDialog::OnPanelSelected},
      {{DUI_MSGTYPE_SELECTCHANGED, L"personInfo"}, &ChatDialog::OnPanelSelected},
      {{DUI_MSGTYPE_SELECTCHANGED, L"chatInfo"}, &ChatDialog::OnPanelSelected},
      {{DUI_MSGTYPE_SELECTCHANGED, L"transInfo"}, &ChatDialog::OnPanelSelected},
      {{DUI_MSGTYPE_SELECTCHANGED, L"search"}, &ChatDialog::OnSearchToggled},
      {{DUI_MSGTYPE_SELECTCHANGED, L"opServerMsg"}, &ChatDialog::OnServerSourceSelected},
      {{DUI_MSGTYPE_ITEMACTIVATE, L"groupItem"}, &ChatDialog::OnMemberActivated},
      {{DUI_MSGTYPE_ITEMRCLICK, L"groupItem"}, &ChatDialog::OnMemberMenu},
      {{DUI_MSGTYPE_URLITEMCLICK, nullptr}, &ChatDialog::OnLinkClicked},
  };
  // The input takes its own: font bar, edit and send-mode menus, its buttons.
  if (m_input && m_input->OnNotify(msg)) return;
  if (Route(this, kNotifications, msg, msg)) return;
  WindowImplBase::Notify(msg);
}

void ChatDialog::OnSearchFocusLost(TNotifyUI&) {
  if (!m_search) return;
  // The rows are cleared as well as hidden, so the next search does not open with old results.
  m_search->ClearDropDownRows();
  if (m_search->GetHWND()) ::ShowWindow(m_search->GetHWND(), SW_HIDE);
}

void ChatDialog::OnPanelSelected(TNotifyUI& msg) {
  // The position in this list is the tab's page number, so chatInfo opens page 2. The order has to
  // match that of the pages in the skin.
  static constexpr const wchar_t* kPages[] = {L"groupInfo", L"personInfo", L"chatInfo", L"transInfo"};
  auto* tabs = static_cast<CTabLayoutUI*>(Find(L"tabs"));
  if (!tabs || !msg.pSender) return;
  for (int page = 0; page < 4; ++page) {
    if (msg.pSender->GetName() == kPages[page]) tabs->SelectItem(page);
  }
}

void ChatDialog::OnSearchToggled(TNotifyUI& msg) {
  auto* option = static_cast<COptionUI*>(msg.pSender);
  if (CControlUI* layout = Find(L"searchLayout")) layout->SetVisible(option->IsSelected());
}

void ChatDialog::OnServerSourceSelected(TNotifyUI& msg) {
  // The notification can also come when the option is deselected, so the state is checked before
  // the server is asked.
  if (static_cast<COptionUI*>(msg.pSender)->IsSelected()) SyncHistoryFromServer();
}

void ChatDialog::OnLinkClicked(TNotifyUI& msg) {
  auto* edit = msg.pSender ? static_cast<CRichEditUI*>(msg.pSender->GetInterface(L"RichEdit")) : nullptr;
  if (!edit) return;
  // The wParam is used as the position in the text at which to look for the link. If there is
  // none, the target is empty and nothing opens.
  const std::wstring target = edit->GetLinkAt(static_cast<LONG>(msg.wParam)).str();
  if (!target.empty()) OpenWorkbenchLink(m_hWnd, target);
}

void ChatDialog::OnTimer(TNotifyUI& msg) {
  static constexpr TimerRoute<ChatDialog> kTimers[] = {
      {{ID_TIMER_CHAT_TIP, ID_TIMER_CHAT_TIP}, &ChatDialog::OnTipTimer},
      {{ID_TIMER_CHAT_ONLINE_COUNT, ID_TIMER_CHAT_ONLINE_COUNT}, &ChatDialog::OnOnlineCountTimer},
      {{ID_TIMER_CHAT_UNREAD, ID_TIMER_CHAT_UNREAD}, &ChatDialog::OnUnreadTimer},
      {{ID_TIMER_CHAT_HISTORY, ID_TIMER_CHAT_HISTORY}, &ChatDialog::OnHistoryTimer},
  };
  const UINT id = static_cast<UINT>(msg.wParam);
  // Timers that are not in the table are left running.
  if (!FindRoute(kTimers, id)) return;
  // Each of these timers fires once. It is stopped before its handler runs, so that a handler can
  // start the same timer again without having it killed right afterwards.
  StopTimer(id);
  Route(this, kTimers, id, msg);
}

void ChatDialog::OnTipTimer(TNotifyUI&) {
  if (CControlUI* layout = Find(L"tipLayout")) layout->SetVisible(false);
}

void ChatDialog::OnOnlineCountTimer(TNotifyUI&) { UpdateOnlineCount(); }
void ChatDialog::OnUnreadTimer(TNotifyUI&) { LoadUnreadMessages(); }
void ChatDialog::OnHistoryTimer(TNotifyUI&) { ShowLastLocalPage(); }

// ---- clicks ----------------------------------------------------------------------------------

void ChatDialog::OnClick(TNotifyUI& msg) {
  // Clicks are matched by the sender's name. Buttons that belong to one task share a handler, such
  // as those for file transfers.
  static constexpr NameRoute<ChatDialog> kClicks[] = {
      {L"closebtn", &ChatDialog::OnCloseButton},
      {L"minbtn", &ChatDialog::OnMinimise},
      {L"maxbtn", &ChatDialog::OnMaximise},
      {L"restorebtn", &ChatDialog::OnRestore},
      {L"fontbtn", &ChatDialog::OnFontButton},
      {L"btnHistoryMsg", &ChatDialog::OnHistoryButton},
      {L"btnFirst", &ChatDialog::OnFirstPage},
      {L"btnPrev", &ChatDialog::OnPreviousPage},
      {L"btnNext", &ChatDialog::OnNextPage},
      {L"btnLast", &ChatDialog::OnLastPage},
      {L"opLoclMsg", &ChatDialog::OnLocalSource},
      {L"moreHistoryMsg", &ChatDialog::OnMoreHistory},
      {L"receivebtn", &ChatDialog::OnTransferClick},
      {L"saveAsbtn", &ChatDialog::OnTransferClick},
      {L"cancelbtn", &ChatDialog::OnTransferClick},
      {L"transFile", &ChatDialog::OnTransferClick},
      {L"downbtn", &ChatDialog::OnTransferClick},
      {L"openbtn", &ChatDialog::OnTransferClick},
      {L"opendirbtn", &ChatDialog::OnTransferClick},
      {L"createGroup", &ChatDialog::OnTeamClick},
      {L"quitGroup", &ChatDialog::OnTeamClick},
      {L"usernickname", &ChatDialog::OnTeamClick},
      {L"searchbtn", &ChatDialog::OnTeamClick},
      {L"logo", &ChatDialog::OnTeamClick},
  };
  if (msg.pSender) Route(this, kClicks, msg.pSender->GetName().GetData(), msg);
}

void ChatDialog::OnCloseButton(TNotifyUI&) {
  // Close only posts its message, so the transcript is emptied while the window still exists.
  ClearTranscript();
  Close();
}

void ChatDialog::OnFontButton(TNotifyUI&) { Toggle(L"fontbar"); }

// The page is loaded by OnHistoryTimer after 100 ms, so this click returns at once.
void ChatDialog::OnLocalSource(TNotifyUI&) { StartTimer(ID_TIMER_CHAT_HISTORY, 100); }

// ---- frame, close ------------------------------------------------------------------------------

LRESULT ChatDialog::EdgeHit(const RECT& window, POINT screen) {
  // Works in screen coordinates, with right and bottom exclusive. For a window from 100 to 500 the
  // left edge is 100 and 101, the right edge 498 and 499.
  const bool left = screen.x < window.left + kEdge, right = screen.x >= window.right - kEdge;
  const bool top = screen.y < window.top + kEdge, bottom = screen.y >= window.bottom - kEdge;
  if (top) return left ? HTTOPLEFT : right ? HTTOPRIGHT : HTTOP;
  if (bottom) return left ? HTBOTTOMLEFT : right ? HTBOTTOMRIGHT : HTBOTTOM;
  if (left) return HTLEFT;
  if (right) return HTRIGHT;
  // Zero means that the point is on no edge, and OnNcHitTest then asks the base.
  return 0;
}

LRESULT ChatDialog::OnNcHitTest(UINT uMsg, WPARAM wParam, LPARAM lParam, BOOL& bHandled) {
  RECT window{};
  ::GetWindowRect(m_hWnd, &window);
  if (LRESULT edge = EdgeHit(window, {GET_X_LPARAM(lParam), GET_Y_LPARAM(lParam)})) {
    bHandled = TRUE;
    return edge;
  }
  return WindowImplBase::OnNcHitTest(uMsg, wParam, lParam, bHandled);
}

LRESULT ChatDialog::OnSysCommand(UINT uMsg, WPARAM wParam, LPARAM lParam, BOOL& bHandled) {
  // The state is read before and after the base runs the command, so the buttons change only if
  // the window was really maximised or restored, whatever the command was.
  const bool wasZoomed = ::IsZoomed(m_hWnd);
  const LRESULT result = WindowImplBase::OnSysCommand(uMsg, wParam, lParam, bHandled);
  const bool zoomed = ::IsZoomed(m_hWnd);
  if (wasZoomed != zoomed) {
    if (CControlUI* max = Find(L"maxbtn")) max->SetVisible(!zoomed);
    if (CControlUI* restore = Find(L"restorebtn")) restore->SetVisible(zoomed);
  }
  return result;
}

LRESULT ChatDialog::OnClose(UINT, WPARAM, LPARAM, BOOL& bHandled) {
  // Transfers are cancelled while the window can still receive their messages.
  CancelAllTransfers();
  if (m_team) {
    // A later window of the same team keeps its entry.
    if (Center().FindChatWindowByKey(m_teamId) == m_hWnd) Center().UnregisterWindowByKey(m_teamId);
  } else {
    Center().UnregisterChatWindow(m_hWnd, m_peerId);
  }
  // Lets the message go on to the default procedure, which destroys the window.
  bHandled = FALSE;
  return 0;
}

void ChatDialog::OnFinalMessage(HWND hWnd) {
  --CascadeCounter();
  for (CRichEditUI* edit : {static_cast<CRichEditUI*>(Find(L"input_richedit")), m_view, m_historyView}) {
    // Empties the edits while the callback they were given still exists; it goes with the dialog.
    if (edit) edit->SetText(L"");
  }
  // The search drop-down is a pop-up of this window and went with it.
  m_search = nullptr;
  // Sent, so the owner has dealt with the closing before the object is deleted. The handle comes
  // from the parameter because m_hWnd is already null at this point.
  if (m_owner) ::SendMessageW(m_owner, WM_CHAT_CLOSED, reinterpret_cast<WPARAM>(hWnd), 0);
  // Has to stay last, because the base deletes this object.
  WindowImplBase::OnFinalMessage(hWnd);
}
