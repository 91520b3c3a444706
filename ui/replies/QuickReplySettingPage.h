// The quick-reply page: the waiter's groups and phrases as a two-level list
// over the quick-reply model, with adding, renaming, moving and deleting,
// import and export, and the changes sent to the server once the waiter has
// left them alone for a minute. Hosted by the workbench (and the settings
// dialog), which forwards its clicks, list notifications, menu clicks,
// timer 200 and WM_QUICK_REPLY_SAVED to it.
#pragma once

#include <string>

#include <trostel/UIlib.h>

#include "ui/replies/ReplyCommit.h"
#include "ui/replies/ReplyModel.h"

class CListNode;
namespace Trostel {
class CQuickReplyUI;
}

class CQuickReplyBuilderCallback : public Trostel::IDialogBuilderCallback {
 public:
  explicit CQuickReplyBuilderCallback(Trostel::CPaintManagerUI* manager) : m_manager(manager) {}
  Trostel::CControlUI* CreateControl(LPCTSTR className) override;

 private:
  Trostel::CPaintManagerUI* m_manager;
};

class CQuickReplySettingPage : public Trostel::CContainerUI {
 public:
  CQuickReplySettingPage(Trostel::CPaintManagerUI* manager, HWND owner);
  ~CQuickReplySettingPage() override;
  LPCTSTR GetClass() const override { return L"QuickReplySettingPage"; }

  void LoadReplies();
  void OnClick(Trostel::TNotifyUI& msg);
  void OnItemMenu(Trostel::TNotifyUI& msg);
  // WM_QUICK_REPLY_SAVED: the new row's node when adding, else null.
  CListNode* ApplyEdit(UINT message, WPARAM wParam, LPARAM lParam);
  void CommitChanges();
  // The server refused the last commit: its changes are pending again.
  void CommitRefused();
  void UpdateMoveButtons();

  void AddToModel(CListNode* row);
  void RenameInModel(CListNode* row);
  void RemoveFromModel(CListNode* row);
  void SwapEntries(CListNode* row, CListNode* neighbour);

  void ExportReplies();
  void ImportReplies();
  void ShowNewPhraseDialog();

  // The row menu's commands, also reached without the menu.
  void EditRow(CListNode* node);
  void DeleteRow(CListNode* node);
  void MoveRowUp(CListNode* node);
  void MoveRowDown(CListNode* node);

  const CReplyModel& Model() const { return m_model; }
  Trostel::CQuickReplyUI* List() const;
  int EditMode() const { return m_editMode; }
  HWND Owner() const { return m_owner; }
  // The row menu's XML for a row that can move up and down as given.
  static std::wstring RowMenuXml(bool canMoveUp, bool canMoveDown);

  static constexpr UINT kCommitTimer = 200;

 private:
  void Changed(UINT period);
  void ShowRowMenu(Trostel::TNotifyUI& msg);
  void OnMenuCommand(const std::wstring& command);
  void OnOtherNotify(Trostel::TNotifyUI& msg);
  // The node of a row of this page's list, or null.
  CListNode* NodeOfRow(Trostel::CControlUI* row) const;
  CListNode* SelectedNode() const;
  // Whether `node` is a row of this page's list.
  bool OwnsNode(CListNode* node) const;
  CListNode* AddGroupRow(const std::wstring& name, int key);
  CListNode* AddPhraseRow(CListNode* group, const std::wstring& text, int key);
  CListNode* AddEditedRow(WPARAM group, const std::wstring& text);
  void AddImportedGroup(const CFastReplyGroup& group);
  // Moves the rows of `block` (a node and its children) to list position `at`.
  void MoveBlockTo(CListNode* block, int at);
  void Swap(CListNode* first, CListNode* second);
  bool IsGroupRow(CListNode* node) const;
  void ReloadIfWanted();

  Trostel::CDialogBuilder m_builder;
  CQuickReplyBuilderCallback m_callback;
  Trostel::CPaintManagerUI* m_manager;
  HWND m_owner;
  CReplyModel m_model;
  int m_editMode = 0;
  CReplyCommit m_commit;
  Trostel::CPaintManagerUI* m_timerManager;
  mutable Trostel::CQuickReplyUI* m_list = nullptr;
  CListNode* m_menuNode = nullptr;
  CListNode* m_editNode = nullptr;
  bool m_reloadWanted = false;
};
