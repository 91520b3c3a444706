// Control trees from skins: the builder, attributes, malformed skins and
// layout without a display.
#include <gtest/gtest.h>

#include <filesystem>

#include <trostel/UIlib.h>

#include "TestSupport.h"

using namespace Trostel;

namespace {

// Collects the library's diagnostics for one test.
class LogCapture {
 public:
  // The sink gets this object as its context, so the capture must stay in place while it is
  // registered. Captures do not nest: the destructor clears the sink and does not bring back an
  // earlier one.
  LogCapture() { SetLogSink(&LogCapture::Sink, this); }
  ~LogCapture() { SetLogSink(nullptr, nullptr); }
  bool Contains(const std::wstring& part) const {
    for (const auto& line : lines) {
      if (line.find(part) != std::wstring::npos) return true;
    }
    return false;
  }
  std::vector<std::wstring> lines;

 private:
  // Static, because the sink is a plain function with a context pointer. The line is copied, so it
  // can be searched after the call has returned.
  static void Sink(LPCTSTR line, void* context) { static_cast<LogCapture*>(context)->lines.emplace_back(line); }
};

class CustomUI : public CLabelUI {
 public:
  // Differs from the tag name Custom, so a test can tell the class of the control from the tag
  // that asked for it.
  LPCTSTR GetClass() const override { return L"CustomUI"; }
};

struct Factory : IDialogBuilderCallback {
  // Null means that the callback does not know the tag, and the builder then treats it as unknown.
  CControlUI* CreateControl(LPCTSTR className) override {
    return wcscmp(className, L"Custom") == 0 ? new CustomUI : nullptr;
  }
};

// A paint manager without a window, laid out at a given client size.
struct Tree {
  CPaintManagerUI pm;
  CDialogBuilder builder;
  CControlUI* root = nullptr;
  // The order matters: the root is attached and the client size set by hand before UpdateLayout,
  // which has no window to ask for a size. When the skin fails, root stays null and the manager
  // has no dialog.
  Tree(const wchar_t* xml, SIZE client = {400, 300}, IDialogBuilderCallback* callback = nullptr) {
    root = builder.Create(STRINGorID(xml), nullptr, callback, &pm);
    if (root) pm.AttachDialog(root);
    pm.SetClientSize(client);
    pm.UpdateLayout();
  }
  CControlUI* operator[](const wchar_t* name) { return pm.FindControl(name); }
  // The name must exist in the tree. For a control that may be missing, the index operator gives a
  // null pointer to test.
  RECT Pos(const wchar_t* name) { return pm.FindControl(name)->GetPos(); }
};

// Uses EXPECT, not ASSERT, so one wrong edge does not hide the other three.
void ExpectRect(const RECT& rc, int l, int t, int r, int b, const char* what) {
  EXPECT_EQ(rc.left, l) << what;
  EXPECT_EQ(rc.top, t) << what;
  EXPECT_EQ(rc.right, r) << what;
  EXPECT_EQ(rc.bottom, b) << what;
}

}  // namespace

// The Default element holds an attribute list inside an attribute, with its quotes escaped. It
// applies to each CheckBox, so the check box gets its height and text padding without naming them
// itself.
TEST(Builder, WindowAttributesFontsAndDefaults) {
  Tree t(LR"(<?xml version="1.0" encoding="utf-8"?>
<Window size="255,122" sizebox="4,4,4,4" caption="0,0,0,30" roundcorner="4,4" mininfo="200,100">
  <Font name="宋体" size="16" bold="false" italic="false" />
  <Font name="Arial" size="12" bold="true" />
  <Default name="CheckBox" value="height=&quot;20&quot; align=&quot;left&quot; textpadding=&quot;20,0,0,0&quot;" />
  <VerticalLayout name="root">
    <CheckBox name="check" text="记住" />
    <Label name="title" text="提示" font="1" extpadding="3" height1="9" />
  </VerticalLayout>
</Window>)");
  ASSERT_NE(t.root, nullptr);
  EXPECT_EQ(t.pm.GetInitSize().cx, 255);
  EXPECT_EQ(t.pm.GetCaptionRect().bottom, 30);
  EXPECT_EQ(t.pm.GetSizeBox().left, 4);
  EXPECT_EQ(t.pm.GetRoundCorner().cy, 4);
  EXPECT_EQ(t.pm.GetMinInfo().cx, 200);
  // Stops here on a wrong count, because the lines below follow the pointers for fonts 0 and 1.
  ASSERT_EQ(t.pm.GetFontCount(), 2);
  EXPECT_EQ(t.pm.GetFont(0)->iSize, 16);
  EXPECT_TRUE(t.pm.GetFont(1)->bBold);
  // CJK family names come down to one font.
  EXPECT_STREQ(t.pm.GetFont(0)->sFontName, t.pm.GetDefaultFontInfo()->sFontName);
  auto* check = static_cast<CCheckBoxUI*>(t[L"check"]);
  ASSERT_NE(check, nullptr);
  EXPECT_EQ(check->GetFixedHeight(), 20);
  EXPECT_EQ(check->GetTextPadding().left, 20);
  EXPECT_STREQ(t[L"title"]->GetText(), L"提示");
  // The font attribute is an index into the Font elements in the order they stand, counted from 0,
  // so 1 is the Arial one.
  EXPECT_EQ(static_cast<CLabelUI*>(t[L"title"])->GetFont(), 1);
}

