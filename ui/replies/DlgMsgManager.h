// The message manager "消息管理器": a tree of everything the client keeps
// (customers, colleagues, system message types, teams), one page of the
// selected conversation or type in a read-only rich edit, a search line, a
// date range, a pager, fetching from the server and export. One per
// process, opened or raised by OpenMsgManager.
//
// Threads: UI thread only; the data centre's replies arrive by SendMessageW.
#pragma once

#include <map>
#include <string>

#include <trostel/MessageMap.h>
#include <trostel/UIlib.h>

#include "ui/chat/HistoryPager.h"

class CListNode;
class CSearchUserListWnd;
namespace Trostel {
class CMsgUsersUI;
}

// Opens the single manager or raises it, then selects by `type`: 0 the
// customer or colleague `key` (fetched from the server when a key is
// given), 1 the notices, 2 the order messages, 3 the message type named
// `key` with type id `value`, 4 the team `key`.
void OpenMsgManager(const std::wstring& key, int value, int type);

class CDlgMsgManager : public Trostel::WindowImplBase {
 public:
  CDlgMsgManager(int type, int value, const std::wstring& key);

  // The open manager, or null.
  static CDlgMsgManager* Current();

  LPCTSTR GetWindowClassName() const override { return L"MsgManagerDlg"; }
  Trostel::CDuiString GetSkinFolder() override { return L"skin\\"; }
  Trostel::CDuiString GetSkinFile() override { return L"msgmanager.xml"; }
  Trostel::UILIB_RESOURCETYPE GetResourceType() const override { return Trostel::UILIB_ZIP; }
  Trostel::CControlUI* CreateControl(LPCTSTR className) override;
  LRESULT HandleMessage(UINT uMsg, WPARAM wParam, LPARAM lParam) override;
  LRESULT OnSysCommand(UINT uMsg, WPARAM wParam, LPARAM lParam, BOOL& bHandled) override;
  LRESULT OnNcHitTest(UINT uMsg, WPARAM wParam, LPARAM lParam, BOOL& bHandled) override;
  void OnFinalMessage(HWND hWnd) override;
  void Notify(Trostel::TNotifyUI& msg) override;
  void OnClick(Trostel::TNotifyUI& msg) override;

  // Selects a session as OpenMsgManager's types ask (the window exists).
  void SelectSession(const std::wstring& key, int type, int value);

  // What tests and the export read.
  const std::wstring& SelText() const { return m_selText; }
  const std::wstring& SelValue() const { return m_selValue; }
  int SelKind() const { return m_selKind; }
  const std::map<std::wstring, CListNode*>& KeyMap() const { return m_keyMap; }
  // The search drop-down while its window lives (it deletes itself).
  CSearchUserListWnd* DropDown() const;
  const CHistoryPager& Pager() const { return m_pager; }

  static constexpr int kWidth = 853;
  static constexpr int kHeight = 456;
  static constexpr UINT kTipTimer = 101;

 private:
  // Window start and the tree.
  void OnWindowInit(Trostel::TNotifyUI& msg);
  void BuildSessionTree();
  void AddPeopleFolder(const wchar_t* caption, int kind);
  void AddSystemFolder();
  void AddTeamFolder();
  CListNode* AddLeaf(CListNode* folder, int kind, const std::wstring& text, const std::wstring& value,
                     const wchar_t* icon, const std::wstring& key);
  CListNode* AddFolder(const wchar_t* caption);
  void SelectNode(CListNode* node);

  // Pages and sources.
  void SyncSelected();
  void RequestSessionList(int listKind);
  // Messages of `kind` (1 customer, 2 colleague, 3 notices, 4 orders).
  void FetchHistory(const std::wstring& pin, int kind);
  bool IsLocalSource();
  void QueryPage(int move);
  void ReadAndRender(int move);
  void ResetAndQueryLast();
  void ShowTip(const std::wstring& text);
  void HideTip();

  // Window messages.
  Trostel::Answer OnMoveOrSize(WPARAM wParam, LPARAM lParam);
  Trostel::Answer OnKeyUp(WPARAM wParam, LPARAM lParam);
  Trostel::Answer OnMenuItemClick(WPARAM wParam, LPARAM lParam);
  Trostel::Answer OnDataCenterNotify(WPARAM wParam, LPARAM lParam);
  Trostel::Answer OnSearchItemChosen(WPARAM wParam, LPARAM lParam);
  Trostel::Answer OnCalendarPicked(WPARAM wParam, LPARAM lParam);
  void OnListSynced(LPARAM listKind);
  void OnHistorySynced(LPARAM kind);
  void OnSyncRefused(LPARAM text);

  // Notifications.
  void OnTimer(Trostel::TNotifyUI& msg);
  void OnKillFocus(Trostel::TNotifyUI& msg);
  void OnItemClick(Trostel::TNotifyUI& msg);
  void OnSelectChanged(Trostel::TNotifyUI& msg);
  void OnLink(Trostel::TNotifyUI& msg);

  // Clicks.
  void OnCloseButton(Trostel::TNotifyUI& msg);
  void OnMinimize(Trostel::TNotifyUI& msg);
  void OnMaximize(Trostel::TNotifyUI& msg);
  void OnRestore(Trostel::TNotifyUI& msg);
  void OnFirst(Trostel::TNotifyUI& msg);
  void OnPrev(Trostel::TNotifyUI& msg);
  void OnNext(Trostel::TNotifyUI& msg);
  void OnLast(Trostel::TNotifyUI& msg);
  void OnQuery(Trostel::TNotifyUI& msg);
  void OnExport(Trostel::TNotifyUI& msg);
  void OnClear(Trostel::TNotifyUI& msg);
  void OnDateButton(Trostel::TNotifyUI& msg);
  void OnSync(Trostel::TNotifyUI& msg);
  void OnSyncList(Trostel::TNotifyUI& msg);
  void OnSearchButton(Trostel::TNotifyUI& msg);
  void OnSearchTip(Trostel::TNotifyUI& msg);
  void OnConditionTip(Trostel::TNotifyUI& msg);

  // Search.
  void SearchKeyUp(WPARAM key);
  void SearchSessions(const std::wstring& text);
  void PlaceDropDown();
  void HideDropDown();

  Trostel::CControlUI* Find(LPCTSTR name) { return m_PaintManager.FindControl(name); }
  void Show(LPCTSTR name, bool show);
  std::wstring TextOf(LPCTSTR name);
  void ExportShown();

  int m_openType;
  int m_openValue;
  std::wstring m_openKey;
  Trostel::CMsgUsersUI* m_tree = nullptr;
  Trostel::CRichEditUI* m_view = nullptr;
  std::wstring m_selText;
  std::wstring m_selValue;
  int m_selKind = 0;
  CHARFORMAT2W m_ownFont{};
  CSearchUserListWnd* m_dropDown = nullptr;
  HWND m_dropDownWnd = nullptr;
  std::wstring m_lastSearch;
  std::map<std::wstring, CListNode*> m_keyMap;
  CHistoryPager m_pager{&m_PaintManager};
  bool m_zoomed = false;
};
