// Entry and exit lines of a function at level TRACE, written only while the
// run log's threshold lets TRACE lines through.
#pragma once

class CTraceScope {
 public:
  // Arguments must outlive the scope (callers pass literals).
  CTraceScope(const char* sourceFile, int line, const char* functionName);
  ~CTraceScope();
  CTraceScope(const CTraceScope&) = delete;
  CTraceScope& operator=(const CTraceScope&) = delete;

 private:
  void Write(const char* what) const;
  const char* sourceFile_;
  int line_;
  const char* functionName_;
};

#define TRACE_SCOPE_JOIN2(a, b) a##b
#define TRACE_SCOPE_JOIN(a, b) TRACE_SCOPE_JOIN2(a, b)
// TRACE_SCOPE("CClass::Method");
#define TRACE_SCOPE(name) CTraceScope TRACE_SCOPE_JOIN(traceScope_, __LINE__)(__FILE__, __LINE__, name)
