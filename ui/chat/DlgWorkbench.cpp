/*
 * Drives the customer-service workbench window: it finds the skin's controls, loads its settings
 * and then works from events. Window messages go through MessageTable and control notifications
 * through DispatchNotify and ClickTable, and whatever these do not finish falls to the base class.
 * Work that should not run inside a notification is posted back to the window with Defer and
 * picked up in OnDeferred. The current customer's ids, the customer maps and the counts are shared
 * by these handlers. Closing from the user interface mostly hides the window, so its state lives
 * on until the final message.
 */
#include "ui/chat/DlgWorkbench.h"

#include <trostel/RichEdit.h>
#include <win/memory.h>

#include "app/IniConfig.h"
#include "app/LocalFileManage.h"
#include "app/RunLog.h"
#include "brixasdk/BrixaSDK.h"
#include "datacenter/DataCenter.h"
#include "model/ChatMessages.h"
#include "model/EmoticonTable.h"
#include "ui/chat/ChatInputParts.h"
#include "ui/chat/ChatRender.h"
#include "ui/chat/RichEditOleEx.h"
#include "ui/chat/WorkbenchWorker.h"
#include "ui/main/ApplicationButtons.h"
#include "ui/main/ColorPicker.h"
#include "ui/main/MessageBox.h"
#include "ui/main/ScreenCapture.h"
#include "ui/main/SearchUserListWnd.h"
#include "ui/main/SendModeMenu.h"
#include "ui/main/QuickReplyUI.h"
#include "ui/main/UiMessages.h"

#include <cstdlib>

using namespace Trostel;

namespace {

constexpr UINT kWorkbenchIcon = 107;
constexpr DWORD kSessionRefreshMs = 180000;
constexpr int kEdge = 2;

CDataCenter& Center() { return CDataCenter::Instance(); }

// Gives memory the view no longer uses back to the system.
void TrimWorkingSet() { ::SetProcessWorkingSetSize(::GetCurrentProcess(), static_cast<SIZE_T>(-1), static_cast<SIZE_T>(-1)); }

}  // namespace

// Makes the helper pages and reads the send mode but touches no controls, which do not exist
// before the window is created and InitWindow has run.
CDlgWorkbench::CDlgWorkbench(const HotKeySetting& showRight, IMessagePrompt* prompt)
    : m_showRight(showRight),
      m_prompt(prompt),
      m_plugins(MakePluginsCentre()),
      m_replyPage(MakeQuickReplyPage()),
      m_replyPopup(MakeQuickReplyPopup()),
      m_sendMode(GetUserConfigInt(L"SendSetting", L"SendMode", 0)) {}

CDlgWorkbench::~CDlgWorkbench() = default;

HWND CDlgWorkbench::CreateHidden(HWND mainWindow, IGetOption* presence) {
  // Messages that arrive while Create runs find m_owner still null, as it is set on the next line;
  // this is why the handlers test m_owner before they send to it.
  HWND hwnd = Create(nullptr, L"Kwellan客服工作台", 0xCF0000, 0x60000, 0, 0, 1172, 567);
  m_owner = mainWindow;
  m_presence = presence;
  return hwnd;
}

int CDlgWorkbench::AccountType() const { return Center().accountType; }

// ---- set-up --------------------------------------------------------------------------

CControlUI* CDlgWorkbench::CreateControl(LPCTSTR className) {
  // Called for the skin's custom tags. The hot strip and the reply page are also kept in members,
  // since later handlers place or test them; null leaves a tag this window does not know to the
  // caller.
  const std::wstring tag = className;
  if (tag == L"CustomerList" || tag == L"RecentList") return new CCustomersUI(&m_PaintManager);
  if (tag == L"ReplayList") return new CQuickReplyUI(&m_PaintManager);
  if (tag == L"HotEmotion") return m_hotStrip = Emoticons().CreateHotStrip(&m_PaintManager, m_hWnd);
  if (tag == L"QuickReplySetting") return m_replyPageControl = m_replyPage->CreatePage(&m_PaintManager);
  return nullptr;
}

void CDlgWorkbench::InitWindow() {
  RUNLOG(LOG_CRITICAL, "工作台开始初始化...");
  SetIcon(kWorkbenchIcon);
  // Must exist before InitEdits, which hands its raw pointer to both rich edits; the member keeps
  // it alive for them.
  m_oleCallback = std::make_unique<IRichEditOleEx>(m_hWnd);
  // Looked up before InitControls, whose last step sends WM_SESSION_FLAGS_CHANGED and so sets the
  // marks on m_customerList.
  m_recentList = static_cast<CCustomersUI*>(Find(L"recentlist"));
  m_customerList = static_cast<CCustomersUI*>(Find(L"customerlist"));
  InitEdits();
  LoadFontBar();
  InitControls();
  // Started at the present time, so the first full session refresh comes three minutes after
  // set-up and not with the first counts timer.
  m_lastSessionRefresh = GetTickCount();
  // Account type 3 gets neither the queue registration nor the 15-second queue timer;
  // RefreshCounts leaves its title counts alone as well.
  if (AccountType() != 3) {
    Center().RegisterWindow(WID_QUEUE_VIEW, m_hWnd);
    m_PaintManager.SetTimer(Find(L"bg"), ID_TIMER_WB_QUEUE, 15000);
  }
  m_PaintManager.SetTimer(Find(L"title"), ID_TIMER_WB_COUNTS, 5000);
  FillApplicationButtons(&m_PaintManager);
  if (AccountType() == 0) {
    if (CControlUI* transfer = Find(L"newadapter")) transfer->SetVisible(false);
  }
  RUNLOG(LOG_CRITICAL, "工作台初始化完成！");
}

void CDlgWorkbench::InitEdits() {
  m_input = static_cast<CRichEditUI*>(Find(L"input_richedit"));
  m_view = static_cast<CRichEditUI*>(Find(L"view_richedit"));
  // Each edit is tested on its own, so a skin without one of them still gets the other set up. The
  // undo limit belongs to the input alone, as the view is filled by the program.
  if (m_input) {
    m_input->SetUndoLimit(20);
    m_input->SetAutoURLDetect(true);
    m_input->SetCallback(m_oleCallback.get());
  }
  if (m_view) {
    m_view->SetAutoURLDetect(true);
    m_view->SetCallback(m_oleCallback.get());
  }
}

