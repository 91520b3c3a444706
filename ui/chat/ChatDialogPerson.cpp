// The colleague's side of a one-to-one window: head picture and nickname in
// the title bar, and the person panel filled from the data centre's card
// (only the account line until the card has arrived).
#include "ui/chat/ChatDialog.h"

#include "datacenter/DataCenter.h"
#include "ui/main/AvatarCache.h"
#include "ui/main/FriendsUI.h"

using namespace Trostel;

namespace {

CDataCenter& Center() { return CDataCenter::Instance(); }

// Staff cards carry department and position and mark themselves with a
// negative user type.
bool IsStaffCard(const CUserCardRecord& card) { return card.userType < 0; }

}  // namespace

void ChatDialog::SetupPersonControls() {
  ShowPeerHead(m_presence && m_presence->GetOption(m_peerId.c_str()) == 0);
  if (CControlUI* nickname = Find(L"usernickname")) {
    std::wstring name;
    Center().GetNickName(name, m_peerId);
    nickname->SetText(name.c_str());
    nickname->SetToolTip(name.c_str());
  }
  if (auto* person = static_cast<COptionUI*>(Find(L"personInfo"))) person->Selected(true);
}

void ChatDialog::ShowPeerHead(bool offline) {
  auto* logo = static_cast<CButtonUI*>(Find(L"logo"));
  if (!logo) return;
  std::wstring path;
  GetHeadImagePath(m_peerId, path, offline);
  logo->SetNormalImage(path.c_str());
}

void ChatDialog::FillPersonPanel() {
  CUserCardRecord card;
  if (Center().GetUserInfo(m_peerId, card)) {
    FillPersonLabels(card);
    return;
  }
  // Until the card arrives (WM_DATACENTER_CHAT): the account, and for the
  // marketplace's own staff the department.
  if (CControlUI* pin = Find(L"pin")) pin->SetText((L"账 户 名：" + m_peerId).c_str());
  if (Center().accountType != 3) return;
  std::wstring path;
  Center().GetUserDepartmentPath(path, m_peerId);
  if (CControlUI* department = Find(L"department")) {
    department->SetText((L"部    门：{y 22}" + EscapeShowHtml(path) + L"{/y}").c_str());
  }
}

void ChatDialog::FillPersonLabels(const CUserCardRecord& card) {
  static constexpr const wchar_t* kLabels[] = {L"pin",   L"nick",  L"name",     L"countType", L"email",
                                               L"tel",   L"phone", L"position", L"department"};
  CControlUI* labels[9] = {};
  for (int i = 0; i < 9; ++i) {
    if (!(labels[i] = Find(kLabels[i]))) return;
  }
  std::wstring department = card.department;
  if (Center().accountType == 3) {
    std::wstring path;
    Center().GetUserDepartmentPath(path, m_peerId);
    if (!path.empty()) department = path;
  }
  const std::wstring texts[9] = {
      L"账 户 名：" + (card.pin.empty() ? m_peerId : card.pin), L"昵    称：" + card.nickname,
      L"姓    名：" + card.name, L"账户类型：" + card.typeName, L"邮    箱：" + card.email,
      L"座    机：" + card.landline, L"手    机：" + card.phone, L"岗    位：" + card.staffTitle,
      L"部    门：{y 22}" + EscapeShowHtml(department) + L"{/y}"};
  for (int i = 0; i < 9; ++i) {
    labels[i]->SetText(texts[i].c_str());
    labels[i]->SetToolTip(i == 8 ? (L"部    门：" + department).c_str() : texts[i].c_str());
  }
  const bool staff = IsStaffCard(card);
  labels[1]->SetVisible(!staff);
  labels[7]->SetVisible(staff);
  labels[8]->SetVisible(staff || Center().accountType == 3);
}

Answer ChatDialog::OnRefreshPresenceIcons(WPARAM, LPARAM) {
  if (!m_team) ShowPeerHead(m_presence && m_presence->GetOption(m_peerId.c_str()) == 0);
  return kPassOn;
}
