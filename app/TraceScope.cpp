/*
 * At trace level, logs one line when a scope object is built and one when it is destroyed, so
 * leaving by an exception is logged too.
 */
#include "app/TraceScope.h"

#include "app/RunLog.h"

CTraceScope::CTraceScope(const char* sourceFile, int line, const char* functionName)
    : sourceFile_(sourceFile), line_(line), functionName_(functionName) {
  Write("entry function ");
}

CTraceScope::~CTraceScope() { Write("exit function "); }

void CTraceScope::Write(const char* what) const {
  CRunLog& log = CRunLog::Instance();
  if (log.GetLevel() >= LOG_TRACE) log.WriteLine(sourceFile_, line_, LOG_TRACE, what, functionName_ ? functionName_ : "");
}
