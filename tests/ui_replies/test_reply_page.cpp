// The quick-reply page in the workbench: the stored groups listed collapsed,
// phrases and groups added through the new-phrase dialog with its checks,
// the row menu with its disabled moves, moves that carry the phrases,
// renames through the editor and deletes without a question.
#include <gtest/gtest.h>

#include <commdlg.h>

#include <trostel/MenuWnd.h>
#include <trostel/RichEdit.h>

#include "ReplyWorkbench.h"
#include "model/EmoticonTable.h"
#include "tests/support/TestSupport.h"
#include "ui/replies/ReplyEditer.h"

using namespace replytest;

namespace {

// Controls are set and read inside ui->Run, ui->Get or a wait's condition. Outcomes are checked on
// two sides: Rows() gives what the page shows, Model() the groups and phrases with their change
// kinds, which still include deleted ones.
class ReplyPage : public ReplyWorkbenchTest {
 protected:
  // Opens the new-phrase dialog as the "新建" button does; its paint manager.
  Trostel::CPaintManagerUI* OpenNewPhraseDialog() {
    // Not a plain Click, because the test must go on to look for the window that this click brings
    // up.
    ClickLater(pm, L"quickreply_new");
    return ui->WaitForWindow(L"NewQuickReply");
  }
  void SetEditText(Trostel::CPaintManagerUI* dialog, LPCTSTR edit, const std::wstring& text) {
    // The cast is unchecked, so `edit` has to name a rich edit that exists in this dialog. Its
    // text is replaced as a whole.
    ui->Run([&] { static_cast<Trostel::CRichEditUI*>(dialog->FindControl(edit))->SetText(text.c_str()); });
  }
  bool DialogOpen(LPCTSTR className) {
    // Compares the window class of every live paint manager; a window that exists but is hidden
    // counts as closed.
    return ui->Get<bool>([className] {
      for (Trostel::CPaintManagerUI* manager : Trostel::CPaintManagerUI::GetWindowManagers()) {
        wchar_t name[64] = {};
        ::GetClassNameW(manager->GetPaintWindow(), name, 64);
        if (std::wstring(name) == className && ::IsWindowVisible(manager->GetPaintWindow())) return true;
      }
      return false;
    });
  }
  // The editor once it has filled its controls.
  Trostel::CPaintManagerUI* WaitForEditor() {
    Trostel::CPaintManagerUI* editor = ui->WaitForWindow(L"REPLY WINDOW");
    // The window can be found before its texts are set, so a title that is no longer empty is the
    // sign that the editor is ready. If the wait fails, the result is null.
    if (!editor || !ui->WaitFor([editor] { return !editor->FindControl(L"lblTitle")->GetText().IsEmpty(); }))
      return nullptr;
    return editor;
  }
  // Chooses a command of the row menu of `text`'s row.
  void MenuCommand(const std::wstring& text, LPCTSTR command) {
    // An ASSERT needs a void function and leaves just this helper, so the calling test goes on
    // after a failure here.
    Trostel::CMenuWnd* menu = RowMenu(Node(text));
    ASSERT_NE(menu, nullptr);
    ASSERT_TRUE(ui->Click(&menu->GetManager(), command));
    // Waiting for idle lets the command finish, so that callers can read the rows and the model
    // right away.
    ui->RunUntilIdle();
  }
};

TEST_F(ReplyPage, ListsTheStoredGroupsCollapsed) {
  ASSERT_TRUE(OpenWithReplies());
  // Two leading blanks mark a phrase under its group, and (hidden) a phrase whose group is
  // collapsed.
  EXPECT_EQ(Rows(), (std::vector<std::wstring>{L"问候", L"  您好，请问有什么可以帮您？ (hidden)",
                                               L"  Hello, how can I help? (hidden)", L"物流",
                                               L"  今天下单明天发货 (hidden)", L"  say HELLO to the courier (hidden)"}));
  EXPECT_EQ(Model(), "问候:0[您好，请问有什么可以帮您？:0,Hello, how can I help?:0]; "
                     "物流:0[今天下单明天发货:0,say HELLO to the courier:0]");
}

TEST_F(ReplyPage, NewPhraseDialogAddsEveryLineToTheChosenGroup) {
  ASSERT_TRUE(OpenWithReplies());
  Trostel::CPaintManagerUI* dialog = OpenNewPhraseDialog();
  ASSERT_NE(dialog, nullptr);
  ASSERT_TRUE(ui->PickDropDownItem(dialog, L"group", 1));
  // One of the three lines is blank and is dropped, the first is trimmed, and two phrases come
  // out.
  SetEditText(dialog, L"comment", L"  第一条  \r\n\r\n第二条");
  ASSERT_TRUE(ui->Click(dialog, L"ok"));
  ASSERT_TRUE(ui->WaitFor([this] { return !DialogOpen(L"NewQuickReply"); }));
  EXPECT_EQ(Model(), "问候:0[您好，请问有什么可以帮您？:0,Hello, how can I help?:0]; "
                     "物流:0[今天下单明天发货:0,say HELLO to the courier:0,第一条:1,第二条:1]");
  // Two groups with two stored phrases each make 6 rows, so the new phrases take indexes 6 and 7.
  // They carry no (hidden), unlike rows of a collapsed group.
  const std::vector<std::wstring> rows = Rows();
  ASSERT_EQ(rows.size(), 8u);
  EXPECT_EQ(rows[6], L"  第一条") << "the group opens to show its new phrases";
  EXPECT_EQ(rows[7], L"  第二条");
}

TEST_F(ReplyPage, NewPhraseDialogRefusesWhatItMustNotAdd) {
  ASSERT_TRUE(OpenWithReplies());
  Trostel::CPaintManagerUI* dialog = OpenNewPhraseDialog();
  ASSERT_NE(dialog, nullptr);
  // Blanks and line breaks alone count as empty. In the last case the good first line does not
  // help: a single line of 301 characters refuses the whole text.
  const struct {
    std::wstring text;
    const wchar_t* message;
  } cases[] = {
      {L"", L"快捷短语不能为空！"},
      {L"  \r\n  ", L"快捷短语不能为空！"},
      {L"好的\r\n" + std::wstring(301, L'长'), L"短语长度超过300字！"},
  };
  for (const auto& c : cases) {
    SetEditText(dialog, L"comment", c.text);
    ClickLater(dialog, L"ok");
    EXPECT_EQ(AnswerBox(), c.message);
  }
  // A new group with an empty name, then one with a name: it becomes the
  // chosen group of the phrases.
  ASSERT_TRUE(ui->Click(dialog, L"newgroup"));
  ClickLater(dialog, L"add");
  EXPECT_EQ(AnswerBox(), L"组名不能为空！");
  ASSERT_TRUE(ui->Type(dialog, L"groupname", L"售后"));
  ASSERT_TRUE(ui->Click(dialog, L"add"));
  // Exactly 300 characters, the longest phrase that passes.
  SetEditText(dialog, L"comment", std::wstring(300, L'满'));
  ASSERT_TRUE(ui->Click(dialog, L"ok"));
  ASSERT_TRUE(ui->WaitFor([this] { return !DialogOpen(L"NewQuickReply"); }));
  EXPECT_EQ(Model().substr(Model().rfind("; ") + 2), "售后:1[" + WideStringToUtf8(std::wstring(300, L'满')) + ":1]");
}

TEST_F(ReplyPage, DialogOpensOnTheNewGroupPanelWhenThereIsNoGroup) {
  // Has to run before the workbench opens, so that the page finds an empty list when it loads the
  // stored groups.
  ASSERT_EQ(0, LocalDAL::CFastReply::AddFastReplyGroup({}));
  ASSERT_TRUE(OpenWithReplies());
  Trostel::CPaintManagerUI* dialog = OpenNewPhraseDialog();
  ASSERT_NE(dialog, nullptr);
  EXPECT_TRUE(ui->Get<bool>([dialog] { return dialog->FindControl(L"addgroup")->IsVisible(); }));
  SetEditText(dialog, L"comment", L"孤零零的短语");
  ClickLater(dialog, L"ok");
  EXPECT_EQ(AnswerBox(), L"请选择短语分组或添加分组！");
  // The refused OK left the dialog open, so the test closes it itself.
  ui->Run([dialog] { ::PostMessageW(dialog->GetPaintWindow(), WM_CLOSE, 0, 0); });
}

TEST_F(ReplyPage, RowMenuDisablesMovesThatCannotHappenAndMovesCarryPhrases) {
  ASSERT_TRUE(OpenWithReplies());
  Trostel::CMenuWnd* menu = RowMenu(Node(L"问候"));
  ASSERT_NE(menu, nullptr);
  // Writes each item as its text and a bar, with (off) before the bar if it is disabled. 问候 is the
  // first group, so its move up is off, while 物流 below it leaves the move down on.
  EXPECT_EQ(ui->Get<std::wstring>([menu] {
    std::wstring items;
    for (Trostel::CMenuElementUI* item : menu->GetItems())
      items += item->GetText().str() + (item->IsEnabled() ? L"|" : L"(off)|");
    return items;
  }),
            L"修改    |删除    |上移    (off)|下移    |");
  ASSERT_TRUE(ui->Click(&menu->GetManager(), L"quickreply_down"));
  ui->RunUntilIdle();
  // 物流 and its two phrases now take rows 0 to 2, so 问候 starts at 3 with its own phrases after it.
  EXPECT_EQ(Rows()[0], L"物流");
  EXPECT_EQ(Rows()[3], L"问候");
  EXPECT_EQ(Rows()[4], L"  您好，请问有什么可以帮您？ (hidden)");
  EXPECT_EQ(Model(), "物流:3[今天下单明天发货:0,say HELLO to the courier:0]; "
                     "问候:3[您好，请问有什么可以帮您？:0,Hello, how can I help?:0]");
  // Phrases move inside their group; the group is marked, the phrases not.
  MenuCommand(L"say HELLO to the courier", L"quickreply_up");
  EXPECT_EQ(Rows()[1], L"  say HELLO to the courier (hidden)");
  EXPECT_EQ(Model().substr(0, Model().find(';')), "物流:3[say HELLO to the courier:0,今天下单明天发货:0]");
}

TEST_F(ReplyPage, EditRenamesAndAnEmptyNameChangesNothing) {
  ASSERT_TRUE(OpenWithReplies());
  Trostel::CMenuWnd* menu = RowMenu(Node(L"物流"));
  ASSERT_NE(menu, nullptr);
  ASSERT_TRUE(ui->Click(&menu->GetManager(), L"quickreply_Edit"));
  Trostel::CPaintManagerUI* editor = WaitForEditor();
  ASSERT_NE(editor, nullptr);
  // A group name is edited in content2 with a limit of 20 characters; a phrase, further down, goes
  // into content3.
  EXPECT_EQ(ui->Get<std::wstring>([editor] { return editor->FindControl(L"lblTitle")->GetText().str(); }),
            L"分组名称（20字以内）");
  EXPECT_EQ(ui->Get<std::wstring>([editor] { return editor->FindControl(L"content2")->GetText().str(); }), L"物流");
  EXPECT_EQ(ui->Get<long>([editor] { return static_cast<Trostel::CRichEditUI*>(editor->FindControl(L"content2"))->GetLimitText(); }), 20);
  SetEditText(editor, L"content2", L"  快递物流 ");
  ASSERT_TRUE(ui->Click(editor, L"sendbtn"));
  ASSERT_TRUE(ui->WaitFor([this] { return !DialogOpen(L"REPLY WINDOW"); }));
  EXPECT_EQ(Rows()[3], L"快递物流");
  EXPECT_EQ(Model().substr(Model().find("; ") + 2), "快递物流:3[今天下单明天发货:0,say HELLO to the courier:0]");

  menu = RowMenu(Node(L"Hello, how can I help?"));
  ASSERT_NE(menu, nullptr);
  ASSERT_TRUE(ui->Click(&menu->GetManager(), L"quickreply_Edit"));
  editor = WaitForEditor();
  ASSERT_NE(editor, nullptr);
  SetEditText(editor, L"content3", L"   ");
  ClickLater(editor, L"sendbtn");
  EXPECT_EQ(AnswerBox(), L"快捷回复短语不能为空");
  // Unlike the new-phrase dialog, the editor closes after its message about empty text, and the
  // old phrase stays with kind 0.
  ASSERT_TRUE(ui->WaitFor([this] { return !DialogOpen(L"REPLY WINDOW"); }));
  EXPECT_EQ(Model().substr(0, Model().find(';')), "问候:0[您好，请问有什么可以帮您？:0,Hello, how can I help?:0]");
}

TEST_F(ReplyPage, DeleteRemovesTheRowsAtOnceAndKeepsTheGroupMarked) {
  ASSERT_TRUE(OpenWithReplies());
  MenuCommand(L"问候", L"quickreply_Del");
  EXPECT_EQ(Rows(), (std::vector<std::wstring>{L"物流", L"  今天下单明天发货 (hidden)",
                                               L"  say HELLO to the courier (hidden)"}));
  // The rows are gone, but the model keeps the group with kind 2, because the next commit has to
  // tell the server about it.
  EXPECT_EQ(Model().substr(0, Model().find(';')), "问候:2[您好，请问有什么可以帮您？:0,Hello, how can I help?:0]");
  MenuCommand(L"今天下单明天发货", L"quickreply_Del");
  EXPECT_EQ(Model().substr(Model().find("; ") + 2), "物流:4[今天下单明天发货:2,say HELLO to the courier:0]");
}

TEST(ReplyLines, PhrasesAreTheTrimmedNonEmptyLines) {
  // A carriage return, a line feed or both end a line. The limit of 300 applies after trimming, so
  // 300 characters between blanks pass. On a refusal the list stays empty, even for good lines
  // before the long one; empty text is accepted and gives no lines.
  const struct {
    std::wstring text;
    bool ok;
    std::vector<std::wstring> lines;
  } cases[] = {
      {L"一\r\n\r\n  二  \r\n", true, {L"一", L"二"}},
      {L"a\rb\nc", true, {L"a", L"b", L"c"}},
      {std::wstring(300, L'x'), true, {std::wstring(300, L'x')}},
      {L"  " + std::wstring(300, L'x') + L"  ", true, {std::wstring(300, L'x')}},
      {std::wstring(301, L'x'), false, {}},
      {L"ok\r\n" + std::wstring(500, L'x'), false, {}},
      {L"", true, {}},
  };
  for (const auto& c : cases) {
    std::vector<std::wstring> lines;
    EXPECT_EQ(SplitPhraseLines(c.text, lines), c.ok) << c.text.size();
    EXPECT_EQ(lines, c.lines);
  }
}

}  // namespace

