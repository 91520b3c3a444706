/*
 * Shows a tree in a flat list by keeping nodes and rows in step. A tree row's tag points to its
 * node and the node points back to its row; rows stand in depth-first order, including those
 * hidden under a closed folder. AddNodeRow and SetChildVisible rely on that order to find where a
 * branch begins and ends. The general add and remove methods refuse tree rows, which keeps a row
 * from coming or going without its node. The wheel starts a timed scroll that ScrollStep slows
 * down and ends.
 */
#include "ui/main/ListNode.h"

#include <algorithm>
#include <cmath>
#include <cstring>

using namespace Trostel;

namespace {
constexpr wchar_t kRowClass[] = L"ListContainerElementUI";

bool IsRow(CControlUI* control) { return control && wcscasecmp(control->GetClass(), kRowClass) == 0; }

// Whether the node's row is shown as far as the tree goes: every folder above
// it is open. The row's own IsVisible() also says no while its list sits on a
// tab that is not shown, which must not decide what a fill or an expand shows.
bool ShownInTree(const CListNode* node) {
  for (; node->parent(); node = node->parent())
    if (!node->parent()->data().childVisible) return false;
  return true;
}
}  // namespace

// Frees the whole branch of nodes but leaves their rows alone.
CListNode::~CListNode() {
  for (auto* child : m_children) delete child;
}

void CListNode::RemoveChild(CListNode* node, CListNode* child) {
  auto& children = node->m_children;
  auto it = std::find(children.begin(), children.end(), child);
  if (it != children.end()) children.erase(it);
}

// A node without children is its own last descendant.
CListNode* CListNode::LastDescendant(CListNode* node) {
  while (!node->m_children.empty()) node = node->m_children.back();
  return node;
}

void CListNode::SortChildren(CListNode* node, LessFn less) {
  std::sort(node->m_children.begin(), node->m_children.end(), less);
}

void CListNode::SwapNodeEntries(std::vector<CListNode*>& children, CListNode* a, CListNode* b) {
  auto ia = std::find(children.begin(), children.end(), a);
  auto ib = std::find(children.begin(), children.end(), b);
  if (ia != children.end() && ib != children.end()) std::iter_swap(ia, ib);
}

CNodeListUI::CNodeListUI(CPaintManagerUI* manager) : m_manager(manager) {
  SetItemShowHtml(true);
  NewRoot();
}

CNodeListUI::~CNodeListUI() {
  delete m_root;
  m_root = nullptr;
}

void CNodeListUI::NewRoot() {
  m_root = new CListNode;
  // Level -1 puts the top-level nodes at level 0. The root has no row and counts as open, so
  // top-level rows are shown.
  m_root->data().level = -1;
  m_root->data().childVisible = true;
  m_root->data().hasChild = true;
  InitRoot(m_root);
}

CDuiString CNodeListUI::FolderTitle(CListNode* node) {
  return (node->data().childVisible ? m_expandLabel : m_collapseLabel) + node->data().text1.c_str();
}

