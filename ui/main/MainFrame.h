// The waiter's home window ("KWGuiWindow"): own name, head and status, the
// search box, the four contact tabs, the unread button, the application
// buttons and the main menu; the tray icon, hot keys, docking and idle
// detection. The data centre's main receiver (windows 9 and 27).
//
// The class is written in several files, one per concern; each keeps its
// declarations in its own block below.
#pragma once

#include <map>
#include <memory>
#include <string>
#include <vector>

#include <trostel/UIlib.h>

#include "app/IniConfig.h"
#include "app/WindowPositionStore.h"
#include "ui/main/ClientWindows.h"
#include "ui/main/FriendsUI.h"
#include "ui/main/OrgsUI.h"
#include "ui/main/TextRules.h"

class CListNode;

// What the context-menu observer broadcasts.
struct ContextMenuParam {
  WPARAM wParam = 0;  // 1: a menu closed
  HWND hWnd = nullptr;
};

class MainFrame : public Trostel::WindowImplBase,
                  public Trostel::ReceiverImpl<int, ContextMenuParam>,
                  public IGetOption {
 public:
  MainFrame();
  ~MainFrame() override;

  // ---- Window core, notices, menus, exit (MainFrame.cpp) ----
  LPCTSTR GetWindowClassName() const override { return L"KWGuiWindow"; }
  Trostel::CDuiString GetSkinFolder() override { return L"skin\\"; }
  Trostel::CDuiString GetSkinFile() override { return L"main_frame.xml"; }
  Trostel::UILIB_RESOURCETYPE GetResourceType() const override { return Trostel::UILIB_ZIP; }
  LRESULT HandleMessage(UINT uMsg, WPARAM wParam, LPARAM lParam) override;
  void OnFinalMessage(HWND hWnd) override;
  void InitWindow() override;
  void OnClick(Trostel::TNotifyUI& msg) override;
  void Notify(Trostel::TNotifyUI& msg) override;
  Trostel::CControlUI* CreateControl(LPCTSTR className) override;
  LRESULT OnSysCommand(UINT uMsg, WPARAM wParam, LPARAM lParam, BOOL& bHandled) override;
  LRESULT HandleCustomMessage(UINT uMsg, WPARAM wParam, LPARAM lParam, BOOL& bHandled) override;
  LRESULT HandleDefaultKey(WPARAM wParam) override;
  int GetOption(LPCWSTR id) override;
  int Receive(ContextMenuParam param) override;

  void OpenConversation(const std::wstring& id, int showMode, bool customer);
  void OpenGroupConversation(const std::string& teamId, const std::wstring& name, int showMode);
  void EnsureWorkbench();
  void ExitClient();

  IWorkbench* Workbench() const { return m_workbench; }
  IMessagePrompt* Prompt() const { return m_prompt.get(); }
  bool HasExited() const { return m_exited; }

  // Starts a program of ours ("….exe") or opens a web page ("open"); tests
  // replace it to see what would be started.
  using ShellStarter = bool (*)(const std::wstring& file, const std::wstring& parameters);
  static void SetShellStarter(ShellStarter starter);

 private:
  // Window messages, one handler a row of HandleMessage's table.
  using Answer = Trostel::Answer;
  Answer OnNcDoubleClick(WPARAM wParam, LPARAM lParam);
  Answer OnKeyDownMessage(WPARAM key, LPARAM lParam);
  Answer OnSizeMessage(WPARAM wParam, LPARAM lParam);
  Answer OnFindMenuButton(WPARAM name, LPARAM found);
  Answer OnMenuItemClick(WPARAM wParam, LPARAM item);
  Answer OnChatActivated(WPARAM chat, LPARAM lParam);
  Answer OnChatClosed(WPARAM chat, LPARAM lParam);
  Answer OnSettingsChanged(WPARAM wParam, LPARAM lParam);
  Answer OnShowPersonalCard(WPARAM wParam, LPARAM account);
  Answer OnAssistOpenChat(WPARAM account, LPARAM customer);
  Answer OnGroupChanged(WPARAM changed, LPARAM show);
  Answer OnPluginDownloadProgress(WPARAM plugin, LPARAM percent);
  Answer OnSessionFlagsChanged(WPARAM wParam, LPARAM lParam);
  void PostSessionFlagsToWorkbench();
  Answer OnDataCenterMessage(WPARAM code, LPARAM lParam);

  // The data centre's sub-codes, one handler a row of OnDataCenterNotify's table.
  void OnDataCenterNotify(WPARAM code, LPARAM lParam);
  void OnServerText(LPARAM state);
  void OnNewVersion(LPARAM lParam);
  void OnOrgChanged(LPARAM department);
  void OnChatMessage(LPARAM message);
  void OnShowWorkbench(LPARAM conversation);
  void OnServerMessage(LPARAM text);
  void ShowWelcomeText(LPARAM lParam);
  void OnNetState(LPARAM state);
  void OnChatUnread(LPARAM lParam);
  void OnOrderSaved(LPARAM lParam);
  void OnNoticeSaved(LPARAM lParam);
  void OnUnifiedNotice(LPARAM lParam);
  void PromptUnread(int kind);
  void OnHeadImage(LPARAM result);
  void OnTimedText(LPARAM text);
  void OnErrorText(LPARAM response);
  void OnOpenConversation(LPARAM account);
  void OnOwnProfile(LPARAM lParam);
  void OnOpenPending(LPARAM lParam);

  // Notifications, clicks, timers and menu commands, each from its table.
  void OnWindowInit(Trostel::TNotifyUI& msg);
  void SelectContactTab(int index);
  void OnFriendsTab(Trostel::TNotifyUI& msg);
  void OnOrgsTab(Trostel::TNotifyUI& msg);
  void OnGroupsTab(Trostel::TNotifyUI& msg);
  void OnRecentTab(Trostel::TNotifyUI& msg);
  void OnWelcomeEditLeft(Trostel::TNotifyUI& msg);
  void OnTimer(Trostel::TNotifyUI& msg);
  void OnCoreTimer(Trostel::TNotifyUI& msg);
  void OnPromptTimer(Trostel::TNotifyUI& msg);
  bool SearchLayoutShown();
  void OnItemActivate(Trostel::TNotifyUI& msg);
  void OnItemClick(Trostel::TNotifyUI& msg);
  void OnMenuClick(Trostel::TNotifyUI& msg);
  void OnCloseButton(Trostel::TNotifyUI& msg);
  void OnMinimizeButton(Trostel::TNotifyUI& msg);
  void OnMaximizeButton(Trostel::TNotifyUI& msg);
  void OnRestoreButton(Trostel::TNotifyUI& msg);
  void OnWelcomeTip(Trostel::TNotifyUI& msg);
  void OnMainMenuButton(Trostel::TNotifyUI& msg);
  void OnSettingButton(Trostel::TNotifyUI& msg);
  void OnMessageManagerButton(Trostel::TNotifyUI& msg);
  void OnLoginButton(Trostel::TNotifyUI& msg);
  void OnOwnHead(Trostel::TNotifyUI& msg);
  void OnMessageAssistButton(Trostel::TNotifyUI& msg);
  void OnSuggestionButton(Trostel::TNotifyUI& msg);
  void OnCreateGroupButton(Trostel::TNotifyUI& msg);
  void OnMenuCommand(const Trostel::CDuiString& item);
  void OnAwayCommand();
  void OnQuitCommand();
  void OnChangePasswordCommand();
  void OnHelpCommand();
  void OnQuickReplyCommand();
  void OnSuggestionCommand();
  void OnRefreshCommand();
  void OnAboutCommand();
  void OnOrgCardCommand();
  void OnFriendCardCommand();
  void OnRecentCardCommand();
  void ShowHomeMenu(Trostel::CControlUI* button);
  void ChangeUser();
  void LoginAgain(const std::wstring& pin, const std::wstring& password, bool checkVersion);
  // The notice box that closes itself after `timeoutMs` (-1: stays).
  void ShowNotice(const std::wstring& text, int timeoutMs = -1);
  void StartCoreTimer(UINT id, UINT elapse);
  void OpenUrlLater(const std::wstring& url);
  void ShowChatWindow(HWND chat, int showMode);
  void ShowNewChatWindow(HWND chat, int showMode, bool team);
  void CentreOnScreen(HWND window);
  bool IsOwnAccount(const std::wstring& id);
  // The exit sequence; `closeWindow` false once the window is gone.
  void Teardown(bool closeWindow);
  void PostQuit();

 public:
  // ---- end of the window core ----

  // ---- Tray icon, hot keys, docking, own status, idle (MainFrameTray.cpp) ----
  void InitTrayIcon();
  PromptTray PromptTrayRecord();
  void DeleteTrayIcon();
  void SetTrayStatus(int status);
  void OnTrayClick();
  // The menu of "status_set".
  void ShowStatusMenu();
  bool IsTrayFlashing() const { return m_trayFlashing; }
  int TrayStatus() const { return m_trayStatus; }
  void RegisterHotKeys();
  void UnregisterHotKeys();
  void OnHotKey(int id);
  void CheckDock();
  int DockSide() const { return m_dockSide; }
  bool IsSlidOut() const { return m_slidOut; }
  void SetOnline();
  void SetBusy();
  // True when the away status was set; offline it logs in and answers false.
  bool SetAway();
  void SetOffline();
  // The own account's status (0 offline, 1 online, 2 away, 3 busy). Other
  // accounts: the contact tabs' overload.
  void SetContactStatus(int status);
  void ReloadLockSettings();
  // Timers 101, 102, 103 and 215.
  void OnTrayTimer(Trostel::TNotifyUI& msg);
  // One pass of timer 103: away after the idle minutes, back on input.
  void CheckIdle();
  // The window core hands every message and notification here first (tray
  // notifications, hot keys, moves, the application buttons, ...); true
  // when it was this file's, with the message's result in `result`.
  bool HandleTrayMessage(UINT uMsg, WPARAM wParam, LPARAM lParam, LRESULT& result);
  bool HandleTrayNotify(Trostel::TNotifyUI& msg);
  LRESULT OnNcHitTest(UINT uMsg, WPARAM wParam, LPARAM lParam, BOOL& bHandled) override;
  LRESULT OnMouseMove(UINT uMsg, WPARAM wParam, LPARAM lParam, BOOL& bHandled) override;
  // Own status with the flag of the "offline" command: with `resetStates`
  // status 0 starts timer 13, without it schedules a reconnect (timer 14).
  void SetContactStatus(int status, bool resetStates);
  // Tray flashing for a hidden chat window: the person icon, or the team one.
  void StartTrayFlash(bool team);
  void StopTrayFlash();
  // The tray icon's right-click menu.
  void ShowTrayMenu();
  bool IsDocked() const;
  // Fills "application" with the buttons of the account type.
  void InitApplicationButtons();
  void RemoveLockScreenHook();
  // ---- end of tray ----

  // ---- Contact tabs (MainFrameContacts.cpp) ----
  void LoadFriendList();
  void UpdateBlackList();
  void FillDepartment(CListNode* department, bool clicked);
  // DCN_ORG_CHANGED: fills that department again (-1: the root); nothing for
  // an id without a row.
  void RefillDepartment(int departmentId);
  void LoadGroupList(bool atTop);
  void StartRecentLoader();
  // `loaded`: what the recent loader sent with WM_RECENT_LOADED.
  void LoadRecentList(LPARAM loaded);
  void SetContactStatus(const std::wstring& account, int status, int flag, const std::wstring& keyText,
                        const std::wstring& department);
  void UpdateUnreadBadge(bool showToast);
  bool GetContactOnline(const std::wstring& id);
  void EditRemark(const std::wstring& listName);
  void ShowContactCard(const std::wstring& listName);
  // "itemclick", "itemrclick" and the contact-list menu commands.
  void OnContactItemClick(Trostel::TNotifyUI& msg);
  void OnContactItemRClick(Trostel::TNotifyUI& msg);
  bool OnContactMenuCommand(const Trostel::CDuiString& item);
  void RefreshUnreadBadges(int kind, const std::string& id);
  void RefreshRecentPresence(const std::wstring& id);
  void ApplyPresence(const std::wstring& account, LPARAM presence);
  void OpenSelectedContact();
  void MarkOrganisationOffline();
  // First look at every message and notification, as for the tray.
  bool HandleContactsMessage(UINT uMsg, WPARAM wParam, LPARAM lParam, LRESULT& result);
  bool HandleContactsNotify(Trostel::TNotifyUI& msg);
  // The list of that name ("friends", "organization", "groups", "recent"), or null.
  CNodeListUI* ContactList(const std::wstring& name);
  // The name of the contact list a row belongs to; empty for other rows.
  std::wstring ListNameOf(Trostel::CControlUI* row);

 private:
  FriendListItemInfo ColleagueItem(const std::wstring& account, int kind);
  void AddBlackListed(const std::wstring& account);
  void AddSelectedFriend();
  bool IsDepartmentRow(CListNode* node) const;
  // Whether the pointer is still a row of the organisation tree.
  bool IsOrgRow(CListNode* node) const;
  CListNode* MenuTeamNode();
  Answer OnRecentLoaded(WPARAM stage, LPARAM loaded);
  Answer OnPresenceNotify(WPARAM account, LPARAM presence);
  Answer OnConversationUpdated(WPARAM kind, LPARAM id);
  Answer OnOpenSelectedContact(WPARAM wParam, LPARAM lParam);
  Answer OnUnreadChanged(WPARAM wParam, LPARAM lParam);
  Answer OnContactsDataCenterNotify(WPARAM code, LPARAM lParam);
  void OnBlackListChanged(LPARAM lParam);
  void OnRecentPresence(LPARAM account);
  void OnGroupsChanged(LPARAM lParam);
  void OnFillDepartmentClicked(LPARAM department);
  // Steps of FillDepartment.
  void AskDepartmentMembers(Trostel::COrgsUI* org, CListNode* department);
  void AddSubDepartments(Trostel::COrgsUI* org, CListNode* department, const std::vector<struct COrgGroupRecord>& subs);
  void AddDepartmentMembers(Trostel::COrgsUI* org, CListNode* department,
                            const std::vector<struct COrgUserRecord>& users, int key);
  void ShowDepartmentStatuses(const std::vector<struct COrgUserRecord>& users, int key);
  // The contact-list menu's commands.
  void OpenSelectedIn(const std::wstring& listName);
  void OnSendToOrgMember();
  void OnSendToFriend();
  void OnSendToRecent();
  void OnRemarkFriend();
  void OnRemarkRecent();
  void OnRemoveFriend();
  void OnCancelBlackList();
  void OnRemoveRecent();
  void OnRefreshOrgs();
  void OnSendGroupMessage();
  void OnRenameGroup();
  void OnQuitGroup();
  bool SearchShown();

 public:
  // ---- end of contact tabs ----

  // ---- Contact search (MainFrameSearch.cpp) ----
  void OpenSearch();
  void OnSearchKey(UINT key);
  void RunSearch();
  void ShowSearchResult(UINT message, WPARAM wParam, LPARAM lParam);
  void CloseSearch();
  void OnSearchItemClick(Trostel::TNotifyUI& msg);
  void ShowInOrgTree(const std::wstring& account);
  // Timer 216.
  void OnSearchTimer();
  const std::wstring& SearchText() const { return m_searchText; }
  int SearchIndex() const { return m_searchIndex; }
  // The accounts or folder names of the result rows, in list order.
  std::vector<std::wstring> SearchResultIds() const;
  // First look at every message and notification, as for the tray.
  bool HandleSearchMessage(UINT uMsg, WPARAM wParam, LPARAM lParam, LRESULT& result);
  bool HandleSearchNotify(Trostel::TNotifyUI& msg);

 private:
  Answer OnSearchKeyUp(WPARAM key, LPARAM lParam);
  Answer OnSearchResult(WPARAM wParam, LPARAM lParam);
  Answer OnSearchGroupResult(WPARAM wParam, LPARAM lParam);
  Answer OnSearchStatusResult(WPARAM wParam, LPARAM lParam);
  Answer OnSearchItemChosen(WPARAM wParam, LPARAM lParam);
  // Notifications the search takes (true) or leaves to the window core.
  bool OnSearchWindowInit(Trostel::TNotifyUI& msg);
  bool OnSearchMoreRows(Trostel::TNotifyUI& msg);
  bool OnSearchTimerNotify(Trostel::TNotifyUI& msg);
  bool OnSearchTip(Trostel::TNotifyUI& msg);
  bool OnCloseSearchButton(Trostel::TNotifyUI& msg);
  bool OnSearchEditLeft(Trostel::TNotifyUI& msg);
  bool OnSearchRowClick(Trostel::TNotifyUI& msg);

 public:
  // ---- end of contact search ----

 private:
  // ---- Window core members (MainFrame.cpp) ----
  SysSettings m_sysSettings{};
  std::unique_ptr<IMessagePrompt> m_prompt;
  IWorkbench* m_workbench = nullptr;
  CWindowPositionStore m_position{L"MAIN_DLG"};
  HWND m_currentConversation = nullptr;
  bool m_captureRunning = false;
  std::wstring m_pendingConversation;
  std::wstring m_urlToOpen;
  std::wstring m_welcomeText;
  bool m_exitQuestionShown = false;
  bool m_exited = false;
  UINT m_taskbarCreated = 0;
  bool m_quitPosted = false;
  // The single create-team window, once opened from here.
  HWND m_createGroupWindow = nullptr;
  // ---- end of window core members ----

  // ---- Tray members (MainFrameTray.cpp) ----
  bool OnStatusCommand(const std::wstring& item);
  void LoadLockSettings();
  void SetStatusImage(int status);
  void RestoreFromTray(bool fromTray);
  void SlideIn();
  void SlideStep();
  void StartSlide(bool out);
  bool NextSlidePosition(const RECT& r, POINT* to) const;
  void ReadVirtualScreen();
  void StartCapture();
  void ShowWorkbenchFromHotKey();
  void LoginWithStatus(int status);

  std::wstring m_trayTip;
  // The record of the last change to the tray icon, which the prompt blinks.
  NOTIFYICONDATAW m_promptTray{};
  std::map<int, HICON> m_trayIcons;
  bool m_trayAdded = false;
  int m_trayStatus = 1;
  bool m_trayFlashing = false;
  bool m_trayFlashOn = false;
  int m_trayFlashIcon = 107;
  // What "status_set" shows: 0 offline, 1 online, 3 busy, 4 away.
  int m_statusImage = 1;
  int m_dockSide = 0;
  int m_screenLeft = 0;
  int m_screenWidth = 0;
  int m_screenTop = 0;
  bool m_slidOut = false;
  bool m_sliding = false;
  bool m_slidingOut = false;
  bool m_slideStepped = false;  // m_slideFrom holds where the last step found it
  POINT m_slideFrom{};
  bool m_dockChecking = false;
  bool m_showToggle = false;
  bool m_lockSettingsRead = false;
  bool m_lockScreenFlag = false;
  int m_idleMinutes = 5;
  bool m_idleReached = false;
  bool m_autoAway = false;
  bool m_awayRequested = false;
  bool m_connectionLost = false;
  // ---- end of tray members ----

  // ---- Contact-tab members (MainFrameContacts.cpp) ----
  std::map<std::wstring, CListNode*> m_friendRows;
  std::map<std::wstring, CListNode*> m_blackRows;
  std::map<std::wstring, CListNode*> m_orgRows;
  std::multimap<std::wstring, CListNode*> m_moreOrgRows;
  std::map<int, CListNode*> m_departmentRows;
  std::map<std::string, CListNode*> m_teamRows;
  std::map<std::wstring, CListNode*> m_recentRows;
  std::map<std::string, CListNode*> m_recentTeamRows;
  CListNode* m_frequentFolder = nullptr;
  CListNode* m_blackFolder = nullptr;
  std::map<std::wstring, std::wstring> m_recentSids;  // account -> its newest session
  unsigned m_recentLoads = 0;
  unsigned m_recentApplied = 0;
  // The row a context menu was opened on, and its list.
  std::wstring m_menuList;
  CListNode* m_menuNode = nullptr;
  // ---- end of contact-tab members ----

  // ---- Search members (MainFrameSearch.cpp) ----
  // One result row as the search added it.
  struct SearchRow {
    std::wstring id;  // a person's account or a folder's name
    int number;       // -2 a person, -1 the shops' heading, else the shop or group id
    CListNode* node;  // null while the panel cannot show rows or the row waits to be built
    std::wstring name{};
    int status = 0;
  };
  CListNode* AddSearchRow(const SearchRow& row, const std::wstring& name, int status, bool folder, int kind,
                          CListNode* parent);
  void ClearSearchResults();
  bool KeepMatchingRows(const std::vector<struct COrgUserRecord>& matches);
  void SelectSearchRow(int index);
  void FillSearchGroup(const class CInit_Data& group, CListNode* parent);
  bool m_localSearch = false;
  std::wstring m_searchText;
  SYSTEMTIME m_lastSearchKey{};
  // Tick count of the last key: the delay is measured on the clock that
  // timers run on, which no midnight or clock change disturbs.
  DWORD m_lastSearchKeyTick = 0;
  int m_searchIndex = -1;
  Trostel::CControlUI* m_searchPanel = nullptr;
  std::vector<SearchRow> m_searchRows;
  std::map<int, CListNode*> m_searchFolders;
  std::map<std::string, CListNode*> m_searchPeople;
  // Rows of a long local result are built as they come into view, one run
  // of them at a time; fillers above and below stand for the rest, so the
  // scroll range covers every hit.
  void BuildSearchRows(size_t from, size_t to);
  void FillSearchView(bool fromTop = false);
  Trostel::CControlUI* m_searchFiller = nullptr;
  Trostel::CControlUI* m_searchTopFiller = nullptr;
  // ---- end of search members ----
};

// The one main window of the process, or null.
MainFrame* GetMainFrame();
