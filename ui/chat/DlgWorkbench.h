// The customer-service workbench: the consulting and recent customer lists
// on the left, the conversation in the middle, the plug-in tabs on the
// right. One per run: the main window creates it hidden, a customer event
// shows it, and closing only hides it; only the program's exit destroys it.
//
// Its messages, notifications, clicks, keys and timers are dispatched
// through tables (name or id -> member), so each reads like the list of what
// the window does.
//
// Threads: UI thread, except the recent loaders and the conversation worker,
// which hand their results over with SendMessageW.
#pragma once

#include <deque>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include <trostel/UIlib.h>

#include "app/IniConfig.h"
#include "localdb/ChatRecord.h"
#include "model/ChatMsgRecord.h"
#include "ui/chat/WorkbenchCustomer.h"
#include "ui/chat/WorkbenchNeighbours.h"
#include "ui/main/ClientWindows.h"
#include "ui/main/SetOption.h"

class CChat_Msg;
class CUser_Presence;
class CSearchUserListWnd;
class IRichEditOleEx;
class CWorkbenchWorker;

namespace Trostel {
class CRichEditUI;
}

// Posted to itself: list actions that must not run inside a notification.
constexpr UINT WM_WORKBENCH_DEFERRED = 0x83E8;
enum EWorkbenchDeferred {
  WBD_LOAD_SESSION = 10,
  WBD_LOAD_SESSION_ALL = 11,
  WBD_DELETE_CONTACT = 12,
  WBD_ADD_TO_BLACKLIST = 13,
  WBD_PLUGINS_CUSTOMER = 14,
  WBD_CONSULTING_SELECTED = 15,
  WBD_RECENT_SELECTED = 16,
  WBD_PLUGINS_SIZE = 17,
};

enum EWorkbenchTimer {
  ID_TIMER_VIEW_HOST = 11,
  ID_TIMER_WB_QUEUE = 12,
  ID_TIMER_WB_COUNTS = 13,
  ID_TIMER_WB_TIP = 101,
  ID_TIMER_REPLY_COMMIT = 200,
};

// A recent-list load in flight: the records a loader thread hands over.
struct RecentLoadResult {
  std::vector<RecentReferInfo> records;
  int load = 0;  // which request of the window it answers, from 1
};

// Appends to `record` text parts and emoticon pictures for the "#E-" codes
// of `text` from `start` (five-character codes tried first).
void AppendTextWithEmoticons(const std::wstring& text, CChatMsgRecord& record, size_t start);

class CDlgWorkbench : public Trostel::WindowImplBase, public ISetOption, public IWorkbench {
 public:
  CDlgWorkbench(const HotKeySetting& showRight, IMessagePrompt* prompt);
  ~CDlgWorkbench() override;

  // Creates the hidden top-level window and stores the main window's handle
  // and presence interface.
  HWND CreateHidden(HWND mainWindow, IGetOption* presence);

  // ---- IWorkbench
  HWND GetHWND() const override { return m_hWnd; }
  void SelectCustomer(const std::wstring& account) override;
  void ApplyPendingOffline() override { MarkAllOffline(); }
  void SetShowRightHotKey(const HotKeySetting& showRight) override { m_showRight = showRight; }
  bool IsCustomerOnline(const std::wstring& account) const override;

  // ---- window skeleton
  LPCTSTR GetWindowClassName() const override { return L"WorkbenchWindow"; }
  LRESULT HandleMessage(UINT uMsg, WPARAM wParam, LPARAM lParam) override;
  void OnFinalMessage(HWND hWnd) override;
  void InitWindow() override;
  void OnClick(Trostel::TNotifyUI& msg) override;
  Trostel::CDuiString GetSkinFolder() override { return L"skin\\"; }
  Trostel::CDuiString GetSkinFile() override { return L"workbench.xml"; }
  LRESULT OnClose(UINT uMsg, WPARAM wParam, LPARAM lParam, BOOL& bHandled) override;
  LRESULT OnNcHitTest(UINT uMsg, WPARAM wParam, LPARAM lParam, BOOL& bHandled) override;
  LRESULT OnSysCommand(UINT uMsg, WPARAM wParam, LPARAM lParam, BOOL& bHandled) override;
  LRESULT OnKeyDown(UINT uMsg, WPARAM wParam, LPARAM lParam, BOOL& bHandled) override;
  LRESULT HandleDefaultKey(WPARAM) override { return 0; }
  void Notify(Trostel::TNotifyUI& msg) override;
  Trostel::CControlUI* CreateControl(LPCTSTR className) override;
  void SetOption(DWORD value) override;