void CDlgWorkbench::InitControls() {
  const bool simple = GetPrivateProfileIntW(L"CustomList", L"showsimple", 0, GetCommonConfigIniPath().c_str()) != 0;
  if (CControlUI* mode = Find(L"simplelist")) {
    SetListMode(simple);
    // The text names the list the next click switches to, not the present one: with the simple
    // list on it offers the detailed list.
    mode->SetText(simple ? L"{i full.png}{/i}切换到详细列表" : L"{i simple.png}{/i}切换到简洁列表");
  }
  if (CControlUI* capture = Find(L"imagebtn")) {
    CDuiString tip;
    // The stored key code is printed as a character: the default 70 gives "Ctrl+Shift+F".
    tip.Format(L"截图(Ctrl+Shift+%c)", static_cast<wchar_t>(GetUserConfigInt(L"ScreenShot", L"vKEY", 70)));
    capture->SetToolTip(tip);
  }
  if (CControlUI* evaluate = Find(L"eval")) evaluate->SetVisible(AccountType() == 3 || AccountType() == 1);
  if (CControlUI* title = Find(L"title")) title->SetText((L"  客服工作台--" + Center().OwnPin()).c_str());
  RUNLOG(LOG_CRITICAL, "加载工作台最近联系人...");
  StartRecentLoader(0);
  RUNLOG(LOG_CRITICAL, "加载工作台快捷回复语...");
  m_replyPage->LoadReplies();
  // Flips whatever visibility the skin gave the bar, so the outcome depends on the skin file; a
  // bar visible there starts hidden.
  ToggleVisible(L"fontbar");
  // Sent, not posted, so the customer list has its marks before this method returns.
  SendMessage(WM_SESSION_FLAGS_CHANGED, 0, 0);
}

void CDlgWorkbench::OnWindowInit(TNotifyUI&) {
  if (m_reloadOnOpen) Defer(WBD_LOAD_SESSION, 1);
  CControlUI* place = Find(L"hotemotion");
  // The strip is laid over the skin's "hotemotion" place; from then on OnSizeMessage keeps it at a
  // fixed distance from the bottom.
  if (m_hotStrip && place) m_hotStrip->SetPos(place->GetPos());
  RECT window{};
  ::GetWindowRect(m_hWnd, &window);
  CControlUI* anchor = Find(L"search_edit");
  CControlUI* tip = Find(L"search_tip");
  // Screen position of the search hint: the window's corner, a fixed offset of 9 and 11, and the
  // hint's place in the window. Without the hint the corner and the offset remain.
  POINT at{window.left + 9 + (tip ? tip->GetPos().left : 0), window.top + 11 + (tip ? tip->GetPos().top : 0)};
  m_search = new CSearchUserListWnd;
  m_search->ShowBelow(264, anchor, m_hWnd, at.x, at.y);
  m_replyPopup->Init(m_hWnd, m_input, at);
  RUNLOG(LOG_CRITICAL, "初始化插件...");
  m_plugins->LoadPlugins(&m_PaintManager, m_hWnd);
  m_plugins->ResetBrowsers();
}

// ---- window messages ---------------------------------------------------------------------

const std::map<UINT, CDlgWorkbench::MessageHandler>& CDlgWorkbench::MessageTable() {
  // Built once on the first message. A handler sets its `handled` argument to end the processing;
  // left false, the message goes on to the base class after the handler has run, and the handler's
  // result is dropped.
  static const std::map<UINT, MessageHandler> table = {
      {WM_DATACENTER_NOTIFY, &CDlgWorkbench::OnDataCenterNotify},
      {WM_WORKBENCH_DEFERRED, &CDlgWorkbench::OnDeferred},
      {WM_WORKBENCH_TASK_DONE, &CDlgWorkbench::OnTaskDone},
      {WM_INSERT_IMAGE, &CDlgWorkbench::OnInsertImage},
      {WM_INSERT_TEXT, &CDlgWorkbench::OnInsertText},
      {WM_BRIXA_UPLOAD_PROGRESS, &CDlgWorkbench::OnUploadProgress},
      {WM_BRIXA_DOWNLOAD_PROGRESS, &CDlgWorkbench::OnDownloadMessage},
      {WM_SESSION_NOTIFY, &CDlgWorkbench::OnSessionNotify},
      {WM_SEARCH_ITEM_CHOSEN, &CDlgWorkbench::OnSearchChosen},
      {WM_RECENT_LOADED, &CDlgWorkbench::OnRecentLoaded},
      {WM_HISTORY_PAGE, &CDlgWorkbench::OnHistoryPage},
      {WM_QUICK_REPLY_CHOSEN, &CDlgWorkbench::OnQuickReplyChosen},
      {WM_PLUGIN_NOTIFY, &CDlgWorkbench::OnPluginTextWanted},
      {WM_SESSION_FLAGS_CHANGED, &CDlgWorkbench::OnSessionFlagsChanged},
      {WM_QUICK_REPLY_SAVED, &CDlgWorkbench::OnQuickReplySaved},
      {WM_MENU_ITEM_CLICK, &CDlgWorkbench::OnMenuItemClick},
      {WM_ACTIVATE, &CDlgWorkbench::OnActivate},
      {WM_MOVE, &CDlgWorkbench::OnMove},
      {WM_SIZE, &CDlgWorkbench::OnSizeMessage},
      {WM_SYSKEYDOWN, &CDlgWorkbench::OnSysKeyDown},
      {WM_SYSCOMMAND, &CDlgWorkbench::OnSysCommandMessage},
      {WM_KEYUP, &CDlgWorkbench::OnKeyUp},
      {WM_RBUTTONDOWN, &CDlgWorkbench::OnRightButtonDown},
      {WM_MOUSEMOVE, &CDlgWorkbench::OnSplitterMouse},
      {WM_LBUTTONDOWN, &CDlgWorkbench::OnSplitterDown},
      {WM_LBUTTONUP, &CDlgWorkbench::OnSplitterUp},
  };
  return table;
}

LRESULT CDlgWorkbench::HandleMessage(UINT uMsg, WPARAM wParam, LPARAM lParam) {
  const auto& table = MessageTable();
  auto entry = table.find(uMsg);
  if (entry != table.end()) {
    bool handled = false;
    LRESULT result = (this->*entry->second)(wParam, lParam, handled);
    if (handled) return result;
  }
  return WindowImplBase::HandleMessage(uMsg, wParam, lParam);
}

