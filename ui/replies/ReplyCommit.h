// When the settings page's quick-reply changes go to the server: at the first
// timer tick more than a minute after the last change, in one request.
#pragma once

#include <functional>

#include "ui/replies/ReplyModel.h"

class CReplyCommit {
 public:
  // Hands the record to the server; false when it was not taken.
  using Sender = std::function<bool(const CReplySettings&)>;
  explicit CReplyCommit(Sender send);

  // Every change of the model, and every button that may lead to one.
  void Changed();
  enum ETick {
    kWait,     // a change is too recent: the timer keeps running
    kNothing,  // nothing pending: the timer stops
    kSent,     // sent and settled: the timer stops
    kRefused,  // the sender did not take it: everything kept, the timer keeps running
  };
  ETick Tick(CReplyModel& model);

  static constexpr unsigned long long kQuietSeconds = 60;

 private:
  static unsigned long long NowSeconds();

  Sender m_send;
  unsigned long long m_lastChange;
};

// The phrases of live groups that contain `typed`, compared with ASCII letters
// in lower case; `typed` is replaced by its lower-cased form.
std::vector<std::wstring> MatchQuickReply(const std::vector<CFastReplyGroup>& model, std::wstring& typed);
