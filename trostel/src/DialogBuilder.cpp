/*
 * Builds a tree of controls from skin XML. CMarkup parses the text with TinyXML and copies it into
 * TMarkupNode objects; CDialogBuilder then walks these and creates, fills and attaches a control
 * for each element it knows. One static table maps a tag to its factory and its attribute names.
 * For a Window root, fonts and default attribute lists go to the manager before the controls are
 * parsed, because Parse looks the defaults up there.
 */
#include "trostel/DialogBuilder.h"

#include <cstring>
#include <unordered_map>

#include <tinyxml.h>
#include <win/utf8.h>

#include "trostel/List.h"
#include "trostel/MenuWnd.h"
#include "trostel/PaintManager.h"
#include "trostel/RichEdit.h"
#include "trostel/ScrollBar.h"
#include "trostel/WebBrowser.h"

namespace Trostel {

namespace {

// Skins nest a few levels; a bound keeps hostile input from exhausting the
// stack.
constexpr int kMaxDepth = 64;

// Copies an element with its attributes and, recursively, its children. The root has depth 0; an
// element at depth 64 is still copied but loses its children, without an error.
void Convert(const TiXmlElement* element, TMarkupNode& node, int depth) {
  node.tag = platform::Utf8ToWide(element->ValueStr());
  for (const TiXmlAttribute* a = element->FirstAttribute(); a; a = a->Next())
    node.attributes.emplace_back(platform::Utf8ToWide(a->NameTStr()), platform::Utf8ToWide(a->ValueStr()));
  if (depth >= kMaxDepth) return;
  for (const TiXmlElement* child = element->FirstChildElement(); child; child = child->NextSiblingElement()) {
    // The child is filled in place. The recursion adds only to the child's own vector, so the
    // reference from back() stays valid meanwhile.
    node.children.emplace_back();
    Convert(child, node.children.back(), depth + 1);
  }
}

// Null and text without a leading number give 0; "12px" gives 12.
int ToInt(LPCTSTR value) { return value ? static_cast<int>(wcstol(value, nullptr, 10)) : 0; }

}  // namespace

// Compares names exactly, including case, and the first match wins. Null means the attribute is
// absent, which differs from an empty value. The pointer belongs to the node and lasts only as
// long as its attributes stay unchanged.
LPCTSTR TMarkupNode::GetAttribute(LPCTSTR name) const {
  for (const auto& a : attributes) {
    if (a.first == name) return a.second.c_str();
  }
  return nullptr;
}

bool CMarkup::Load(const std::string& utf8Xml, LPCTSTR sourceName) {
  // The old tree goes first, so after a failed load there is no root and Create returns null
  // instead of building the previous skin again.
  m_root.reset();
  m_error.Empty();
  TiXmlDocument doc;
  doc.Parse(utf8Xml.c_str(), nullptr, TIXML_ENCODING_UTF8);
  const TiXmlElement* root = doc.Error() ? nullptr : doc.RootElement();
  if (!root) {
    // The parser's messages are narrow strings, hence %S among the wide %s conversions.
    m_error.Format(L"%s: %S (line %d)", sourceName ? sourceName : L"skin",
                   doc.Error() ? doc.ErrorDesc() : "no root element", doc.ErrorRow());
    LogLine(L"%s", m_error.GetData());
    return false;
  }
  auto node = std::make_shared<TMarkupNode>();
  Convert(root, *node, 0);
  m_root = node;
  return true;
}

bool CMarkup::LoadFromFile(LPCTSTR fileName) {
  std::string text;
  if (!CPaintManagerUI::LoadResourceData(fileName, text)) {
    // Load is not reached on this path, so the old tree has to be dropped here too.
    m_root.reset();
    m_error.Format(L"skin file not found: %s", fileName ? fileName : L"");
    LogLine(L"%s", m_error.GetData());
    return false;
  }
  // A UTF-8 byte-order mark is allowed in front.
  if (text.compare(0, 3, "\xEF\xBB\xBF") == 0) text.erase(0, 3);
  return Load(text, fileName);
}

namespace {

// The skin elements the builder knows: the control classes with their
// attribute tables, and the window's own elements.
struct TSkinElement {
  CControlUI* (*create)();  // null for the window's own elements
  // A function and not a reference, so filling the tag table does not build the attribute tables;
  // each is fetched when its tag is asked for.
  const CAttributeNames& (*attributes)();
};

// Gives the control classes factories of one signature, so their addresses fit into TSkinElement.
// The caller receives ownership of the new control.
template <class T>
CControlUI* Make() {
  return new T;
}

template <class T>
const CAttributeNames& AttributesOf() {
  return T::GetAttributeTable();
}

// The table is built on the first call and shared from then on. The comma operator lets a lambda
// call a setter and return false in one expression.
const CAttributeTable<CPaintManagerUI>& WindowAttributes() {
  using M = CPaintManagerUI;
  static const CAttributeTable<M> table(L"Window", nullptr, {
      {L"size", [](M& m, LPCTSTR value) {
         SIZE size = ParseSize(value);
         return m.SetInitSize(size.cx, size.cy), false;
       }},
      {L"sizebox", [](M& m, LPCTSTR value) { return m.SetSizeBox(ParseRect(value)), false; }},
      {L"caption", [](M& m, LPCTSTR value) { return m.SetCaptionRect(ParseRect(value)), false; }},
      {L"roundcorner", [](M& m, LPCTSTR value) {
         SIZE corner = ParseSize(value);
         return m.SetRoundCorner(corner.cx, corner.cy), false;
       }},
      {L"mininfo", [](M& m, LPCTSTR value) {
         SIZE size = ParseSize(value);
         return m.SetMinInfo(size.cx, size.cy), false;
       }},
      {L"maxinfo", [](M& m, LPCTSTR value) {
         SIZE size = ParseSize(value);
         return m.SetMaxInfo(size.cx, size.cy), false;
       }},
      {L"alpha", [](M& m, LPCTSTR value) { return m.SetTransparent(ToInt(value)), false; }},
      {L"bktrans", [](M& m, LPCTSTR value) { return m.SetBackgroundTransparent(ParseBool(value)), false; }},
      {L"disabledfontcolor", [](M& m, LPCTSTR value) {
         DWORD color = 0;
         // An unreadable colour leaves the manager's current one in place.
         if (ParseColor(value, &color)) m.SetDefaultDisabledColor(color);
         return false;
       }},
  });
  return table;
}

// Needed because a pointer to WindowAttributes, with its more specific return type, does not
// convert to the function type in TSkinElement.
const CAttributeNames& WindowNames() { return WindowAttributes(); }

// Names without setters: ApplyWindowAttributes reads the values of fonts and defaults itself, as
// Parse does for includes.
const CAttributeNames& FontAttributes() {
  static const CAttributeNames names(L"Font", nullptr, {L"name", L"size", L"bold", L"underline", L"italic", L"default"});
  return names;
}

const CAttributeNames& DefaultAttributes() {
  static const CAttributeNames names(L"Default", nullptr, {L"name", L"value"});
  return names;
}

const CAttributeNames& IncludeAttributes() {
  static const CAttributeNames names(L"Include", nullptr, {L"source", L"count"});
  return names;
}

// The builder skips images: none of their attributes has an effect.
const CAttributeNames& ImageAttributes() {
  static const CAttributeNames names(L"Image", nullptr, {});
  return names;
}

// Looks a tag up by its exact spelling. The result points into a static map and stays valid. Two
// tags may share a class, as ListElement and ListLabelElement do.
const TSkinElement* FindSkinElement(LPCTSTR tag) {
  static const std::unordered_map<std::wstring, TSkinElement> kElements = {
      {L"Window", {nullptr, WindowNames}},
      {L"Font", {nullptr, FontAttributes}},
      {L"Default", {nullptr, DefaultAttributes}},
      {L"Include", {nullptr, IncludeAttributes}},
      {L"Image", {nullptr, ImageAttributes}},
      {L"Control", {Make<CControlUI>, AttributesOf<CControlUI>}},
      {L"Container", {Make<CContainerUI>, AttributesOf<CContainerUI>}},
      {L"VerticalLayout", {Make<CVerticalLayoutUI>, AttributesOf<CVerticalLayoutUI>}},
      {L"HorizontalLayout", {Make<CHorizontalLayoutUI>, AttributesOf<CHorizontalLayoutUI>}},
      {L"TileLayout", {Make<CTileLayoutUI>, AttributesOf<CTileLayoutUI>}},
      {L"TabLayout", {Make<CTabLayoutUI>, AttributesOf<CTabLayoutUI>}},
      {L"Label", {Make<CLabelUI>, AttributesOf<CLabelUI>}},
      {L"Text", {Make<CTextUI>, AttributesOf<CTextUI>}},
      {L"Button", {Make<CButtonUI>, AttributesOf<CButtonUI>}},
      {L"Option", {Make<COptionUI>, AttributesOf<COptionUI>}},
      {L"CheckBox", {Make<CCheckBoxUI>, AttributesOf<CCheckBoxUI>}},
      {L"Progress", {Make<CProgressUI>, AttributesOf<CProgressUI>}},
      {L"Edit", {Make<CEditUI>, AttributesOf<CEditUI>}},
      {L"Combo", {Make<CComboUI>, AttributesOf<CComboUI>}},
      {L"List", {Make<CListUI>, AttributesOf<CListUI>}},
      {L"ScrollBar", {Make<CScrollBarUI>, AttributesOf<CScrollBarUI>}},
      // Names of <Default> lists: the bars containers make for themselves.
      {L"VScrollBar", {nullptr, AttributesOf<CScrollBarUI>}},
      {L"HScrollBar", {nullptr, AttributesOf<CScrollBarUI>}},
      {L"ListHeader", {Make<CListHeaderUI>, AttributesOf<CListHeaderUI>}},
      {L"ListHeaderItem", {Make<CListHeaderItemUI>, AttributesOf<CListHeaderItemUI>}},
      {L"ListElement", {Make<CListLabelElementUI>, AttributesOf<CListLabelElementUI>}},
      {L"ListLabelElement", {Make<CListLabelElementUI>, AttributesOf<CListLabelElementUI>}},
      {L"ListTextElement", {Make<CListTextElementUI>, AttributesOf<CListTextElementUI>}},
      {L"ListContainerElement", {Make<CListContainerElementUI>, AttributesOf<CListContainerElementUI>}},
      {L"RichEdit", {Make<CRichEditUI>, AttributesOf<CRichEditUI>}},
      {L"WebBrowser", {Make<CWebBrowserUI>, AttributesOf<CWebBrowserUI>}},
      {L"Menu", {Make<CMenuUI>, AttributesOf<CMenuUI>}},
      {L"MenuElement", {Make<CMenuElementUI>, AttributesOf<CMenuElementUI>}},
  };
  // Checked before the lookup, because a std::wstring key cannot be made from a null pointer.
  if (!tag) return nullptr;
  auto it = kElements.find(tag);
  return it == kElements.end() ? nullptr : &it->second;
}

}  // namespace

// Returns null both for unknown tags and for known ones without a factory, such as Font.
CControlUI* CDialogBuilder::CreateBuiltinControl(LPCTSTR tag) {
  const TSkinElement* element = FindSkinElement(tag);
  return element && element->create ? element->create() : nullptr;
}

// Also answers for tags that create nothing: VScrollBar has attribute names but no factory.
const CAttributeNames* CDialogBuilder::GetAttributeNames(LPCTSTR tag) {
  const TSkinElement* element = FindSkinElement(tag);
  return element ? &element->attributes() : nullptr;
}

// Tells markup from a file name by the first character that is not blank or a byte-order mark: "
// <Window/>" is parsed directly, "main.xml" is loaded as a file. The argument must not be null;
// Create checks that before it calls.
bool CMarkup::LoadTextOrFile(LPCTSTR xml) {
  const wchar_t* text = xml;
  while (*text == L' ' || *text == L'\t' || *text == L'\r' || *text == L'\n' || *text == 0xFEFF) ++text;
  return *text == L'<' ? Load(platform::WideToUtf8(text)) : LoadFromFile(xml);
}

CControlUI* CDialogBuilder::Create(STRINGorID xml, LPCTSTR type, IDialogBuilderCallback* callback,
                                   CPaintManagerUI* manager, CControlUI* parent) {
  (void)type;
  if (!xml.m_lpstr) {
    LogLine(L"skin resources by id are not supported (%u)", xml.m_id);
    return nullptr;
  }
  if (!m_xml.LoadTextOrFile(xml.m_lpstr)) return nullptr;
  return Create(callback, manager, parent);
}

// Needs markup that was loaded before, and returns null without it. The node tree is only read, so
// one loaded skin can be built several times.
CControlUI* CDialogBuilder::Create(IDialogBuilderCallback* callback, CPaintManagerUI* manager, CControlUI* parent) {
  const TMarkupNode* root = m_xml.GetRoot();
  if (!root) return nullptr;
  m_pCallback = callback;
  if (root->tag == L"Window") {
    // Has to come before the loop below, whose controls take their defaults from the manager.
    if (manager) ApplyWindowAttributes(*root, manager);
    CControlUI* first = nullptr;
    for (const auto& child : root->children) {
      // These are no controls; passed on to Parse they would be looked up as such and logged as
      // unknown.
      if (child.tag == L"Font" || child.tag == L"Default" || child.tag == L"Image") continue;
      // Without a parent only one control can be handed back.
      if (first && !parent) {
        LogLine(L"\"%s\" beside the window's root control skipped", child.tag.c_str());
        continue;
      }
      CControlUI* control = Parse(child, parent, manager, 1);
      // With a parent, each further control is parsed and added as well, but the first one created
      // is still the result.
      if (control && !first) first = control;
    }
    return first;
  }
  return Parse(*root, parent, manager, 0);
}

void CDialogBuilder::ApplyWindowAttributes(const TMarkupNode& node, CPaintManagerUI* manager) {
  for (const auto& a : node.attributes) WindowAttributes().Apply(*manager, a.first.c_str(), a.second.c_str());
  for (const auto& child : node.children) {
    if (child.tag == L"Font") {
      LPCTSTR name = child.GetAttribute(L"name");
      int size = ToInt(child.GetAttribute(L"size"));
      bool bold = ParseBool(child.GetAttribute(L"bold"));
      bool underline = ParseBool(child.GetAttribute(L"underline"));
      bool italic = ParseBool(child.GetAttribute(L"italic"));
      manager->AddFont(name ? name : L"", size, bold, underline, italic);
      // A default font is registered twice: in the font list above and here as the default.
      if (ParseBool(child.GetAttribute(L"default"))) manager->SetDefaultFont(name ? name : L"", size, bold, underline, italic);
    } else if (child.tag == L"Default") {
      LPCTSTR name = child.GetAttribute(L"name");
      LPCTSTR value = child.GetAttribute(L"value");
      if (name && value) manager->AddDefaultAttributeList(name, value);
    }
  }
}

// Creates the control, applies defaults, then its own attributes, then builds its children, and
// only then adds it to the parent. With a parent, the parent holds the returned control; without
// one, the caller does.
CControlUI* CDialogBuilder::Parse(const TMarkupNode& node, CControlUI* parent, CPaintManagerUI* manager, int depth) {
  if (depth > kMaxDepth) return nullptr;
  if (node.tag == L"Include") {
    LPCTSTR source = node.GetAttribute(L"source");
    // Keeps the count between 1 and 100: 5 stays 5, 250 becomes 100, and 0 or a missing count
    // becomes 1.
    int count = std::max(1, std::min(ToInt(node.GetAttribute(L"count")), 100));
    if (!source || !node.GetAttribute(L"count")) count = 1;
    CControlUI* first = nullptr;
    for (int i = 0; source && i < count; ++i) {
      // Each round loads the source again with a builder of its own, so m_xml of this builder,
      // which is still being walked, is not replaced.
      CDialogBuilder inner;
      CControlUI* control = inner.Create(STRINGorID(source), nullptr, m_pCallback, manager, parent);
      if (!first) first = control;
    }
    return first;
  }
  CControlUI* control = CreateBuiltinControl(node.tag.c_str());
  // The callback is asked only after the built-in tags, so it can add controls but not replace the
  // built-in ones.
  if (!control && m_pCallback) control = m_pCallback->CreateControl(node.tag.c_str());
  if (!control) {
    LogLine(L"unknown control \"%s\" skipped", node.tag.c_str());
    return nullptr;
  }
  if (manager) {
    // Defaults go in before the element's own attributes, so that the latter have the last word.
    if (LPCTSTR defaults = manager->GetDefaultAttributeList(node.tag.c_str())) control->ApplyAttributeList(defaults);
  }
  for (const auto& a : node.attributes) control->SetAttribute(a.first.c_str(), a.second.c_str());

  if (!node.children.empty()) {
    if (control->GetInterface(L"IContainer")) {
      // The results are ignored on purpose: a child that cannot be built is left out and its
      // siblings go on.
      for (const auto& child : node.children) Parse(child, control, manager, depth + 1);
    } else {
      LogLine(L"\"%s\" holds no controls; its children are skipped", node.tag.c_str());
    }
  }

  if (parent) {
    auto* container = static_cast<IContainerUI*>(parent->GetInterface(L"IContainer"));
    if (!container || !container->Add(control)) {
      LogLine(L"\"%s\" could not be added to its parent", node.tag.c_str());
      // No parent took the control, so it still belongs to this call and is freed here.
      delete control;
      return nullptr;
    }
  }
  return control;
}

}  // namespace Trostel
