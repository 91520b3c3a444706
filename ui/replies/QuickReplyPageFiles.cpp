// The page's export and import: the common dialogs, the questions and the
// messages around the file readers and writers of ReplyFiles.
#include <commdlg.h>
#include <shlwapi.h>

#include "app/StringConvert.h"
#include "ui/main/ListNode.h"
#include "ui/main/MessageBox.h"
#include "ui/main/QuickReplyUI.h"
#include "ui/replies/QuickReplySettingPage.h"
#include "ui/replies/ReplyFiles.h"

using namespace Trostel;

namespace {

// Counts the terminating zero, so a path can have at most 259 characters.
constexpr DWORD kPathChars = 260;
constexpr UINT kImportPeriod = 30000;
constexpr int kPressedOk = 1;

// Pairs of label and pattern, each ended by a zero; the literal's own zero closes the list. The
// order matters, because the 1-based position chosen here selects the export format.
const wchar_t kExportFilters[] = L"CSV(*.csv)\0*.csv;\0文本文件(*.txt)\0*.txt;\0XML文件(*.xml)\0*.xml;\0";
const wchar_t kImportFilters[] = L"文件(*.xml;*.txt;*.csv)\0*.xml;*.txt;*.csv;\0";

// The common dialog asked for a path; false on cancel. `filter` is the
// chosen filter (1-based) on return.
bool AskPath(HWND owner, bool save, std::wstring& path, DWORD& filter) {
  wchar_t buffer[kPathChars] = {};
  OPENFILENAMEW dialog{};
  dialog.lStructSize = sizeof dialog;
  dialog.hwndOwner = owner;
  dialog.lpstrFilter = save ? kExportFilters : kImportFilters;
  dialog.nFilterIndex = 1;
  dialog.lpstrFile = buffer;
  dialog.nMaxFile = kPathChars;
  dialog.lpstrInitialDir = L"C:\\";
  // The save dialog is not told to ask about overwriting. The final path is known only after
  // ReplyExportPath, so ExportReplies asks the question itself.
  dialog.Flags = save ? OFN_HIDEREADONLY : OFN_FILEMUSTEXIST | OFN_PATHMUSTEXIST;
  if (!(save ? GetSaveFileNameW(&dialog) : GetOpenFileNameW(&dialog))) return false;
  path = buffer;
  filter = dialog.nFilterIndex;
  return true;
}

void Say(HWND owner, const std::wstring& text) { ShowMessageBox(owner, text.c_str(), 0); }

}  // namespace

void CQuickReplySettingPage::ExportReplies() {
  const auto& groups = m_model.Groups();
  // Deleted groups stay in the model with a mark, so a list holding nothing else counts as empty.
  if (std::none_of(groups.begin(), groups.end(), [](const CFastReplyGroup& g) { return g.ChangeType != RCT_DELETED; })) {
    Say(m_owner, ReplyFileText::kNothingToExport);
    return;
  }
  std::wstring chosen;
  DWORD filter = 1;
  if (!AskPath(m_owner, true, chosen, filter)) return;
  const std::wstring path = ReplyExportPath(chosen, static_cast<int>(filter));
  if (PathFileExistsW(path.c_str())) {
    const std::wstring question = L"\"" + path + ReplyFileText::kFileExists;
    if (ShowMessageBox(m_owner, question.c_str(), 1) != kPressedOk) return;
  }
  // Any filter other than REF_CSV goes to the XML writer.
  const bool written = filter == REF_CSV ? ExportRepliesCsv(path, groups) : ExportRepliesXml(path, groups);
  Say(m_owner, (written ? ReplyFileText::kExported : ReplyFileText::kCannotWrite) + path);
}

// The group enters the model first because its row needs the key. The phrases are read back from
// the model's group, not from the imported one, so that the rows carry the keys held there. The
// new group is shown collapsed.
void CQuickReplySettingPage::AddImportedGroup(const CFastReplyGroup& imported) {
  const int key = m_model.AppendGroup(imported);
  const CFastReplyGroup* group = m_model.FindGroup(key);
  CQuickReplyUI* list = List();
  CListNode* row = AddGroupRow(Utf8ToWide(imported.name), key);
  if (!group || !row || !list) return;
  for (const CFastReplyMessage& phrase : group->msgList) AddPhraseRow(row, Utf8ToWide(phrase.message), phrase.key);
  list->SetChildVisible(row, false);
}

void CQuickReplySettingPage::ImportReplies() {
  std::wstring path;
  DWORD filter = 1;
  if (!AskPath(m_owner, false, path, filter)) return;
  std::vector<CFastReplyGroup> groups;
  std::wstring error;
  const bool read = IsReplyCsvPath(path) ? ImportRepliesCsv(path, groups, error) : ImportRepliesXml(path, groups, error);
  if (!read) {
    // A failed read without an error text ends silently.
    if (!error.empty()) Say(m_owner, error);
    return;
  }
  for (const CFastReplyGroup& group : groups) AddImportedGroup(group);
  // A file that was read but held no groups is reported as badly formatted, and Changed is not
  // called because nothing was added.
  if (groups.empty()) {
    Say(m_owner, ReplyFileText::kBadFormat);
    return;
  }
  Changed(kImportPeriod);
  Say(m_owner, ReplyFileText::kImported);
}