namespace {

class ReplyPageFiles : public ReplyPage {
 protected:
  void TearDown() override {
    // The answer installed by Choose() captures this fixture, so it is withdrawn before the
    // fixture goes away.
    platform::SetFileDialogAnswer(nullptr);
    ReplyPage::TearDown();
  }
  // Answers the next file dialogs with `path` (a path of this system).
  void Choose(const std::string& path) {
    chosen_ = Utf8ToWide(path);
    // Reads chosen_ when a dialog asks, not when Choose() is called, so the path is kept in a
    // member that outlives this call.
    platform::SetFileDialogAnswer(
        [this](const platform::FileDialogRequest&) { return std::optional<std::wstring>(chosen_); });
  }
  std::wstring Shown(const std::string& path) { return platform::WindowsPath(path); }

  testsupport::TempDir files_;
  std::wstring chosen_;
};

TEST_F(ReplyPageFiles, ExportThenImportInEachFormatAddsTheGroupsAgain) {
  ASSERT_TRUE(OpenWithReplies());
  // The extension chosen picks the format; a name without one gets the
  // preselected CSV's.
  const struct {
    std::string chosen;
    std::string written;
  } cases[] = {{"回复.xml", "回复.xml"}, {"回复.txt", "回复.txt"}, {"回复", "回复.csv"}};
  // A round exports all live groups and imports them as new ones, so the count doubles: 2, 4, 8
  // and at last 16, which with two phrases per group makes 48 rows.
  int groups = 2;
  for (const auto& c : cases) {
    Choose(files_.file(c.chosen));
    ClickLater(pm, L"quickreply_Export");
    EXPECT_EQ(AnswerBox(), L"导出快捷回复成功，导出位置：\r\n" + Shown(files_.file(c.written))) << c.chosen;
    Choose(files_.file(c.written));
    ClickLater(pm, L"quickreply_Import");
    EXPECT_EQ(AnswerBox(), L"导入快捷回复成功！") << c.written;
    groups *= 2;  // every export holds the groups imported before
    EXPECT_EQ(ui->Get<size_t>([this] { return Page()->Model().Groups().size(); }), static_cast<size_t>(groups));
  }
  // The last 问候 in the dump starts the newest import, where groups and phrases alike have kind 1,
  // as nothing imported is merged with the stored groups.
  EXPECT_EQ(Model().substr(Model().rfind("问候")),
            "问候:1[您好，请问有什么可以帮您？:1,Hello, how can I help?:1]; "
            "物流:1[今天下单明天发货:1,say HELLO to the courier:1]");
  EXPECT_EQ(Rows().size(), static_cast<size_t>(groups * 3));
  // The same name again: the question, and Cancel writes nothing.
  const std::string csv = files_.file("回复.csv");
  // The third round already wrote this file; its content is replaced with a marker that shows
  // whether the export touched it.
  testsupport::WriteFile(csv, "kept");
  Choose(csv);
  ClickLater(pm, L"quickreply_Export");
  EXPECT_EQ(AnswerBox(L"btnTwo"), L"\"" + Shown(csv) + L"\"文件已存在，点击确定将覆盖文件，请确认！");
  // Without this wait, an overwrite still on its way could be missed by the read below.
  ui->RunUntilIdle();
  EXPECT_EQ(testsupport::ReadFile(csv), "kept");
}

TEST_F(ReplyPageFiles, RefusedFilesAndNothingToExportSaySo) {
  ASSERT_TRUE(OpenWithReplies());
  const std::string text = files_.file("notes.txt");
  // A .txt goes to the XML importer, which can return true with no error and no groups for plain
  // text; the page has to report a failure for it all the same.
  testsupport::WriteFile(text, "这不是XML\r\n");
  const std::string nameless = files_.file("nameless.xml");
  testsupport::WriteFile(nameless, "<groupList><FastReplyGroup title=\"x\"><message>a</message></FastReplyGroup></groupList>");
  const std::string longName = files_.file("long.csv");
  testsupport::WriteFile(longName, WideToAnsiString(L"\"快捷短语编码\",\"快捷短语\",\"快捷短语分组\"\r\n\"\",\"好\",\"" +
                                                    std::wstring(21, L'组') + L"\"\r\n"));
  const struct {
    std::string path;
    const wchar_t* message;
  } cases[] = {{text, L"导入快捷回复失败,可能是文件格式不正确."},
               {nameless, L"文件格式不正确，导入快捷回复失败."},
               {longName, L"导入快捷回复失败,分组名称不能为空且最多20个字."}};
  for (const auto& c : cases) {
    Choose(c.path);
    ClickLater(pm, L"quickreply_Import");
    EXPECT_EQ(AnswerBox(), c.message) << c.path;
  }
  EXPECT_EQ(ui->Get<size_t>([this] { return Page()->Model().Groups().size(); }), 2u) << "a failed import adds nothing";
  // Deleted groups stay in the model with kind 2, so the export has to look for live groups, not
  // for an empty list, to know that there is nothing to write.
  ui->Run([this] {
    Page()->DeleteRow(Node(L"问候"));
    Page()->DeleteRow(Node(L"物流"));
  });
  ClickLater(pm, L"quickreply_Export");
  EXPECT_EQ(AnswerBox(), L"你还没有设置快捷回复，不能导出。");
}

TEST_F(ReplyPage, ShortTextEditorGivesBackTheEditedTextOnOk) {
  ASSERT_TRUE(OpenWithReplies());
  std::wstring remark = L"老客户";
  bool saved = false;
  // EditShortText returns when the editor closes, so it is posted and the test is free to work the
  // editor. remark and saved are locals taken by reference and must live until the call has ended;
  // the wait for saved below sees to that.
  ui->Post([this, &remark, &saved] { saved = EditShortText(hwnd, L"编辑备注", L"备注（20字以内）:", 20, remark); });
  Trostel::CPaintManagerUI* editor = WaitForEditor();
  ASSERT_NE(editor, nullptr);
  EXPECT_EQ(ui->Get<std::wstring>([editor] { return editor->FindControl(L"caption")->GetText().str(); }), L"编辑备注");
  EXPECT_EQ(ui->Get<std::wstring>([editor] { return editor->FindControl(L"content2")->GetText().str(); }), L"老客户");
  SetEditText(editor, L"content2", L" 北京老客户 ");
  ASSERT_TRUE(ui->Click(editor, L"sendbtn"));
  ASSERT_TRUE(ui->WaitFor([&saved] { return saved; }));
  EXPECT_EQ(remark, L"北京老客户");
}

}  // namespace

