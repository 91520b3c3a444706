// The remark the waiter writes for a contact or customer, one per pin, in
// UserData.db.
#pragma once

#include <map>
#include <string>

namespace LocalDAL {

// Each method returns 0, the SQLite code of a failure or DAL_ERROR_EXCEPTION.
class CRemarkCustomer {
 public:
  // Sets or replaces the pin's remark; an empty remark removes it. An empty
  // pin changes nothing.
  static int remarkCustomer(const std::wstring& pin, const std::wstring& remark);
  // Inserts every stored (pin, remark); pins the map holds keep their entry.
  static int GetAllCustomerRemark(std::map<std::wstring, std::wstring>& remarks);
};

}  // namespace LocalDAL
