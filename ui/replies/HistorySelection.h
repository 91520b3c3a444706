// What the message manager's selection reads: the pseudo session ids of
// the system leaves, the unified type ids of a message type, and the store
// a selection pages through. A system leaf is told by its pseudo session id
// before its kind, since a type id (1, 2, 3) can equal the customer,
// colleague and team kinds.
#pragma once

#include <string>
#include <vector>

extern const wchar_t kSysHistorySid[];      // "__SysHistoryMsgSid__", notices
extern const wchar_t kOrderHistorySid[];    // "__OrderHistoryMsgSid__", order messages
extern const wchar_t kUnifiedHistorySid[];  // "__UnifiedSysHistoryMsgSid__"

// Leaf kinds of the conversations.
enum { kKindCustomer = 1, kKindColleague = 2, kKindTeam = 3 };

// The pseudo session id of a message type id: 0 notices, 1 orders, any
// other a family of unified system messages.
std::wstring PseudoSidOfType(int typeId);
bool IsPseudoSid(const std::wstring& value);

// 2 → 10, 11, 20; 3 → 30, 31, 32; 4 → 33-36; 5 → none (the store then
// gives every other subtype); any other id → itself.
std::vector<int> UnifiedTypeIds(int typeId);

enum class HistoryStore { Notices, Orders, Unified, Team, Chat };
HistoryStore StoreOf(const std::wstring& selValue, int selKind);