LRESULT CDlgWorkbench::OnDataCenterNotify(WPARAM code, LPARAM lParam, bool&) {
  switch (code) {
    case DCN_CONVERSATION_MESSAGE:
    case DCN_TRANSFER_HISTORY:
      // A message for a hidden workbench brings it up first, before the message is worked on.
      if (!IsVisibleWindow()) ShowAndCentre();
      // Both codes carry a CChat_Msg; the flag is true for a conversation message and false for
      // transferred history.
      if (lParam) OnCustomerMessage(*reinterpret_cast<const CChat_Msg*>(lParam), code == DCN_CONVERSATION_MESSAGE);
      break;
    case DCN_CUSTOMER_PRESENCE:
      if (lParam) OnCustomerPresence(*reinterpret_cast<const CUser_Presence*>(lParam));
      break;
    case DCN_QUICK_REPLIES_READY:
      m_replyPage->LoadReplies();
      break;
    case DCN_REPLY_COMMIT_REFUSED:
      m_replyPage->CommitRefused();
      break;
    case DCN_HISTORY_SYNCED:
      m_plugins->ReloadHistoryTab();
      break;
    case DCN_QUEUE_COUNT:
      // -1 leaves a count as it is, so just the queue number changes.
      UpdateTitle(-1, static_cast<int>(lParam), -1);
      break;
    case DCN_CHECK_CUSTOMERS:
      RefreshSessions();
      break;
    default:
      break;
  }
  return 0;
}

LRESULT CDlgWorkbench::OnDeferred(WPARAM code, LPARAM lParam, bool& handled) {
  // Set first and taken back for an unknown sub-code, so the base class sees just the codes not
  // listed here.
  handled = true;
  switch (code) {
    // The current session id is read when the posted message arrives, not when it was posted.
    // Selecting another customer in between therefore loads the newer one.
    case WBD_LOAD_SESSION: QueueSessionLoad(lParam != 0, false, m_currentSid); break;
    case WBD_LOAD_SESSION_ALL: QueueSessionLoad(true, true, m_currentSid); break;
    case WBD_DELETE_CONTACT: DeleteContact(); break;
    case WBD_ADD_TO_BLACKLIST: AddToBlackList(); break;
    case WBD_PLUGINS_CUSTOMER: m_plugins->SetCustomer(m_currentPin, m_currentSid); break;
    case WBD_CONSULTING_SELECTED: OnConsultingSelected(); break;
    case WBD_RECENT_SELECTED: OnRecentSelected(); break;
    case WBD_PLUGINS_SIZE: m_plugins->NotifySize(); break;
    default: handled = false; break;
  }
  return 0;
}

LRESULT CDlgWorkbench::OnInsertImage(WPARAM, LPARAM lParam, bool&) {
  if (lParam) InsertPicture(reinterpret_cast<LPCWSTR>(lParam));
  return 0;
}

LRESULT CDlgWorkbench::OnInsertText(WPARAM, LPARAM lParam, bool&) {
  if (lParam) InsertText(reinterpret_cast<LPCWSTR>(lParam));
  return 0;
}

LRESULT CDlgWorkbench::OnDownloadMessage(WPARAM taskId, LPARAM percent, bool&) {
  OnDownloadProgress(taskId, percent);
  return 0;
}

LRESULT CDlgWorkbench::OnSessionNotify(WPARAM wParam, LPARAM lParam, bool&) {
  m_plugins->HandleMessage(WM_SESSION_NOTIFY, wParam, lParam);
  return 0;
}

LRESULT CDlgWorkbench::OnSearchChosen(WPARAM wParam, LPARAM lParam, bool&) {
  OnSearchItemChosen(wParam, lParam);
  return 0;
}

LRESULT CDlgWorkbench::OnRecentLoaded(WPARAM wParam, LPARAM lParam, bool& handled) {
  // Results with another wParam are left unhandled and their lParam is not touched, since its type
  // is known for 3 alone.
  if (wParam != 3) return 0;
  handled = true;
  LoadRecentList(reinterpret_cast<RecentLoadResult*>(lParam));
  return 0;
}

LRESULT CDlgWorkbench::OnHistoryPage(WPARAM wParam, LPARAM lParam, bool&) {
  if (wParam && lParam) {
    ShowRecords(reinterpret_cast<CRichEditUI*>(wParam), reinterpret_cast<std::vector<CChatMsgRecord>*>(lParam));
  }
  return 0;
}

LRESULT CDlgWorkbench::OnPluginTextWanted(WPARAM wParam, LPARAM, bool&) {
  // wParam points to the asker's own string and is filled in place, so the message must be sent
  // within this process and not posted.
  if (wParam && m_view) *reinterpret_cast<std::wstring*>(wParam) = m_view->GetSelText().str();
  return 0;
}

LRESULT CDlgWorkbench::OnSessionFlagsChanged(WPARAM, LPARAM, bool&) {
  SysSettings settings;
  LoadSysSettings(settings);
  if (m_customerList) {
    // The marks follow the saved settings, read afresh each time; the sender passes no values with
    // the message.
    m_customerList->SetShowRepeatMark(settings.showRepeat != 0);
    m_customerList->SetShowShakeMark(settings.showShake != 0);
    m_customerList->SetShowTransferMark(settings.showAdapter != 0);
    m_customerList->SetShowLeftMessageMark(settings.showLeave != 0);
  }
  return 0;
}

LRESULT CDlgWorkbench::OnQuickReplySaved(WPARAM wParam, LPARAM lParam, bool& handled) {
  LRESULT result = 0;
  // The page decides whether the edit was its own. If it was not, or there is no page control yet,
  // the message goes on to the base class.
  if (m_replyPageControl && m_replyPage->ApplyEdit(wParam, lParam, result)) handled = true;
  return result;
}

LRESULT CDlgWorkbench::OnMenuItemClick(WPARAM wParam, LPARAM lParam, bool&) {
  // Turns a menu click into a notification from the control in lParam, so it comes back through
  // Notify to OnMenuCommand.
  if (lParam) m_PaintManager.SendNotify(reinterpret_cast<CControlUI*>(lParam), DUI_MSGTYPE_MENUCLICK, wParam, lParam);
  return 0;
}

LRESULT CDlgWorkbench::OnActivate(WPARAM wParam, LPARAM, bool&) {
  if (LOWORD(wParam) == WA_ACTIVE && m_owner) ::SendMessageW(m_owner, WM_CHAT_ACTIVATED, reinterpret_cast<WPARAM>(m_hWnd), 0);
  return 0;
}

