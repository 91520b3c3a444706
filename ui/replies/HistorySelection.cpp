#include "ui/replies/HistorySelection.h"

const wchar_t kSysHistorySid[] = L"__SysHistoryMsgSid__";
const wchar_t kOrderHistorySid[] = L"__OrderHistoryMsgSid__";
const wchar_t kUnifiedHistorySid[] = L"__UnifiedSysHistoryMsgSid__";

std::wstring PseudoSidOfType(int typeId) {
  if (typeId == 0) return kSysHistorySid;
  if (typeId == 1) return kOrderHistorySid;
  return kUnifiedHistorySid;
}

bool IsPseudoSid(const std::wstring& value) {
  return value == kSysHistorySid || value == kOrderHistorySid || value == kUnifiedHistorySid;
}

std::vector<int> UnifiedTypeIds(int typeId) {
  switch (typeId) {
    case 2:
      return {10, 11, 20};
    case 3:
      return {30, 31, 32};
    case 4:
      return {33, 34, 35, 36};
    case 5:
      return {};
    default:
      return {typeId};
  }
}

HistoryStore StoreOf(const std::wstring& selValue, int selKind) {
  if (selValue == kSysHistorySid) return HistoryStore::Notices;
  if (selValue == kOrderHistorySid) return HistoryStore::Orders;
  if (selValue == kUnifiedHistorySid) return HistoryStore::Unified;
  return selKind == kKindTeam ? HistoryStore::Team : HistoryStore::Chat;
}
