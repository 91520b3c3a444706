// The attribute tables of the control classes and the skin check built on
// them: what each class reads (with its bases), and what CheckSkin reports.
#include <gtest/gtest.h>

#include <set>

#include <trostel/UIlib.h>

using namespace Trostel;

namespace {

// Looks at the attribute names from both ends: first the table found for a tag, then the check
// that walks a skin and reports what the tables do not know, and last the controls that take the
// attributes. A lookup for a class also answers for its bases, so CheckBox knows names of Option,
// Label and Control. CheckSkin separates two outcomes: its return value tells whether the skin
// could be read, and the report collects problems and control names.
TEST(AttributeTables, ClassesKnowTheirOwnAndTheirBasesNames) {
  struct Case {
    const wchar_t* tag;
    const wchar_t* attribute;
    bool known;
  };
  const Case cases[] = {
      {L"Control", L"pos", true},
      {L"Control", L"bkcolor1", true},
      {L"Control", L"height1", false},
      {L"Label", L"textpadding", true},
      {L"Label", L"normalimage", false},
      {L"Text", L"showhtml", true},
      {L"Button", L"extpadding", false},
      {L"Option", L"selectedimage", true},
      {L"Option", L"normalimage", true},  // from Button
      {L"CheckBox", L"group", true},      // from Option
      {L"CheckBox", L"multiline", true},  // from Label
      {L"CheckBox", L"name", true},       // from Control
      {L"Progress", L"value", true},
      {L"Edit", L"maxchar", true},
      {L"Edit", L"wantreturn", false},
      {L"RichEdit", L"wantreturn", true},
      {L"VerticalLayout", L"childpadding", true},
      {L"HorizontalLayout", L"inset", true},
      {L"TileLayout", L"columns", true},
      {L"TabLayout", L"selectedid", true},
      {L"TabLayout", L"columns", false},
      {L"List", L"itemselectedbkcolor", true},
      {L"Menu", L"itemselectedbkcolor", true},
      {L"ListHeaderItem", L"hotimage", true},
      {L"ListElement", L"selected", true},
      {L"ListContainerElement", L"selected", false},
      {L"MenuElement", L"inset", true},
      {L"Combo", L"dropboxsize", true},
      {L"WebBrowser", L"autonavi", true},
      {L"Window", L"caption", true},
      {L"Window", L"pos", false},
      {L"Font", L"bold", true},
      {L"Default", L"value", true},
      {L"Include", L"count", true},
      {L"Image", L"name", false},
  };
  for (const Case& c : cases) {
    const CAttributeNames* names = CDialogBuilder::GetAttributeNames(c.tag);
    // An unknown tag gives a null table, so this must stop the test before the table is used.
    ASSERT_NE(names, nullptr) << c.tag;
    EXPECT_EQ(names->Knows(c.attribute), c.known) << c.tag << " " << c.attribute;
  }
  EXPECT_EQ(CDialogBuilder::GetAttributeNames(L"Gadget"), nullptr);
  EXPECT_EQ(CDialogBuilder::GetAttributeNames(L"button"), nullptr);  // tags are case-sensitive
}

TEST(AttributeTables, ListTheClassOwnNamesBeforeTheBases) {
  const CAttributeNames* option = CDialogBuilder::GetAttributeNames(L"Option");
  ASSERT_NE(option, nullptr);
  // The order runs from the class outwards: Option's own "group" comes first and a base's name
  // last. Comparing the size with that of a set shows that no name is listed twice along the
  // chain.
  std::vector<std::wstring> names = option->GetNames();
  ASSERT_FALSE(names.empty());
  EXPECT_EQ(names.front(), L"group");
  EXPECT_EQ(names.back(), L"virtualwnd");
  EXPECT_EQ(std::set<std::wstring>(names.begin(), names.end()).size(), names.size());
  EXPECT_STREQ(option->GetBase()->GetClassName(), L"Button");
}

TEST(SkinCheck, ReportsWhatTheBuilderWouldSkipOrIgnore) {
  // Mixes good and bad names so that each problem has one cause. The Default elements are checked
  // inside their value: "heigth" is looked up in the table of the class that the Default names.
  const wchar_t* skin =
      LR"(<?xml version="1.0" encoding="utf-8"?>
<Window size="300,200" sizebx="4,4,4,4">
  <Font name="宋体" size="12" bolt="true"/>
  <Default name="Button" value="height=&quot;20&quot; heigth=&quot;3&quot;"/>
  <Default name="Gizmo" value="height=&quot;20&quot;"/>
  <VerticalLayout>
    <Button name="ok" text="OK" extpadding="4"/>
    <Gadget name="g"><Label name="inner"/></Gadget>
    <Custom name="mine" text="x" textpadding="1,1,1,1" weird="1"/>
    <Label name="title" height1="9"/>
  </VerticalLayout>
</Window>)";
  TSkinReport report;
  // The map lets a tag the builder does not know borrow the table of a known class. Custom is read
  // as a Label, so textpadding passes and "weird" is reported.
  ASSERT_TRUE(CheckSkin(skin, report, {{L"Custom", L"Label"}}));
  // Problems come in document order, each with the path from the root and the element's name in
  // brackets if it has one. The unknown Gadget gives a single entry, and the Label inside it is
  // not looked at.
  const std::vector<std::wstring> expected = {
      L"Window: unknown attribute \"sizebx\"",
      L"Window/Font[宋体]: unknown attribute \"bolt\"",
      L"Window/Default[Button]: unknown attribute \"heigth\"",
      L"Window/Default[Gizmo]: no control class \"Gizmo\"",
      L"Window/VerticalLayout/Button[ok]: unknown attribute \"extpadding\"",
      L"Window/VerticalLayout/Gadget[g]: unknown element",
      L"Window/VerticalLayout/Custom[mine]: unknown attribute \"weird\"",
      L"Window/VerticalLayout/Label[title]: unknown attribute \"height1\"",
  };
  EXPECT_EQ(report.problems, expected);
  // Names of controls only: not the font's, not inside a skipped element.
  EXPECT_EQ(report.names, (std::vector<std::wstring>{L"ok", L"mine", L"title"}));
}

