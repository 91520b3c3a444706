/*
 * Adapts the quick-reply settings page and the pop-up window to the interfaces the workbench
 * calls. Both adapters may outlive what they wrap, since the control tree deletes the page and the
 * window goes with its owner. The page adapter therefore reads a shared cell that the page's
 * destructor sets to null, and the pop-up checks its window handle before use; calls on something
 * gone do nothing or return an empty result. g_lastPage passes the cell of the newest page adapter
 * to the next pop-up, so a page adapter must be made before its pop-up.
 */
#include "ui/replies/QuickReplies.h"

#include <memory>

#include "ui/main/UiMessages.h"
#include "ui/replies/FastReplyListWnd.h"
#include "ui/replies/QuickReplySettingPage.h"

using namespace Trostel;

namespace {

// The page as long as its control lives; the control tree deletes it.
using PageLink = std::shared_ptr<CQuickReplySettingPage*>;

// Writes its own address into the cell when built and clears it when deleted. The shared pointer
// keeps the cell alive, not the page.
class CLinkedPage : public CQuickReplySettingPage {
 public:
  CLinkedPage(CPaintManagerUI* manager, PageLink link)
      : CQuickReplySettingPage(manager, manager->GetPaintWindow()), m_link(std::move(link)) {
    *m_link = this;
  }
  ~CLinkedPage() override { *m_link = nullptr; }

 private:
  PageLink m_link;
};

// Starts as a cell holding null, so a pop-up made before any page adapter gets 0 from FillMatches.
PageLink g_lastPage = std::make_shared<CQuickReplySettingPage*>(nullptr);

class CWorkbenchReplyPage : public IQuickReplyPage {
 public:
  CWorkbenchReplyPage() : m_link(std::make_shared<CQuickReplySettingPage*>(nullptr)) { g_lastPage = m_link; }

  CControlUI* CreatePage(CPaintManagerUI* manager) override { return new CLinkedPage(manager, m_link); }
  void LoadReplies() override {
    if (Page()) Page()->LoadReplies();
  }
  // With the page gone it returns false and leaves result untouched.
  bool ApplyEdit(WPARAM wParam, LPARAM lParam, LRESULT& result) override {
    if (!Page()) return false;
    result = reinterpret_cast<LRESULT>(Page()->ApplyEdit(WM_QUICK_REPLY_SAVED, wParam, lParam));
    return true;
  }
  void OnClick(TNotifyUI& msg) override {
    if (Page()) Page()->OnClick(msg);
  }
  void OnItemMenu(TNotifyUI& msg) override {
    if (Page()) Page()->OnItemMenu(msg);
  }
  void CommitChanges() override {
    if (Page()) Page()->CommitChanges();
  }
  void CommitRefused() override {
    if (Page()) Page()->CommitRefused();
  }
  CQuickReplySettingPage* Page() const { return *m_link; }

 private:
  PageLink m_link;
};

class CWorkbenchReplyPopup : public IQuickReplyPopup {
 public:
  CWorkbenchReplyPopup() : m_page(g_lastPage) {}
  // If the owner already took the window down, Window() gives null and nothing is destroyed twice.
  ~CWorkbenchReplyPopup() override {
    if (CFastReplyListWnd* window = Window()) ::DestroyWindow(window->GetHWND());
  }

  void Init(HWND owner, CControlUI* anchor, POINT screen) override {
    if (m_window) return;
    auto* window = new CFastReplyListWnd;
    window->Init(anchor, owner, screen.x, screen.y);
    // Without a handle the object is deleted here and m_window stays null, so the other methods do
    // nothing.
    if (!window->GetHWND()) {
      delete window;
      return;
    }
    m_window = window;
    m_hwnd = window->GetHWND();
  }
  bool IsVisible() const override { return Window() && ::IsWindowVisible(m_hwnd); }
  bool HasRows() const override { return Window() && Window()->RowCount() > 0; }
  void ClearAndHide() override {
    if (!Window()) return;
    Window()->ClearDropDownRows();
    ::ShowWindow(m_hwnd, SW_HIDE);
  }
  void ForwardKeyUp(WPARAM key) override {
    if (Window()) ::SendMessageW(m_hwnd, WM_KEYUP, key, 0);
  }
  // Returns 0 when the window, the page or a match is missing, and the rows already in the window
  // stay as they were.
  int FillMatches(const std::wstring& keyword) override {
    CQuickReplySettingPage* page = *m_page;
    if (!Window() || !page) return 0;
    std::wstring typed = keyword;
    const std::vector<std::wstring> matches = MatchQuickReply(page->Model().Groups(), typed);
    if (matches.empty()) return 0;
    Window()->FillItems(matches, {});
    return static_cast<int>(matches.size());
  }
  void ShowAt(POINT screen, int) override {
    if (!Window()) return;
    Window()->MoveTo(screen.x, screen.y);
    ::ShowWindow(m_hwnd, SW_SHOWNOACTIVATE);
    // Above the workbench, which the window manager may have raised since.
    ::SetWindowPos(m_hwnd, HWND_TOP, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE | SWP_NOACTIVATE);
  }
  void SelectRow(int row) override {
    if (Window()) Window()->SelectItem(row);
  }
  void Hide() override {
    if (Window()) ::ShowWindow(m_hwnd, SW_HIDE);
  }
  void Shrink() override {
    // Sets the size to 0 x 0 without moving or hiding the window, so IsVisible can still be true
    // afterwards.
    if (Window()) ::SetWindowPos(m_hwnd, nullptr, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
  }
  // The window deletes itself when destroyed with its owner.
  CFastReplyListWnd* Window() const { return m_window && ::IsWindow(m_hwnd) ? m_window : nullptr; }

 private:
  PageLink m_page;
  // Not reset when the window is destroyed, so it may dangle; go through Window(), which tests the
  // handle first.
  CFastReplyListWnd* m_window = nullptr;
  HWND m_hwnd = nullptr;
};

}  // namespace

IQuickReplyPage* MakeQuickReplySettingPage() { return new CWorkbenchReplyPage; }

IQuickReplyPopup* MakeQuickReplyPopupWindow() { return new CWorkbenchReplyPopup; }

// Null both for another implementation of the interface and for a page that has been deleted.
CQuickReplySettingPage* PageOf(IQuickReplyPage* page) {
  auto* ours = dynamic_cast<CWorkbenchReplyPage*>(page);
  return ours ? ours->Page() : nullptr;
}

CFastReplyListWnd* WindowOf(IQuickReplyPopup* popup) {
  auto* ours = dynamic_cast<CWorkbenchReplyPopup*>(popup);
  return ours ? ours->Window() : nullptr;
}