LRESULT CDlgWorkbench::OnMove(WPARAM, LPARAM, bool&) {
  PlaceDropDowns();
  return 0;
}

LRESULT CDlgWorkbench::OnSizeMessage(WPARAM, LPARAM, bool&) {
  PostPluginsSize();
  PlaceDropDowns();
  if (m_hotStrip) {
    RECT client{};
    ::GetClientRect(m_hWnd, &client);
    RECT strip = m_hotStrip->GetPos();
    // The strip keeps its left and right and a height of 30, measured from the bottom: a client
    // height of 567 puts it from 354 to 384.
    m_hotStrip->SetPos({strip.left, client.bottom - 213, strip.right, client.bottom - 183});
  }
  return 0;
}

LRESULT CDlgWorkbench::OnSysKeyDown(WPARAM key, LPARAM, bool&) {
  if (key == 'S') {
    // Dropped before sending, so the "s" that Alt+S queued does not appear in the input that
    // SendInput has just emptied.
    DropKeyCharacter(m_hWnd, true);
    SendInput();
  }
  return 0;
}

LRESULT CDlgWorkbench::OnSysCommandMessage(WPARAM command, LPARAM, bool&) {
  if (!m_view) return 0;
  if ((command & 0xFFF0) == SC_MINIMIZE) {
    // The view is hidden while the window is minimised. The next system command that is not a
    // minimise shows it again and scrolls to the newest message.
    m_view->SetVisible(false);
  } else if (!m_view->IsVisible()) {
    m_view->SetVisible(true);
    m_view->EndDown();
  }
  return 0;
}

LRESULT CDlgWorkbench::OnKeyUp(WPARAM key, LPARAM, bool&) {
  CControlUI* focus = m_PaintManager.GetFocus();
  if (focus && focus == Find(L"search_edit")) {
    OnSearchKey(key);
  } else if (focus && focus == m_input) {
    if (m_input->GetTextLength() == 0) {
      // An input that has become empty puts the session's hint back to 1, undoing the 2 that a
      // quick reply left. A session without a hint gets none.
      auto hint = m_sendKindHints.find(m_currentSid);
      if (hint != m_sendKindHints.end()) hint->second = 1;
    }
    OnInputKey(key);
  }
  return 0;
}

LRESULT CDlgWorkbench::OnRightButtonDown(WPARAM wParam, LPARAM lParam, bool& handled) {
  // The base handler is called from here, so the message counts as handled; otherwise the base
  // would get the click twice. It runs before the menu so that the click has had its effect on the
  // controls when the menu is built.
  handled = true;
  LRESULT result = WindowImplBase::HandleMessage(WM_RBUTTONDOWN, wParam, lParam);
  ShowEditMenu({GET_X_LPARAM(lParam), GET_Y_LPARAM(lParam)});
  return result;
}

// ---- splitter ------------------------------------------------------------------------------

void CDlgWorkbench::SetSplitterWidth(int x) {
  // Mode 1 moves the right edge of the chat panel, any other mode that of the quick-reply pane.
  CControlUI* pane = Find(m_dragMode == 1 ? L"chatPanel" : L"quickview");
  if (!pane) return;
  CDuiString width;
  // The pane's left edge stays put and the mouse gives the right one: with left at 200 and x at
  // 520 the width becomes "320". It is set as an attribute, the same form the skin uses.
  width.Format(L"%d", x - pane->GetPos().left);
  pane->SetAttribute(L"width", width);
  PostPluginsSize();
}

static int EdgeNear(CPaintManagerUI& pm, int x) {
  CControlUI* chat = pm.FindControl(L"chatPanel");
  // The distance must be below kEdge = 2, so an edge at 300 is caught from 299 to 301. Hidden
  // panes have no edge to catch, and the chat panel wins where both edges meet.
  if (chat && chat->IsVisible() && std::abs(x - chat->GetPos().right) < kEdge) return 1;
  CControlUI* quick = pm.FindControl(L"quickview");
  if (quick && quick->IsVisible() && std::abs(x - quick->GetPos().right) < kEdge) return 2;
  return 0;
}

LRESULT CDlgWorkbench::OnSplitterMouse(WPARAM, LPARAM lParam, bool&) {
  const int x = GET_X_LPARAM(lParam);
  // During a drag the edge chosen at the button press stays in force; the search for an edge is
  // skipped, so passing another pane's edge does not switch panes.
  if (m_dragging) {
    ::SetCursor(::LoadCursorW(nullptr, IDC_SIZEWE));
    SetSplitterWidth(x);
    return 0;
  }
  if (int edge = EdgeNear(m_PaintManager, x)) {
    ::SetCursor(::LoadCursorW(nullptr, IDC_SIZEWE));
    // Hovering sets the mode but moves nothing: the width changes while m_dragging is set, and
    // that happens on a button press near an edge.
    m_dragMode = edge;
  }
  return 0;
}

LRESULT CDlgWorkbench::OnSplitterDown(WPARAM, LPARAM lParam, bool&) {
  ::SetFocus(m_hWnd);
  ::SetCapture(m_hWnd);
  // The mouse is captured before this test, so the matching button-up reaches OnSplitterUp even
  // when the pointer has left the window; the release there belongs to this capture.
  if (int edge = EdgeNear(m_PaintManager, GET_X_LPARAM(lParam))) {
    ::SetCursor(::LoadCursorW(nullptr, IDC_SIZEWE));
    m_dragMode = edge;
    m_dragging = true;
  }
  return 0;
}

LRESULT CDlgWorkbench::OnSplitterUp(WPARAM, LPARAM, bool&) {
  ::ReleaseCapture();
  m_dragging = false;
  m_dragMode = 0;
  return 0;
}

// ---- notifications -----------------------------------------------------------------------

void CDlgWorkbench::Notify(TNotifyUI& msg) {
  // The plugins see a notification first and may keep it; then the table, then the base class. A
  // plugin that returns true hides the event from the whole workbench.
  if (m_plugins->OnNotify(msg)) return;
  if (DispatchNotify(msg)) return;
  WindowImplBase::Notify(msg);
}

