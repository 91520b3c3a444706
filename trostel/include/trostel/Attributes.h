// The attributes a skin may give each control class. Every class that reads
// attributes keeps one table of its names and their setters, and its
// SetAttribute runs through that table, so the names live in one place;
// a class knows its own names and those of its bases. Skins may hold other
// attributes: at run time they are ignored, and CheckSkin (DialogBuilder.h)
// reports them before a skin ships.
#pragma once

#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "trostel/Render.h"

namespace Trostel {

// The names of one class's table, linked to the table of its base.
class UILIB_API CAttributeNames {
 public:
  CAttributeNames(LPCTSTR className, const CAttributeNames* base, std::vector<LPCTSTR> names)
      : m_className(className), m_base(base), m_names(std::move(names)) {}
  CAttributeNames(const CAttributeNames&) = delete;
  CAttributeNames& operator=(const CAttributeNames&) = delete;

  LPCTSTR GetClassName() const { return m_className; }
  const CAttributeNames* GetBase() const { return m_base; }
  // Whether this class or one of its bases reads `name`.
  bool Knows(std::wstring_view name) const;
  // The class's own names, then its bases'.
  std::vector<std::wstring> GetNames() const;

 private:
  LPCTSTR m_className;
  const CAttributeNames* m_base;
  std::vector<LPCTSTR> m_names;
};

// The table of a control class T: each name with its setter. A setter that
// returns true keeps the attribute from the base classes' SetAttribute.
template <class T>
class CAttributeTable : public CAttributeNames {
 public:
  typedef bool (*Setter)(T& control, LPCTSTR value);
  struct Entry {
    LPCTSTR name;
    Setter set;
  };

  CAttributeTable(LPCTSTR className, const CAttributeNames* base, std::vector<Entry> entries)
      : CAttributeNames(className, base, NamesOf(entries)) {
    for (const Entry& entry : entries) m_setters.emplace(entry.name, entry.set);
  }

  // Runs the class's own setter of `name`, if it has one; true when the
  // bases must not see the attribute.
  bool Apply(T& control, LPCTSTR name, LPCTSTR value) const {
    auto found = m_setters.find(std::wstring_view(name));
    return found != m_setters.end() && found->second(control, value);
  }

 private:
  static std::vector<LPCTSTR> NamesOf(const std::vector<Entry>& entries) {
    std::vector<LPCTSTR> names;
    for (const Entry& entry : entries) names.push_back(entry.name);
    return names;
  }

  std::unordered_map<std::wstring_view, Setter> m_setters;
};

}  // namespace Trostel