TEST(Builder, MarkupParsedOnceBuildsIndependentTrees) {
  CPaintManagerUI pm;
  CDialogBuilder builder;
  CControlUI* first =
      builder.Create(STRINGorID(L"<ListContainerElement height=\"22\"><Label name=\"nickname\" text=\"a\"/></ListContainerElement>"),
                     nullptr, nullptr, &pm);
  ASSERT_NE(first, nullptr);
  ASSERT_TRUE(builder.GetMarkup()->IsValid());
  // This overload takes no skin: it builds again from the mark-up that the first call left in the
  // builder.
  CControlUI* second = builder.Create(nullptr, &pm);
  ASSERT_NE(second, nullptr);
  EXPECT_NE(first, second);
  auto* a = static_cast<CContainerUI*>(first)->GetItemAt(0);
  auto* b = static_cast<CContainerUI*>(second)->GetItemAt(0);
  // Changing one tree must not show in the other, since they share the parsed mark-up but no
  // controls.
  a->SetText(L"changed");
  EXPECT_STREQ(b->GetText(), L"a");
  EXPECT_EQ(second->GetFixedHeight(), 22);
  // Neither root was attached to the manager, so the test deletes both itself.
  delete first;
  delete second;
}

TEST(Builder, CustomControlsAndUnknownTags) {
  LogCapture log;
  Factory factory;
  Tree t(L"<Window><HorizontalLayout><Custom name=\"mine\" text=\"x\"/><Gadget name=\"nope\"><Label name=\"inner\"/></Gadget>"
         L"<Label name=\"after\"/></HorizontalLayout></Window>",
         {400, 300}, &factory);
  ASSERT_NE(t[L"mine"], nullptr);
  EXPECT_STREQ(t[L"mine"]->GetClass(), L"CustomUI");
  EXPECT_EQ(t[L"nope"], nullptr);
  // An unknown tag is dropped together with everything inside it, while the sibling after it is
  // still built.
  EXPECT_EQ(t[L"inner"], nullptr);
  EXPECT_NE(t[L"after"], nullptr);
  EXPECT_TRUE(log.Contains(L"Gadget"));
}

TEST(Builder, MalformedSkinsLoadWhatTheyCan) {
  struct Case {
    const wchar_t* xml;
    bool builds;
    // The text that some diagnostic must contain; null leaves the log unchecked.
    const wchar_t* logged;
  } cases[] = {
      {L"<Window><VerticalLayout><Label name=\"a\"></VerticalLayout></Window>", false, L"skin"},
      {L"<", false, L"skin"},
      {L"<Window></Window>", false, nullptr},
      // Controls inside a control that holds none are skipped.
      {L"<Window><Label name=\"a\"><Label name=\"b\"/></Label></Window>", true, L"holds no controls"},
      {L"<Window><Button name=\"a\" normalimage=\"file='x.png' source='1\"/></Window>", true, L"bad image string"},
      {L"<Window><Label name=\"a\" width=\"abc\" height=\"-5\" padding=\"1,,x\" bkcolor=\"#zz\"/></Window>", true, nullptr},
  };
  for (const auto& c : cases) {
    // A fresh capture for each case, so a message from an earlier skin cannot satisfy a later one.
    LogCapture log;
    CPaintManagerUI pm;
    CDialogBuilder builder;
    CControlUI* root = builder.Create(STRINGorID(c.xml), nullptr, nullptr, &pm);
    EXPECT_EQ(root != nullptr, c.builds) << c.xml;
    if (c.logged) {
      EXPECT_TRUE(log.Contains(c.logged)) << c.xml;
    }
    if (root) pm.AttachDialog(root);
  }
}

