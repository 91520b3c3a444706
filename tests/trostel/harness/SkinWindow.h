// A skinned window for tests: its skin is an XML text, and the test hooks
// its notifications and custom messages.
#pragma once

#include <atomic>
#include <functional>
#include <string>

#include <trostel/UIlib.h>
#include <win/utf8.h>

#include "TestSupport.h"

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

// A skin folder holding the window icon of resource 107 ("107.png",
// 32 x 32 of one colour), the resource folder while it lives.
class IconSkinFolder {
 public:
  static constexpr uint32_t kColour = 0xFF2080C0;
  IconSkinFolder() : m_previous(Trostel::CPaintManagerUI::GetResourcePath()) {
    platform::ImageFrame picture;
    picture.width = picture.height = 32;
    picture.pixels.assign(32 * 32, kColour);
    m_ok = platform::SaveImageFile(platform::Utf8ToWide(m_dir.file("107.png")), picture);
    Trostel::CPaintManagerUI::SetResourcePath(platform::Utf8ToWide(m_dir.path() + "/").c_str());
  }
  ~IconSkinFolder() { Trostel::CPaintManagerUI::SetResourcePath(m_previous); }
  IconSkinFolder(const IconSkinFolder&) = delete;
  IconSkinFolder& operator=(const IconSkinFolder&) = delete;
  bool ok() const { return m_ok; }

 private:
  Trostel::CDuiString m_previous;
  testsupport::TempDir m_dir;
  bool m_ok = false;
};

}  // namespace trostel_test
