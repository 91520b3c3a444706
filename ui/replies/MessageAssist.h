// The message box "消息盒子": what the waiter has not read outside the open
// chats. Tab 0 lists the customers who left messages, tab 1 the notices,
// the order messages and each family of unified system messages; selecting
// a row shows its unread messages and marks them read. One per process.
//
// Threads: UI thread only. The lock orders the UI thread's own re-entrant
// updates (the toast's refresh arriving inside a click handler).
#pragma once

#include <map>
#include <mutex>
#include <string>
#include <vector>

#include <trostel/MessageMap.h>
#include <trostel/UIlib.h>

#include "app/WindowPositionStore.h"
#include "localdb/SysMessageRecord.h"
#include "model/ChatMsgRecord.h"
#include "ui/main/MessageAssistList.h"

// Entry kinds beside the customers' message types (1 and 3).
enum { kAssistNotices = 101, kAssistOrders = 102, kAssistUnified = 103 };

// Opens the single message box with `owner` (the main window) or raises it.
void ShowMessageAssist(HWND owner);
// For the toast: when the message box is open its system tab is read again
// and shown, and the answer is true; false when none is open.
bool RefreshMessageAssistSystemTab();

// The caption of a tab option: the name, then the badge with the row count
// for the current tab (offset -15, -19 or -23 by the number's width), a
// neutral picture for the others.
std::wstring AssistTabCaption(const std::wstring& name, bool current, int count);

// Notices and orders as the message box shows them.
std::vector<CChatMsgRecord> AssistNoticeRecords(const std::vector<CSysMessageRecord>& rows);
std::vector<CChatMsgRecord> AssistOrderRecords(const std::vector<COrderMessageRecord>& rows);

class CMessageAssist : public Trostel::WindowImplBase {
 public:
  explicit CMessageAssist(HWND owner);

  // The open message box, or null.
  static CMessageAssist* Current();

  LPCTSTR GetWindowClassName() const override { return L"MessageAssistWindow"; }
  Trostel::CDuiString GetSkinFolder() override { return L"skin\\"; }
  Trostel::CDuiString GetSkinFile() override { return L"message_assist_frame.xml"; }
  Trostel::UILIB_RESOURCETYPE GetResourceType() const override { return Trostel::UILIB_ZIP; }
  Trostel::CControlUI* CreateControl(LPCTSTR className) override;
  LRESULT HandleMessage(UINT uMsg, WPARAM wParam, LPARAM lParam) override;
  LRESULT OnNcHitTest(UINT uMsg, WPARAM wParam, LPARAM lParam, BOOL& bHandled) override;
  void OnFinalMessage(HWND hWnd) override;
  void Notify(Trostel::TNotifyUI& msg) override;
  void OnClick(Trostel::TNotifyUI& msg) override;

  // Reads the three system families again and shows tab 1, unless tab 0 is
  // shown with rows.
  void RefreshSystemTab();

  int CurrentTab() const { return m_currentTab; }
  CMessageAssistList* List() const { return m_list; }
  const std::map<std::wstring, MessageAssistItemInfo>& Entries(int tab) const {
    return tab == 0 ? m_leaveEntries : m_systemEntries;
  }
  const std::map<std::wstring, std::vector<CChatMsgRecord>>& Cache() const { return m_messageCache; }

  static constexpr int kWidth = 900;
  static constexpr int kHeight = 450;

 private:
  using EntryMap = std::map<std::wstring, MessageAssistItemInfo>;

  void OnWindowInit(Trostel::TNotifyUI& msg);
  void LoadTab(int tab);
  void FillLeaveEntries();
  void FillSystemEntries(bool ordersFirst);
  void AddNoticeRow();
  void AddOrderRow();
  void AddUnifiedRows();
  void PutEntry(EntryMap& entries, const MessageAssistItemInfo& entry);
  void SelectRowOrEmpty(int index);
  void ShowSelectedEntry();
  void FetchUnread(const MessageAssistItemInfo& entry, std::vector<CChatMsgRecord>& cache);
  void RenderMessages(const MessageAssistItemInfo& entry, const std::vector<CChatMsgRecord>& messages);
  void UpdateTabCaptions();
  void RemoveSelectedEntry();
  void StopAnimations();
  void Show(LPCTSTR name, bool show);
  void TellOwnerUnread();
  const MessageAssistItemInfo* SelectedEntry();

  Trostel::Answer OnMoveOrSize(WPARAM wParam, LPARAM lParam);
  Trostel::Answer OnMinMaxInfo(WPARAM wParam, LPARAM lParam);

  void OnItemClick(Trostel::TNotifyUI& msg);
  void OnCloseButton(Trostel::TNotifyUI& msg);
  void OnMinimize(Trostel::TNotifyUI& msg);
  void OnMaximize(Trostel::TNotifyUI& msg);
  void OnRestore(Trostel::TNotifyUI& msg);
  void OnLeaveTab(Trostel::TNotifyUI& msg);
  void OnSystemTab(Trostel::TNotifyUI& msg);
  void OnClose(Trostel::TNotifyUI& msg);
  void OnFlag(Trostel::TNotifyUI& msg);
  void OnReply(Trostel::TNotifyUI& msg);
  void OnDelete(Trostel::TNotifyUI& msg);
  void OnMore(Trostel::TNotifyUI& msg);
  void OnMore2(Trostel::TNotifyUI& msg);

  HWND m_owner;
  CWindowPositionStore m_positionStore{L"MSG_ASSIST_DLG"};
  CMessageAssistList* m_list = nullptr;
  Trostel::CRichEditUI* m_viewer = nullptr;
  int m_currentTab = 0;
  EntryMap m_leaveEntries;
  EntryMap m_systemEntries;
  EntryMap* m_activeEntries = &m_leaveEntries;
  std::map<std::wstring, std::vector<CChatMsgRecord>> m_messageCache;
  CHARFORMAT2W m_headerFormat{};
  std::recursive_mutex m_lock;
  bool m_started = false;
};
