#include "ui/replies/ReplyCommit.h"

#include <windows.h>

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
void LowerAscii(std::string& text) {
  for (char& c : text)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
}

}  // namespace

std::vector<std::wstring> MatchQuickReply(const std::vector<CFastReplyGroup>& model, std::wstring& typed) {
  std::string needle;
  WideToUtf8(typed, needle);
  LowerAscii(needle);
  Utf8ToWide(needle, typed);
  std::vector<std::wstring> found;
  std::string lowered;
  for (const CFastReplyGroup& group : model) {
    if (group.ChangeType == RCT_DELETED) continue;
    for (const CFastReplyMessage& phrase : group.msgList) {
      if (phrase.ChangeType == RCT_DELETED) continue;
      lowered.assign(phrase.message);
      LowerAscii(lowered);
      // Matching whole UTF-8 sequences is matching whole characters.
      if (lowered.find(needle) != std::string::npos) found.push_back(Utf8ToWide(phrase.message));
    }
  }
  return found;
}
