// Team notices of the chat window and the places where file transfer and
// team management plug in. The team window shows its team page and the
// leave button; being removed from the team closes it. Transfers, shared
// files and the member list are not built yet: their handlers are here,
// named, and do nothing (an offered file is not taken, so its message shows
// as a file line).
#include "ui/chat/ChatDialog.h"

#include "datacenter/DataCenter.h"
#include "ui/main/MessageBox.h"
#include "ui/main/SearchUserListWnd.h"

using namespace Trostel;

namespace {

constexpr int kSearchDropDownWidth = 157;

}  // namespace

// ---- team --------------------------------------------------------------------------------------

void ChatDialog::SetupTeamControls() {
  for (LPCTSTR shown : {L"groupInfo", L"quitGroup"}) {
    if (CControlUI* control = Find(shown)) control->SetVisible(true);
  }
  for (LPCTSTR hidden : {L"personInfo", L"opServerMsg"}) {
    if (CControlUI* control = Find(hidden)) control->SetVisible(false);
  }
  if (auto* team = static_cast<COptionUI*>(Find(L"groupInfo"))) team->Selected(true);
  if (CControlUI* name = Find(L"usernickname")) name->SetText(m_teamName.c_str());
}

void ChatDialog::OnRemovedFromTeam(LPARAM) {
  if (IsVisibleWindow()) ShowMessageBox(m_hWnd, L"您被移出了小队！", 0);
  PostMessage(WM_CLOSE);
}

void ChatDialog::PlaceSearchDropDown() {
  if (!m_search) return;
  RECT window{};
  ::GetWindowRect(m_hWnd, &window);
  m_search->ShowBelow(kSearchDropDownWidth, Find(L"search_edit"), m_hWnd, window.left + 9, window.top + 20);
}

void ChatDialog::OnTeamClick(TNotifyUI&) {}
void ChatDialog::ReloadMembers(bool) {}
void ChatDialog::ReloadTeamInfo() {}
void ChatDialog::OnMemberPresence(const std::wstring&, LPARAM) {}
void ChatDialog::OnMemberSearchKey(WPARAM) {}
void ChatDialog::UpdateOnlineCount() {}
void ChatDialog::OnRenameDone(TNotifyUI&) {}
void ChatDialog::OnMemberActivated(TNotifyUI&) {}
void ChatDialog::OnMemberMenu(TNotifyUI&) {}

Answer ChatDialog::OnSearchItemChosen(WPARAM, LPARAM) { return kPassOn; }

// ---- file transfer -------------------------------------------------------------------------------

void ChatDialog::OnTransferClick(TNotifyUI&) {}
void ChatDialog::SendDroppedFile(HDROP) {}
bool ChatDialog::TakeFileOffer(CChatMsgRecord&) { return false; }
void ChatDialog::OnTransferUpload(int, int) {}
void ChatDialog::OnTransferDownload(int, int) {}
void ChatDialog::CancelAllTransfers() {}
void ChatDialog::ReloadSharedFiles(bool) {}
