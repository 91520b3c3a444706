#include "ui/main/MainFrame.h"

void MainFrame::OpenSearch() {}
void MainFrame::OnSearchKey(UINT) {}
void MainFrame::RunSearch() {}
void MainFrame::ShowSearchResult(UINT, WPARAM, LPARAM) {}
void MainFrame::CloseSearch() {}
void MainFrame::OnSearchItemClick(Trostel::TNotifyUI&) {}
void MainFrame::ShowInOrgTree(const std::wstring&) {}
void MainFrame::OnSearchTimer() {}
bool MainFrame::HandleSearchMessage(UINT, WPARAM, LPARAM, LRESULT&) { return false; }
bool MainFrame::HandleSearchNotify(Trostel::TNotifyUI&) { return false; }