bool CDlgWorkbench::DispatchNotify(TNotifyUI& msg) {
  static const std::map<std::wstring, NotifyHandler> table = {
      {DUI_MSGTYPE_WINDOWINIT, &CDlgWorkbench::OnWindowInit},
      {DUI_MSGTYPE_KILLFOCUS, &CDlgWorkbench::OnKillFocus},
      {DUI_MSGTYPE_CLICK, &CDlgWorkbench::OnClick},
      {DUI_MSGTYPE_TIMER, &CDlgWorkbench::OnTimer},
      {DUI_MSGTYPE_SELECTCHANGED, &CDlgWorkbench::OnSelectChanged},
      {DUI_MSGTYPE_ITEMSELECT, &CDlgWorkbench::OnItemSelect},
      {DUI_MSGTYPE_ITEMCLICK, &CDlgWorkbench::OnItemClick},
      {DUI_MSGTYPE_ITEMRCLICK, &CDlgWorkbench::OnItemRightClick},
      {DUI_MSGTYPE_MENUCLICK, &CDlgWorkbench::OnMenuCommand},
      {DUI_MSGTYPE_TEXTCHANGED, &CDlgWorkbench::OnTextChanged},
      {DUI_MSGTYPE_URLITEMCLICK, &CDlgWorkbench::OpenLink},
  };
  // Return notifications end here and reach neither the table nor the base class; the Enter key is
  // dealt with in OnKeyDown and OnKeyUp.
  if (msg.sType == DUI_MSGTYPE_RETURN) return true;
  auto entry = table.find(msg.sType.str());
  if (entry == table.end()) return false;
  (this->*entry->second)(msg);
  // Reported after OnWindowInit has run, so the owner hears of the window when its search list,
  // reply popup and plugins are in place.
  if (msg.sType == DUI_MSGTYPE_WINDOWINIT && m_owner) {
    ::SendMessageW(m_owner, WM_CHAT_ACTIVATED, reinterpret_cast<WPARAM>(m_hWnd), 0);
  }
  return true;
}

void CDlgWorkbench::OnKillFocus(TNotifyUI& msg) {
  const CDuiString name = msg.pSender ? msg.pSender->GetName() : CDuiString();
  if (name == L"search_edit") {
    msg.pSender->SetVisible(false);
    if (CControlUI* tip = Find(L"search_tip")) {
      const CDuiString text = msg.pSender->GetText();
      // The typed text moves into the hint label, which takes the edit's place; an empty edit
      // brings the prompt back. OnSearchTip does the reverse.
      tip->SetText(text.IsEmpty() ? L"输入关键字搜索联系人" : text.GetData());
      tip->SetVisible(true);
    }
    if (m_search) {
      m_search->ClearDropDownRows();
      ::ShowWindow(m_search->GetHWND(), SW_HIDE);
    }
  } else if (name == L"input_richedit") {
    m_replyPopup->ClearAndHide();
  }
}

void CDlgWorkbench::OnSelectChanged(TNotifyUI& msg) {
  const std::wstring name = msg.pSender ? msg.pSender->GetName().str() : std::wstring();
  auto* tabs = static_cast<CTabLayoutUI*>(Find(L"tabs"));
  if (name == L"colorbtn") {
    RECT window{};
    ::GetWindowRect(m_hWnd, &window);
    CControlUI* bar = Find(L"fontbar");
    new CColorPicker(this, msg.pSender->GetPos().left + window.left, (bar ? bar->GetPos().top : 0) + window.top,
                     m_hWnd);
  } else if (name == L"boldbtn" || name == L"italicbtn" || name == L"underlinebtn") {
    ApplyFontBar();
  } else if (name == L"customtab") {
    if (tabs) tabs->SelectItem(0);
    // Index -1 clears the selection, so that clicking the same customer again counts as a new
    // selection.
    if (m_customerList) m_customerList->SelectItem(-1, false, false);
  } else if (name == L"recenttab") {
    if (tabs) tabs->SelectItem(1);
    // Loads the list anew on each change to this tab, with the filter that was last in force.
    StartRecentLoader(m_recentFilter);
    if (m_recentList) m_recentList->SelectItem(-1, false, false);
  } else if (name == L"allcustom" || name == L"unfinish" || name == L"finish") {
    // The filter gives another list, so an index into the old one must not survive. The filters
    // are 0 for all, 1 for "unfinish" and 2 for "finish".
    m_recentIndex = -1;
    StartRecentLoader(name == L"allcustom" ? 0 : name == L"unfinish" ? 1 : 2);
  }
}

void CDlgWorkbench::OnItemSelect(TNotifyUI& msg) {
  const CDuiString name = msg.pSender ? msg.pSender->GetName() : CDuiString();
  if (name == L"font_type" || name == L"font_size") ApplyFontBar();
  else if (msg.pSender == m_customerList) Defer(WBD_CONSULTING_SELECTED);
  else if (msg.pSender == m_recentList) Defer(WBD_RECENT_SELECTED);
}

void CDlgWorkbench::OnItemClick(TNotifyUI& msg) {
  auto* replies = static_cast<CQuickReplyUI*>(Find(L"quickreplylist"));
  auto* item = msg.pSender ? static_cast<IListItemUI*>(msg.pSender->GetInterface(L"ListItem")) : nullptr;
  // Item clicks come from several lists; comparing the item's owner lets through those of the
  // quick-reply list, whose tag is known to be a CListNode.
  if (!replies || !item || item->GetOwner() != static_cast<IListOwnerUI*>(replies)) return;
  auto* node = reinterpret_cast<CListNode*>(msg.pSender->GetTag());
  if (!node || node == replies->GetRoot()) return;
  // A folder without replies has no children, so the folder flag is tested as well; either way the
  // click opens or shuts it and sends nothing.
  if (node->num_children() > 0 || node->data().folder) {
    replies->SetChildVisible(node, !node->data().childVisible);
    return;
  }
  SendTextWithEmoticons(node->data().text1, m_hWnd, 0);
  // Notes that the session's text came from a quick reply; OnKeyUp sets it back to 1 once the
  // input is empty.
  m_sendKindHints[m_currentSid] = 2;
}

void CDlgWorkbench::OnItemRightClick(TNotifyUI& msg) {
  ShowListMenu(msg);
  CControlUI* quick = Find(L"quickview");
  if (!quick || !quick->IsVisible()) return;
  const RECT& area = quick->GetPos();
  const POINT& at = msg.ptMouse;
  // Left and top belong to the pane, right and bottom do not. A right click elsewhere gets the
  // list menu alone.
  if (at.x >= area.left && at.x < area.right && at.y >= area.top && at.y < area.bottom) m_replyPage->OnItemMenu(msg);
}

