// The case-summary cache: the last list of case summaries the service sent,
// kept in an XML file below the Documents folder and valid for the day it
// was written.
#pragma once

#include <string>

#include "plugins/crm/CrmRecords.h"

// Documents + "\Kwellan\Vantrel\CRMFile", created when missing.
std::wstring GetCaseSummaryFolder();
// Writes the result's items into the folder's file `fileName` through a
// temporary file, so a failed write leaves the old file whole.
bool SaveCaseSummaryCache(const std::wstring& fileName, const CrmCaseSummaryResult& result);
// True when the file is valid for today: its items are appended, success
// becomes 1 and errorMsg "加载成功！"; else errorMsg is "phrase xml fail！"
// and nothing is appended.
bool LoadCaseSummaryCache(const std::wstring& fileName, CrmCaseSummaryResult& result);
