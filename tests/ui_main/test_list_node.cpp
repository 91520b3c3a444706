// The node tree beside the list rows: insertion order, folders, removal,
// the refused container operations and the smooth wheel scrolling.
#include <gtest/gtest.h>

#include "UiHarness.h"
#include "ui/main/ListNode.h"

using namespace Trostel;

namespace {

// FillRow looks the label up by the name nickname and writes to it at once, so any template that
// yields a row must hold a label so named.
const wchar_t kTemplate[] =
    L"<ListContainerElement><HorizontalLayout><Label name=\"nickname\"/></HorizontalLayout></ListContainerElement>";

class TreeList : public CNodeListUI {
 public:
  // The expand label stands before the name of an open folder and the collapse label before that
  // of a closed one; the title checks below expect exactly these strings in front of the key.
  explicit TreeList(CPaintManagerUI* pm) : CNodeListUI(pm) {
    m_expandLabel = L"<i list_friend_d.png>";
    m_collapseLabel = L"<i list_friend_u.png>";
  }
  // A null parent puts the node under the root, at level 0. The folder argument sets hasChild as
  // well, and hasChild is what FillRow tests when it picks the title. The result is null when the
  // template gives no row.
  CListNode* AddNode(const std::wstring& key, bool folder, CListNode* parent = nullptr) {
    ListNodeData item;
    item.folder = folder;
    item.hasChild = folder;
    item.text1 = key;
    return AddNodeRow(item, parent, m_template, 22);
  }
  int parses = 0;
  // Replaceable, so that a test can point it at bad markup before it adds a row.
  LPCTSTR m_template = kTemplate;

 protected:
  void FillRow(CListNode* node) override {
    auto* label = static_cast<CLabelUI*>(m_manager->FindSubControlByName(node->row(), L"nickname"));
    label->SetText(node->data().hasChild ? FolderTitle(node) : CDuiString(node->data().text1.c_str()));
  }
};

// pm comes before list because members are built in declaration order and the initialiser of list
// passes pm's address.
struct ListFixture : ::testing::Test {
  CPaintManagerUI pm;
  TreeList* list = new TreeList(&pm);
  void SetUp() override {
    pm.AttachDialog(list);
    pm.SetClientSize({200, 100});
  }
  // Reads the flat rows in list order rather than the tree, so a test sees where each row really
  // landed. The key is reached through the node pointer kept in the row's tag, so this suits only
  // lists whose rows all came from AddNode.
  std::vector<std::wstring> Rows(bool visibleOnly = false) {
    std::vector<std::wstring> keys;
    for (int i = 0; i < list->GetCount(); ++i) {
      CControlUI* row = list->GetItemAt(i);
      if (visibleOnly && !row->IsVisible()) continue;
      keys.push_back(reinterpret_cast<CListNode*>(row->GetTag())->data().text1);
    }
    return keys;
  }
};

// In the checks, Keys{...} stands in an extra pair of parentheses; without them its commas would
// split the macro's arguments.
typedef std::vector<std::wstring> Keys;

}  // namespace

// B already exists when A1 arrives, so A1 goes in at row 1, between the two. A1x then takes row 2,
// and A2 has to pass both A1 and A1x to land at row 3, still ahead of B.
TEST_F(ListFixture, ChildrenFollowTheirParentsWholeSubtree) {
  CListNode* a = list->AddNode(L"A", true);
  CListNode* b = list->AddNode(L"B", true);
  CListNode* a1 = list->AddNode(L"A1", true, a);
  list->AddNode(L"A1x", false, a1);
  list->AddNode(L"A2", false, a);
  list->AddNode(L"B1", false, b);
  EXPECT_EQ(Rows(), (Keys{L"A", L"A1", L"A1x", L"A2", L"B", L"B1"}));
  // Levels count up from the root's -1, so A is 0 and A1 is 1.
  EXPECT_EQ(a1->data().level, 1);
  EXPECT_EQ(CListNode::LastDescendant(a)->data().text1, L"A2");
  // A leaf has nothing below it and counts as its own last descendant.
  EXPECT_EQ(CListNode::LastDescendant(a1->children()[0]), a1->children()[0]);
  // Children of collapsed folders start hidden.
  EXPECT_EQ(Rows(true), (Keys{L"A", L"B"}));
}