void CDlgWorkbench::OnTextChanged(TNotifyUI& msg) {
  if (!msg.pSender || msg.pSender->GetName() != L"orderID") return;
  std::wstring text = msg.pSender->GetText().str();
  // True for an empty text as well as for blanks. The button is just hidden here; typing an order
  // number does not show it.
  if (text.find_first_not_of(L' ') == std::wstring::npos) {
    if (CControlUI* crm = Find(L"btnGoCrm")) crm->SetVisible(false);
  }
}

void CDlgWorkbench::OnTimer(TNotifyUI& msg) {
  switch (msg.wParam) {
    case ID_TIMER_WB_QUEUE:
      if (Center().loggedIn) Center().RequestQueuingNum();
      break;
    case ID_TIMER_WB_COUNTS:
      RefreshCounts();
      break;
    case ID_TIMER_WB_TIP:
      // Killed on its first tick, which makes the repeating timer a single delay; the view-host
      // timer below works the same way.
      m_PaintManager.KillTimer(msg.pSender, ID_TIMER_WB_TIP);
      if (CControlUI* tip = Find(L"tipLayout")) tip->SetVisible(false);
      break;
    case ID_TIMER_VIEW_HOST:
      m_PaintManager.KillTimer(msg.pSender, ID_TIMER_VIEW_HOST);
      TrimWorkingSet();
      break;
    case ID_TIMER_REPLY_COMMIT:
      m_replyPage->CommitChanges();
      break;
    default:
      break;
  }
}

// ---- clicks ----------------------------------------------------------------------------------

const std::map<std::wstring, CDlgWorkbench::ClickHandler>& CDlgWorkbench::ClickTable() {
  // Keyed by the control names in the skin, so renaming a control there without changing this
  // table sends its clicks to the reply page instead.
  static const std::map<std::wstring, ClickHandler> table = {
      {L"closebtn", &CDlgWorkbench::OnCloseButton},
      {L"minbtn", &CDlgWorkbench::OnMinimise},
      {L"maxbtn", &CDlgWorkbench::OnMaximise},
      {L"restorebtn", &CDlgWorkbench::OnRestore},
      {L"fontbtn", &CDlgWorkbench::OnFontButton},
      {L"emotionbtn", &CDlgWorkbench::OnEmoticonButton},
      {L"sendbtn", &CDlgWorkbench::OnSendButton},
      {L"sendquick", &CDlgWorkbench::OnSendModeButton},
      {L"flag", &CDlgWorkbench::OnFlag},
      {L"closeReply", &CDlgWorkbench::OnToggleQuickView},
      {L"showquick", &CDlgWorkbench::OnToggleQuickView},
      {L"newadapter", &CDlgWorkbench::OnTransfer},
      {L"calc", &CDlgWorkbench::OnCalculator},
      {L"search_tip", &CDlgWorkbench::OnSearchTip},
      {L"searchbtn", &CDlgWorkbench::OnSearchButton},
      {L"imagebtn", &CDlgWorkbench::OnScreenCapture},
      {L"clearleave", &CDlgWorkbench::OnClearLeave},
      {L"eval", &CDlgWorkbench::OnEvaluate},
      {L"sendImgbtn", &CDlgWorkbench::OnSendPicture},
      {L"sendFilebtn", &CDlgWorkbench::OnSendFile},
      {L"msg_setting", &CDlgWorkbench::OnMessageSettings},
      {L"Setting", &CDlgWorkbench::OnSettings},
      {L"MainMenu", &CDlgWorkbench::OnMainMenu},
      {L"customtab", &CDlgWorkbench::OnCustomTab},
      {L"btnHistoryMsg", &CDlgWorkbench::OnHistoryButton},
      {L"simplelist", &CDlgWorkbench::OnSimpleList},
  };
  return table;
}

void CDlgWorkbench::OnClick(TNotifyUI& msg) {
  if (!msg.pSender) return;
  CControlUI* parent = msg.pSender->GetParent();
  // Application buttons are known by their parent's name and are taken out first, so a name they
  // share with the table has no effect.
  if (parent && parent->GetName() == L"application") {
    HandleApplicationButtonClick(msg.pSender);
    return;
  }
  const auto& table = ClickTable();
  auto entry = table.find(msg.pSender->GetName().str());
  if (entry != table.end()) (this->*entry->second)(msg);
  else m_replyPage->OnClick(msg);
}

void CDlgWorkbench::OnMinimise(TNotifyUI&) { SendMessage(WM_SYSCOMMAND, SC_MINIMIZE, 0); }
void CDlgWorkbench::OnMaximise(TNotifyUI&) { SendMessage(WM_SYSCOMMAND, SC_MAXIMIZE, 0); }
void CDlgWorkbench::OnRestore(TNotifyUI&) { SendMessage(WM_SYSCOMMAND, SC_RESTORE, 0); }
void CDlgWorkbench::OnFontButton(TNotifyUI&) { ToggleVisible(L"fontbar"); }

void CDlgWorkbench::OnEmoticonButton(TNotifyUI& msg) {
  RECT window{};
  ::GetWindowRect(m_hWnd, &window);
  const RECT& button = msg.pSender->GetPos();
  // The picker wants screen coordinates of the button's top-left corner; the button's place in the
  // window is added to the window's corner.
  Emoticons().ShowPicker(m_hWnd, 1, {button.left + window.left, button.top + window.top});
}

void CDlgWorkbench::OnSendModeButton(TNotifyUI& msg) { ShowSendModeMenu(&m_sendMode, msg, m_hWnd); }

void CDlgWorkbench::OnToggleQuickView(TNotifyUI&) {
  // Showing or hiding the pane changes the room left for the plugins, so they are told their size
  // again.
  ToggleVisible(L"quickview");
  PostPluginsSize();
}

void CDlgWorkbench::OnTransfer(TNotifyUI&) {
  TransferDialog().Run(m_hWnd, m_currentSid, m_currentPin, m_currentPid, m_presence);
}

void CDlgWorkbench::OnSearchTip(TNotifyUI& msg) {
  msg.pSender->SetVisible(false);
  auto* edit = static_cast<CEditUI*>(Find(L"search_edit"));
  if (!edit) return;
  const CDuiString hint = msg.pSender->GetText();
  // The prompt is not taken over as search text; an earlier search text is, and it is selected so
  // that typing replaces it.
  edit->SetText(hint == L"输入关键字搜索联系人" ? L"" : hint.GetData());
  edit->SetVisible(true);
  edit->SetFocus();
  edit->SetSelAll();
}

