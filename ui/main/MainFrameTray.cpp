#include "ui/main/MainFrame.h"

void MainFrame::InitTrayIcon() {}
void MainFrame::DeleteTrayIcon() {}
void MainFrame::SetTrayStatus(int) {}
void MainFrame::OnTrayClick() {}
void MainFrame::RegisterHotKeys() {}
void MainFrame::UnregisterHotKeys() {}
void MainFrame::OnHotKey(int) {}
void MainFrame::CheckDock() {}
void MainFrame::SetOnline() {}
void MainFrame::SetBusy() {}
void MainFrame::SetAway() {}
void MainFrame::SetOffline() {}
void MainFrame::SetContactStatus(int) {}
void MainFrame::ReloadLockSettings() {}
void MainFrame::OnTrayTimer(Trostel::TNotifyUI&) {}
void MainFrame::SetContactStatus(int, bool) {}
void MainFrame::StartTrayFlash(bool) {}
void MainFrame::StopTrayFlash() {}
void MainFrame::ShowTrayMenu() {}
bool MainFrame::IsDocked() const { return false; }
void MainFrame::InitApplicationButtons() {}
void MainFrame::RemoveLockScreenHook() {}

LRESULT MainFrame::OnNcHitTest(UINT uMsg, WPARAM wParam, LPARAM lParam, BOOL& bHandled) {
  return WindowImplBase::OnNcHitTest(uMsg, wParam, lParam, bHandled);
}

LRESULT MainFrame::OnMouseMove(UINT uMsg, WPARAM wParam, LPARAM lParam, BOOL& bHandled) {
  return WindowImplBase::OnMouseMove(uMsg, wParam, lParam, bHandled);
}

bool MainFrame::HandleTrayMessage(UINT, WPARAM, LPARAM, LRESULT&) { return false; }
bool MainFrame::HandleTrayNotify(Trostel::TNotifyUI&) { return false; }