// Opening a folder shows its direct children and goes into a subfolder only if that one is open
// itself, so A1x stays hidden at first. Closing A hides the rows below it but leaves A1's own
// state alone.
TEST_F(ListFixture, ExpandingKeepsCollapsedSubFoldersClosed) {
  CListNode* a = list->AddNode(L"A", true);
  CListNode* a1 = list->AddNode(L"A1", true, a);
  list->AddNode(L"A1x", false, a1);
  list->AddNode(L"A2", false, a);
  list->SetChildVisible(a, true);
  EXPECT_EQ(Rows(true), (Keys{L"A", L"A1", L"A2"}));
  auto* title = static_cast<CLabelUI*>(pm.FindSubControlByName(a->row(), L"nickname"));
  EXPECT_STREQ(title->GetText(), L"<i list_friend_d.png>A");
  // The title is markup, so the label must have HTML display on for the picture to be drawn.
  EXPECT_TRUE(title->IsShowHtml());
  list->SetChildVisible(a1, true);
  EXPECT_EQ(Rows(true), (Keys{L"A", L"A1", L"A1x", L"A2"}));
  list->SetChildVisible(a, false);
  EXPECT_EQ(Rows(true), (Keys{L"A"}));
  EXPECT_STREQ(title->GetText(), L"<i list_friend_u.png>A");
  list->SetChildVisible(a, true);  // A1 stayed expanded
  EXPECT_EQ(Rows(true), (Keys{L"A", L"A1", L"A1x", L"A2"}));
  // Null is ignored, and the root cannot be closed.
  list->SetChildVisible(nullptr, true);
  list->SetChildVisible(list->GetRoot(), false);
  EXPECT_TRUE(list->GetRoot()->data().childVisible);
}

// The whole subtree goes, rows and nodes alike: four rows leave and the root keeps only B. Null
// and the root itself are refused.
TEST_F(ListFixture, RemovingAFolderTakesItsRows) {
  CListNode* a = list->AddNode(L"A", true);
  for (auto* key : {L"1", L"2", L"3"}) list->AddNode(key, false, a);
  list->AddNode(L"B", false);
  EXPECT_TRUE(list->RemoveNode(a));
  EXPECT_EQ(Rows(), (Keys{L"B"}));
  EXPECT_EQ(list->GetRoot()->num_children(), 1);
  EXPECT_FALSE(list->RemoveNode(nullptr));
  EXPECT_FALSE(list->RemoveNode(list->GetRoot()));
}

// A container element added directly would be a row with no node behind it, so Add and AddAt
// return false for it. Other element kinds, such as the list label, may come and go freely.
TEST_F(ListFixture, RowsEnterAndLeaveOnlyThroughNodes) {
  list->AddNode(L"A", false);
  auto* element = new CListContainerElementUI;
  auto* lower = new CListContainerElementUI;
  // Reports its class name in lower case, so the refusal is checked for that spelling too.
  struct LowerCase : CListContainerElementUI {
    LPCTSTR GetClass() const override { return L"listcontainerelementui"; }
  };
  auto* lowerClass = new LowerCase;
  EXPECT_FALSE(list->Add(element));
  EXPECT_FALSE(list->AddAt(lower, 0));
  EXPECT_FALSE(list->Add(lowerClass));
  EXPECT_FALSE(list->Add(nullptr));
  // A refused element still belongs to the caller, which has to delete it; the accepted label
  // below passes to the list.
  delete element;
  delete lower;
  delete lowerClass;
  auto* label = new CListLabelElementUI;
  EXPECT_TRUE(list->Add(label));
  EXPECT_EQ(list->GetCount(), 2);
  // Row 0 belongs to node A and row 1 is the plain label. Index 7 lies past both.
  EXPECT_FALSE(list->RemoveAt(0));  // a node's row
  EXPECT_FALSE(list->RemoveAt(7));
  EXPECT_FALSE(list->Remove(list->GetItemAt(0)));
  EXPECT_TRUE(list->RemoveAt(1));
  // RemoveAll also takes the rows that RemoveAt refuses, and leaves a usable root: the next node
  // starts at level 0 again.
  list->RemoveAll();
  EXPECT_EQ(list->GetCount(), 0);
  CListNode* fresh = list->AddNode(L"new", false);
  ASSERT_NE(fresh, nullptr);
  EXPECT_EQ(fresh->data().level, 0);
  EXPECT_EQ(list->GetRoot()->data().level, -1);
}

// The first template does not parse, as its Label is never closed; the second parses, but its
// outermost element is no row container. Either way neither a row nor a node may stay behind, or
// the two would fall out of step.
TEST_F(ListFixture, TemplateFailuresAddNothing) {
  list->m_template = L"<ListContainerElement><Label></ListContainerElement>";
  EXPECT_EQ(list->AddNode(L"A", false), nullptr);
  list->m_template = L"<Label name=\"notarow\"/>";
  EXPECT_EQ(list->AddNode(L"A", false), nullptr);
  EXPECT_EQ(list->GetCount(), 0);
  EXPECT_EQ(list->GetRoot()->num_children(), 0);
}