void CDlgWorkbench::OnSearchButton(TNotifyUI&) {
  CControlUI* edit = Find(L"search_edit");
  if (!edit) return;
  const std::wstring text = edit->GetText().str();
  // The prompt is refused here too, so a button press without a real keyword starts no search.
  if (text.empty() || text == L"输入关键字搜索联系人") return;
  if (CControlUI* tip = Find(L"search_tip")) tip->SetVisible(false);
  edit->SetVisible(true);
  edit->SetFocus();
  SearchCustomers(text);
}

void CDlgWorkbench::OnScreenCapture(TNotifyUI&) { RunScreenCapture(m_hWnd, GetTempFolder().c_str()); }

void CDlgWorkbench::OnMessageSettings(TNotifyUI&) { ClientWindows().ShowSysSettingDlg(1, m_hWnd); }
void CDlgWorkbench::OnSettings(TNotifyUI&) { ClientWindows().ShowSysSettingDlg(0, m_hWnd); }

void CDlgWorkbench::OnMainMenu(TNotifyUI& msg) {
  const RECT& button = msg.pSender->GetPos();
  POINT at{button.left - 5, button.top - 200};
  ::ClientToScreen(m_hWnd, &at);
  auto* menu = new CMenuWnd(m_owner);
  CControlUI* receiver = nullptr;
  // The owner fills `receiver` through the pointer, which works because SendMessageW returns after
  // the owner has answered. A zero answer means no menu, and the unused object is deleted.
  const LRESULT answer = ::SendMessageW(m_owner, WM_SHOW_MAIN_MENU, reinterpret_cast<WPARAM>(L"MainMenu"),
                                        reinterpret_cast<LPARAM>(&receiver));
  if (answer) menu->Init(nullptr, L"home_menu.xml", L"xml", at, receiver);
  else delete menu;
}

void CDlgWorkbench::OnCustomTab(TNotifyUI& msg) {
  auto* tabs = static_cast<CTabLayoutUI*>(Find(L"tabs"));
  // Just while the first tab is already open, and just for clicks more than 110 to the right of
  // the tab's left edge, does the click open the sort menu; other clicks are left to the tab
  // itself.
  if (!tabs || tabs->GetCurSel() != 0) return;
  if (msg.ptMouse.x > msg.pSender->GetPos().left + 110) ShowSortMenu();
}

void CDlgWorkbench::OnHistoryButton(TNotifyUI&) { m_plugins->ToggleHistoryTab(m_currentPin, m_currentSid); }

// ---- keys, system commands, close ----------------------------------------------------------

LRESULT CDlgWorkbench::OnKeyDown(UINT uMsg, WPARAM wParam, LPARAM lParam, BOOL& bHandled) {
  CControlUI* focus = m_PaintManager.GetFocus();
  // Keys typed in the search box skip the shortcuts below, so Enter there neither sends the input
  // nor picks a quick reply.
  if (focus && focus == Find(L"search_edit")) return WindowImplBase::OnKeyDown(uMsg, wParam, lParam, bHandled);
  const bool ctrl = ::GetKeyState(VK_CONTROL) < 0, shift = ::GetKeyState(VK_SHIFT) < 0;
  const int key = static_cast<int>(wParam);
  if (m_showRight.enabled == 1 && ctrl && shift &&
      (key == m_showRight.virtualKey || key == m_showRight.virtualKey + 32)) {
    ToggleVisible(L"quickview");
    bHandled = TRUE;
    return 0;
  }
  // Tested before the send key: while the popup shows rows, Enter picks one of them and must not
  // send the half-typed text.
  if (wParam == VK_RETURN && m_replyPopup->IsVisible() && m_replyPopup->HasRows()) {
    m_replyPopup->ForwardKeyUp(VK_RETURN);
    bHandled = TRUE;
    return 0;
  }
  if (wParam == VK_RETURN && focus && focus == m_input && IsSendKeyPressed(&m_sendMode)) {
    // The line break is already queued as a character and is removed before SendInput empties the
    // box.
    DropKeyCharacter(m_hWnd, false);
    SendInput();
    bHandled = TRUE;
    return 0;
  }
  return WindowImplBase::OnKeyDown(uMsg, wParam, lParam, bHandled);
}

LRESULT CDlgWorkbench::OnSysCommand(UINT uMsg, WPARAM wParam, LPARAM lParam, BOOL& bHandled) {
  // A system close such as Alt+F4 hides the window without asking, and the base class does not see
  // it, so the object and its sessions stay alive.
  if ((wParam & 0xFFF0) == SC_CLOSE) {
    ::ShowWindow(m_hWnd, SW_HIDE);
    bHandled = TRUE;
    return 0;
  }
  const bool wasZoomed = ::IsZoomed(m_hWnd);
  LRESULT result = WindowImplBase::OnSysCommand(uMsg, wParam, lParam, bHandled);
  const bool zoomed = ::IsZoomed(m_hWnd);
  // The two buttons are swapped when the zoom state really changed, so commands such as moving
  // leave them alone.
  if (wasZoomed != zoomed) {
    if (CControlUI* max = Find(L"maxbtn")) max->SetVisible(!zoomed);
    if (CControlUI* restore = Find(L"restorebtn")) restore->SetVisible(zoomed);
  }
  return result;
}

LRESULT CDlgWorkbench::OnClose(UINT, WPARAM, LPARAM, BOOL& bHandled) {
  // WM_CLOSE itself is not held back: the default handling goes on and ends the window through
  // OnFinalMessage.
  bHandled = FALSE;
  return 0;
}

void CDlgWorkbench::CloseOrHide() {
  // With a stored close type other than 1 the question is skipped. Answer 129 also stores 0, so
  // the next close takes this branch; an answer that is neither 1 nor 129 leaves the window open.
  if (GetUserConfigInt(L"BaseConfig", L"WorkbenchCloseType", 1) != 1) {
    HideWorkbench();
    return;
  }
  const int answer = ShowMessageBox(m_hWnd, L"确定要隐藏客服工作平台吗？", 1, -1, L"下次不再提示");
  if (answer == 129) SaveWorkbenchCloseType(0);
  if (answer == 1 || answer == 129) HideWorkbench();
}

void CDlgWorkbench::HideWorkbench() {
  ::ShowWindow(m_hWnd, SW_HIDE);
  if (m_owner) ::SendMessageW(m_owner, WM_CHAT_CLOSED, reinterpret_cast<WPARAM>(m_hWnd), 0);
}