namespace {

// Emoticon pictures become their codes; any other picture leaves the text.
TEST_F(ReplyPage, EmoticonPicturesBecomeTheirCodes) {
  // The table is built before FindEmoticonFile is asked; with an empty answer the path below would
  // be just the folder.
  BuildEmoticonTable();
  ASSERT_TRUE(OpenWithReplies());
  const std::wstring smile = GetEmoticonsFolder() + L"\\" + FindEmoticonFile(L"#E-爱心");
  ASSERT_FALSE(FindEmoticonFile(L"#E-爱心").empty());
  const std::wstring text = ui->Get<std::wstring>([this, smile] {
    Trostel::CRichEditUI edit;
    // Four characters. A picture takes one position, so with the smile inserted at 2 the end moves
    // to 5, where the photo goes. The smile then turns into its code and the photo disappears.
    edit.SetText(L"好的再见");
    Trostel::TRichEditObject object;
    object.sPath = smile.c_str();
    edit.SetSel(2, 2);
    edit.InsertObject(object);
    object.sPath = L"/tmp/photo.png";
    edit.SetSel(5, 5);
    edit.InsertObject(object);
    ReplaceEmoticonObjects(&edit);
    return edit.GetText().str();
  });
  EXPECT_EQ(text, L"好的#E-爱心再见");
}

}  // namespace
