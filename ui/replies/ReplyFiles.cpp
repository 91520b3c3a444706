/*
 * Writes the quick-reply groups to a CSV or XML file and reads such files back as lists of new
 * groups. Both importers trim and measure the wide text, keep it as UTF-8 and build their entries
 * through the same two helpers, NewGroup and AddPhrase. CSV has no nesting, so neighbouring rows
 * with the same group name are gathered into one group, while XML groups are read element by
 * element. An import is all or nothing: one bad name or phrase empties the result.
 */
#include "ui/replies/ReplyFiles.h"

#include <tinyxml.h>

#include <cstdio>
#include <cwctype>
#include <memory>

#include "app/CsvFile.h"
#include "app/StringConvert.h"
#include "win/file.h"

namespace ReplyFileText {
const wchar_t* const kNothingToExport = L"你还没有设置快捷回复，不能导出。";
const wchar_t* const kExported = L"导出快捷回复成功，导出位置：\r\n";
const wchar_t* const kCannotWrite = L"导出快捷回复失败，无法写入：";
const wchar_t* const kFileExists = L"\"文件已存在，点击确定将覆盖文件，请确认！";
const wchar_t* const kBadFormat = L"导入快捷回复失败,可能是文件格式不正确.";
const wchar_t* const kBadXml = L"文件格式不正确，导入快捷回复失败.";
// The limits quoted here and in the next text repeat kMaxGroupName and kMaxPhrase and have to
// change with them.
const wchar_t* const kBadGroupName = L"导入快捷回复失败,分组名称不能为空且最多20个字.";
const wchar_t* const kBadPhrase = L"导入快捷回复失败,回复语不能为空且最多300字.";
const wchar_t* const kImported = L"导入快捷回复成功！";
}  // namespace ReplyFileText

