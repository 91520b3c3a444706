/*
 * Stores the list of case summaries as XML stamped with the day of writing. Saving builds the tree
 * in memory, writes it to a temporary file and renames that over the old one; loading parses the
 * file, compares the date on the root and appends the items to the caller's result. Both get their
 * path from the same helper and report failure by returning false. The element names written by
 * one are those the other looks for, so they must change together.
 */
#include "plugins/crm/CaseSummaryCache.h"

#include "windows.h"
#include "win/file.h"

#include <tinyxml.h>

#include <cstdlib>

#include "app/LocalFileManage.h"
#include "app/StringConvert.h"
#include "plugins/crm/CrmUtil.h"

namespace {

bool CachePath(const std::wstring& fileName, std::wstring& path) {
  return JoinInFolder(GetCaseSummaryFolder(), fileName, path);
}

// TinyXML's InsertEndChild adds a copy, so the text has to be in the child before the child goes
// into the parent; the same holds for each summary and the root in SaveCaseSummaryCache.
void AddChild(TiXmlElement& parent, const char* name, const std::string& text) {
  TiXmlElement child(name);
  child.InsertEndChild(TiXmlText(text));
  parent.InsertEndChild(child);
}

// TinyXML steps over a UTF-8 character by the length its lead byte gives,
// past the end of the text when the file ends inside one: the text it
// parses is followed by zeros that it stops at instead.
bool ParseFile(const std::wstring& path, TiXmlDocument& document) {
  FILE* file = platform::FOpen(path, "rb");
  if (!file) return false;
  std::string text;
  char block[4096];
  for (size_t n; (n = fread(block, 1, sizeof block, file)) > 0;) text.append(block, n);
  platform::FClose(file);
  text.append(8, '\0');
  document.Parse(text.c_str(), nullptr, TIXML_ENCODING_UTF8);
  return !document.Error();
}

}  // namespace

std::wstring GetCaseSummaryFolder() {
  const std::wstring folder = GetProductFolder() + L"\\CRMFile";
  EnsureDirectory(folder);
  return folder;
}

bool SaveCaseSummaryCache(const std::wstring& fileName, const CrmCaseSummaryResult& result) {
  std::wstring path;
  if (!CachePath(fileName, path)) return false;
  TiXmlDocument document;
  TiXmlElement root("CaseSummaryGroup");
  // Has to stay the first attribute: LoadCaseSummaryCache compares just that one with today's
  // date.
  root.SetAttribute("UpdateTime", GetTodayString());
  for (const CrmCaseSummary& item : result.items) {
    TiXmlElement summary("CaseSummary");
    AddChild(summary, "id", IntToStr(item.id));
    AddChild(summary, "level", IntToStr(item.level));
    AddChild(summary, "code", WideStringToUtf8(item.code));
    AddChild(summary, "name", WideStringToUtf8(item.name));
    root.InsertEndChild(summary);
  }
  document.InsertEndChild(root);
  const std::wstring temporary = path + L".tmp";
  // Through the layer, which makes the file readable by this user only.
  FILE* file = platform::FOpen(temporary, "w");
  // Buffered bytes can fail as late as the flush or the close, so both count towards success; the
  // file must also be closed before it is moved.
  bool written = file && document.SaveFile(file) && fflush(file) == 0 && !ferror(file);
  if (file && platform::FClose(file) != 0) written = false;
  if (!written) {
    DeleteFileW(temporary.c_str());
    return false;
  }
  if (!MoveFileExW(temporary.c_str(), path.c_str(), MOVEFILE_REPLACE_EXISTING)) {
    DeleteFileW(temporary.c_str());
    return false;
  }
  return true;
}

bool LoadCaseSummaryCache(const std::wstring& fileName, CrmCaseSummaryResult& result) {
  // Set first so that each early return below leaves the failure text in place; the last lines
  // replace it.
  result.result.errorMsg = L"phrase xml fail！";
  std::wstring path;
  if (!CachePath(fileName, path)) return false;
  TiXmlDocument document;
  if (!ParseFile(path, document)) return false;
  const TiXmlElement* root = document.RootElement();
  if (!root) return false;
  // Only the first attribute is the date, whatever its name; a root without
  // attributes is valid on any day.
  if (const TiXmlAttribute* first = root->FirstAttribute()) {
    if (GetTodayString() != first->Value()) return false;
  }
  if (!root->FirstChildElement()) return false;
  std::vector<CrmCaseSummary> items;
  for (const TiXmlElement* node = root->FirstChildElement(); node; node = node->NextSiblingElement()) {
    CrmCaseSummary item;
    for (const TiXmlElement* field = node->FirstChildElement(); field; field = field->NextSiblingElement()) {
      // Null for an element without text, which then reads as 0 or as empty text.
      const char* text = field->GetText();
      const std::string value = text ? text : "";
      const std::string name = field->ValueStr();
      if (name == "id") {
        item.id = atoi(value.c_str());
      } else if (name == "level") {
        item.level = atoi(value.c_str());
      } else if (name == "code") {
        item.code = Utf8ToWide(value);
      } else if (name == "name") {
        item.name = Utf8ToWide(value);
      }
    }
    items.push_back(std::move(item));
  }
  result.items.insert(result.items.end(), items.begin(), items.end());
  result.result.success = 1;
  result.result.errorMsg = L"加载成功！";
  return true;
}