  // ---- frame (DlgWorkbench.cpp)
  void UpdateTitle(int consulting, int queue, int unread);
  void RefreshCounts();
  void CloseOrHide();
  void HideWorkbench();
  void ShowTip(const std::wstring& text);
  void PlaceDropDowns();
  // The hit-test rule on the window rectangle; 0 leaves it to the skin.
  static LRESULT EdgeHit(const RECT& window, POINT screen);

  // ---- customer lists (WorkbenchLists.cpp)
  void OnCustomerMessage(const CChat_Msg& message, bool live);
  void OnCustomerPresence(const CUser_Presence& presence);
  void OnConsultingSelected();
  void OnRecentSelected();
  void UpdateCurrentHead(bool offline);
  void ClearCurrentCustomer();
  void KeepUnsentInput();
  void RestoreUnsentInput();
  void DeleteContact();
  void AddToBlackList();
  void ClearOfflineCustomers();
  void MarkAllOffline();
  void RefreshSessions();
  void SetListMode(bool simple);
  void ToggleListMode();
  void CycleMarker(Trostel::CControlUI* flag);
  void ShowListMenu(Trostel::TNotifyUI& msg);
  void ShowSortMenu();
  void SortConsulting(const std::wstring& command);
  // The list menu of a row for an account type; empty when it has none.
  static std::wstring ListMenuXml(CustomerNode* node, int accountType);
  static std::wstring SortMenuXml();

  // ---- search and recent list (WorkbenchRecent.cpp)
  void StartRecentLoader(int filter);
  void LoadRecentList(RecentLoadResult* result);
  void OnSearchKey(WPARAM key);
  void SearchCustomers(const std::wstring& text);
  void OnSearchItemChosen(WPARAM node, LPARAM text);

  // ---- conversation (WorkbenchConversation.cpp)
  bool StoreIncomingMessage(const CChat_Msg& message, int kind, bool leaveMark);
  void RefreshIfCurrent(const std::wstring& sessionId);
  void QueueSessionLoad(bool clear, bool all, const std::wstring& sessionId);
  void ShowLoadedMessages(std::vector<CChatMsgRecord>* records);
  void ShowRecords(Trostel::CRichEditUI* edit, std::vector<CChatMsgRecord>* records);
  void ShowRecord(CChatMsgRecord& record, bool scroll);
  void ShowEditMenu(POINT point);
  void OnMenuCommand(Trostel::TNotifyUI& msg);
  void OnDownloadProgress(WPARAM taskId, LPARAM percent);
  void InsertPicture(LPCWSTR path);
  void InsertText(LPCWSTR text);
  void OpenLink(Trostel::TNotifyUI& msg);
  void OnEditCommand(const std::wstring& command);
  void SetSendMode(int mode);

  // ---- composing and sending (WorkbenchCompose.cpp)
  // The input box as a record of the current session. With `upload`, a
  // message holding a picture from outside the Emoticons folder starts its
  // upload, waits in the pending map and leaves `record` without parts;
  // false whenever some picture needs an upload.
  bool BuildRecordFromInput(CChatMsgRecord& record, bool upload);
  void SendInput();
  void ShowUploadProgress(int percent);
  void SendAutoText(const std::wstring& text, const std::wstring& account, const std::wstring& sessionId, int kind);
  // A picture from the open dialog goes into the input box; any other file
  // is uploaded and sent at once as a file message.
  void SendChosenFile(const std::wstring& path);
  // The font bar: read from Config.ini at set-up, stored and told to the
  // network layer at every change; both make it the input box's format.
  void LoadFontBar();
  void ApplyFontBar();
  const CHARFORMAT2W& ChatFont() const { return m_chatFont; }
  COLORREF ChatColour() const { return m_chatColour; }
  // The "/" hook of the input box (WorkbenchTyping.cpp).
  void OnInputKey(WPARAM key);
  void ShowQuickReplyMatches(const std::wstring& keyword);
  int UploadInProgress() const { return m_uploadInProgress; }
  size_t PendingUploadCount() const { return m_pendingUploads.size(); }
  void SetSendKindHintForTest(const std::wstring& sid, int hint) { m_sendKindHints[sid] = hint; }
  int SendKindHint(const std::wstring& sid) const {
    auto hint = m_sendKindHints.find(sid);
    return hint == m_sendKindHints.end() ? 0 : hint->second;
  }