TEST(Builder, SkinFilesResolveBackslashesAndLetterCase) {
  testsupport::TempDir dir;
  std::filesystem::create_directories(dir.path() + "/Skin/Sub");
  testsupport::WriteFile(dir.path() + "/Skin/Sub/Login_Frame.xml",
                         "\xEF\xBB\xBF<Window size=\"10,20\"><Label name=\"hello\" text=\"\xE4\xBD\xA0\"/></Window>");
  // The directory on disk is Skin, and the path asks for skin. The lookup therefore has to ignore
  // letter case in the resource path too, not just in the file name.
  CPaintManagerUI::SetResourcePath(platform::WindowsPath(dir.path() + "/skin/").c_str());
  CPaintManagerUI pm;
  CDialogBuilder builder;
  // The literal holds two backslashes in a row, so doubled separators must work as well as the
  // different letter case.
  CControlUI* root = builder.Create(STRINGorID(L"sub\\\\login_frame.XML"), nullptr, nullptr, &pm);
  ASSERT_NE(root, nullptr);
  pm.AttachDialog(root);
  EXPECT_STREQ(pm.FindControl(L"hello")->GetText(), L"你");
  // Starts after the good load, so only the missing file can have written the line looked for
  // below.
  LogCapture log;
  EXPECT_EQ(builder.Create(STRINGorID(L"missing.xml"), nullptr, nullptr, &pm), nullptr);
  EXPECT_TRUE(log.Contains(L"missing.xml"));
  CPaintManagerUI::SetResourcePath(L"");
}

TEST(Builder, FirstControlKeepsAName) {
  Tree t(L"<Window><VerticalLayout><Label name=\"reason\" text=\"1\"/><Label name=\"reason\" text=\"2\"/></VerticalLayout></Window>");
  EXPECT_STREQ(t[L"reason"]->GetText(), L"1");
  // A control renamed later is found under its new name.
  auto* root = static_cast<CContainerUI*>(t.root);
  // Renaming after the tree is attached must update the manager's lookup by name, not just the
  // control.
  root->GetItemAt(1)->SetAttribute(L"name", L"other");
  EXPECT_STREQ(t[L"other"]->GetText(), L"2");
  // The index counts matches from 0, so 1 is the second label, the one just renamed.
  EXPECT_STREQ(t.pm.FindSubControlByClass(t.root, L"LabelUI", 1)->GetText(), L"2");
  EXPECT_EQ(t.pm.FindSubControlByName(t.root, L"reason"), root->GetItemAt(0));
}

TEST(Layout, VerticalFixedAutoMinMaxPaddingInset) {
  Tree t(L"<Window><VerticalLayout name=\"root\" inset=\"10,5,10,5\" childpadding=\"4\">"
         L"<Control name=\"fixed\" height=\"30\" padding=\"2,3,4,5\"/>"
         L"<Control name=\"auto1\"/>"
         L"<Control name=\"auto2\" maxheight=\"40\"/>"
         L"<Control name=\"narrow\" height=\"20\" width=\"100\"/>"
         L"<Control name=\"hidden\" height=\"50\" visible=\"false\"/>"
         L"</VerticalLayout></Window>",
         {400, 300});
  // 290 high inside the inset; fixed 30+3+5, 20, three gaps of 4 -> 220 to share;
  // auto2 is held at 40, auto1 takes the rest.
  ExpectRect(t.Pos(L"fixed"), 12, 8, 386, 38, "fixed");
  // The top is 38 for the end of the fixed control, 5 for its bottom padding and a gap of 4. The
  // height is 220 less the 40 of the other automatic control, so 180.
  ExpectRect(t.Pos(L"auto1"), 10, 47, 390, 227, "auto1");
  ExpectRect(t.Pos(L"auto2"), 10, 231, 390, 271, "auto2");
  // The last visible control ends at 295, exactly at the bottom inset. The hidden one takes
  // neither height nor a gap.
  ExpectRect(t.Pos(L"narrow"), 10, 275, 110, 295, "narrow");
}

