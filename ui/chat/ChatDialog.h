// The window in which the waiter chats with one colleague or with a team
// ("小队"). One class serves both; the constructor decides which, and with
// it which controls show, where messages are stored and how they are sent.
//
// The window registers itself in the data centre, so incoming messages
// reach it as WM_DATACENTER_NOTIFY, and unregisters its own entry when it
// closes. Its messages, notifications, clicks and timers go through tables
// to small handlers; the input box and sending live in CChatInput, which the
// window drives, and the transcript (the message view) in CChatTranscript.
//
// Files: ChatDialog.cpp (window, tables, life), ChatDialogPerson.cpp (the
// person panel and presence), ChatDialogTranscript.cpp (the message view and
// incoming messages), ChatDialogHistory.cpp (the history panel),
// ChatDialogNotices.cpp (team notices, files and members).
//
// Threads: UI thread only; the data centre's notices and the storage SDK's
// progress arrive as window messages.
#pragma once

#include <ctime>
#include <deque>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include <shellapi.h>

#include <trostel/UIlib.h>

#include "model/ChatMsgRecord.h"
#include "ui/chat/ChatInput.h"
#include "ui/chat/HistoryPager.h"
#include "ui/main/ClientWindows.h"
#include "ui/main/SetOption.h"

class CMessageInfo;
class CGroupChatMsg;
class CSearchUserListWnd;
class IRichEditOleEx;
struct CUserCardRecord;

namespace Trostel {
class CRichEditUI;
class CUIUserList;
}  // namespace Trostel

enum EChatTimer {
  ID_TIMER_CHAT_TIP = 10,
  ID_TIMER_CHAT_ONLINE_COUNT = 11,
  ID_TIMER_CHAT_UNREAD = 12,
  ID_TIMER_CHAT_HISTORY = 14,
};

// The message view's running state: who the last header named and when,
// and how many characters each message shown took, oldest first, so the
// view keeps only the last kKeptMessages.
class CChatTranscript {
 public:
  static constexpr size_t kKeptMessages = 80;
  // A sender keeps one header for messages less than this apart.
  static constexpr unsigned kHeaderGapSeconds = 61;

  struct Header {
    std::wstring account;  // decides merging
    std::wstring name;     // shown
    COLORREF colour = 0;
  };

  void Attach(Trostel::CRichEditUI* view, HWND host) {
    m_view = view;
    m_host = host;
  }
  // Writes one message at the end: a header line unless the same sender
  // wrote less than a minute before, then the body in `body`, indented.
  // `fileVerb` is "共享了一个文件：" or "发送了一个文件：" for file lines.
  // With `alwaysHeader` (history pages) every message gets its header.
  void Append(CChatMsgRecord& record, const Header& header, const CHARFORMAT2W& body, const std::wstring& ownAccount,
              const wchar_t* fileVerb, bool alwaysHeader = false);
  // Empties the view, the header time and the lengths; the last sender stays.
  void Clear();
  size_t MessageCount() const { return m_lengths.size(); }
  const std::wstring& LastSender() const { return m_lastSender; }
  time_t LastHeaderTime() const { return m_lastTime; }

  // The stamp "Y-M-D h:m:s" as local time in seconds; 0 when it is no time.
  static time_t ParseStamp(const std::string& stamp);
  // Whether a message of `account` at `stamp` needs a header after one of
  // `lastSender` at `lastTime` (a last time of 0 takes the stamp first).
  static bool NeedsHeader(const std::wstring& lastSender, time_t lastTime, const std::wstring& account, time_t stamp);

 private:
  void AppendHeader(const CChatMsgRecord& record, const Header& header);
  void Trim();

  Trostel::CRichEditUI* m_view = nullptr;
  HWND m_host = nullptr;
  std::wstring m_lastSender;
  time_t m_lastTime = 0;
  std::deque<int> m_lengths;
};

