// Message maps: which row a message, notification, name or id reaches, and
// what the unmatched and passed-on cases leave to the caller.
#include <gtest/gtest.h>

#include <string>

#include <trostel/UIlib.h>

using namespace Trostel;

namespace {

// Each public method holds one kind of route table and returns what the routing call answers. The
// private handlers add their name to calls, so a test sees both which row was reached and in what
// order.
class Routed {
 public:
  std::wstring calls;

  bool Message(UINT uMsg, LRESULT& result) {
    // Rows are tried from the top and the search ends at the first match, even when its handler
    // passes the message on. WM_MOVE therefore adds only "move " and never "size ".
    static constexpr MessageRoute<Routed> kMessages[] = {
        {WM_SIZE, &Routed::OnSize},
        {WM_MOVE, &Routed::OnMove},
        {WM_MOVE, &Routed::OnSize},  // never reached: the first row wins
    };
    return RouteMessage(this, kMessages, uMsg, 0, 0, result);
  }

  bool Notify(TNotifyUI& msg) {
    // The row naming a sender must stand before the one for any sender. In the other order a click
    // from "ok" would end at OnAnyClick.
    static constexpr NotifyRoute<Routed> kNotifications[] = {
        {{DUI_MSGTYPE_CLICK, L"ok"}, &Routed::OnOk},
        {{DUI_MSGTYPE_CLICK}, &Routed::OnAnyClick},
    };
    return Route(this, kNotifications, msg, msg);
  }

  bool Filter(TNotifyUI& msg) {
    // Unlike the notification handlers, a filter returns bool, and that becomes the answer of the
    // route: a matching row alone does not count as handled.
    static constexpr NotifyFilter<Routed> kFilters[] = {{{DUI_MSGTYPE_TIMER}, &Routed::OnTimerFilter}};
    return Route(this, kFilters, msg, msg);
  }

  bool Timer(UINT id, TNotifyUI& msg) {
    // Both ends of a range belong to it, so {101, 103} takes three ids and {216, 216} just one.
    static constexpr TimerRoute<Routed> kTimers[] = {{{101, 103}, &Routed::OnTray}, {{216, 216}, &Routed::OnSearch}};
    return Route(this, kTimers, id, msg);
  }

  bool Command(const wchar_t* name) {
    static constexpr CommandRoute<Routed> kCommands[] = {{L"quit", &Routed::OnQuit}};
    return Route(this, kCommands, name);
  }

 private:
  Answer OnSize(WPARAM, LPARAM) {
    calls += L"size ";
    return 7;
  }
  Answer OnMove(WPARAM, LPARAM) {
    calls += L"move ";
    // With kPassOn the route answers false and leaves result untouched, as if no row had matched,
    // though the handler has run.
    return kPassOn;
  }
  void OnOk(TNotifyUI&) { calls += L"ok "; }
  void OnAnyClick(TNotifyUI&) { calls += L"click "; }
  bool OnTimerFilter(TNotifyUI& msg) { return msg.wParam == 1; }
  void OnTray(TNotifyUI&) { calls += L"tray "; }
  void OnSearch(TNotifyUI&) { calls += L"search "; }
  void OnQuit() { calls += L"quit "; }
};

TNotifyUI Notification(LPCTSTR type, CControlUI* sender, WPARAM wParam = 0) {
  TNotifyUI msg;
  msg.sType = type;
  msg.pSender = sender;
  msg.wParam = wParam;
  return msg;
}

}  // namespace

TEST(MessageMap, WindowMessagesAnswerPassOnOrFallThrough) {
  Routed routed;
  LRESULT result = -1;
  EXPECT_TRUE(routed.Message(WM_SIZE, result));
  EXPECT_EQ(result, 7);
  // Set back to a value no handler gives, so that a write to result by the passed-on message would
  // show.
  result = -1;
  EXPECT_FALSE(routed.Message(WM_MOVE, result));  // handled, then left to the base class
  EXPECT_EQ(result, -1);
  EXPECT_FALSE(routed.Message(WM_CLOSE, result));  // no row
  EXPECT_EQ(routed.calls, L"size move ");
}

TEST(MessageMap, NotificationsByTypeAndSenderName) {
  Routed routed;
  CButtonUI ok, other;
  ok.SetName(L"ok");
  other.SetName(L"cancel");
  const struct {
    LPCTSTR type;
    CControlUI* sender;
    bool routed;
    const wchar_t* calls;
  } cases[] = {
      {DUI_MSGTYPE_CLICK, &ok, true, L"ok "},
      {DUI_MSGTYPE_CLICK, &other, true, L"click "},
      {DUI_MSGTYPE_CLICK, nullptr, true, L"click "},  // no sender: only the any-sender row
      {DUI_MSGTYPE_SETFOCUS, &ok, false, L""},
  };
  for (const auto& c : cases) {
    // All cases share one Routed, so the record must be emptied or earlier calls would show up in
    // later cases.
    routed.calls.clear();
    TNotifyUI msg = Notification(c.type, c.sender);
    EXPECT_EQ(routed.Notify(msg), c.routed) << c.type;
    EXPECT_EQ(routed.calls, c.calls) << c.type;
  }
}

TEST(MessageMap, FiltersTimerRangesAndCommands) {
  Routed routed;
  // The two differ only in wParam, which OnTimerFilter tests. For the timer routes below the id
  // alone decides, and the message is just handed to the handler.
  TNotifyUI taken = Notification(DUI_MSGTYPE_TIMER, nullptr, 1), left = Notification(DUI_MSGTYPE_TIMER, nullptr, 2);
  EXPECT_TRUE(routed.Filter(taken));
  EXPECT_FALSE(routed.Filter(left));

  for (UINT id : {101u, 102u, 103u, 216u}) EXPECT_TRUE(routed.Timer(id, taken)) << id;
  // The ids right next to each range, to catch a bound that is off by one.
  for (UINT id : {100u, 104u, 215u, 217u}) EXPECT_FALSE(routed.Timer(id, taken)) << id;
  EXPECT_EQ(routed.calls, L"tray tray tray search ");

  routed.calls.clear();
  EXPECT_TRUE(routed.Command(L"quit"));
  EXPECT_FALSE(routed.Command(L"Quit"));  // names match exactly
  EXPECT_FALSE(routed.Command(nullptr));
  EXPECT_EQ(routed.calls, L"quit ");
}