// Tests the sides before the bottom and top, so the bottom corners give diagonal sizing while the
// top corners count as a side. For a window from 100 to 1272, x up to 102 is the left edge and x
// from 1270 the right one. Zero means no edge, and the base class decides.
LRESULT CDlgWorkbench::EdgeHit(const RECT& rc, POINT pt) {
  if (pt.x >= rc.right - kEdge) return pt.y >= rc.bottom - kEdge ? HTBOTTOMRIGHT : HTRIGHT;
  if (pt.x <= rc.left + kEdge) return pt.y >= rc.bottom - kEdge ? HTBOTTOMLEFT : HTLEFT;
  if (pt.y >= rc.bottom - kEdge) return HTBOTTOM;
  if (pt.y <= rc.top + kEdge) return HTTOP;
  return 0;
}

LRESULT CDlgWorkbench::OnNcHitTest(UINT uMsg, WPARAM wParam, LPARAM lParam, BOOL& bHandled) {
  RECT window{};
  ::GetWindowRect(m_hWnd, &window);
  if (LRESULT edge = EdgeHit(window, {GET_X_LPARAM(lParam), GET_Y_LPARAM(lParam)})) {
    bHandled = TRUE;
    return edge;
  }
  return WindowImplBase::OnNcHitTest(uMsg, wParam, lParam, bHandled);
}

void CDlgWorkbench::OnFinalMessage(HWND hWnd) {
  // Empties both edits while the window's objects still exist, because clearing stops the picture
  // animations and calls back into m_oleCallback.
  ClearRichEdit(m_input);
  ClearRichEdit(m_view);
  if (m_owner) ::SendMessageW(m_owner, WM_CHAT_CLOSED, reinterpret_cast<WPARAM>(hWnd), 0);
  // The base deletes the window object.
  WindowImplBase::OnFinalMessage(hWnd);
}

// Red and blue change places: 0xFF378ECE has red 0x37 and blue 0xCE, giving the COLORREF
// 0x00CE8E37; the alpha byte is dropped.
void CDlgWorkbench::SetOption(DWORD value) {
  // The picker gives 0xAARRGGBB; the chat colour is a COLORREF.
  m_chatColour = RGB((value >> 16) & 0xFF, (value >> 8) & 0xFF, value & 0xFF);
  ApplyFontBar();
}

// ---- title, counts, tips ----------------------------------------------------------------------

void CDlgWorkbench::UpdateTitle(int consulting, int queue, int unread) {
  bool changed = false;
  auto store = [&changed](int value, int& field) {
    // -1 stands for "not known by this caller" and keeps the old number. The title is rebuilt just
    // when a number differs, so the five-second timer does not redraw it for nothing.
    if (value != -1 && value != field) {
      field = value;
      changed = true;
    }
  };
  store(consulting, m_consultingCount);
  store(queue, m_queue);
  store(unread, m_unread);
  if (!changed) return;
  CControlUI* title = Find(L"title");
  if (!title) return;
  CDuiString text;
  text.Format(L"  客服工作台--%ls  未读%d条，正在咨询%d人，排队%d人", Center().OwnPin().c_str(), m_unread,
              m_consultingCount, m_queue);
  title->SetText(text);
}

void CDlgWorkbench::RefreshCounts() {
  const DWORD now = GetTickCount();
  // The unsigned difference stays right when GetTickCount wraps to 0: from 0xFFFFFF00 to 0x100 it
  // gives 512.
  const bool refresh = now - m_lastSessionRefresh >= kSessionRefreshMs;
  if (refresh) m_lastSessionRefresh = now;
  int online = 0, unanswered = 0;
  for (const auto& entry : m_consulting) {
    CustomerNode* node = entry.second;
    if (customer::Online(node) == 1) {
      ++online;
      // Sessions are asked for again just for customers who are online, and at most once in 180000
      // ms; the counting itself runs on each tick.
      if (refresh) Center().RequestActiveSessionList(entry.first, customer::Account(node));
    }
    unanswered += customer::Unanswered(node);
  }
  if (AccountType() != 3) UpdateTitle(online, -1, unanswered);
}

void CDlgWorkbench::ShowTip(const std::wstring& text) {
  // A tip shown while another is up restarts the two seconds, so the older timer cannot hide the
  // newer text early.
  m_PaintManager.KillTimer(Find(L"bg"), ID_TIMER_WB_TIP);
  if (CControlUI* label = Find(L"lblTip")) label->SetText(text.c_str());
  if (CControlUI* tip = Find(L"tipLayout")) tip->SetVisible(true);
  m_PaintManager.SetTimer(Find(L"bg"), ID_TIMER_WB_TIP, 2000);
}

void CDlgWorkbench::PlaceDropDowns() {
  if (m_search && ::IsWindowVisible(m_search->GetHWND())) {
    CControlUI* edit = Find(L"search_edit");
    RECT window{};
    ::GetWindowRect(m_hWnd, &window);
    if (edit) {
      // A visible search list follows the window when it moves or changes size; a hidden one is
      // left alone, since ShowBelow would bring it up.
      m_search->ShowBelow(264, edit, m_hWnd, edit->GetPos().left + window.left - 8,
                          edit->GetPos().bottom + window.top - 4);
    }
  }
  // The reply popup is closed rather than moved.
  if (m_replyPopup->IsVisible()) m_replyPopup->ClearAndHide();
}

// ---- small helpers ------------------------------------------------------------------------------

void CDlgWorkbench::Defer(int subCode, LPARAM lParam) {
  // Size news for the plugins is dropped while the window is hidden. Other sub-codes are posted in
  // any case and run after the present message is done.
  if (subCode == WBD_PLUGINS_SIZE && !IsVisibleWindow()) return;
  ::PostMessageW(m_hWnd, WM_WORKBENCH_DEFERRED, subCode, lParam);
}

void CDlgWorkbench::PostPluginsSize() { Defer(WBD_PLUGINS_SIZE); }

bool CDlgWorkbench::IsVisibleWindow() const { return ::IsWindowVisible(m_hWnd) != FALSE; }

void CDlgWorkbench::ShowAndCentre() {
  ::ShowWindow(m_hWnd, SW_SHOW);
  CenterWindow();
}

void CDlgWorkbench::ToggleVisible(LPCTSTR name) {
  if (CControlUI* control = Find(name)) control->SetVisible(!control->IsVisible());
}

bool CDlgWorkbench::IsCustomerOnline(const std::wstring& account) const { return m_onlineAccounts.count(account) != 0; }
