#include "trostel/DialogBuilder.h"

#include <cstring>
#include <unordered_map>

#include <tinyxml.h>
#include <win/utf8.h>

#include "trostel/List.h"
#include "trostel/MenuWnd.h"
#include "trostel/PaintManager.h"
#include "trostel/RichEdit.h"
#include "trostel/WebBrowser.h"

namespace Trostel {

namespace {

// Skins nest a few levels; a bound keeps hostile input from exhausting the
// stack.
constexpr int kMaxDepth = 64;

void Convert(const TiXmlElement* element, TMarkupNode& node, int depth) {
  node.tag = platform::Utf8ToWide(element->ValueStr());
  for (const TiXmlAttribute* a = element->FirstAttribute(); a; a = a->Next())
    node.attributes.emplace_back(platform::Utf8ToWide(a->NameTStr()), platform::Utf8ToWide(a->ValueStr()));
  if (depth >= kMaxDepth) return;
  for (const TiXmlElement* child = element->FirstChildElement(); child; child = child->NextSiblingElement()) {
    node.children.emplace_back();
    Convert(child, node.children.back(), depth + 1);
  }
}

int ToInt(LPCTSTR value) { return value ? static_cast<int>(wcstol(value, nullptr, 10)) : 0; }

}  // namespace

LPCTSTR TMarkupNode::GetAttribute(LPCTSTR name) const {
  for (const auto& a : attributes) {
    if (a.first == name) return a.second.c_str();
  }
  return nullptr;
}

bool CMarkup::Load(const std::string& utf8Xml, LPCTSTR sourceName) {
  m_root.reset();
  m_error.Empty();
  TiXmlDocument doc;
  doc.Parse(utf8Xml.c_str(), nullptr, TIXML_ENCODING_UTF8);
  const TiXmlElement* root = doc.Error() ? nullptr : doc.RootElement();
  if (!root) {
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
    m_root.reset();
    m_error.Format(L"skin file not found: %s", fileName ? fileName : L"");
    LogLine(L"%s", m_error.GetData());
    return false;
  }
  // A UTF-8 byte-order mark is allowed in front.
  if (text.compare(0, 3, "\xEF\xBB\xBF") == 0) text.erase(0, 3);
  return Load(text, fileName);
}

CControlUI* CDialogBuilder::CreateBuiltinControl(LPCTSTR tag) {
  typedef CControlUI* (*Factory)();
  static const std::unordered_map<std::wstring, Factory> kFactories = {
      {L"Control", [] { return static_cast<CControlUI*>(new CControlUI); }},
      {L"Container", [] { return static_cast<CControlUI*>(new CContainerUI); }},
      {L"VerticalLayout", [] { return static_cast<CControlUI*>(new CVerticalLayoutUI); }},
      {L"HorizontalLayout", [] { return static_cast<CControlUI*>(new CHorizontalLayoutUI); }},
      {L"TileLayout", [] { return static_cast<CControlUI*>(new CTileLayoutUI); }},
      {L"TabLayout", [] { return static_cast<CControlUI*>(new CTabLayoutUI); }},
      {L"Label", [] { return static_cast<CControlUI*>(new CLabelUI); }},
      {L"Text", [] { return static_cast<CControlUI*>(new CTextUI); }},
      {L"Button", [] { return static_cast<CControlUI*>(new CButtonUI); }},
      {L"Option", [] { return static_cast<CControlUI*>(new COptionUI); }},
      {L"CheckBox", [] { return static_cast<CControlUI*>(new CCheckBoxUI); }},
      {L"Progress", [] { return static_cast<CControlUI*>(new CProgressUI); }},
      {L"Edit", [] { return static_cast<CControlUI*>(new CEditUI); }},
      {L"Combo", [] { return static_cast<CControlUI*>(new CComboUI); }},
      {L"List", [] { return static_cast<CControlUI*>(new CListUI); }},
      {L"ListHeader", [] { return static_cast<CControlUI*>(new CListHeaderUI); }},
      {L"ListHeaderItem", [] { return static_cast<CControlUI*>(new CListHeaderItemUI); }},
      {L"ListElement", [] { return static_cast<CControlUI*>(new CListLabelElementUI); }},
      {L"ListLabelElement", [] { return static_cast<CControlUI*>(new CListLabelElementUI); }},
      {L"ListTextElement", [] { return static_cast<CControlUI*>(new CListTextElementUI); }},
      {L"ListContainerElement", [] { return static_cast<CControlUI*>(new CListContainerElementUI); }},
      {L"RichEdit", [] { return static_cast<CControlUI*>(new CRichEditUI); }},
      {L"WebBrowser", [] { return static_cast<CControlUI*>(new CWebBrowserUI); }},
      {L"Menu", [] { return static_cast<CControlUI*>(new CMenuUI); }},
      {L"MenuElement", [] { return static_cast<CControlUI*>(new CMenuElementUI); }},
  };
  if (!tag) return nullptr;
  auto it = kFactories.find(tag);
  return it == kFactories.end() ? nullptr : it->second();
}

CControlUI* CDialogBuilder::Create(STRINGorID xml, LPCTSTR type, IDialogBuilderCallback* callback,
                                   CPaintManagerUI* manager, CControlUI* parent) {
  (void)type;
  if (!xml.m_lpstr) {
    LogLine(L"skin resources by id are not supported (%u)", xml.m_id);
    return nullptr;
  }
  const wchar_t* text = xml.m_lpstr;
  while (*text == L' ' || *text == L'\t' || *text == L'\r' || *text == L'\n' || *text == 0xFEFF) ++text;
  bool loaded = *text == L'<' ? m_xml.Load(platform::WideToUtf8(text)) : m_xml.LoadFromFile(xml.m_lpstr);
  if (!loaded) return nullptr;
  return Create(callback, manager, parent);
}

CControlUI* CDialogBuilder::Create(IDialogBuilderCallback* callback, CPaintManagerUI* manager, CControlUI* parent) {
  const TMarkupNode* root = m_xml.GetRoot();
  if (!root) return nullptr;
  m_pCallback = callback;
  if (root->tag == L"Window") {
    if (manager) ApplyWindowAttributes(*root, manager);
    CControlUI* first = nullptr;
    for (const auto& child : root->children) {
      if (child.tag == L"Font" || child.tag == L"Default" || child.tag == L"Image") continue;
      // Without a parent only one control can be handed back.
      if (first && !parent) {
        LogLine(L"\"%s\" beside the window's root control skipped", child.tag.c_str());
        continue;
      }
      CControlUI* control = Parse(child, parent, manager, 1);
      if (control && !first) first = control;
    }
    return first;
  }
  return Parse(*root, parent, manager, 0);
}

void CDialogBuilder::ApplyWindowAttributes(const TMarkupNode& node, CPaintManagerUI* manager) {
  for (const auto& a : node.attributes) {
    LPCTSTR name = a.first.c_str();
    LPCTSTR value = a.second.c_str();
    if (wcscmp(name, L"size") == 0) {
      SIZE size = ParseSize(value);
      manager->SetInitSize(size.cx, size.cy);
    } else if (wcscmp(name, L"sizebox") == 0) {
      manager->SetSizeBox(ParseRect(value));
    } else if (wcscmp(name, L"caption") == 0) {
      manager->SetCaptionRect(ParseRect(value));
    } else if (wcscmp(name, L"roundcorner") == 0) {
      SIZE corner = ParseSize(value);
      manager->SetRoundCorner(corner.cx, corner.cy);
    } else if (wcscmp(name, L"mininfo") == 0) {
      SIZE size = ParseSize(value);
      manager->SetMinInfo(size.cx, size.cy);
    } else if (wcscmp(name, L"maxinfo") == 0) {
      SIZE size = ParseSize(value);
      manager->SetMaxInfo(size.cx, size.cy);
    } else if (wcscmp(name, L"alpha") == 0) {
      manager->SetTransparent(ToInt(value));
    } else if (wcscmp(name, L"disabledfontcolor") == 0) {
      DWORD color = 0;
      if (ParseColor(value, &color)) manager->SetDefaultDisabledColor(color);
    }
  }
  for (const auto& child : node.children) {
    if (child.tag == L"Font") {
      LPCTSTR name = child.GetAttribute(L"name");
      int size = ToInt(child.GetAttribute(L"size"));
      bool bold = ParseBool(child.GetAttribute(L"bold"));
      bool underline = ParseBool(child.GetAttribute(L"underline"));
      bool italic = ParseBool(child.GetAttribute(L"italic"));
      manager->AddFont(name ? name : L"", size, bold, underline, italic);
      if (ParseBool(child.GetAttribute(L"default"))) manager->SetDefaultFont(name ? name : L"", size, bold, underline, italic);
    } else if (child.tag == L"Default") {
      LPCTSTR name = child.GetAttribute(L"name");
      LPCTSTR value = child.GetAttribute(L"value");
      if (name && value) manager->AddDefaultAttributeList(name, value);
    }
  }
}

CControlUI* CDialogBuilder::Parse(const TMarkupNode& node, CControlUI* parent, CPaintManagerUI* manager, int depth) {
  if (depth > kMaxDepth) return nullptr;
  if (node.tag == L"Include") {
    LPCTSTR source = node.GetAttribute(L"source");
    int count = std::max(1, std::min(ToInt(node.GetAttribute(L"count")), 100));
    if (!source || !node.GetAttribute(L"count")) count = 1;
    CControlUI* first = nullptr;
    for (int i = 0; source && i < count; ++i) {
      CDialogBuilder inner;
      CControlUI* control = inner.Create(STRINGorID(source), nullptr, m_pCallback, manager, parent);
      if (!first) first = control;
    }
    return first;
  }
  CControlUI* control = CreateBuiltinControl(node.tag.c_str());
  if (!control && m_pCallback) control = m_pCallback->CreateControl(node.tag.c_str());
  if (!control) {
    LogLine(L"unknown control \"%s\" skipped", node.tag.c_str());
    return nullptr;
  }
  if (manager) {
    if (LPCTSTR defaults = manager->GetDefaultAttributeList(node.tag.c_str())) control->ApplyAttributeList(defaults);
  }
  for (const auto& a : node.attributes) control->SetAttribute(a.first.c_str(), a.second.c_str());

  if (!node.children.empty()) {
    if (control->GetInterface(L"IContainer")) {
      for (const auto& child : node.children) Parse(child, control, manager, depth + 1);
    } else {
      LogLine(L"\"%s\" holds no controls; its children are skipped", node.tag.c_str());
    }
  }

  if (parent) {
    auto* container = static_cast<IContainerUI*>(parent->GetInterface(L"IContainer"));
    if (!container || !container->Add(control)) {
      LogLine(L"\"%s\" could not be added to its parent", node.tag.c_str());
      delete control;
      return nullptr;
    }
  }
  return control;
}

}  // namespace Trostel
