/*
 * Passes a line on to the shared run log only when its level is enabled there; the public
 * functions differ just in the level they give to the one helper that does the check.
 */
#include "localdb/DALLog.h"

#include "app/RunLog.h"

namespace LocalDAL {

namespace {

void Log(int level, const char* sourceFile, int line, const std::string& text) {
  CRunLog& log = CRunLog::Instance();
  if (log.Enabled(level)) log.WriteLine(sourceFile, line, level, text);
}

}  // namespace

void LogError(const char* sourceFile, int line, const std::string& text) { Log(LOG_ERROR, sourceFile, line, text); }
void LogWarning(const char* sourceFile, int line, const std::string& text) { Log(LOG_WARNING, sourceFile, line, text); }
void LogDebug(const char* sourceFile, int line, const std::string& text) { Log(LOG_DEBUG, sourceFile, line, text); }

}  // namespace LocalDAL
