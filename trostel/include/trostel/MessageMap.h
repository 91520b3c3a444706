// Message maps: a window or control routes what it receives (window
// messages, notifications, clicks by control name, timers, menu commands,
// the data centre's sub-codes) through a table of member functions, one
// row per case, so the code reads like the table of behaviour it implements.
//
// The choice: a `static constexpr` array of routes local to the function
// that dispatches, scanned once per message. No registration at run time,
// no allocation, no order of static initialisation to get wrong, and member
// functions may stay private. Tables are short (tens of rows), so a scan
// costs less than hashing a name. The first matching row wins.
//
// Chaining: what a class's table leaves (no row, or a message handler that
// answers kPassOn) goes on to the base class's HandleMessage, Notify or
// DoEvent exactly as before, and that reads the base's own table.
//
//   LRESULT CMyWnd::HandleMessage(UINT uMsg, WPARAM wParam, LPARAM lParam) {
//     static constexpr MessageRoute<CMyWnd> kMessages[] = {
//         {WM_NCLBUTTONDBLCLK, &CMyWnd::OnSwallow},  // Answer OnSwallow(WPARAM, LPARAM) { return 1; }
//         {WM_MOVE, &CMyWnd::OnMove},                // ...; return kPassOn;
//     };
//     LRESULT result = 0;
//     if (RouteMessage(this, kMessages, uMsg, wParam, lParam, result)) return result;
//     return WindowImplBase::HandleMessage(uMsg, wParam, lParam);
//   }
//
//   void CMyWnd::OnClick(TNotifyUI& msg) {
//     static constexpr NameRoute<CMyWnd> kClicks[] = {
//         {L"closebtn", &CMyWnd::OnCloseButton},
//         {L"okbtn", &CMyWnd::OnOk},
//     };
//     if (!Route(this, kClicks, msg.pSender->GetName().GetData(), msg)) WindowImplBase::OnClick(msg);
//   }
//
// Threads: none of its own; tables are constant.
#pragma once

#include <cstddef>
#include <cwchar>
#include <optional>
#include <type_traits>
#include <utility>

#include "trostel/Control.h"

namespace Trostel {

// What a window-message handler answers: a result that ends the message,
// or kPassOn to let the base class handle it too.
using Answer = std::optional<LRESULT>;
inline constexpr std::nullopt_t kPassOn = std::nullopt;

// One row: the key and the member function it calls.
template <class Key, class Handler>
struct RouteRow {
  Key key;
  Handler handler;
};

// Ids from `first` to `last`, both included (a family of timers).
struct IdRange {
  UINT first;
  UINT last;
};

// A name matched without regard to ASCII case (the wanted name is a
// CDuiString).
struct NoCaseName {
  const wchar_t* name;
};

// A notification by type and the sender's name; a null name matches any
// sender.
struct NotifyKey {
  const wchar_t* type;
  const wchar_t* name = nullptr;
};

template <class T>
using MessageRoute = RouteRow<UINT, Answer (T::*)(WPARAM, LPARAM)>;
template <class T>
using NotifyRoute = RouteRow<NotifyKey, void (T::*)(TNotifyUI&)>;
// A handler that takes the notification (true) or leaves it to the next
// table (false).
template <class T>
using NotifyFilter = RouteRow<NotifyKey, bool (T::*)(TNotifyUI&)>;
// By a control's or menu item's name.
template <class T>
using NameRoute = RouteRow<const wchar_t*, void (T::*)(TNotifyUI&)>;
template <class T>
using CommandRoute = RouteRow<const wchar_t*, void (T::*)()>;
template <class T>
using TimerRoute = RouteRow<IdRange, void (T::*)(TNotifyUI&)>;
// A control's events by type; a handler answers false to leave the event
// to the base class's DoEvent.
template <class T>
using EventRoute = RouteRow<int, bool (T::*)(TEventUI&)>;
// A sub-code (the data centre's wParam) to a handler of its lParam.
template <class T>
using CodeRoute = RouteRow<WPARAM, void (T::*)(LPARAM)>;

namespace route_detail {

template <class Key, class Wanted>
inline bool Matches(const Key& key, const Wanted& wanted) {
  if constexpr (std::is_same_v<Key, const wchar_t*>) {
    return wanted && std::wcscmp(key, wanted) == 0;
  } else if constexpr (std::is_same_v<Key, NoCaseName>) {
    const CDuiString& name = wanted;
    return name.CompareNoCase(key.name) == 0;
  } else if constexpr (std::is_same_v<Key, IdRange>) {
    return key.first <= wanted && wanted <= key.last;
  } else if constexpr (std::is_same_v<Key, NotifyKey>) {
    const TNotifyUI& msg = wanted;
    if (!(msg.sType == key.type)) return false;
    return !key.name || (msg.pSender && msg.pSender->GetName() == key.name);
  } else {
    return key == static_cast<Key>(wanted);
  }
}

}  // namespace route_detail

// The handler of the first row matching `wanted`, or null.
template <class Key, class Handler, std::size_t N, class Wanted>
Handler FindRoute(const RouteRow<Key, Handler> (&table)[N], const Wanted& wanted) {
  for (const auto& row : table) {
    if (route_detail::Matches(row.key, wanted)) return row.handler;
  }
  return nullptr;
}

// Calls the matching row's handler with `args`; false when no row matches
// or the handler, one that answers bool, answered false.
template <class T, class Key, class Handler, std::size_t N, class Wanted, class... Args>
bool Route(T* self, const RouteRow<Key, Handler> (&table)[N], const Wanted& wanted, Args&&... args) {
  Handler handler = FindRoute(table, wanted);
  if (!handler) return false;
  if constexpr (std::is_same_v<decltype((self->*handler)(std::forward<Args>(args)...)), bool>) {
    return (self->*handler)(std::forward<Args>(args)...);
  } else {
    (self->*handler)(std::forward<Args>(args)...);
    return true;
  }
}

// A window message through its table: true when a handler answered, with
// its answer in `result`; false when no row matched or the handler passed on.
template <class T, std::size_t N>
bool RouteMessage(T* self, const MessageRoute<T> (&table)[N], UINT uMsg, WPARAM wParam, LPARAM lParam,
                  LRESULT& result) {
  auto handler = FindRoute(table, uMsg);
  if (!handler) return false;
  const Answer answer = (self->*handler)(wParam, lParam);
  if (answer) result = *answer;
  return answer.has_value();
}

}  // namespace Trostel
