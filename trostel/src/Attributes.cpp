/*
 * Looks attribute names up along a chain of tables, starting at a class's own and following m_base
 * until it is null, so inherited names count as well.
 */
#include "trostel/Attributes.h"

namespace Trostel {

bool CAttributeNames::Knows(std::wstring_view name) const {
  for (const CAttributeNames* table = this; table; table = table->m_base) {
    for (LPCTSTR known : table->m_names) {
      if (name == known) return true;
    }
  }
  return false;
}

std::vector<std::wstring> CAttributeNames::GetNames() const {
  std::vector<std::wstring> names;
  for (const CAttributeNames* table = this; table; table = table->m_base)
    names.insert(names.end(), table->m_names.begin(), table->m_names.end());
  return names;
}

}  // namespace Trostel