// The line that stands for a file in a chat view: who ("我" for the own
// account), `verb`, the file's name and "( link )".
void AppendFileLine(const std::wstring& name, Trostel::CRichEditUI* edit, const FileEle& file,
                    const std::wstring& ownAccount, const wchar_t* verb);

// Records read from a store hand their elements to the list, which frees
// them with the records.
void TakeElements(std::vector<CChatMsgRecord>& records);

class ChatDialog : public Trostel::WindowImplBase, public ISetOption, public IChatInputHost {
 public:
  // A one-to-one chat with the colleague `peerId`.
  ChatDialog(const std::wstring& peerId, IMessagePrompt* prompt, IGetOption* presence);
  // A team chat.
  ChatDialog(const std::string& teamId, const std::wstring& teamName, IMessagePrompt* prompt, IGetOption* presence);
  ~ChatDialog() override;

  // Creates the top-level window (not yet shown) titled `caption`, owned
  // by the main window `owner`.
  HWND CreateChat(HWND owner, const std::wstring& caption);

  // The cascade of new windows: the counter of windows placed so far goes
  // back to 0 above 10; the offset a new window moves by.
  static POINT NextCascadeOffset(int& counter);
  static int& CascadeCounter();

  // ---- window skeleton (ChatDialog.cpp)
  LPCTSTR GetWindowClassName() const override { return L"ChatWindow"; }
  LRESULT HandleMessage(UINT uMsg, WPARAM wParam, LPARAM lParam) override;
  void OnFinalMessage(HWND hWnd) override;
  void InitWindow() override;
  void OnClick(Trostel::TNotifyUI& msg) override;
  Trostel::CDuiString GetSkinFolder() override { return L"skin\\"; }
  Trostel::CDuiString GetSkinFile() override { return L"chatbox.xml"; }
  LRESULT OnClose(UINT uMsg, WPARAM wParam, LPARAM lParam, BOOL& bHandled) override;
  LRESULT OnNcHitTest(UINT uMsg, WPARAM wParam, LPARAM lParam, BOOL& bHandled) override;
  LRESULT OnSysCommand(UINT uMsg, WPARAM wParam, LPARAM lParam, BOOL& bHandled) override;
  void Notify(Trostel::TNotifyUI& msg) override;
  Trostel::CControlUI* CreateControl(LPCTSTR className) override;
  void SetOption(DWORD value) override;
  // The 2-pixel resize border of the window rectangle; 0 inside it.
  static LRESULT EdgeHit(const RECT& window, POINT screen);

  // ---- tip line
  void ShowTip(const std::wstring& text) override;

  // ---- transcript (ChatDialogTranscript.cpp)
  void AppendMessage(CChatMsgRecord& record);
  void OnColleagueMessage(const CMessageInfo& message);
  void OnTeamMessage(const CGroupChatMsg& message);
  void OnDownloadProgress(int task, int percent);
  void LoadUnreadMessages();
  void ClearTranscript() override;

  // ---- history panel (ChatDialogHistory.cpp)
  void ToggleHistoryPanel();
  void ShowHistoryPage(int move);
  void ShowLastLocalPage();
  void SyncHistoryFromServer();
  void RenderHistoryPage(std::vector<CChatMsgRecord>& records);
  void OpenMoreHistory();

  // ---- person panel (ChatDialogPerson.cpp)
  void FillPersonPanel();
  void FillPersonLabels(const CUserCardRecord& card);
  void ShowPeerHead(bool offline);

  // ---- what tests and the program read
  bool IsTeam() const override { return m_team; }
  std::wstring PeerId() const override { return m_peerId; }
  std::string TeamId() const override { return m_teamId; }
  CChatInput* Input() const { return m_input.get(); }
  const CChatTranscript& Transcript() const { return m_transcript; }
  size_t PendingDownloadCount() const { return m_pendingDownloads.size(); }
  const CHistoryPager& Pager() const { return m_pager; }
  Trostel::CRichEditUI* MessageView() const { return m_view; }
  Trostel::CRichEditUI* HistoryView() const { return m_historyView; }

