// Pieces the node lists' rows share: finding a row's parts, texts from the
// server put into mark-up labels so they show as typed, and the small
// controls of a row that hand clicks on to the row.
#pragma once

#include <string>

#include <trostel/UIlib.h>

#include "ui/main/ListNode.h"

namespace listrow {

// The row's part of that name, or null (a template may leave a part out).
inline Trostel::CControlUI* FindSubControlIn(Trostel::CPaintManagerUI* manager, Trostel::CControlUI* row,
                                             LPCTSTR name) {
  return manager && row ? manager->FindSubControlByName(row, name) : nullptr;
}

// Text for a mark-up label that must show exactly as typed: a name holding
// "<b>" or "{c red}" is text, not a tag.
std::wstring HtmlText(const std::wstring& text);

// The mark-up text with the one "%s" of `format` replaced by `text`, escaped.
Trostel::CDuiString HtmlFormat(LPCTSTR format, const std::wstring& text);

// Sets a label's text and switches it to mark-up; nothing for a missing part.
void SetHtml(Trostel::CControlUI* part, const Trostel::CDuiString& text);
void ShowPart(Trostel::CControlUI* part, bool visible);

// The part's tag becomes the row, and a press or a double click on it is
// handled by the row as well, so clicking a row's picture selects and opens
// the row.
void ForwardClicks(Trostel::CControlUI* part, Trostel::CControlUI* row);

// A row from the list's template: the builder parses `templateFile` (a skin
// file, or XML text) on its first row and reuses the markup after that.
// Null when no row results.
Trostel::CListContainerElementUI* BuildRow(Trostel::CDialogBuilder& builder, LPCTSTR templateFile,
                                           Trostel::CPaintManagerUI* manager);

// Inserts the row at `index` with the plain list operation (node lists
// refuse rows in their own); false when the list does not take it.
bool InsertRow(Trostel::CListUI* list, Trostel::CListContainerElementUI* row, int index);

// Inserts the node's row at `index` and appends the node to `parent`; when
// the list refuses the row, row and node are deleted and false returned.
bool AttachNode(Trostel::CListUI* list, CListNode* node, CListNode* parent, int index);

// The row's head: hidden with its "logo_container" for a folder or an item
// without picture, else showing `path`; clicks on it go to the row.
void FillLogo(Trostel::CPaintManagerUI* manager, Trostel::CControlUI* row, bool folder, const std::wstring& path);

// A text cut to `count` characters with "..." when it is longer.
std::wstring CutText(const std::wstring& text, size_t count);

}  // namespace listrow

// A node list with the folder labels of the program's trees, whose selected
// item row shows its "operation" part.
class CTreeListUI : public CNodeListUI {
 public:
  CTreeListUI(Trostel::CPaintManagerUI* manager, RECT textPadding);

 protected:
  // Nothing when already selected; the old item row keeps `height` and hides
  // "operation", then the new one (false when the list refuses the index)
  // keeps `height` and shows it. Folder rows are only selected.
  bool SelectWithOperation(int index, bool takeFocus, bool triggerEvent, int height);
};