  // ---- what tests and the program read
  Trostel::CCustomersUI* ConsultingList() const { return m_customerList; }
  Trostel::CCustomersUI* RecentList() const { return m_recentList; }
  const std::map<std::wstring, CustomerNode*>& ConsultingMap() const { return m_consulting; }
  const std::map<std::wstring, CustomerNode*>& RecentMap() const { return m_recent; }
  const std::wstring& CurrentSession() const { return m_currentSid; }
  const std::wstring& CurrentAccount() const { return m_currentPin; }
  bool ReloadOnOpen() const { return m_reloadOnOpen; }
  size_t UnsentInputCount() const { return m_unsent.size(); }
  bool HasUnsentInput(const std::wstring& sid) const { return m_unsent.count(sid) != 0; }
  int RecentFilter() const { return m_recentFilter; }
  std::shared_ptr<CWorkbenchWorker> Worker() const { return m_worker; }
  CSearchUserListWnd* SearchDropDown() const { return m_search; }
  IQuickReplyPage* ReplyPage() const { return m_replyPage.get(); }
  IQuickReplyPopup* ReplyPopup() const { return m_replyPopup.get(); }
  // The row a list menu was opened on, as a right click sets it.
  void SetRightClickedForTest(CustomerNode* node) { m_rightClicked = node; }
  // Posts a list action to itself.
  void Defer(int subCode, LPARAM lParam = 0);

 private:
  // Dispatch tables (DlgWorkbench.cpp).
  using MessageHandler = LRESULT (CDlgWorkbench::*)(WPARAM, LPARAM, bool&);
  using NotifyHandler = void (CDlgWorkbench::*)(Trostel::TNotifyUI&);
  using ClickHandler = void (CDlgWorkbench::*)(Trostel::TNotifyUI&);
  static const std::map<UINT, MessageHandler>& MessageTable();
  static const std::map<std::wstring, ClickHandler>& ClickTable();
  bool DispatchNotify(Trostel::TNotifyUI& msg);

  LRESULT OnDataCenterNotify(WPARAM code, LPARAM lParam, bool& handled);
  LRESULT OnDeferred(WPARAM code, LPARAM lParam, bool& handled);
  LRESULT OnTaskDone(WPARAM code, LPARAM lParam, bool& handled);
  LRESULT OnInsertImage(WPARAM, LPARAM lParam, bool& handled);
  LRESULT OnInsertText(WPARAM, LPARAM lParam, bool& handled);
  LRESULT OnUploadProgress(WPARAM taskId, LPARAM percent, bool& handled);
  LRESULT OnDownloadMessage(WPARAM taskId, LPARAM percent, bool& handled);
  LRESULT OnSessionNotify(WPARAM wParam, LPARAM lParam, bool& handled);
  LRESULT OnSearchChosen(WPARAM wParam, LPARAM lParam, bool& handled);
  LRESULT OnRecentLoaded(WPARAM wParam, LPARAM lParam, bool& handled);
  LRESULT OnHistoryPage(WPARAM wParam, LPARAM lParam, bool& handled);
  LRESULT OnQuickReplyChosen(WPARAM wParam, LPARAM lParam, bool& handled);
  LRESULT OnPluginTextWanted(WPARAM wParam, LPARAM lParam, bool& handled);
  LRESULT OnSessionFlagsChanged(WPARAM, LPARAM, bool& handled);
  LRESULT OnQuickReplySaved(WPARAM wParam, LPARAM lParam, bool& handled);
  LRESULT OnMenuItemClick(WPARAM wParam, LPARAM lParam, bool& handled);
  LRESULT OnActivate(WPARAM wParam, LPARAM, bool& handled);
  LRESULT OnMove(WPARAM, LPARAM, bool& handled);
  LRESULT OnSizeMessage(WPARAM, LPARAM, bool& handled);
  LRESULT OnSysKeyDown(WPARAM key, LPARAM, bool& handled);
  LRESULT OnSysCommandMessage(WPARAM command, LPARAM, bool& handled);
  LRESULT OnKeyUp(WPARAM key, LPARAM, bool& handled);
  LRESULT OnRightButtonDown(WPARAM wParam, LPARAM lParam, bool& handled);
  LRESULT OnSplitterMouse(WPARAM wParam, LPARAM lParam, bool& handled);
  LRESULT OnSplitterDown(WPARAM wParam, LPARAM lParam, bool& handled);
  LRESULT OnSplitterUp(WPARAM wParam, LPARAM lParam, bool& handled);