 private:
  // ---- IChatInputHost
  Trostel::CPaintManagerUI& InputPaintManager() override { return m_PaintManager; }
  HWND InputWindow() const override { return m_hWnd; }
  void AppendOwnMessage(CChatMsgRecord& record) override { AppendMessage(record); }

  // Window messages (ChatDialog.cpp); each answers kPassOn unless it ends
  // the message.
  Trostel::Answer OnMove(WPARAM, LPARAM);
  Trostel::Answer OnActivate(WPARAM state, LPARAM);
  Trostel::Answer OnKeyDownMessage(WPARAM key, LPARAM);
  Trostel::Answer OnKeyUp(WPARAM key, LPARAM);
  Trostel::Answer OnSysKeyDown(WPARAM key, LPARAM);
  Trostel::Answer OnSysCommandMessage(WPARAM command, LPARAM);
  Trostel::Answer OnRightButtonDown(WPARAM wParam, LPARAM lParam);
  Trostel::Answer OnDropFilesMessage(WPARAM drop, LPARAM);
  Trostel::Answer OnMenuItemClick(WPARAM wParam, LPARAM element);
  Trostel::Answer OnDataCenterNotify(WPARAM code, LPARAM lParam);
  Trostel::Answer OnPresenceNotify(WPARAM account, LPARAM presence);
  Trostel::Answer OnInsertImage(WPARAM, LPARAM path);
  Trostel::Answer OnInsertText(WPARAM, LPARAM text);
  Trostel::Answer OnSearchItemChosen(WPARAM node, LPARAM text);
  Trostel::Answer OnDataCenterChat(WPARAM, LPARAM);
  Trostel::Answer OnShowPersonalCard(WPARAM, LPARAM account);
  Trostel::Answer OnRefreshPresenceIcons(WPARAM, LPARAM);
  Trostel::Answer OnUploadProgressMessage(WPARAM task, LPARAM percent);
  Trostel::Answer OnDownloadProgressMessage(WPARAM task, LPARAM percent);

  // Data-centre sub-codes.
  void OnColleagueNotice(LPARAM message);
  void OnMembersChanged(LPARAM quietly);
  void OnSharedFilesChanged(LPARAM quietly);
  void OnTeamNotice(LPARAM message);
  void OnTeamInfoChanged(LPARAM);
  void OnRemovedFromTeam(LPARAM);

  // Notifications.
  void OnWindowInit(Trostel::TNotifyUI& msg);
  void OnRenameDone(Trostel::TNotifyUI& msg);
  void OnSearchFocusLost(Trostel::TNotifyUI& msg);
  void OnTimer(Trostel::TNotifyUI& msg);
  void OnPanelSelected(Trostel::TNotifyUI& msg);
  void OnSearchToggled(Trostel::TNotifyUI& msg);
  void OnServerSourceSelected(Trostel::TNotifyUI& msg);
  void OnMemberActivated(Trostel::TNotifyUI& msg);
  void OnMemberMenu(Trostel::TNotifyUI& msg);
  void OnLinkClicked(Trostel::TNotifyUI& msg);

  // Timers.
  void OnTipTimer(Trostel::TNotifyUI& msg);
  void OnOnlineCountTimer(Trostel::TNotifyUI& msg);
  void OnUnreadTimer(Trostel::TNotifyUI& msg);
  void OnHistoryTimer(Trostel::TNotifyUI& msg);