CListNode* CNodeListUI::AddNodeRow(const ListNodeData& item, CListNode* parent, LPCTSTR templateFile, int rowHeight) {
  if (!parent) parent = m_root;
  // The first successful call parses templateFile; later ones build from the markup the builder
  // keeps, so a list has one template whatever name is passed.
  CControlUI* built = m_templateBuilder.GetMarkup()->IsValid()
                          ? m_templateBuilder.Create(nullptr, m_manager)
                          : m_templateBuilder.Create(STRINGorID(templateFile), nullptr, nullptr, m_manager);
  auto* row = built ? static_cast<CListContainerElementUI*>(built->GetInterface(L"ListContainerElement")) : nullptr;
  if (!row) {
    delete built;
    return nullptr;
  }
  auto* node = new CListNode(item);
  ListNodeData& data = node->data();
  data.level = parent->data().level + 1;
  data.hasChild = item.folder && item.hasChild;
  data.childVisible = false;
  node->set_row(row);
  if (!parent->data().childVisible || !ShownInTree(parent)) row->SetVisible(false);
  row->SetPadding(m_textPadding);
  node->set_parent(parent);  // the fill may look at the parent
  FillRow(node);
  if (rowHeight > 0) row->SetFixedHeight(rowHeight);
  row->SetTag(reinterpret_cast<UINT_PTR>(node));

  int index;
  // A new node goes below the last row of its parent's branch. With folder A at row 0, its
  // children at 1 and 2 and folder B at 3, a third child of A gets index 3 and pushes B to 4.
  if (parent->num_children() == 0) {
    index = parent == m_root ? 0 : GetItemIndex(parent->row()) + 1;
  } else {
    index = GetItemIndex(CListNode::LastDescendant(parent)->row()) + 1;
  }
  // Calls the base class because this class's own AddAt refuses tree rows. On failure the parent
  // is untouched, since the node joins its children only after the row is in the list.
  if (!CListUI::AddAt(row, index)) {
    delete row;
    node->set_row(nullptr);
    delete node;
    return nullptr;
  }
  parent->add_child(node);
  return node;
}

bool CNodeListUI::RemoveNode(CListNode* node) {
  if (!node || node == m_root) return false;
  while (node->num_children() > 0) RemoveNode(CListNode::ChildAt(node, 0));
  if (node->row()) CListUI::Remove(node->row());
  // Unlinked before the delete, because a parent's destructor deletes whatever is still among its
  // children.
  if (node->parent()) CListNode::RemoveChild(node->parent(), node);
  delete node;
  return true;
}

void CNodeListUI::SetChildVisible(CListNode* node, bool visible) {
  if (!node || node == m_root || node->data().childVisible == visible) return;
  // Set before the title and rows are updated, as FolderTitle and ShownInTree read it.
  node->data().childVisible = visible;
  if (node->data().hasChild && node->row()) {
    if (auto* title = static_cast<CLabelUI*>(m_manager->FindSubControlByName(node->row(), L"nickname"))) {
      title->SetShowHtml(true);
      title->SetText(FolderTitle(node));
    }
  }
  // Under a closed ancestor only the flag and title change; the rows follow when that ancestor
  // opens, since the loop below checks each row's parent.
  if (!node->row() || !ShownInTree(node) || node->num_children() == 0) return;
  int begin = GetItemIndex(CListNode::ChildAt(node, 0)->row());
  int end = GetItemIndex(CListNode::LastDescendant(node)->row());
  if (begin < 0 || end < 0) return;
  for (int i = begin; i <= end; ++i) {
    CControlUI* control = GetItemAt(i);
    if (!IsRow(control)) continue;
    // Hiding leaves the flags of sub-folders alone, so those that were open show their rows again
    // when this folder reopens.
    if (!visible) {
      control->SetVisible(false);
      continue;
    }
    // Rows under a still collapsed sub-folder stay hidden.
    auto* rowNode = reinterpret_cast<CListNode*>(control->GetTag());
    CListNode* parent = rowNode ? rowNode->parent() : nullptr;
    bool show = parent && parent->data().childVisible && ShownInTree(parent);
    control->SetVisible(show);
  }
}

void CNodeListUI::SortNodes(CListNode::LessFn less) {
  CListNode::SortChildren(m_root, less);
  // Going upwards from 0, each move takes a row from further down, so the rows already placed stay
  // put. Only top-level nodes are counted, so index and row agree in a flat list.
  for (int i = 0; i < m_root->num_children(); ++i) SetItemIndex(CListNode::ChildAt(m_root, i)->row(), i);
}

bool CNodeListUI::MarkSelected(int index) {
  if (index == m_iCurSel) return true;
  CControlUI* row = GetItemAt(index);
  auto* item = row ? static_cast<IListItemUI*>(row->GetInterface(L"ListItem")) : nullptr;
  // Checked before the old row is deselected, so a hidden or missing row leaves the current
  // selection as it was.
  if (!item || !row->IsVisible()) return false;
  CControlUI* old = GetItemAt(m_iCurSel);
  if (auto* previous = old ? static_cast<IListItemUI*>(old->GetInterface(L"ListItem")) : nullptr) previous->Select(false);
  m_iCurSel = -1;
  if (!item->Select(true)) return false;
  m_iCurSel = index;
  return true;
}

