// The workbench's customer lists: one row per customer in consultation or
// recently served, with head, name, grey last message, unread badge, colour
// flag and the marks for a shaken window, a transfer, a left message, a
// repeat customer and a customer waiting for a reply.
#pragma once

#include <string>

#include "ui/main/ListRowParts.h"

namespace Trostel {

struct CustomerListItemInfo {
  bool folder = false;
  bool empty = false;
  int number = 0;
  std::wstring value;
  std::wstring logo;
  std::wstring name;
  std::wstring description;
  int number2 = 0;  // AddNodeAtTop only
  int kind = 0;     // AddNodeAtTop only; AddNode always uses 1
};

// Row events ShowNodeEvent knows.
enum ECustomerEvent {
  kCustomerShake = 1,
  kCustomerTransferred = 16,
  kCustomerLeftMessage = 0x100000,
  kCustomerRepeat = 0x10000000,
};

class CCustomersUI : public CTreeListUI {
 public:
  explicit CCustomersUI(CPaintManagerUI* manager);

  CListNode* AddNode(const CustomerListItemInfo& item, CListNode* parent = nullptr);
  CListNode* AddNodeAtTop(const CustomerListItemInfo& item);

  void SetNodeDescription(CListNode* node, const std::wstring& text);
  void SetNodeOnline(CListNode* node, bool online);
  void SetNodeDetailMode(CListNode* node, bool detailed);
  void ShowReplyFlag(CListNode* node, bool show);
  void SetUnreadCount(CListNode* node, int count, bool show);
  void SetNodeBold(CListNode* node, bool bold);
  void ClearNodeAlert(CListNode* node, bool keep);
  void ShowNodeEvent(CListNode* node, int eventKind, const std::wstring& timeText, int count, bool flag);
  void SetNodeFlag(CListNode* node, int colourIndex);
  bool SelectItem(int index, bool takeFocus = false, bool triggerEvent = true) override;
  void MoveNodeUp(CListNode* node);

  // What the owner may change.
  int RowHeight() const { return m_rowHeight; }
  void SetRowHeight(int height) { m_rowHeight = height; }
  bool DetailMode() const { return m_detailed; }
  void SetDetailMode(bool detailed) { m_detailed = detailed; }
  void SetShowRepeatMark(bool show) { m_showRepeat = show; }
  void SetShowShakeMark(bool show) { m_showShake = show; }
  void SetShowTransferMark(bool show) { m_showTransfer = show; }
  void SetShowLeftMessageMark(bool show) { m_showLeftMessage = show; }

  // The badge text of an unread count: "99+", "37", or "  5".
  static std::wstring UnreadText(int count);

 protected:
  void FillRow(CListNode* node) override;

 private:
  CControlUI* FindSubControlOfRow(CListNode* node, LPCTSTR name);
  void SetLogoLook(CControlUI* logo, bool detailed);
  void FillCommon(CListNode* node, const CustomerListItemInfo& item, bool atTop);

  int m_rowHeight = 53;
  bool m_detailed = true;
  bool m_showRepeat = true;
  bool m_showShake = true;
  bool m_showTransfer = true;
  bool m_showLeftMessage = true;
  // The item being added, for FillRow.
  const CustomerListItemInfo* m_adding = nullptr;
};

}  // namespace Trostel
