#include "ui/main/MainFrame.h"

void MainFrame::LoadFriendList() {}
void MainFrame::UpdateBlackList() {}
void MainFrame::FillDepartment(CListNode*, bool) {}
void MainFrame::LoadGroupList(bool) {}
void MainFrame::StartRecentLoader() {}
void MainFrame::LoadRecentList(LPARAM) {}
void MainFrame::SetContactStatus(const std::wstring&, int, int, const std::wstring&, const std::wstring&) {}
void MainFrame::UpdateUnreadBadge(bool) {}
bool MainFrame::GetContactOnline(const std::wstring&) { return false; }
void MainFrame::EditRemark(const std::wstring&) {}
void MainFrame::ShowContactCard(const std::wstring&) {}
void MainFrame::OnContactItemClick(Trostel::TNotifyUI&) {}
void MainFrame::OnContactItemRClick(Trostel::TNotifyUI&) {}
bool MainFrame::OnContactMenuCommand(const Trostel::CDuiString&) { return false; }
void MainFrame::RefreshUnreadBadges(int, const std::string&) {}
void MainFrame::RefreshRecentPresence(const std::wstring&) {}
void MainFrame::ApplyPresence(const std::wstring&, LPARAM) {}
void MainFrame::OpenSelectedContact() {}
void MainFrame::MarkOrganisationOffline() {}
bool MainFrame::HandleContactsMessage(UINT, WPARAM, LPARAM, LRESULT&) { return false; }
bool MainFrame::HandleContactsNotify(Trostel::TNotifyUI&) { return false; }
