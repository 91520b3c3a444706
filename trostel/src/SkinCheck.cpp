// Skins checked before they run: what the builder would skip or ignore.
#include "trostel/DialogBuilder.h"

namespace Trostel {

namespace {

// Walks a skin's markup depth first and writes what it finds into the caller's report. It only
// appends, so anything already in the report stays.
class CSkinChecker {
 public:
  CSkinChecker(TSkinReport& report, const std::map<std::wstring, std::wstring>& customClasses)
      : m_report(report), m_customClasses(customClasses) {}

  // The path grows from parent to child, so a Button named ok inside a Window is reported as
  // "Window/Button[ok]". The root comes in with an empty parent path, which keeps a slash from
  // leading.
  void Check(const TMarkupNode& node, const std::wstring& parentPath) {
    std::wstring path = parentPath.empty() ? node.tag : parentPath + L"/" + node.tag;
    LPCTSTR name = node.GetAttribute(L"name");
    if (name) path += L"[" + std::wstring(name) + L"]";
    const CAttributeNames* known = NamesOf(node.tag);
    if (!known) {
      m_report.problems.push_back(path + L": unknown element");
      return;  // the builder skips it with all it holds
    }
    // A name used twice is listed twice. The name on a Default is a control class, so IsControl
    // keeps it out.
    if (name && IsControl(node.tag)) m_report.names.emplace_back(name);
    for (const auto& attribute : node.attributes) {
      if (!known->Knows(attribute.first)) Report(path, attribute.first);
    }
    if (node.tag == L"Default") CheckDefault(node, path);
    for (const auto& child : node.children) Check(child, path);
  }

 private:
  // A custom tag is judged by the attributes of the class it is mapped to, any other tag by its
  // own. Null means that no such class is known.
  const CAttributeNames* NamesOf(const std::wstring& tag) const {
    auto custom = m_customClasses.find(tag);
    return CDialogBuilder::GetAttributeNames(custom == m_customClasses.end() ? tag.c_str() : custom->second.c_str());
  }

  bool IsControl(const std::wstring& tag) const {
    return tag != L"Window" && tag != L"Font" && tag != L"Default" && tag != L"Include" && tag != L"Image";
  }

  // The attribute list a <Default> gives every control of one class.
  void CheckDefault(const TMarkupNode& node, const std::wstring& path) {
    LPCTSTR target = node.GetAttribute(L"name");
    // A missing name, a tag such as Font that is no control, and an unknown class all end in the
    // same problem.
    const CAttributeNames* known = target && IsControl(target) ? NamesOf(target) : nullptr;
    if (!known) {
      m_report.problems.push_back(path + L": no control class \"" + (target ? target : L"") + L"\"");
      return;
    }
    for (const auto& attribute : CControlUI::ParseAttributeList(node.GetAttribute(L"value"))) {
      if (!known->Knows(attribute.first)) Report(path, attribute.first);
    }
  }

  void Report(const std::wstring& path, const std::wstring& attribute) {
    m_report.problems.push_back(path + L": unknown attribute \"" + attribute + L"\"");
  }

  TSkinReport& m_report;
  const std::map<std::wstring, std::wstring>& m_customClasses;
};

}  // namespace

// True means that the markup was loaded, not that it has no problems: those are in the report. On
// false the report is untouched.
bool CheckSkin(LPCTSTR xml, TSkinReport& report, const std::map<std::wstring, std::wstring>& customClasses) {
  if (!xml) return false;
  CMarkup markup;
  if (!markup.LoadTextOrFile(xml)) return false;
  CSkinChecker(report, customClasses).Check(*markup.GetRoot(), L"");
  return true;
}

}  // namespace Trostel
