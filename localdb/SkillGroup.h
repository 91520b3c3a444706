// The merchant's skill groups, the groups of waiters a customer can be
// transferred to, as the server last sent them (SkillGroup, type 1).
#pragma once

#include <vector>

#include "model/LoginMessages.h"

namespace LocalDAL {

// Each method returns 0, the SQLite code of a failure or DAL_ERROR_EXCEPTION.
// Group names are UTF-8, stored and read back byte for byte.
class CSkillGroup {
 public:
  // Replaces the stored groups in one transaction; a failure (two groups of
  // one id) keeps the previous ones.
  static int InitKwGroup(const std::vector<CKwGroup>& groups);
  // Appends the stored groups in the order they were stored.
  static int GetKwGroup(std::vector<CKwGroup>& groups);
};

}  // namespace LocalDAL