// Tree rows are refused here and in the three methods below; they come and go through AddNodeRow
// and RemoveNode, which call CListUI directly.
bool CNodeListUI::Add(CControlUI* control) {
  if (!control || IsRow(control)) return false;
  return CListUI::Add(control);
}

bool CNodeListUI::AddAt(CControlUI* control, int index) {
  if (!control || IsRow(control)) return false;
  return CListUI::AddAt(control, index);
}

bool CNodeListUI::Remove(CControlUI* control) {
  if (!control || IsRow(control)) return false;
  return CListUI::Remove(control);
}

bool CNodeListUI::RemoveAt(int index) {
  CControlUI* control = GetItemAt(index);
  if (!control || IsRow(control)) return false;
  return CListUI::RemoveAt(index);
}

// Frees every node along with the old root, so node pointers kept by callers are dead afterwards.
void CNodeListUI::RemoveAll() {
  CListUI::RemoveAll();
  delete m_root;
  NewRoot();
}

void CNodeListUI::ScrollStep() {
  if (m_stepsLeft > 0) {
    --m_stepsLeft;
    // The step shrinks with the square of the steps left. A speed of 8 over 10 steps moves 6, 5,
    // 3, 2, 2 and 1 pixels, then truncates to 0, which ends the scroll as reaching an edge does.
    double ratio = static_cast<double>(m_stepsLeft) / m_scrollSteps;
    int d = static_cast<int>(ratio * ratio * m_scrollSpeed);
    SIZE pos = GetScrollPos(), range = GetScrollRange();
    if ((d > 0 && pos.cy != 0) || (d < 0 && pos.cy != range.cy)) {
      SetScrollPos({pos.cx, pos.cy - d});
      return;
    }
  }
  m_scrollSpeed = m_scrollSteps = m_stepsLeft = 0;
  m_manager->KillTimer(this, kScrollTimer);
}

void CNodeListUI::DoEvent(TEventUI& event) {
  if (!IsMouseEnabled() && event.Type > UIEVENT__MOUSEBEGIN && event.Type < UIEVENT__MOUSEEND) {
    if (m_pParent) m_pParent->DoEvent(event); else CVerticalLayoutUI::DoEvent(event);
    return;
  }
  if (event.Type == UIEVENT_SCROLLWHEEL) {
    // What is left of a running scroll carries over into the new speed. From rest a notch gives 8
    // or -8; against the current direction it counts 12, so turning round brakes harder.
    double d = 0;
    if (m_scrollSteps > 0) {
      double ratio = static_cast<double>(m_stepsLeft) / m_scrollSteps;
      d = ratio * ratio * m_scrollSpeed;
    }
    switch (LOWORD(event.wParam)) {
      case 0: m_scrollSpeed = static_cast<int>(m_scrollSpeed >= 0 ? d + 8 : d + 12); break;
      case 1: m_scrollSpeed = static_cast<int>(m_scrollSpeed > 0 ? d - 12 : d - 8); break;
      default: break;
    }
    m_scrollSpeed = std::clamp(m_scrollSpeed, -100, 100);
    // Faster scrolls last longer: speed 8 gives 5 * 2 = 10 steps, and the limit of 100 gives 50.
    m_scrollSteps = 5 * static_cast<int>(std::sqrt(static_cast<double>(std::abs(m_scrollSpeed))));
    m_stepsLeft = m_scrollSteps;
    m_manager->SetTimer(this, kScrollTimer, 50);
    return;
  }
  if (event.Type == UIEVENT_TIMER && event.wParam == kScrollTimer) {
    ScrollStep();
    return;
  }
  CListUI::DoEvent(event);
}
