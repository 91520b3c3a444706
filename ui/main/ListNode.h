// The node tree beside the rows of every tree-shaped or badge-carrying list.
#pragma once

#include <string>
#include <vector>

#include <trostel/UIlib.h>

struct ListNodeData {
  int level = 0;
  bool folder = false;
  bool childVisible = false;
  bool hasChild = false;
  std::wstring text1;
  std::wstring text2;
  std::wstring text3;
  BYTE flag1 = 0;
  int num1 = 0, num2 = 0, num3 = 0, num4 = 0, num5 = 0, num6 = 0, num7 = 0;
  std::wstring text4;
  BYTE flag2 = 0;
  int num8 = 0;
  std::wstring text5;
  std::wstring text6;
};

class CListNode {
 public:
  CListNode() = default;
  explicit CListNode(const ListNodeData& data) : m_data(data) {}
  // Deletes the children, never the row.
  ~CListNode();
  CListNode(const CListNode&) = delete;
  CListNode& operator=(const CListNode&) = delete;

  ListNodeData& data() { return m_data; }
  const ListNodeData& data() const { return m_data; }
  CListNode* parent() const { return m_parent; }
  void set_parent(CListNode* parent) { m_parent = parent; }
  Trostel::CListContainerElementUI* row() const { return m_row; }
  void set_row(Trostel::CListContainerElementUI* row) { m_row = row; }
  std::vector<CListNode*>& children() { return m_children; }
  int num_children() const { return static_cast<int>(m_children.size()); }
  void add_child(CListNode* child) { m_children.push_back(child); }

  // Callers pass a position inside the children.
  static CListNode* ChildAt(CListNode* node, int position) { return node->m_children[static_cast<size_t>(position)]; }
  static void RemoveChild(CListNode* node, CListNode* child);
  static CListNode* LastDescendant(CListNode* node);
  typedef bool (*LessFn)(CListNode* a, CListNode* b);
  // Not stable: the standard introspective sort.
  static void SortChildren(CListNode* node, LessFn less);
  static void SwapNodeEntries(std::vector<CListNode*>& children, CListNode* a, CListNode* b);

 private:
  std::vector<CListNode*> m_children;
  CListNode* m_parent = nullptr;
  ListNodeData m_data;
  Trostel::CListContainerElementUI* m_row = nullptr;
};

// The list base every node list derives from: rows enter and leave only
// through AddNode, RemoveNode and RemoveAll; smooth wheel scrolling.
class CNodeListUI : public Trostel::CListUI {
 public:
  explicit CNodeListUI(Trostel::CPaintManagerUI* manager);
  ~CNodeListUI() override;

  CListNode* GetRoot() { return m_root; }
  bool RemoveNode(CListNode* node);
  void SetChildVisible(CListNode* node, bool visible);
  void SortNodes(CListNode::LessFn less);
  // Makes the row at `index` the selection without scrolling to it or
  // notifying; false when it is no row. For a row built again while the
  // list scrolls, which must keep showing as selected.
  bool MarkSelected(int index);

  bool Add(Trostel::CControlUI* control) override;
  bool AddAt(Trostel::CControlUI* control, int index) override;
  bool Remove(Trostel::CControlUI* control) override;
  bool RemoveAt(int index) override;
  void RemoveAll() override;
  void DoEvent(Trostel::TEventUI& event) override;

  int ScrollSpeed() const { return m_scrollSpeed; }
  int ScrollSteps() const { return m_scrollSteps; }
  int StepsLeft() const { return m_stepsLeft; }

  static constexpr UINT kScrollTimer = 10;

 protected:
  // AddNode skeleton: a row from the template (parsed once per list), the
  // node under `parent` (the root when null) after the parent's subtree.
  // Null when no row could be built or the list refused it.
  CListNode* AddNodeRow(const ListNodeData& item, CListNode* parent, LPCTSTR templateFile, int rowHeight);
  // Fills the row's sub-controls (the list Parts).
  virtual void FillRow(CListNode* node) { (void)node; }
  // The folder caption for the expanded or collapsed state.
  virtual Trostel::CDuiString FolderTitle(CListNode* node);
  virtual void InitRoot(CListNode* root) { (void)root; }

  CListNode* m_root = nullptr;
  int m_scrollSpeed = 0;
  int m_scrollSteps = 0;
  int m_stepsLeft = 0;
  RECT m_textPadding{0, 0, 0, 0};
  int m_levelIndent = 10;
  Trostel::CDuiString m_expandLabel;
  Trostel::CDuiString m_collapseLabel;
  Trostel::CPaintManagerUI* m_manager;
  Trostel::CDialogBuilder m_templateBuilder;

 private:
  void NewRoot();
  void ScrollStep();
};