TEST(Layout, HorizontalMinimumAndAutoWidthLabel) {
  Tree t(L"<Window><HorizontalLayout>"
         L"<Label name=\"auto\" text=\"abcd\" autocalcwidth=\"true\" textpadding=\"2,0,3,0\"/>"
         L"<Control name=\"fill\" minwidth=\"500\"/>"
         L"<Control name=\"rest\"/>"
         L"</HorizontalLayout></Window>",
         {400, 300});
  // Four characters of the 12-pixel default font.
  ExpectRect(t.Pos(L"auto"), 0, 0, 29, 300, "auto");
  // A minimum width wins over the space available: 500 is kept although the window is 400 wide.
  EXPECT_EQ(t.Pos(L"fill").right - t.Pos(L"fill").left, 500);
  // Nothing is left to share, and the width stops at 0 instead of turning negative.
  EXPECT_EQ(t.Pos(L"rest").right - t.Pos(L"rest").left, 0);
}

TEST(Layout, TileColumnsAndRows) {
  Tree t(L"<Window><TileLayout name=\"tiles\" columns=\"3\" childpadding=\"10\">"
         L"<Control name=\"a\" height=\"20\"/><Control name=\"b\" height=\"40\"/><Control name=\"c\"/>"
         L"<Control name=\"d\" height=\"30\"/></TileLayout></Window>",
         {320, 300});
  // Two gaps of 10 leave 300 of the 320 pixels, so each of the three columns is 100 wide.
  ExpectRect(t.Pos(L"a"), 0, 0, 100, 20, "a");
  ExpectRect(t.Pos(L"b"), 110, 0, 210, 40, "b");
  ExpectRect(t.Pos(L"c"), 220, 0, 320, 40, "c");  // as tall as its row
  // The second row starts below the tallest control of the first, at 40 plus the gap of 10.
  ExpectRect(t.Pos(L"d"), 0, 50, 100, 80, "d");
}

TEST(Layout, TabShowsOnePageAndFloatsUsePos) {
  Tree t(L"<Window><TabLayout name=\"tabs\" selectedid=\"1\">"
         L"<Container name=\"p0\"/><Container name=\"p1\"><Control name=\"f\" float=\"true\" pos=\"5,6,25,16\"/></Container>"
         L"</TabLayout></Window>",
         {200, 100});
  auto* tabs = static_cast<CTabLayoutUI*>(t[L"tabs"]);
  EXPECT_EQ(tabs->GetCurSel(), 1);
  EXPECT_FALSE(t[L"p0"]->IsVisible());
  EXPECT_TRUE(t[L"p1"]->IsVisible());
  // The page lies at the window's origin, so the expected rectangle equals the pos attribute.
  ExpectRect(t.Pos(L"f"), 5, 6, 25, 16, "float");
  tabs->SelectItem(0);
  EXPECT_TRUE(t[L"p0"]->IsVisible());
  // The control was not hidden itself: it reports invisible because its page is no longer the
  // selected one.
  EXPECT_FALSE(t[L"f"]->IsVisible());
}

TEST(Layout, ScrollRangeOfAList) {
  Tree t(L"<Window><List name=\"list\"/></Window>", {200, 100});
  auto* list = static_cast<CListUI*>(t[L"list"]);
  for (int i = 0; i < 10; ++i) {
    auto* row = new CListContainerElementUI;
    row->SetFixedHeight(25);
    list->Add(row);
  }
  // The rows came after the layout done by the Tree constructor, so the scroll range needs another
  // pass.
  t.pm.UpdateLayout();
  // Ten rows of 25 make 250, less the 100 of the view.
  EXPECT_EQ(list->GetScrollRange().cy, 150);
  list->SetScrollPos({0, 500});
  // A position beyond the range is held at its end, so 500 becomes 150.
  EXPECT_EQ(list->GetScrollPos().cy, 150);
  // Row positions include the scrolling: the last row ends at 250 in the content and at 100 in the
  // view.
  EXPECT_EQ(list->GetItemAt(9)->GetPos().bottom, 100);
  list->EnsureVisible(0);
  EXPECT_EQ(list->GetScrollPos().cy, 0);
  EXPECT_EQ(list->GetItemAt(0)->GetPos().top, 0);
}
