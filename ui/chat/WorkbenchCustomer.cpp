/*
 * Turns customer and message data into what the customer list works with: row texts, times, marker
 * pictures, the handling of a message command and the sort orders. The functions keep no state of
 * their own. RuleOf looks a command up in kRules, while CCustomListSorter maps a menu command to a
 * compare function and passes it to the list. Those compare functions share ByPresence, which puts
 * customers who are online ahead of the rest.
 */
#include "ui/chat/WorkbenchCustomer.h"

#include <cstdio>

#include "app/StringConvert.h"
#include "model/ChatMsgRecord.h"

namespace customer {

// Undoes MakeDescription: "s1 [...]" gives "s1". This holds as long as session ids contain no
// blank; a text without one comes back whole.
std::wstring SessionOf(const std::wstring& description) { return description.substr(0, description.find(L' ')); }

std::wstring MakeDescription(const std::wstring& sessionId, const std::wstring& level, const std::wstring& address) {
  return sessionId + L" [客户 | " + level + L" " + address + L"]";
}

// Drops what stands between < and >, and keeps a > outside a tag. An unclosed < swallows the rest.
// Going byte by byte is fine in UTF-8, where these two characters do not occur inside a longer
// sequence.
std::wstring RowMessageText(const std::string& markup) {
  std::string text;
  bool inTag = false;
  for (char ch : markup) {
    if (ch == '<') {
      inTag = true;
    } else if (ch == '>' && inTag) {
      inTag = false;
    } else if (!inTag) {
      text += ch;
    }
  }
  // Decoded after the tags are gone, so a bracket that was written as an entity is kept as text.
  return Utf8ToWide(DecodeChatEntities(text));
}

std::wstring RowTimeText(const std::wstring& dateTime) {
  const size_t blank = dateTime.find(L' ');
  const size_t colon = dateTime.rfind(L':');
  // "YYYY-MM-DD 10:20:30" has its blank at 10 and its last colon at 16, which gives " 10:20",
  // leading blank included. A text without a colon after the blank gives an empty string.
  if (blank == std::wstring::npos || colon == std::wstring::npos || colon <= blank) return {};
  return dateTime.substr(blank, colon - blank);
}

int MessageTime(const std::string& dateTime) {
  int y, mo, d, h, mi, s;
  // Fewer than six numbers gives 0, the same answer as for a time mktime cannot represent.
  if (std::sscanf(dateTime.c_str(), "%d-%d-%d %d:%d:%d", &y, &mo, &d, &h, &mi, &s) != 6) return 0;
  struct tm when = {};
  // struct tm counts years from 1900 and months from 0.
  when.tm_year = y - 1900;
  when.tm_mon = mo - 1;
  when.tm_mday = d;
  when.tm_hour = h;
  when.tm_min = mi;
  when.tm_sec = s;
  // Lets mktime find out whether summer time applied; the text is read as local time.
  when.tm_isdst = -1;
  const time_t seconds = mktime(&when);
  return seconds == static_cast<time_t>(-1) ? 0 : static_cast<int>(seconds);
}

const wchar_t* MarkerImage(int marker) {
  switch (marker) {
    case 0: return L"file='redflag.png' source='32,0,48,16'";
    case 1: return L"file='redflag.png' source='0,0,16,16'";
    case 2: return L"file='redflag.png' source='48,0,65,16'";
    default: return L"";
  }
}

// Steps 1, 2, 0 and back to 1; an unknown marker also starts at 1.
int NextMarker(int marker) {
  switch (marker) {
    case 1: return 2;
    case 2: return 0;
    default: return 1;
  }
}

namespace {

// The last row must stay last: RuleOf falls back to it without comparing its command. The order of
// the others does not matter, as their commands differ.
constexpr BodyCommandRule kRules[] = {
    // command     flash  stored as            prompt  row event   leave  stop
    {0x100, true, StoredAs::kSystem, true, 16, false, false},
    {0x1000, true, StoredAs::kSystem, true, 0, false, false},
    {0x1, true, StoredAs::kSystem, true, 1, false, false},
    {0x11100000, true, StoredAs::kSystem, false, 0, false, true},
    {0x10000, false, StoredAs::kService, false, 16, false, false},
    {0x1000000, false, StoredAs::kCustomer, false, 16, false, false},
    {0x11000000, false, StoredAs::kCustomer, false, 0x11000000, false, false},
    {0x10000000, true, StoredAs::kCustomer, true, 0x10000000, false, false},
    {0x100000, false, StoredAs::kCustomer, false, 0x100000, true, false},
    {0, true, StoredAs::kCustomer, true, 0, false, false},  // anything else
};

}  // namespace

const BodyCommandRule& RuleOf(int command) {
  constexpr size_t last = sizeof(kRules) / sizeof(kRules[0]) - 1;
  for (size_t i = 0; i < last; ++i) {
    if (kRules[i].command == command) return kRules[i];
  }
  return kRules[last];
}

// Agrees with kRules except for 0x11100000, which the table stores as a system line and this
// function as a customer line.
StoredAs TransferredStoredAs(int command) {
  if (command == 0x100 || command == 0x1000 || command == 1) return StoredAs::kSystem;
  return command == 0x10000 ? StoredAs::kService : StoredAs::kCustomer;
}

// These are the two commands whose rows in kRules have the leave or the stop column set; a new row
// of that sort may belong here too.
bool OpensOffline(int command) { return command == 0x100000 || command == 0x11100000; }

namespace {

// -1: a first by presence, 1: b first, 0: same presence.
int ByPresence(CustomerNode* a, CustomerNode* b) {
  // Presence means exactly 1; other values count as absent.
  const bool onA = Online(a) == 1, onB = Online(b) == 1;
  if (onA == onB) return 0;
  return onA ? -1 : 1;
}

}  // namespace

bool CompareJoinAsc(CustomerNode* a, CustomerNode* b) {
  if (int p = ByPresence(a, b)) return p < 0;
  return JoinTime(a) < JoinTime(b);
}

// Reverses by swapping the operands, not by negating the result: equal customers must compare
// false both ways, as sorting requires. Online customers stay on top in this direction too.
bool CompareJoinDesc(CustomerNode* a, CustomerNode* b) {
  if (int p = ByPresence(a, b)) return p < 0;
  return JoinTime(b) < JoinTime(a);
}

// Compares starting times, so the operands are swapped: with starts at 100 and 160, the one from
// 160 has waited less and comes first.
bool CompareWaitAsc(CustomerNode* a, CustomerNode* b) {
  if (int p = ByPresence(a, b)) return p < 0;
  return WaitingSince(b) < WaitingSince(a);
}

bool CompareWaitDesc(CustomerNode* a, CustomerNode* b) {
  if (int p = ByPresence(a, b)) return p < 0;
  return WaitingSince(a) < WaitingSince(b);
}

bool CompareUnansweredAsc(CustomerNode* a, CustomerNode* b) {
  if (int p = ByPresence(a, b)) return p < 0;
  return Unanswered(a) < Unanswered(b);
}

bool CompareUnansweredDesc(CustomerNode* a, CustomerNode* b) {
  if (int p = ByPresence(a, b)) return p < 0;
  return Unanswered(b) < Unanswered(a);
}

}  // namespace customer

void CCustomListSorter::Apply(Trostel::CCustomersUI* list) const {
  // Without a compare function, as for an unknown command, the list keeps its order.
  if (list && m_compare) list->SortNodes(m_compare);
}

CListNode::LessFn CCustomListSorter::ForCommand(const std::wstring& command) {
  static const struct {
    const wchar_t* name;
    CListNode::LessFn compare;
  } kSorts[] = {
      {L"menuSortJionAsc", customer::CompareJoinAsc},         {L"menuSortJionDesc", customer::CompareJoinDesc},
      {L"menuSortWaitAsc", customer::CompareWaitAsc},         {L"menuSortWaitDesc", customer::CompareWaitDesc},
      {L"menuSortReplyAsc", customer::CompareUnansweredAsc}, {L"menuSortReplyDesc", customer::CompareUnansweredDesc},
  };
  for (const auto& sort : kSorts) {
    // Matches the whole name exactly, so the table must carry the menu items' names letter for
    // letter.
    if (command == sort.name) return sort.compare;
  }
  return nullptr;
}
