// Observer pattern of the library: a receiver registers with an observer
// and gets every broadcast of it (the context menus of the main window).
//
// Threads: UI thread only (the thread that created the control's window);
// other threads reach a window through PostMessageW or SendMessageW.
#pragma once

#include <algorithm>
#include <vector>

namespace Trostel {

template <typename ReturnT, typename ParamT>
class ReceiverImplBase;

template <typename ReturnT, typename ParamT>
class ObserverImplBase {
 public:
  virtual ~ObserverImplBase() = default;
  virtual void AddReceiver(ReceiverImplBase<ReturnT, ParamT>* receiver) = 0;
  virtual void RemoveReceiver(ReceiverImplBase<ReturnT, ParamT>* receiver) = 0;
  virtual ReturnT Broadcast(ParamT param) = 0;
  virtual ReturnT RBroadcast(ParamT param) = 0;
  virtual ReturnT Notify(ParamT param) = 0;
};

template <typename ReturnT, typename ParamT>
class ReceiverImplBase {
 public:
  virtual ~ReceiverImplBase() = default;
  virtual void AddObserver(ObserverImplBase<ReturnT, ParamT>* observer) = 0;
  virtual void RemoveObserver() = 0;
  virtual ReturnT Receive(ParamT param) = 0;
  virtual ReturnT Respond(ParamT param, ObserverImplBase<ReturnT, ParamT>* observer) = 0;
};

template <typename ReturnT, typename ParamT>
class ReceiverImpl;

template <typename ReturnT, typename ParamT>
class ObserverImpl : public ObserverImplBase<ReturnT, ParamT> {
 public:
  void AddReceiver(ReceiverImplBase<ReturnT, ParamT>* receiver) override {
    if (receiver && std::find(m_receivers.begin(), m_receivers.end(), receiver) == m_receivers.end()) {
      m_receivers.push_back(receiver);
      receiver->AddObserver(this);
    }
  }
  void RemoveReceiver(ReceiverImplBase<ReturnT, ParamT>* receiver) override {
    m_receivers.erase(std::remove(m_receivers.begin(), m_receivers.end(), receiver), m_receivers.end());
  }
  // Every receiver in order; a receiver may remove itself while it runs.
  ReturnT Broadcast(ParamT param) override {
    auto receivers = m_receivers;
    for (auto* r : receivers) {
      if (std::find(m_receivers.begin(), m_receivers.end(), r) != m_receivers.end()) r->Receive(param);
    }
    return ReturnT();
  }
  ReturnT RBroadcast(ParamT param) override {
    auto receivers = m_receivers;
    for (auto it = receivers.rbegin(); it != receivers.rend(); ++it) {
      if (std::find(m_receivers.begin(), m_receivers.end(), *it) != m_receivers.end()) (*it)->Receive(param);
    }
    return ReturnT();
  }
  ReturnT Notify(ParamT param) override {
    auto receivers = m_receivers;
    for (auto* r : receivers) r->Respond(param, this);
    return ReturnT();
  }

 private:
  std::vector<ReceiverImplBase<ReturnT, ParamT>*> m_receivers;
};

template <typename ReturnT, typename ParamT>
class ReceiverImpl : public ReceiverImplBase<ReturnT, ParamT> {
 public:
  ~ReceiverImpl() override { RemoveObserver(); }
  void AddObserver(ObserverImplBase<ReturnT, ParamT>* observer) override {
    if (observer && std::find(m_observers.begin(), m_observers.end(), observer) == m_observers.end())
      m_observers.push_back(observer);
  }
  // Leaves every observer (also done on destruction).
  void RemoveObserver() override {
    auto observers = m_observers;
    m_observers.clear();
    for (auto* o : observers) o->RemoveReceiver(this);
  }
  ReturnT Receive(ParamT param) override { (void)param; return ReturnT(); }
  ReturnT Respond(ParamT param, ObserverImplBase<ReturnT, ParamT>* observer) override {
    (void)param;
    (void)observer;
    return ReturnT();
  }

 private:
  std::vector<ObserverImplBase<ReturnT, ParamT>*> m_observers;
};

}  // namespace Trostel
