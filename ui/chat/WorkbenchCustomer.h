// The customer behind one row of the workbench's lists, and the rules that
// need no window: the row's description, its time text, what each body
// command of a customer message does, the sort orders and the limits.
#pragma once

#include <string>

#include "ui/main/CustomersUI.h"
#include "ui/main/ListNode.h"

// A row's node read as a customer. The list control owns the node; these
// name the slots the workbench keeps its fields in.
using CustomerNode = CListNode;

namespace customer {

inline std::wstring& Account(CustomerNode* n) { return n->data().text1; }
// Session id, a blank, then the customer information.
inline std::wstring& Description(CustomerNode* n) { return n->data().text2; }
inline std::wstring& LastMessage(CustomerNode* n) { return n->data().text3; }
inline int& Online(CustomerNode* n) { return n->data().num2; }
inline int& Pid(CustomerNode* n) { return n->data().num3; }
inline int& JoinTime(CustomerNode* n) { return n->data().num4; }
inline int& WaitingSince(CustomerNode* n) { return n->data().num5; }
inline int& Unanswered(CustomerNode* n) { return n->data().num6; }
inline int& Marker(CustomerNode* n) { return n->data().num7; }

constexpr int kNothingWaiting = 0x7FFFFFFF;
// Unsent inputs kept at most.
constexpr size_t kMaxUnsentInputs = 9;
// Entries the shop's black list may hold.
constexpr size_t kBlackListLimit = 200;

// The text before the first blank.
std::wstring SessionOf(const std::wstring& description);
inline std::wstring SessionOf(CustomerNode* n) { return SessionOf(Description(n)); }
std::wstring MakeDescription(const std::wstring& sessionId, const std::wstring& level, const std::wstring& address);
// The text a row shows of a message's mark-up: tags left out (a picture or
// emoticon leaves nothing), entities read back.
std::wstring RowMessageText(const std::string& markup);
// " HH:MM" of "Y-M-D HH:MM:SS": from the blank after the date up to the last
// colon; empty when the text has no such parts.
std::wstring RowTimeText(const std::wstring& dateTime);
// Seconds of a "%d-%d-%d %d:%d:%d" local time kept in 32 bits; 0 when the
// text does not parse.
int MessageTime(const std::string& dateTime);
// The "flag" picture cell of a marker (0, 1, 2); empty for other values.
const wchar_t* MarkerImage(int marker);
// The marker after a click: 1 -> 2 -> 0 -> 1.
int NextMarker(int marker);

// What a live customer message of a body command does.
enum class StoredAs { kSystem = 3, kService = 2, kCustomer = 0 };
struct BodyCommandRule {
  int command;
  bool flash;
  StoredAs storedAs;
  bool prompt;
  int rowEvent;  // 0 none
  bool leaveMark;
  bool stopAfterStore;
};
// The rule of `command`; unknown commands take the last row (ordinary).
const BodyCommandRule& RuleOf(int command);
// Not live: only the kind the message is stored as.
StoredAs TransferredStoredAs(int command);
// Live messages of these commands open a row drawn offline.
bool OpensOffline(int command);

// Sorts of the consulting list: online rows before offline rows, then the
// field. Answer whether a comes before b.
bool CompareJoinAsc(CustomerNode* a, CustomerNode* b);
bool CompareJoinDesc(CustomerNode* a, CustomerNode* b);
bool CompareWaitAsc(CustomerNode* a, CustomerNode* b);
bool CompareWaitDesc(CustomerNode* a, CustomerNode* b);
bool CompareUnansweredAsc(CustomerNode* a, CustomerNode* b);
bool CompareUnansweredDesc(CustomerNode* a, CustomerNode* b);

}  // namespace customer

// Applies one comparator to a list. Not stable: rows that compare equal
// keep no defined order.
class CCustomListSorter {
 public:
  explicit CCustomListSorter(CListNode::LessFn compare) : m_compare(compare) {}
  bool Compare(CustomerNode* a, CustomerNode* b) const { return m_compare(a, b); }
  void Apply(Trostel::CCustomersUI* list) const;
  // The comparator of a sort menu command; null for other names.
  static CListNode::LessFn ForCommand(const std::wstring& command);

 private:
  CListNode::LessFn m_compare;
};
