// Control trees from XML skins. A builder parses its markup once; later
// Create calls build new trees from the parsed markup.
//
// Threads: a builder is used by one thread at a time; the trees it builds
// belong to the thread of the window they are attached to (the UI thread).
#pragma once

#include <map>
#include <memory>

#include "trostel/Control.h"

namespace Trostel {

class CPaintManagerUI;

class UILIB_API IDialogBuilderCallback {
 public:
  virtual ~IDialogBuilderCallback() = default;
  // A control for a tag the library lacks, or null.
  virtual CControlUI* CreateControl(LPCTSTR className) = 0;
};

struct UILIB_API TMarkupNode {
  std::wstring tag;
  std::vector<std::pair<std::wstring, std::wstring>> attributes;
  std::vector<TMarkupNode> children;
  LPCTSTR GetAttribute(LPCTSTR name) const;
};

class UILIB_API CMarkup {
 public:
  // From XML text (UTF-8); false and a logged error when it is not XML.
  bool Load(const std::string& utf8Xml, LPCTSTR sourceName = nullptr);
  bool LoadFromFile(LPCTSTR fileName);
  // XML text when it starts with "<" (after blanks and a byte-order mark),
  // else a skin-relative file name.
  bool LoadTextOrFile(LPCTSTR xml);
  bool IsValid() const { return m_root != nullptr; }
  void Release() { m_root.reset(); }
  const TMarkupNode* GetRoot() const { return m_root.get(); }
  const CDuiString& GetLastError() const { return m_error; }

 private:
  std::shared_ptr<const TMarkupNode> m_root;
  CDuiString m_error;
};

// What CheckSkin found in one skin.
struct UILIB_API TSkinReport {
  // One line per element the builder would skip and per attribute that has
  // no effect, with the element's path ("Window/VerticalLayout/Button[ok]").
  std::vector<std::wstring> problems;
  // The names the skin gives its controls, in document order.
  std::vector<std::wstring> names;
};

// Reads a skin (XML text starting with "<", or a file, as Create takes it)
// without building it and reports the elements that are no known class and
// the attributes their class does not read, in the elements and in the
// attribute lists of <Default>. `customClasses` maps the tags a callback
// creates to the built-in tag whose attributes they take. False when the
// skin cannot be read.
UILIB_API bool CheckSkin(LPCTSTR xml, TSkinReport& report,
                         const std::map<std::wstring, std::wstring>& customClasses = {});

class UILIB_API CDialogBuilder {
 public:
  // `xml` is a skin-relative file name, or XML text when it starts with
  // "<". The type is accepted for compatibility ("xml" or a resource type).
  CControlUI* Create(STRINGorID xml, LPCTSTR type = nullptr, IDialogBuilderCallback* callback = nullptr,
                     CPaintManagerUI* manager = nullptr, CControlUI* parent = nullptr);
  // Again from the markup already parsed.
  CControlUI* Create(IDialogBuilderCallback* callback = nullptr, CPaintManagerUI* manager = nullptr,
                     CControlUI* parent = nullptr);
  CMarkup* GetMarkup() { return &m_xml; }
  LPCTSTR GetLastErrorMessage() const { return m_xml.GetLastError(); }

  // A control of the library for a tag name ("Button", "List", ...), or null.
  static CControlUI* CreateBuiltinControl(LPCTSTR tag);
  // The attributes a skin element ("Window", "Font", "Button", ...) reads,
  // or null for a tag the library does not know.
  static const CAttributeNames* GetAttributeNames(LPCTSTR tag);

 private:
  CControlUI* Parse(const TMarkupNode& node, CControlUI* parent, CPaintManagerUI* manager, int depth);
  void ApplyWindowAttributes(const TMarkupNode& node, CPaintManagerUI* manager);

  CMarkup m_xml;
  IDialogBuilderCallback* m_pCallback = nullptr;
};

}  // namespace Trostel
