#include "ui/main/MainFrame.h"

namespace {
MainFrame* g_mainFrame = nullptr;
}  // namespace

MainFrame* GetMainFrame() { return g_mainFrame; }

MainFrame::MainFrame() { g_mainFrame = this; }

MainFrame::~MainFrame() {
  if (g_mainFrame == this) g_mainFrame = nullptr;
}

LRESULT MainFrame::HandleMessage(UINT uMsg, WPARAM wParam, LPARAM lParam) {
  LRESULT result = 0;
  if (HandleTrayMessage(uMsg, wParam, lParam, result) || HandleContactsMessage(uMsg, wParam, lParam, result) ||
      HandleSearchMessage(uMsg, wParam, lParam, result))
    return result;
  return WindowImplBase::HandleMessage(uMsg, wParam, lParam);
}

void MainFrame::OnFinalMessage(HWND hWnd) { WindowImplBase::OnFinalMessage(hWnd); }

void MainFrame::InitWindow() {}

void MainFrame::OnClick(Trostel::TNotifyUI& msg) { WindowImplBase::OnClick(msg); }

void MainFrame::Notify(Trostel::TNotifyUI& msg) {
  if (HandleTrayNotify(msg) || HandleContactsNotify(msg) || HandleSearchNotify(msg)) return;
  WindowImplBase::Notify(msg);
}

Trostel::CControlUI* MainFrame::CreateControl(LPCTSTR className) {
  const std::wstring tag = className;
  if (tag == L"FriendList") return new Trostel::CFriendsUI(&m_PaintManager, 28, m_hWnd, 1);
  if (tag == L"RecentList" || tag == L"GroupList") return new Trostel::CFriendsUI(&m_PaintManager, 46, m_hWnd, 1);
  if (tag == L"OrgList") return new Trostel::COrgsUI(&m_PaintManager);
  if (tag == L"KWSearchPanelUI") return new Trostel::CKWSearchPanelUI(&m_PaintManager);
  return nullptr;
}

LRESULT MainFrame::OnSysCommand(UINT uMsg, WPARAM wParam, LPARAM lParam, BOOL& bHandled) {
  return WindowImplBase::OnSysCommand(uMsg, wParam, lParam, bHandled);
}

LRESULT MainFrame::HandleCustomMessage(UINT, WPARAM, LPARAM, BOOL& bHandled) {
  bHandled = FALSE;
  return 0;
}

LRESULT MainFrame::HandleDefaultKey(WPARAM wParam) { return WindowImplBase::HandleDefaultKey(wParam); }

int MainFrame::GetOption(LPCWSTR) { return 0; }

int MainFrame::Receive(ContextMenuParam) { return 1; }

void MainFrame::OpenConversation(const std::wstring&, int, bool) {}
void MainFrame::OpenGroupConversation(const std::string&, const std::wstring&, int) {}
void MainFrame::EnsureWorkbench() {}
void MainFrame::ExitClient() {}