TEST_F(ListFixture, SortingMovesRootRows) {
  for (auto* key : {L"c", L"a", L"b"}) list->AddNode(key, false);
  // The node vector is sorted along with the rows. Had it kept the insertion order c, a, b, the
  // swap of its first and third entries below would put b in front, not c.
  list->SortNodes([](CListNode* x, CListNode* y) { return x->data().text1 < y->data().text1; });
  EXPECT_EQ(Rows(), (Keys{L"a", L"b", L"c"}));
  auto& children = list->GetRoot()->children();
  CListNode::SwapNodeEntries(children, children[0], children[2]);
  EXPECT_EQ(children[0]->data().text1, L"c");
  CListNode stranger;
  CListNode::SwapNodeEntries(children, children[0], &stranger);  // not both present: nothing
  EXPECT_EQ(children[0]->data().text1, L"c");
  // Removing a node that is not among the parent's children leaves them as they were.
  CListNode::RemoveChild(list->GetRoot(), &stranger);
  EXPECT_EQ(children.size(), 3u);
}

// The smooth scroll runs on a timer, so this test needs a real window. The window is created,
// driven and destroyed through ui.Get and ui.Run, which carry the lambda to the UI thread.
TEST(ListScroll, WheelSpeedsUpAndStopsAtTheEnds) {
  trostel_test::UiHarness ui(20.0);
  struct Window : WindowImplBase {
    LPCTSTR GetWindowClassName() const override { return L"ListWindow"; }
    CDuiString GetSkinFolder() override { return CDuiString(); }
    CDuiString GetSkinFile() override { return L"<Window size=\"200,100\"><TreeList name=\"list\" vscrollbar=\"true\"/></Window>"; }
    // TreeList is a tag of this test alone, so the window has to build the control itself, with
    // its own paint manager.
    CControlUI* CreateControl(LPCTSTR name) override {
      return wcscmp(name, L"TreeList") == 0 ? new TreeList(&m_PaintManager) : nullptr;
    }
  };
  Window* w = ui.Get<Window*>([] {
    auto* window = new Window;
    window->Create(nullptr, L"list", WS_VISIBLE | WS_POPUP, 0, 0, 0, 200, 100);
    return window;
  });
  ui.RunUntilIdle();
  TreeList* list = ui.Get<TreeList*>([w] { return static_cast<TreeList*>(w->GetPaintManager().FindControl(L"list")); });
  ui.Run([list] {
    for (int i = 0; i < 40; ++i) list->AddNode(std::to_wstring(i), false);
  });
  ui.RunUntilIdle();
  // Only the sign of delta counts: negative sends wParam 1, which scrolls down with a negative
  // speed, and positive sends 0.
  auto wheel = [&](int delta) {
    ui.Run([&] {
      TEventUI event;
      event.Type = UIEVENT_SCROLLWHEEL;
      event.wParam = delta < 0 ? 1 : 0;
      list->DoEvent(event);
    });
  };
  // Two notches in one pass of the UI thread, so no timer step falls between
  // them however loaded the machine: the second adds its -8 to the running
  // scroll's -8.
  int first = 0, steps = 0, second = 0;
  ui.Run([&] {
    TEventUI event;
    event.Type = UIEVENT_SCROLLWHEEL;
    event.wParam = 1;
    list->DoEvent(event);
    first = list->ScrollSpeed();
    steps = list->ScrollSteps();
    list->DoEvent(event);
    second = list->ScrollSpeed();
  });
  EXPECT_EQ(first, -8);
  // One notch sets ten steps to run; the wait for the bottom takes a count of 0 as the end of the
  // scroll.
  EXPECT_EQ(steps, 10);
  EXPECT_EQ(second, -16);
  // Twenty more notches of -8 would add -160 to the -16 already there; the speed stops at -100
  // instead.
  for (int i = 0; i < 20; ++i) wheel(-120);
  EXPECT_EQ(ui.Get<int>([list] { return list->ScrollSpeed(); }), -100);
  // Run to the bottom: the scroll stops there and the timer ends.
  ASSERT_TRUE(ui.WaitFor([list] { return list->ScrollSteps() == 0; }, 20000));
  EXPECT_EQ(ui.Get<LONG>([list] { return list->GetScrollPos().cy; }),
            ui.Get<LONG>([list] { return list->GetScrollRange().cy; }));
  // The timer's steps moved the bar along.
  EXPECT_EQ(ui.Get<LONG>([list] { return list->GetList()->GetVerticalScrollBar()->GetScrollPos(); }),
            ui.Get<LONG>([list] { return list->GetScrollRange().cy; }));
  EXPECT_FALSE(ui.Get<bool>([&] { return w->GetPaintManager().HasTimer(list, CNodeListUI::kScrollTimer); }));
  wheel(120);
  // The finished scroll leaves no speed behind: added to the old -100, this notch up would give
  // -92.
  EXPECT_EQ(ui.Get<int>([list] { return list->ScrollSpeed(); }), 8);
  // A window can be destroyed only by the thread that created it.
  ui.Run([w] { DestroyWindow(w->GetHWND()); });
}