  // Notifications.
  void OnWindowInit(Trostel::TNotifyUI& msg);
  void OnKillFocus(Trostel::TNotifyUI& msg);
  void OnSelectChanged(Trostel::TNotifyUI& msg);
  void OnItemSelect(Trostel::TNotifyUI& msg);
  void OnItemClick(Trostel::TNotifyUI& msg);
  void OnItemRightClick(Trostel::TNotifyUI& msg);
  void OnTextChanged(Trostel::TNotifyUI& msg);
  void OnTimer(Trostel::TNotifyUI& msg);

  // Clicks.
  void OnCloseButton(Trostel::TNotifyUI&) { CloseOrHide(); }
  void OnMinimise(Trostel::TNotifyUI&);
  void OnMaximise(Trostel::TNotifyUI&);
  void OnRestore(Trostel::TNotifyUI&);
  void OnFontButton(Trostel::TNotifyUI&);
  void OnEmoticonButton(Trostel::TNotifyUI& msg);
  void OnSendButton(Trostel::TNotifyUI&) { SendInput(); }
  void OnSendModeButton(Trostel::TNotifyUI& msg);
  void OnFlag(Trostel::TNotifyUI& msg) { CycleMarker(msg.pSender); }
  void OnToggleQuickView(Trostel::TNotifyUI&);
  void OnTransfer(Trostel::TNotifyUI&);
  void OnCalculator(Trostel::TNotifyUI&);
  void OnSearchTip(Trostel::TNotifyUI&);
  void OnSearchButton(Trostel::TNotifyUI&);
  void OnScreenCapture(Trostel::TNotifyUI&);
  void OnClearLeave(Trostel::TNotifyUI&) { ClearOfflineCustomers(); }
  void OnMessageSettings(Trostel::TNotifyUI&);
  void OnSettings(Trostel::TNotifyUI&);
  void OnMainMenu(Trostel::TNotifyUI&);
  void OnCustomTab(Trostel::TNotifyUI& msg);
  void OnHistoryButton(Trostel::TNotifyUI&);
  void OnSimpleList(Trostel::TNotifyUI&) { ToggleListMode(); }
  void OnNotYetHere(Trostel::TNotifyUI&) {}

  void InitControls();
  void InitEdits();
  void ToggleVisible(LPCTSTR name);
  void PostPluginsSize();
  bool IsVisibleWindow() const;
  void ShowAndCentre();
  Trostel::CControlUI* Find(LPCTSTR name) { return m_PaintManager.FindControl(name); }
  void SetSplitterWidth(int x);
  int AccountType() const;

  // Lists (WorkbenchLists.cpp).
  CustomerNode* AddConsultingEntry(const CChat_Msg& message, int command, const std::wstring& sid, int marker);
  void UpdateConsultingEntry(CustomerNode* node, const CChat_Msg& message, int command);
  // Stores the message as the rule says; true when no picture download is
  // pending.
  bool ApplyBodyCommand(CustomerNode* node, const CChat_Msg& message, const customer::BodyCommandRule& rule);
  // The marker of a session's offline row, which goes; 0 when there is none.
  int DropOfflineEntry(const std::wstring& sid);
  void FinishCustomerMessage(CustomerNode* node, bool noDownloads);
  CustomerNode* BeginSelection(Trostel::CCustomersUI* list);
  void SendAutomaticTexts(CustomerNode* node, bool newOnline, bool newOffline);
  void SelectCustomerRow(Trostel::CCustomersUI* list, CustomerNode* node);
  void MakeCurrent(CustomerNode* node);
  void RemoveConsulting(const std::wstring& sid);
  void RemoveRecent(const std::wstring& sid);
  void SetNodeOnline(Trostel::CCustomersUI* list, CustomerNode* node, bool online);
  void NotifyOnlineChanged(const std::wstring& account);
  bool IsCurrent(const std::wstring& sid) const { return !sid.empty() && sid == m_currentSid; }
  void SetCurrentSession(const std::wstring& sid, const std::wstring& pin, int pid);
  void FillRecentRow(const RecentReferInfo& record);
  void SelectWaitingRecent();
  CustomerNode* CustomerOfRow(Trostel::CControlUI* row) const;

