// Quick-reply files: CSV in the ANSI code page, XML (also under a ".txt"
// name) in UTF-8; every line ends with CR LF.
#pragma once

#include <string>
#include <vector>

#include "model/FastReply.h"

namespace ReplyFileText {
extern const wchar_t* const kNothingToExport;
extern const wchar_t* const kExported;
extern const wchar_t* const kCannotWrite;
extern const wchar_t* const kFileExists;
extern const wchar_t* const kBadFormat;
extern const wchar_t* const kBadXml;
extern const wchar_t* const kBadGroupName;
extern const wchar_t* const kBadPhrase;
extern const wchar_t* const kImported;
}  // namespace ReplyFileText

// Filters of the save dialog: 1 CSV, 2 TXT, 3 XML.
enum EReplyExportFilter { REF_CSV = 1, REF_TXT = 2, REF_XML = 3 };

// The chosen path with the filter's extension appended unless the lower-cased
// path already ends with its first occurrence.
std::wstring ReplyExportPath(const std::wstring& chosen, int filterIndex);
// True when the import should read the file as CSV.
bool IsReplyCsvPath(const std::wstring& path);

// Write the groups and phrases not marked deleted; false when the file cannot
// be written.
bool ExportRepliesCsv(const std::wstring& path, const std::vector<CFastReplyGroup>& groups);
bool ExportRepliesXml(const std::wstring& path, const std::vector<CFastReplyGroup>& groups);

// Read groups of new entries (kind "created", id 0). False with the text to
// show in `error` (empty when nothing is to be shown) when nothing may be
// added; true with no group when the file held none.
bool ImportRepliesCsv(const std::wstring& path, std::vector<CFastReplyGroup>& groups, std::wstring& error);
bool ImportRepliesXml(const std::wstring& path, std::vector<CFastReplyGroup>& groups, std::wstring& error);

// The readers over a file's bytes, for the fuzz target and the benchmarks.
bool ParseRepliesXml(const std::string& text, std::vector<CFastReplyGroup>& groups, std::wstring& error);
