// What the send-path and group-session tests share: a network interface
// connected to the chat-server role without the login sequence (the session
// reports to a recorder, so received lines are not dispatched), the lines the
// server received from a test step, and a listener that records notices.
#pragma once

#include <wininet.h>

#include <memory>
#include <ostream>
#include <mutex>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "ChatPeer.h"
#include "net/DataLisener.h"
#include "model/LoginMessages.h"
#include "model/ReplyMessages.h"
#include "net/LineQueueSet.h"
#include "net/NetLayerInterface.h"
#include "net/NetworkMgmt.h"

// Failures show the JSON text.
namespace Json {
inline void PrintTo(const Value& value, std::ostream* out) { *out << JsonRule::Write(value); }
}  // namespace Json

namespace sendtest {

using nettest::Control;
using nettest::State;
using nettest::WaitUntil;

inline Json::Value Parsed(const std::string& text) {
  Json::Value value;
  EXPECT_TRUE(JsonRule::Parse(text, value)) << text;
  return value;
}

// What a notice carried, copied during the call.
struct Event {
  int kind = -1;
  std::wstring label;
  bool group = false;
  std::string pin;     // presence
  int state = -1;      // presence
  std::wstring text;   // status
  int code = 0;        // status; reply-sync result
  std::string message; // reply-sync result
  std::string brixaHost;
  std::string sid;         // login answer
  int serviceType = -1;    // login answer
  int leader = -1;         // login answer
};

class Listener : public IDataLisener {
 public:
  void OnData(CNetNotice& notice) override { Record(notice, false); }
  void OnGroupData(CNetNotice& notice) override { Record(notice, true); }

  std::vector<Event> Events() {
    std::lock_guard<std::mutex> guard(lock_);
    return events_;
  }
  std::vector<Event> Take() {
    std::lock_guard<std::mutex> guard(lock_);
    return std::move(events_);
  }

 private:
  void Record(CNetNotice& notice, bool group) {
    Event event;
    event.kind = notice.kind;
    event.label = notice.label;
    event.group = group;
    if (auto* presence = dynamic_cast<CWaiter_Presence*>(notice.payload)) {
      event.pin = presence->pin;
      event.state = presence->state;
    } else if (auto* status = dynamic_cast<CErrData*>(notice.payload)) {
      event.text = status->text;
      event.code = status->code;
    } else if (auto* result = dynamic_cast<CSettingReplysResponse*>(notice.payload)) {
      event.code = result->resultCode;
      event.message = result->message;
    } else if (auto* brixa = dynamic_cast<CBrixa_Config*>(notice.payload)) {
      event.brixaHost = brixa->brixaHostName;
    } else if (auto* login = dynamic_cast<CLoginBackInfo*>(notice.payload)) {
      event.code = login->code;
      event.pin = login->data.pin;
      event.sid = login->data.sid;
      event.serviceType = login->data.serviceType;
      event.leader = login->data.leader;
    }
    std::lock_guard<std::mutex> guard(lock_);
    events_.push_back(event);
  }

  std::mutex lock_;
  std::vector<Event> events_;
};

// Gives `layer` a connection session to the role on `address` that has
// received the role's answer to its verification, so it may send. The
// session reports to `recorder`.
inline bool Connect(CNetLayerInterface& layer, nettest::Recorder& recorder, const std::string& address) {
  platform::SetConnectedStateOverride(1);
  const size_t before = recorder.LineCount();
  auto* session = new CNetworkMgmt(&recorder);
  session->Connection()->SetHostList({address});
  layer.ReplaceConnection(session);
  CLoginSuccessInfo login;
  login.pin = "waiter001";
  session->Connection()->StartConnect(login);
  return WaitUntil([&] { return recorder.LineCount() > before; });
}

inline size_t LineCount(const std::string& address) { return State(address)["lines"].size(); }

// The lines the role received after the first `mark`, up to a fence line
// sent through `layer` now: everything the step before sent, in order, each
// parsed (a group line without its "#"). `viaQueue` sends the fence through
// the send queue, behind the lines the step queued.
inline std::vector<Json::Value> SentSince(CNetLayerInterface& layer, const std::string& address, size_t mark,
                                          bool viaQueue = false) {
  static int fences = 0;
  const std::string fence = "fence-" + std::to_string(++fences);
  const std::string fenceLine = "{\"type\":\"" + fence + "\"}\n";
  std::vector<Json::Value> sent;
  if (viaQueue) {
    CLineQueue::Instance().sendQueue->Push(fenceLine);
  } else {
    EXPECT_TRUE(layer.SendLine(fenceLine)) << "no fence: the session cannot send";
  }
  Json::Value lines;
  const bool fenced = WaitUntil([&] {
    lines = State(address)["lines"];
    return lines.size() > mark && lines[lines.size() - 1].asString().find(fence) != std::string::npos;
  });
  EXPECT_TRUE(fenced) << JsonRule::Write(lines);
  if (!fenced) return sent;
  for (Json::ArrayIndex i = Json::ArrayIndex(mark); i + 1 < lines.size(); ++i) {
    std::string text = lines[i].asString();
    if (!text.empty() && text[0] == '#') text.erase(0, 1);
    Json::Value value;
    EXPECT_TRUE(JsonRule::Parse(text, value)) << text;
    sent.push_back(value);
  }
  return sent;
}

// Runs `step` and returns what it sent.
template <class Step>
std::vector<Json::Value> Sent(CNetLayerInterface& layer, const std::string& address, Step step,
                              bool viaQueue = false) {
  const size_t mark = LineCount(address);
  step();
  return SentSince(layer, address, mark, viaQueue);
}

}  // namespace sendtest