  // Composing (WorkbenchCompose.cpp).
  void FillComposedHeader(CChatMsgRecord& record) const;
  void RebuildChatFont();
  CustomerNode* SessionNode(const std::wstring& sid) const;
  const wchar_t* SendRefusal(const std::wstring& text) const;
  void SendComposed(const CChatMsgRecord& record, CustomerNode* node);
  void FinishUpload(int task);
  void FailUpload(int task);
  void ReturnToInput(CChatMsgRecord& failed);
  void WriteParts(const std::vector<Element*>& parts);
  void KeepSessionInput(const std::wstring& sid);
  void OnEvaluate(Trostel::TNotifyUI&);
  void OnSendPicture(Trostel::TNotifyUI&);
  void OnSendFile(Trostel::TNotifyUI&);

  // Members, in the order the constructor builds them.
  HotKeySetting m_showRight;
  IMessagePrompt* m_prompt;
  HWND m_owner = nullptr;
  IGetOption* m_presence = nullptr;
  std::unique_ptr<IPluginsCentre> m_plugins;
  std::unique_ptr<IQuickReplyPage> m_replyPage;
  std::unique_ptr<IQuickReplyPopup> m_replyPopup;
  std::unique_ptr<IRichEditOleEx> m_oleCallback;
  Trostel::CCustomersUI* m_customerList = nullptr;
  Trostel::CCustomersUI* m_recentList = nullptr;
  Trostel::CRichEditUI* m_input = nullptr;
  Trostel::CRichEditUI* m_view = nullptr;
  Trostel::CRichEditUI* m_menuEdit = nullptr;
  Trostel::CControlUI* m_hotStrip = nullptr;
  Trostel::CControlUI* m_replyPageControl = nullptr;
  CSearchUserListWnd* m_search = nullptr;

  std::wstring m_currentPin;
  std::wstring m_currentSid;
  BYTE m_currentOnline = 0;
  int m_currentPid = 0;
  std::map<std::wstring, CustomerNode*> m_consulting;
  std::map<std::wstring, CustomerNode*> m_recent;
  std::map<std::wstring, CustomerNode*> m_onlineAccounts;
  CustomerNode* m_rightClicked = nullptr;
  std::wstring m_previousConsulting;
  std::wstring m_previousRecent;
  std::map<std::wstring, int> m_sendKindHints;
  std::map<std::wstring, CChatMsgRecord> m_unsent;
  std::deque<std::wstring> m_unsentOrder;
  std::map<int, std::unique_ptr<CChatMsgRecord>> m_pendingUploads;
  std::map<int, std::wstring> m_downloadSessions;
  std::set<int> m_finishedDownloads;
  int m_uploadInProgress = -1;
  CHARFORMAT2W m_chatFont{};
  COLORREF m_chatColour = 0;
  int m_sendMode = 0;
  int m_unread = 0;
  int m_consultingCount = 0;
  int m_queue = 0;
  int m_recentFilter = 0;
  int m_recentIndex = -1;
  std::wstring m_recentWaiting;
  int m_recentLoads = 0;        // loads requested so far
  int m_recentWaitingLoad = 0;  // the first load that may settle m_recentWaiting
  std::wstring m_lastSearch;
  std::wstring m_lastReplyKeyword;
  std::shared_ptr<CWorkbenchWorker> m_worker;
  int m_dragMode = 0;
  bool m_dragging = false;
  bool m_reloadOnOpen = false;
  DWORD m_lastSessionRefresh = 0;
};