namespace {

// The CSV header's names, in the file's code page.
struct CsvColumns {
  // Only a heading: export puts no value under it and import does not look it up.
  std::string code = WideToAnsiString(L"快捷短语编码");
  std::string phrase = WideToAnsiString(L"快捷短语");
  std::string group = WideToAnsiString(L"快捷短语分组");
};
// Takes the phrases whose group cell is blank. It goes through Utf8ToWide before use, so the
// literal has to be compiled as UTF-8.
const char kDefaultGroup[] = "默认分组";
constexpr size_t kMaxGroupName = 20;
constexpr size_t kMaxPhrase = 300;
// Larger files are no quick-reply lists; reading them would only stall the page.
constexpr long kMaxImportBytes = 16L << 20;

struct FileCloser {
  void operator()(FILE* file) const { platform::FClose(file); }
};
using File = std::unique_ptr<FILE, FileCloser>;

// Strips only the plain space; tabs, line breaks and full-width spaces stay and count towards the
// limits. For "  ab " the first match is 2 and the last is 3, so 3 - 2 + 1 = 2 characters are
// kept.
std::wstring TrimSpaces(const std::wstring& text) {
  const size_t first = text.find_first_not_of(L' ');
  if (first == std::wstring::npos) return std::wstring();
  return text.substr(first, text.find_last_not_of(L' ') - first + 1);
}

std::string Utf8Of(const std::wstring& wide) {
  std::string utf8;
  WideToUtf8(wide, utf8);
  return utf8;
}

// The trimmed text of a cell or element in UTF-8; false when its length in
// characters is 0 or over `limit`.
bool CheckedText(const std::wstring& raw, size_t limit, std::string& text) {
  // Measured before conversion: 300 common Chinese characters pass a limit of 300 although they
  // take 900 bytes in UTF-8.
  const std::wstring trimmed = TrimSpaces(raw);
  text = Utf8Of(trimmed);
  return !trimmed.empty() && trimmed.size() <= limit;
}

CFastReplyGroup NewGroup(const std::string& name) {
  CFastReplyGroup group;
  group.name = name;
  group.ChangeType = RCT_ADDED;
  return group;
}

void AddPhrase(CFastReplyGroup& group, const std::string& text) {
  CFastReplyMessage phrase;
  phrase.message = text;
  phrase.ChangeType = RCT_ADDED;
  group.msgList.push_back(phrase);
}

// Leaves the position at the start, ready for reading, and gives -1 when seeking or ftell fails.
long SizeOf(FILE* file) {
  if (fseek(file, 0, SEEK_END) != 0) return -1;
  const long size = ftell(file);
  rewind(file);
  return size;
}

bool TooLarge(const std::wstring& path) {
  File file(platform::FOpen(std::wstring_view(path), "rb"));
  return file && SizeOf(file.get()) > kMaxImportBytes;
}

std::string Cell(const CCsvFile& csv, int column) {
  const auto& row = csv.Row();
  return column >= 0 && static_cast<size_t>(column) < row.size() ? row[static_cast<size_t>(column)] : std::string();
}

// One CSV row into the groups read so far; false with the error set.
bool TakeCsvRow(const std::wstring& phraseCell, const std::wstring& groupCell, CFastReplyGroup& current,
                std::vector<CFastReplyGroup>& groups, std::wstring& error) {
  std::wstring groupName = TrimSpaces(groupCell);
  const std::wstring phrase = TrimSpaces(phraseCell);
  if (phrase.empty() && groupName.empty()) return true;
  if (groupName.empty()) groupName = Utf8ToWide(kDefaultGroup);
  const std::string name = Utf8Of(groupName);
  // The group still being filled is in `current`; an empty name there means none has begun, which
  // no row can imitate because blank names were replaced above. Rows A, A, B give two groups, but
  // A, B, A give three, since only the neighbouring name is compared.
  if (name != current.name) {
    if (!current.name.empty()) groups.push_back(current);
    current = NewGroup(name);
    // Checking at a change of name is enough: further rows of the group carry a name that has
    // already passed.
    if (groupName.size() > kMaxGroupName) {
      error = ReplyFileText::kBadGroupName;
      return false;
    }
  }
  // Comes after the group is opened, so a row with only a group name still yields an empty group.
  if (phrase.empty()) return true;
  if (phrase.size() > kMaxPhrase) {
    error = ReplyFileText::kBadPhrase;
    return false;
  }
  AddPhrase(current, Utf8Of(phrase));
  return true;
}

bool ReadGroupElement(const TiXmlElement& element, std::vector<CFastReplyGroup>& groups, std::wstring& error) {
  const TiXmlAttribute* attribute = element.FirstAttribute();
  if (!attribute || std::string(attribute->Name()) != "name") {
    error = ReplyFileText::kBadXml;
    return false;
  }
  std::string name;
  if (!CheckedText(Utf8ToWide(attribute->Value()), kMaxGroupName, name)) {
    error = ReplyFileText::kBadGroupName;
    return false;
  }
  CFastReplyGroup group = NewGroup(name);
  for (const TiXmlElement* message = element.FirstChildElement("message"); message;
       message = message->NextSiblingElement()) {
    const TiXmlNode* child = message->FirstChild();
    // An element that is empty or starts with something other than text is skipped, not reported
    // as a bad phrase.
    if (!child || !child->ToText()) continue;
    std::string text;
    if (!CheckedText(Utf8ToWide(child->Value()), kMaxPhrase, text)) {
      error = ReplyFileText::kBadPhrase;
      return false;
    }
    AddPhrase(group, text);
  }
  groups.push_back(group);
  return true;
}

bool Live(int changeType) { return changeType != RCT_DELETED; }

}  // namespace

std::wstring ReplyExportPath(const std::wstring& chosen, int filterIndex) {
  const std::wstring extension = filterIndex == REF_CSV ? L".csv" : filterIndex == REF_XML ? L".xml" : L".txt";
  std::wstring lower = chosen;
  for (wchar_t& c : lower) c = static_cast<wchar_t>(towlower(static_cast<wint_t>(c)));
  const size_t at = lower.find(extension);
  if (at != std::wstring::npos && at + extension.size() == lower.size()) return chosen;
  return chosen + extension;
}

bool IsReplyCsvPath(const std::wstring& path) {
  const size_t dot = path.rfind(L'.');
  if (dot == std::wstring::npos || path.size() < 4 || dot != path.size() - 4) return false;
  std::wstring extension = path.substr(dot);
  for (wchar_t& c : extension) c = static_cast<wchar_t>(towlower(static_cast<wint_t>(c)));
  return extension == L".csv";
}

bool ExportRepliesCsv(const std::wstring& path, const std::vector<CFastReplyGroup>& groups) {
  CCsvFile csv;
  csv.SetTextMode(true);
  if (!csv.Open(path, false)) return false;
  const CsvColumns columns;
  csv.WriteRow({columns.code, columns.phrase, columns.group});
  for (const CFastReplyGroup& group : groups) {
    if (!Live(group.ChangeType)) continue;
    const std::string name = WideToAnsiString(Utf8ToWide(group.name));
    // A group without phrases gets one row of its own, with the phrase cell cleared, so that its
    // name survives a later import.
    if (group.msgList.empty()) {
      csv.ClearField(columns.phrase.c_str());
      csv.SetField(columns.group.c_str(), name);
      csv.FlushRow();
    }
    for (const CFastReplyMessage& phrase : group.msgList) {
      if (!Live(phrase.ChangeType)) continue;
      csv.SetField(columns.phrase.c_str(), WideToAnsiString(Utf8ToWide(phrase.message)));
      csv.SetField(columns.group.c_str(), name);
      csv.FlushRow();
    }
  }
  return !csv.WriteFailed();
}

