/*
 * Builds the rows of the node lists and links their parts. Two tags carry the links: a row's tag
 * is its CListNode, which SelectWithOperation reads, and a forwarded part's tag is its row, which
 * PassOnClicks reads. BuildRow makes a row, AttachNode puts it into the list and the tree
 * together, and CTreeListUI moves the selection between such rows.
 */
#include "ui/main/ListRowParts.h"

using namespace Trostel;

namespace listrow {

// For example "a<b" becomes "a<{x 0}b"; the loop reads the input, so the brace it inserts is not
// escaped in turn.
std::wstring HtmlText(const std::wstring& text) {
  // The mark-up has no escapes: an empty offset tag right after an opening
  // bracket stops the bracket from starting a tag and adds nothing shown.
  std::wstring out;
  out.reserve(text.size());
  for (wchar_t ch : text) {
    out += ch;
    if (ch == L'<' || ch == L'{') out += L"{x 0}";
  }
  return out;
}

CDuiString HtmlFormat(LPCTSTR format, const std::wstring& text) {
  std::wstring pattern(format);
  size_t at = pattern.find(L"%s");
  // Without a placeholder the format comes back unchanged and the text is dropped.
  if (at == std::wstring::npos) return CDuiString(pattern);
  return CDuiString(pattern.substr(0, at) + HtmlText(text) + pattern.substr(at + 2));
}

void SetHtml(CControlUI* part, const CDuiString& text) {
  if (!part) return;
  if (auto* label = static_cast<CLabelUI*>(part->GetInterface(L"Label"))) label->SetShowHtml(true);
  part->SetText(text);
}

void ShowPart(CControlUI* part, bool visible) {
  if (part) part->SetVisible(visible);
}

namespace {
bool PassOnClicks(void* param) {
  auto* event = static_cast<TEventUI*>(param);
  if (event->Type != UIEVENT_BUTTONDOWN && event->Type != UIEVENT_DBLCLICK) return true;
  // The tag is the row: the part's own parents are plain layouts.
  if (auto* row = event->pSender ? reinterpret_cast<CControlUI*>(event->pSender->GetTag()) : nullptr) row->DoEvent(*event);
  return true;
}
}  // namespace

void ForwardClicks(CControlUI* part, CControlUI* row) {
  if (!part) return;
  part->SetTag(reinterpret_cast<UINT_PTR>(row));
  part->OnEvent += MakeDelegate(&PassOnClicks);
}

CListContainerElementUI* BuildRow(CDialogBuilder& builder, LPCTSTR templateFile, CPaintManagerUI* manager) {
  CControlUI* built = builder.GetMarkup()->IsValid() ? builder.Create(nullptr, manager)
                                                     : builder.Create(STRINGorID(templateFile), nullptr, nullptr, manager);
  auto* row = built ? static_cast<CListContainerElementUI*>(built->GetInterface(L"ListContainerElement")) : nullptr;
  // A template whose root is another kind of control gives no row, so the built tree is deleted
  // here.
  if (!row) delete built;
  return row;
}

// The qualified call skips virtual dispatch; a plain AddAt would land in CNodeListUI's override.
bool InsertRow(CListUI* list, CListContainerElementUI* row, int index) { return list->CListUI::AddAt(row, index); }

bool AttachNode(CListUI* list, CListNode* node, CListNode* parent, int index) {
  if (!InsertRow(list, node->row(), index)) {
    // The parent does not hold the node yet, since it joins only after the row is in; callers must
    // drop their pointer after a false.
    delete node->row();
    node->set_row(nullptr);
    delete node;
    return false;
  }
  node->set_parent(parent);
  parent->add_child(node);
  return true;
}

void FillLogo(CPaintManagerUI* manager, CControlUI* row, bool folder, const std::wstring& path) {
  CControlUI* logo = FindSubControlIn(manager, row, L"logo");
  if (folder || path.empty()) {
    ShowPart(FindSubControlIn(manager, row, L"logo_container"), false);
  } else if (logo) {
    logo->SetAttribute(L"normalimage", path.c_str());
  }
  ForwardClicks(logo, row);
}

// The dots come on top of the limit: "abcdef" cut to 4 gives "abcd...", seven characters.
std::wstring CutText(const std::wstring& text, size_t count) {
  return text.size() > count ? text.substr(0, count) + L"..." : text;
}

}  // namespace listrow

CTreeListUI::CTreeListUI(CPaintManagerUI* manager, RECT textPadding) : CNodeListUI(manager) {
  m_expandLabel = L"<i list_friend_d.png>";
  m_collapseLabel = L"<i list_friend_u.png>";
  m_textPadding = textPadding;
  m_levelIndent = 10;
}

bool CTreeListUI::SelectWithOperation(int index, bool takeFocus, bool triggerEvent, int height) {
  if (index == m_iCurSel) return true;
  // Null for a folder row, whose height and parts are then left alone.
  auto itemNode = [](CControlUI* row) {
    auto* node = row ? reinterpret_cast<CListNode*>(row->GetTag()) : nullptr;
    return node && !node->data().folder ? node : nullptr;
  };
  if (m_iCurSel >= 0) {
    CControlUI* old = GetItemAt(m_iCurSel);
    if (auto* item = old ? static_cast<IListItemUI*>(old->GetInterface(L"ListItem")) : nullptr) {
      if (itemNode(old)) {
        old->SetFixedHeight(height);
        listrow::ShowPart(listrow::FindSubControlIn(m_manager, old, L"operation"), false);
      }
      item->Select(false);
    }
    // Cleared before the new selection is tried, so a negative index leaves the list with nothing
    // selected.
    m_iCurSel = -1;
  }
  if (index < 0 || !CListUI::SelectItem(index, takeFocus, triggerEvent)) return false;
  CControlUI* row = GetItemAt(m_iCurSel);
  if (itemNode(row)) {
    row->SetFixedHeight(height);
    listrow::ShowPart(listrow::FindSubControlIn(m_manager, row, L"operation"), true);
  }
  return true;
}
