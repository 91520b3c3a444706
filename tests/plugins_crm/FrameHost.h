// A stand-in for the plug-in host: loads Tolvane through the layer's library
// loading, opens a workbench window with the tab layout "infotab" on the
// harness's UI thread and attaches the panel as the host does.
#pragma once

#include "windows.h"

#include <gtest/gtest.h>

#include <thread>

#include "SkinWindow.h"
#include "UiHarness.h"
#include "plugins/crm/CRMFrame.h"

namespace crm_test {

typedef Trostel::CControlUI* (*CreatePluginFn)(const wchar_t*, Trostel::CPaintManagerUI*);
typedef bool (*OnPluginNotifyFn)(Trostel::TNotifyUI&);
typedef int (*PutParamFn)(PluginParamMap*);

struct FrameHost {
  explicit FrameHost(trostel_test::UiHarness& harness) : ui(harness) {
    module = LoadLibraryW(L"Tolvane.dll");
    create = Proc<CreatePluginFn>("CreatePlugin");
    notify = Proc<OnPluginNotifyFn>("OnPluginNotify");
    put = Proc<PutParamFn>("PutParam");
  }

  template <class Fn>
  Fn Proc(const char* name) {
    // Through the generic function type, as a host casts what it looks up.
    return reinterpret_cast<Fn>(reinterpret_cast<void (*)()>(GetProcAddress(module, name)));
  }

  // Opens the workbench and attaches the panel; null when the library or an
  // export is missing.
  CCRMFrame* Attach() {
    if (!create || !notify || !put) return nullptr;
    window = ui.Get<trostel_test::SkinWindow*>([this] {
      auto* w = trostel_test::SkinWindow::Open(
          L"<Window size=\"900,700\"><VerticalLayout><TabLayout name=\"infotab\"/></VerticalLayout></Window>",
          nullptr, true, L"Workbench");
      // The host forwards clicks of the plug-in area to the plug-in.
      w->onNotify = [this](Trostel::TNotifyUI& msg) {
        if (msg.sType == DUI_MSGTYPE_CLICK) notify(msg);
      };
      return w;
    });
    return ui.Get<CCRMFrame*>([this] {
      Trostel::CControlUI* root = create(L"plugin", &window->GetPaintManager());
      static_cast<Trostel::CTabLayoutUI*>(window->Find(L"infotab"))->AddAt(root, 0);
      return static_cast<CCRMFrame*>(root);
    });
  }

  void Put(const PluginParamMap& params) {
    ui.Run([&] {
      PluginParamMap copy = params;
      put(&copy);
    });
  }

  // Hands a result to the panel as a worker of the service client does:
  // from another thread, waiting until the UI thread handled it.
  void Deliver(CCRMFrame* frame, int kind, const std::wstring& key, const std::string& json) {
    std::thread worker([&] { frame->OnCrmData(json, kind, key, key + std::to_wstring(kind)); });
    worker.join();
  }

  template <class T>
  T* Control(const wchar_t* name) {
    return ui.Get<T*>([&] { return static_cast<T*>(window->Find(name)); });
  }

  trostel_test::UiHarness& ui;
  HMODULE module = nullptr;
  CreatePluginFn create = nullptr;
  OnPluginNotifyFn notify = nullptr;
  PutParamFn put = nullptr;
  trostel_test::SkinWindow* window = nullptr;
};

}  // namespace crm_test