TEST(SkinCheck, CleanSkinsPassAndBrokenOnesAreRefused) {
  TSkinReport clean;
  ASSERT_TRUE(CheckSkin(L"<Window size=\"200,100\" caption=\"0,0,0,30\"><Include source=\"x.xml\" count=\"2\"/>"
                        L"<HorizontalLayout inset=\"1,1,1,1\"><Option name=\"a\" group=\"g\" selected=\"true\" "
                        L"normalimage=\"n.png\" textcolor=\"#FF000000\" width=\"20\"/></HorizontalLayout></Window>",
                        clean));
  // The message is evaluated when the check fails, and then the list has a first entry, so front()
  // is not called on an empty vector.
  EXPECT_TRUE(clean.problems.empty()) << clean.problems.front().c_str();
  EXPECT_EQ(clean.names, std::vector<std::wstring>{L"a"});

  TSkinReport broken;
  // The Label is never closed, so the document cannot be parsed. A null skin is refused in the
  // same way.
  EXPECT_FALSE(CheckSkin(L"<Window><Label name=\"a\"></Window>", broken));
  EXPECT_FALSE(CheckSkin(nullptr, broken));
}

TEST(SkinCheck, TheTablesStillDriveTheAttributes) {
  CListUI list;
  list.SetAttribute(L"itemtextcolor", L"#FF112233");
  list.SetAttribute(L"itemtextcolor", L"bad");  // unparsable: the colour stays
  EXPECT_EQ(list.GetListInfo()->dwTextColor, 0xFF112233u);
  // Names of the base classes reach them through the chain.
  COptionUI option;
  // One list may mix double and single quotes. The last name, which Button's table lacks, does not
  // keep the others from being applied.
  option.ApplyAttributeList(L"name=\"o\" selected=\"true\" width='30' extpadding=\"3\"");
  EXPECT_STREQ(option.GetName(), L"o");
  EXPECT_TRUE(option.IsSelected());
  EXPECT_EQ(option.GetFixedWidth(), 30);
}

}  // namespace
