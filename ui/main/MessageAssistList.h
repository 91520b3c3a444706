// The senders of the message-assist window: head, bold sender with its
// unread badge, the grey last text, and the date and time of the last
// message. Selecting a sender marks it read.
#pragma once

#include <string>

#include "ui/main/ListNode.h"

struct MessageAssistItemInfo {
  int kind = 0;              // num3
  std::wstring value;        // text2
  std::wstring logo;
  std::wstring account;      // text1
  std::wstring lastText;
  std::wstring timeText;
  int unreadCount = 0;       // num6
  int senderKind = 0;        // num2; 101 and 102 show no head
  int number = 0;            // num7
  bool read = false;         // flag2
};

class CMessageAssistList : public CNodeListUI {
 public:
  explicit CMessageAssistList(Trostel::CPaintManagerUI* manager);
  LPCTSTR GetClass() const override { return L"MessageAssistList"; }

  CListNode* AddNode(const MessageAssistItemInfo& item, CListNode* parent = nullptr);
  // The root's child at the selection, or null.
  CListNode* GetSelectedNode();
  bool SelectItem(int index, bool takeFocus = false, bool triggerEvent = true) override;

  // The account as the title shows it: cut where it reaches 12 columns (a
  // character above 127 takes two), with "...".
  static std::wstring ShortenName(const std::wstring& account);

  static constexpr int kRowHeight = 49;

 protected:
  void FillRow(CListNode* node) override;

 private:
  void SetTitle(CListNode* node, bool selected);
  const MessageAssistItemInfo* m_adding = nullptr;
};