bool ExportRepliesXml(const std::wstring& path, const std::vector<CFastReplyGroup>& groups) {
  TiXmlDocument document;
  TiXmlElement root("groupList");
  for (const CFastReplyGroup& group : groups) {
    if (!Live(group.ChangeType)) continue;
    TiXmlElement element("FastReplyGroup");
    element.SetAttribute("name", group.name.c_str());
    for (const CFastReplyMessage& phrase : group.msgList) {
      if (!Live(phrase.ChangeType)) continue;
      TiXmlElement message("message");
      // TinyXML's InsertEndChild stores a clone, so each node has to be filled before it is
      // inserted into its parent.
      message.InsertEndChild(TiXmlText(phrase.message.c_str()));
      element.InsertEndChild(message);
    }
    root.InsertEndChild(element);
  }
  document.InsertEndChild(root);
  // Printed to memory first, so the file is opened, and an existing one truncated, only once the
  // whole text is ready.
  TiXmlPrinter printer;
  printer.SetIndent("    ");
  printer.SetLineBreak("\r\n");
  document.Accept(&printer);
  File file(platform::FOpen(std::wstring_view(path), "wb"));
  if (!file) return false;
  const size_t size = printer.Size();
  // Flushing here brings out write errors held back by buffering; the deleter drops the result of
  // closing.
  return fwrite(printer.CStr(), 1, size, file.get()) == size && fflush(file.get()) == 0;
}

bool ImportRepliesCsv(const std::wstring& path, std::vector<CFastReplyGroup>& groups, std::wstring& error) {
  groups.clear();
  error.clear();
  if (TooLarge(path)) {
    error = ReplyFileText::kBadFormat;
    return false;
  }
  CCsvFile csv;
  csv.SetTextMode(true);
  if (!csv.Open(path, true)) return false;
  const CsvColumns columns;
  const int phraseColumn = csv.FindColumn(columns.phrase.c_str());
  const int groupColumn = csv.FindColumn(columns.group.c_str());
  CFastReplyGroup current;
  while (csv.ReadRow()) {
    if (!TakeCsvRow(AnsiToWide(Cell(csv, phraseColumn)), AnsiToWide(Cell(csv, groupColumn)), current, groups,
                    error)) {
      groups.clear();
      return false;
    }
  }
  if (csv.Overlong()) {
    groups.clear();
    error = ReplyFileText::kBadFormat;
    return false;
  }
  // TakeCsvRow stores a group only when a different name follows, so the last one is still in
  // `current`.
  if (!current.name.empty()) groups.push_back(current);
  return true;
}

bool ParseRepliesXml(const std::string& text, std::vector<CFastReplyGroup>& groups, std::wstring& error) {
  groups.clear();
  error.clear();
  TiXmlDocument document;
  document.Parse(text.c_str(), nullptr, TIXML_ENCODING_UTF8);
  // Text that is not well-formed counts as holding no groups: the result is true with an empty
  // list, unlike a bad name or phrase.
  if (document.Error()) return true;
  const TiXmlElement* root = document.FirstChildElement();
  if (!root) return true;
  for (const TiXmlElement* element = root->FirstChildElement("FastReplyGroup"); element;
       element = element->NextSiblingElement()) {
    if (!ReadGroupElement(*element, groups, error)) {
      groups.clear();
      return false;
    }
  }
  return true;
}

bool ImportRepliesXml(const std::wstring& path, std::vector<CFastReplyGroup>& groups, std::wstring& error) {
  groups.clear();
  error.clear();
  File file(platform::FOpen(std::wstring_view(path), "rb"));
  if (!file) return true;
  const long size = SizeOf(file.get());
  if (size > kMaxImportBytes) {
    error = ReplyFileText::kBadFormat;
    return false;
  }
  // Covers an empty file and the -1 of SizeOf, which would turn into a huge length in the cast
  // below.
  if (size <= 0) return true;
  std::string text(static_cast<size_t>(size), '\0');
  if (fread(&text[0], 1, text.size(), file.get()) != text.size()) return true;
  return ParseRepliesXml(text, groups, error);
}
