// Run-log lines and trace scopes of the local database, written the way every
// subsystem writes them: a line only when the log's threshold allows its level.
#pragma once

#include <string>

namespace LocalDAL {

void LogError(const char* sourceFile, int line, const std::string& text);
void LogWarning(const char* sourceFile, int line, const std::string& text);
void LogDebug(const char* sourceFile, int line, const std::string& text);

}  // namespace LocalDAL
