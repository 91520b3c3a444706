// A skinned window for tests: its skin is an XML text, and the test hooks
// its notifications and custom messages.
#pragma once

#include <atomic>
#include <functional>
#include <string>

#include <trostel/UIlib.h>

namespace trostel_test {

class SkinWindow : public Trostel::WindowImplBase {
 public:
  explicit SkinWindow(std::wstring skin, LPCTSTR className = L"TestWindow")
      : m_skin(std::move(skin)), m_class(className) {
    ++Alive();
  }
  ~SkinWindow() override { --Alive(); }
  // Windows not yet deleted (each deletes itself on its final message).
  static std::atomic<int>& Alive() {
    static std::atomic<int> alive{0};
    return alive;
  }

  LPCTSTR GetWindowClassName() const override { return m_class; }
  Trostel::CDuiString GetSkinFolder() override { return Trostel::CDuiString(); }
  Trostel::CDuiString GetSkinFile() override { return Trostel::CDuiString(m_skin); }
  void Notify(Trostel::TNotifyUI& msg) override {
    if (onNotify) onNotify(msg);
    WindowImplBase::Notify(msg);
  }
  LRESULT HandleCustomMessage(UINT uMsg, WPARAM wParam, LPARAM lParam, BOOL& bHandled) override {
    if (onMessage && onMessage(uMsg, wParam, lParam)) return 1;
    bHandled = FALSE;
    return 0;
  }
  static SkinWindow* Open(const std::wstring& skin, HWND owner = nullptr, bool visible = true,
                          LPCTSTR className = L"TestWindow") {
    auto* window = new SkinWindow(skin, className);
    window->Create(owner, L"test", (visible ? WS_VISIBLE : 0) | WS_POPUP, 0, 0, 0, 300, 200);
    return window;
  }
  Trostel::CControlUI* Find(LPCTSTR name) { return m_PaintManager.FindControl(name); }

  std::function<void(Trostel::TNotifyUI&)> onNotify;
  std::function<bool(UINT, WPARAM, LPARAM)> onMessage;

 private:
  std::wstring m_skin;
  LPCTSTR m_class;
};

}  // namespace trostel_test
