// Small utilities of the CRM plug-in, shared by the service client and the
// panel.
#pragma once

#include <string>
#include <vector>

std::string ToDecimalString(int value);
std::wstring ToDecimalWString(int value);
// The number at the start of the text as atoi reads it (0 when none).
int WStringToInt(const std::wstring& text);
// Cuts at every run of separator characters: the text before the first
// separator is always a piece (empty when the text starts with one); a run
// at the end adds no empty piece.
void SplitWString(const std::wstring& text, const std::wstring& separators, std::vector<std::wstring>& pieces);
// True when the folder exists or was made, with all missing parents.
bool EnsureDirectory(const std::wstring& path);
// The host executable's folder, with its trailing backslash.
std::wstring GetModuleDirectory();
// "casesummary.xml".
std::wstring CaseSummaryFileName();
// The UTF-8 form of the text with every byte outside ASCII letters, digits
// and "-", ".", "_", "~" written as "%XY" (upper-case digits).
std::string CrmPercentEncode(const std::wstring& text);
