#include "ui/replies/ReplyCommit.h"

#include <windows.h>

#include <cstring>

#include "app/StringConvert.h"

CReplyCommit::CReplyCommit(Sender send) : m_send(std::move(send)), m_lastChange(NowSeconds()) {}

// The layer's scaled clock, so tests pass the quiet minute quickly.
unsigned long long CReplyCommit::NowSeconds() { return GetTickCount64() / 1000; }

void CReplyCommit::Changed() { m_lastChange = NowSeconds(); }

CReplyCommit::ETick CReplyCommit::Tick(CReplyModel& model) {
  const unsigned long long now = NowSeconds();
  if (now <= m_lastChange + kQuietSeconds) return kWait;
  CReplySettings settings;
  if (!model.FillCommit(settings)) return kNothing;
  if (!m_send(settings)) return kRefused;
  model.Settle(settings);
  return kSent;
}

namespace {

// Byte-wise lower-casing of ASCII letters: UTF-8 sequences never hold them.
char LowerByte(char c);

void LowerAscii(std::string& text) {
  for (char& c : text) c = LowerByte(c);
}

char LowerByte(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }

// The next position from `from` whose byte is `c`, or `end`.
const char* Next(const char* from, const char* end, char c) {
  const void* at = memchr(from, c, static_cast<size_t>(end - from));
  return at ? static_cast<const char*>(at) : end;
}

// Whether `text` lower-cased holds `needle` (already lower-cased), without
// copying the text: candidates for the first byte in either case by memchr.
bool ContainsFolded(const std::string& text, const std::string& needle) {
  if (needle.empty()) return true;
  if (text.size() < needle.size()) return false;
  const char lower = needle[0];
  const char upper = lower >= 'a' && lower <= 'z' ? static_cast<char>(lower - 'a' + 'A') : lower;
  const char* begin = text.data();
  const char* end = begin + (text.size() - needle.size() + 1);
  const char* nextLower = Next(begin, end, lower);
  const char* nextUpper = upper == lower ? end : Next(begin, end, upper);
  while (nextLower != end || nextUpper != end) {
    const char* at = nextLower < nextUpper ? nextLower : nextUpper;
    size_t k = 1;
    while (k < needle.size() && LowerByte(at[k]) == needle[k]) ++k;
    if (k == needle.size()) return true;
    if (at == nextLower) nextLower = Next(at + 1, end, lower);
    if (at == nextUpper) nextUpper = Next(at + 1, end, upper);
  }
  return false;
}

}  // namespace

std::vector<std::wstring> MatchQuickReply(const std::vector<CFastReplyGroup>& model, std::wstring& typed) {
  std::string needle;
  WideToUtf8(typed, needle);
  LowerAscii(needle);
  Utf8ToWide(needle, typed);
  std::vector<std::wstring> found;
  for (const CFastReplyGroup& group : model) {
    if (group.ChangeType == RCT_DELETED) continue;
    for (const CFastReplyMessage& phrase : group.msgList) {
      if (phrase.ChangeType == RCT_DELETED) continue;
      // Matching whole UTF-8 sequences is matching whole characters.
      if (ContainsFolded(phrase.message, needle)) found.push_back(Utf8ToWide(phrase.message));
    }
  }
  return found;
}