  // Clicks.
  void OnCloseButton(Trostel::TNotifyUI&);
  void OnMinimise(Trostel::TNotifyUI&) { SendMessage(WM_SYSCOMMAND, SC_MINIMIZE, 0); }
  void OnMaximise(Trostel::TNotifyUI&) { SendMessage(WM_SYSCOMMAND, SC_MAXIMIZE, 0); }
  void OnRestore(Trostel::TNotifyUI&) { SendMessage(WM_SYSCOMMAND, SC_RESTORE, 0); }
  void OnFontButton(Trostel::TNotifyUI&);
  void OnHistoryButton(Trostel::TNotifyUI&) { ToggleHistoryPanel(); }
  void OnFirstPage(Trostel::TNotifyUI&) { ShowHistoryPage(HISTORY_FIRST); }
  void OnPreviousPage(Trostel::TNotifyUI&) { ShowHistoryPage(HISTORY_PREV); }
  void OnNextPage(Trostel::TNotifyUI&) { ShowHistoryPage(HISTORY_NEXT); }
  void OnLastPage(Trostel::TNotifyUI&) { ShowHistoryPage(HISTORY_LAST); }
  void OnLocalSource(Trostel::TNotifyUI&);
  void OnMoreHistory(Trostel::TNotifyUI&) { OpenMoreHistory(); }

  // File transfer (ChatDialogNotices.cpp): the transfer list's buttons,
  // dropped files, offers and transfer progress.
  void OnTransferClick(Trostel::TNotifyUI& msg);
  void SendDroppedFile(HDROP drop);
  // True when the message was a file offer the transfer list took.
  bool TakeFileOffer(CChatMsgRecord& record);
  void OnTransferUpload(int task, int percent);
  void OnTransferDownload(int task, int percent);
  void CancelAllTransfers();
  void ReloadSharedFiles(bool quietly);

  // Team members and settings (ChatDialogNotices.cpp).
  void SetupTeamControls();
  void OnTeamClick(Trostel::TNotifyUI& msg);
  void ReloadMembers(bool quietly);
  void ReloadTeamInfo();
  void OnMemberPresence(const std::wstring& account, LPARAM presence);
  void OnMemberSearchKey(WPARAM key);
  void PlaceSearchDropDown();
  void UpdateOnlineCount();

  // Set-up.
  void SetupPersonControls();
  void SetupEdits();
  void Toggle(LPCTSTR name);
  bool IsVisibleWindow() const;
  Trostel::CControlUI* Find(LPCTSTR name) { return m_PaintManager.FindControl(name); }
  void StartTimer(UINT id, UINT elapse);
  void StopTimer(UINT id);
  // Shows and stores one received message.
  void ShowAndStore(CChatMsgRecord& record);
  // Received one-to-one or team message, once its record is built.
  void ReceiveRecord(std::unique_ptr<CChatMsgRecord> record, const CMessageJson& body, bool colleague);
  CChatTranscript::Header HeaderFor(const CChatMsgRecord& record, bool history) const;
  CChatTranscript::Header HistoryHeaderFor(const CChatMsgRecord& record) const;
  CHARFORMAT2W BodyFormatFor(const CChatMsgRecord& record) const;
  const wchar_t* FileVerb() const { return m_team ? L"共享了一个文件：" : L"发送了一个文件："; }
  bool ReadHistoryPage(LocalDAL::HistoryQuery& query, std::vector<CChatMsgRecord>& records, bool local);
  void TellOwnerUpdated();

  // Fields, in the order the constructors set them.
  bool m_team;
  IGetOption* m_presence;
  std::wstring m_peerId;
  std::string m_teamId;
  std::wstring m_teamName;
  IMessagePrompt* m_prompt;
  HWND m_owner = nullptr;
  std::map<int, std::unique_ptr<CChatMsgRecord>> m_pendingDownloads;
  CSearchUserListWnd* m_search = nullptr;
  std::wstring m_lastSearch;
  Trostel::CRichEditUI* m_view = nullptr;
  Trostel::CRichEditUI* m_historyView = nullptr;
  Trostel::CControlUI* m_chatInfo = nullptr;
  CHistoryPager m_pager;
  Trostel::CUIUserList* m_transfers = nullptr;
  Trostel::CUIUserList* m_members = nullptr;
  std::wstring m_teamOwner;
  CChatTranscript m_transcript;
  std::unique_ptr<IRichEditOleEx> m_oleCallback;
  std::unique_ptr<CChatInput> m_input;
};
