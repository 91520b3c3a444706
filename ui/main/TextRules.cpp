#include "ui/main/TextRules.h"

bool IsValidUserNameChar(const std::wstring&) { return true; }
bool MatchRegExp(const std::wstring&, const std::wstring&) { return false; }
void TrimBlanks(std::wstring&) {}
