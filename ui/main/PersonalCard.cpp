/*
 * Shows a user's profile card and an editor for the user's own profile, with at most one window of
 * each kind tracked at a time. openCard and openEditor hold those windows from creation until
 * their final message, and the Show functions reuse a window that is still open. Each window fills
 * its controls from the data center on "windowinit". The editor's Save trims and checks the input,
 * merges it with the stored record and passes the result to cardSender.
 */
#include "ui/main/PersonalCard.h"

#include "app/StringConvert.h"
#include "datacenter/DataCenter.h"
#include "net/NetLayerInterface.h"
#include "ui/main/MessageBox.h"
#include "ui/main/TextRules.h"

using namespace Trostel;

namespace {

constexpr UINT kAutoCloseTimer = 10;
constexpr UINT kAutoCloseMs = 6000;
// The card's width and the gap beside its anchor.
constexpr int kBeside = 322;

constexpr wchar_t kNickNameLength[] = L"昵称长度需为4-20个字符，可由中英文、数字、“_”、“-”组成！";
constexpr wchar_t kNickNameDigits[] = L"昵称不能设置为手机号等纯数字格式，请您更换哦^^";
constexpr wchar_t kNickNameChars[] = L"昵称格式不正确,应为4-20个字符，可由中英文、数字、“_”、“-”组成！";
constexpr wchar_t kEmailWrong[] = L"邮箱地址格式不正确，请确认！";
constexpr wchar_t kLandlineWrong[] = L"座机号码格式不正确，请确认！";
constexpr wchar_t kMobileWrong[] = L"手机号码格式不正确，请确认！";

// Read as the platform's parser reads them: unanchored, letter case ignored.
constexpr wchar_t kNotOnlyDigits[] = L"[^[0-9]]";
constexpr wchar_t kEmailPattern[] = L"[0-9a-z_]+@[0-9a-z]+\\.[a-z][a-z][a-z]?";
// An area code of three or four digits starting with 0, with or without brackets, must precede six
// to eight digits: 010-12345678 matches.
constexpr wchar_t kLandlinePattern[] =
    L"((\\(0[0-9][0-9][0-9]?\\))|(0[0-9][0-9][0-9]?))(-| )?[0-9][0-9][0-9][0-9][0-9][0-9][0-9]?[0-9]?";
constexpr wchar_t kMobilePattern[] = L"((\\+86)|(86))?1[3|4|5|8][0-9][0-9][0-9][0-9][0-9][0-9][0-9][0-9][0-9]";

// Set when created, cleared by the final message; UI thread only.
CPersonalInfo* openCard = nullptr;
CPersonalInfoEdit* openEditor = nullptr;

void SendToNetwork(const BusinessCardFields& card) {
  CNetLayerInterface::Instance().SetBusinessCard(card.nickName, card.name, card.pin, card.landline, card.email,
                                                 card.avatar, card.mobile);
}

// Does not become null: SetBusinessCardSender puts SendToNetwork back when given null, so Save can
// call it unchecked.
BusinessCardSender cardSender = &SendToNetwork;

// Length in bytes of the system's ANSI code page. The zero-sized output buffer makes the call
// return the needed size, and the explicit input length keeps a terminator out of the count.
int AnsiLength(const std::wstring& text) {
  if (text.empty()) return 0;
  return WideCharToMultiByte(CP_ACP, 0, text.c_str(), static_cast<int>(text.size()), nullptr, 0, nullptr, nullptr);
}

// Mode 0 prefers the left of the anchor and mode 1 the right, each switching sides when the
// monitor has less than 322 pixels there. With another mode or no usable anchor the card stays
// where it is.
void Place(HWND card, int mode, HWND anchor) {
  RECT anchorRect, cardRect;
  if (mode != 0 && mode != 1) return;
  if (!anchor || !::GetWindowRect(anchor, &anchorRect) || !::GetWindowRect(card, &cardRect)) return;
  MONITORINFO monitor{};
  monitor.cbSize = sizeof monitor;
  if (!::GetMonitorInfoW(::MonitorFromWindow(anchor, MONITOR_DEFAULTTONEAREST), &monitor)) return;
  const RECT& screen = monitor.rcMonitor;
  int x, y;
  if (mode == 0) {
    // Room is measured from the monitor's own left edge, which need not be 0. On a monitor
    // starting at 0, an anchor at 500 puts the card at 178; an anchor at 100 has too little room,
    // so the card goes 2 pixels past its right edge.
    x = anchorRect.left - screen.left >= kBeside ? anchorRect.left - kBeside : anchorRect.right + 2;
    y = anchorRect.top + 30;
  } else {
    x = screen.right - anchorRect.right > kBeside - 1 ? anchorRect.right + 2 : anchorRect.left - kBeside;
    y = anchorRect.top + 80;
  }
  ::SetWindowPos(card, nullptr, x, y, cardRect.right - cardRect.left, cardRect.bottom - cardRect.top,
                 SWP_NOZORDER | SWP_NOACTIVATE);
}

}  // namespace

std::wstring AccountKindText(int accountType) {
  switch (accountType) {
    case 0: return L"Kwellan员工";
    case 2: return L"品牌客服";
    case 3: return L"Kwellan客服";
    case 7: return L"自主客服";
    default: return L"商家客服";
  }
}

// Returns the message for the first rule broken, or an empty string when all pass. The nickname is
// required; the other three are checked only when filled in.
std::wstring CheckProfileInput(const std::wstring& nickname, const std::wstring& email, const std::wstring& landline,
                               const std::wstring& mobile) {
  // The limits count bytes, not characters: where the code page stores a Chinese character in two
  // bytes, two of them already reach the minimum of 4.
  const int bytes = AnsiLength(nickname);
  if (nickname.empty() || bytes < 4 || bytes > 20) return kNickNameLength;
  if (!MatchRegExp(nickname, kNotOnlyDigits)) return kNickNameDigits;
  if (!IsValidUserNameChar(nickname)) return kNickNameChars;
  if (!email.empty() && !MatchRegExp(email, kEmailPattern)) return kEmailWrong;
  if (!landline.empty() && !MatchRegExp(landline, kLandlinePattern)) return kLandlineWrong;
  if (!mobile.empty() && !MatchRegExp(mobile, kMobilePattern)) return kMobileWrong;
  return std::wstring();
}

void SetBusinessCardSender(BusinessCardSender sender) { cardSender = sender ? sender : &SendToNetwork; }

// ---- what both windows share -----------------------------------------------------

LRESULT CCardWindowBase::HandleMessage(UINT uMsg, WPARAM wParam, LPARAM lParam) {
  // Swallowed so that a double click on the caption does not maximize or restore the window, which
  // is the system's default response.
  if (uMsg == WM_NCLBUTTONDBLCLK) return 0;
  return WindowImplBase::HandleMessage(uMsg, wParam, lParam);
}

LRESULT CCardWindowBase::OnSize(UINT, WPARAM wParam, LPARAM, BOOL& bHandled) {
  ShowSizeButtons(wParam, L"BtnMax");
  // Left unhandled so that the size message goes on to the remaining processing after the buttons
  // are switched.
  bHandled = FALSE;
  return 0;
}

bool CCardWindowBase::OnTitleButton(const CDuiString& name) {
  if (name == L"minbtn") {
    SendMessage(WM_SYSCOMMAND, SC_MINIMIZE, 0);
  } else if (name == L"BtnMax") {
    SendMessage(WM_SYSCOMMAND, SC_MAXIMIZE, 0);
  } else if (name == L"restorebtn") {
    SendMessage(WM_SYSCOMMAND, SC_RESTORE, 0);
  } else {
    return false;
  }
  return true;
}

// A control the skin lacks is skipped silently, as in the helpers below; ControlText then returns
// an empty string.
void CCardWindowBase::SetControlText(LPCTSTR name, const std::wstring& text) {
  if (CControlUI* control = m_PaintManager.FindControl(name)) control->SetText(text.c_str());
}

void CCardWindowBase::SetControlVisible(LPCTSTR name, bool visible) {
  if (CControlUI* control = m_PaintManager.FindControl(name)) control->SetVisible(visible);
}

std::wstring CCardWindowBase::ControlText(LPCTSTR name) {
  CControlUI* control = m_PaintManager.FindControl(name);
  return control ? std::wstring(control->GetText().GetData()) : std::wstring();
}

void CCardWindowBase::SetDepartment(const std::wstring& department) {
  if (CControlUI* label = m_PaintManager.FindControl(L"lbDeparment")) {
    label->SetText(department.c_str());
    label->SetToolTip(department.c_str());
  }
}

// ---- the card ------------------------------------------------------------------

CPersonalInfo* CPersonalInfo::Current() { return openCard; }

// An open card is given the new user and refilled; otherwise a new one is created. Cards of a mode
// other than 0 close by themselves after 6 seconds, and a further call in such a mode starts that
// time afresh.
void ShowPersonalCard(const std::wstring& pin, int mode, HWND anchor) {
  if (openCard) {
    openCard->Reset(mode, pin);
    openCard->ShowWindow(true, true);
    openCard->Fill();
    // Filling may have closed it: the card of a user not known yet.
    if (!openCard) return;
    // A timer left from the previous showing would close the reused card too early, and a mode 0
    // card should have none.
    if (CControlUI* bg = openCard->GetPaintManager().FindControl(L"bg"))
      openCard->GetPaintManager().KillTimer(bg, kAutoCloseTimer);
  } else {
    openCard = new CPersonalInfo(mode, pin);
    // It fills itself once it is shown ("windowinit").
    if (!openCard->Create(nullptr, L"个人资料", WS_VISIBLE, 0, 0, 0, 300, 200)) {
      // After a failed Create the object is freed and the pointer cleared, so the next call starts
      // with a new window.
      delete openCard;
      openCard = nullptr;
      return;
    }
  }
  if (mode != 0) {
    if (CControlUI* bg = openCard->GetPaintManager().FindControl(L"bg"))
      openCard->GetPaintManager().SetTimer(bg, kAutoCloseTimer, kAutoCloseMs);
  }
  Place(openCard->GetHWND(), mode, anchor);
}

void CPersonalInfo::Fill() {
  CDataCenter& center = CDataCenter::Instance();
  const std::wstring ownPin = center.OwnPin();
  // An empty pin stands for the user's own card.
  const std::wstring pin = m_pin.empty() ? ownPin : m_pin;
  if (pin == ownPin)
    FillOwn(pin);
  else
    FillOther(pin);
}

void CPersonalInfo::FillOther(const std::wstring& pin) {
  SetControlVisible(L"btnEditInfo", false);
  CUserCardRecord card;
  CDataCenter& center = CDataCenter::Instance();
  if (!center.GetUserInfo(pin, card)) {
    // GetUserInfo has asked the server; until the card arrives there is
    // nothing to show, and no window waits for it.
    center.SetCardRequester(nullptr, L"");
    Close(2);
    return;
  }
  SetControlText(L"lbPin", pin);
  SetControlText(L"lbCountType", card.typeName);
  SetControlText(L"lbNickName", card.nickname);
  SetControlText(L"lbName", card.name);
  SetControlText(L"lbEmail", card.email);
  SetControlText(L"lbTel", card.landline);
  SetControlText(L"lbPhone", card.phone);
  SetControlText(L"lbPosition", card.staffTitle);
  SetDepartment(card.department);
  // A negative userType selects the staff layout: position and department are shown instead of the
  // nickname.
  const bool staff = card.userType < 0;
  SetControlVisible(L"hlnickName", !staff);
  SetControlVisible(L"hlposition", staff);
  SetControlVisible(L"hldepartment", staff);
}

void CPersonalInfo::FillOwn(const std::wstring& pin) {
  CDataCenter& center = CDataCenter::Instance();
  const CUserCardRecord card = center.GetOwnCard();
  const int accountType = center.accountType;
  SetControlText(L"lbPin", pin);
  // The stored type name comes first; the text derived from the account type is only a fallback.
  SetControlText(L"lbCountType", card.typeName.empty() ? AccountKindText(accountType) : card.typeName);
  if (!card.nickname.empty()) SetControlText(L"lbNickName", card.nickname);
  SetControlText(L"lbName", card.name);
  SetControlText(L"lbEmail", card.email);
  SetControlText(L"lbTel", card.landline);
  SetControlText(L"lbPhone", card.phone);
  SetControlText(L"lbPosition", card.staffTitle);
  std::wstring department = card.department;
  // For account type 3 the department comes from a path lookup. The card's own value is cleared
  // first, so it cannot show through if the lookup writes nothing.
  if (accountType == 3) {
    department.clear();
    center.GetUserDepartmentPath(department, pin);
  }
  SetDepartment(department);
  SetControlVisible(L"btnEditInfo", true);
  SetControlVisible(L"hlnickName", accountType != 0);
  SetControlVisible(L"hlposition", accountType == 0);
  // A card reused after another user's may have hidden it.
  SetControlVisible(L"hldepartment", true);
}

void CPersonalInfo::Notify(TNotifyUI& msg) {
  if (msg.sType == DUI_MSGTYPE_WINDOWINIT) {
    Fill();
  } else if (msg.sType == DUI_MSGTYPE_TIMER && msg.wParam == kAutoCloseTimer) {
    // The timer would otherwise keep firing; killing it first makes the close happen once.
    m_PaintManager.KillTimer(msg.pSender, kAutoCloseTimer);
    Close(1);
  } else {
    WindowImplBase::Notify(msg);
  }
}

void CPersonalInfo::OnClick(TNotifyUI& msg) {
  // A message without a sender yields an empty name, which matches no button and does nothing.
  const CDuiString name = msg.pSender ? msg.pSender->GetName() : CDuiString();
  if (name == L"closebtn") {
    Close(1);
  } else if (name == L"btnEditInfo") {
    ShowPersonalInfoEdit();
    Close(1);
  } else {
    OnTitleButton(name);
  }
}

void CPersonalInfo::OnFinalMessage(HWND hWnd) {
  // Forgetting the window here lets the next ShowPersonalCard create a new one instead of using a
  // destroyed one.
  if (openCard == this) openCard = nullptr;
  WindowImplBase::OnFinalMessage(hWnd);
}

// ---- the editor ----------------------------------------------------------------

CPersonalInfoEdit* CPersonalInfoEdit::Current() { return openEditor; }

// An editor already open is only centred and brought forward. It is not filled again, so text
// typed but not yet saved stays.
void ShowPersonalInfoEdit() {
  if (!openEditor) {
    openEditor = new CPersonalInfoEdit;
    if (!openEditor->Create(nullptr, L"编辑资料", WS_VISIBLE, 0, 0, 0, 300, 200)) {
      delete openEditor;
      openEditor = nullptr;
      return;
    }
  }
  openEditor->CenterWindow();
  openEditor->ShowWindow(true, true);
}

void CPersonalInfoEdit::Fill() {
  CDataCenter& center = CDataCenter::Instance();
  const CUserCardRecord card = center.GetOwnCard();
  const int accountType = center.accountType;
  // Account type 0 edits its contact fields without the basic block; the other types get the basic
  // block without the contact fields.
  if (accountType != 0) {
    SetControlVisible(L"hlemail", false);
    SetControlVisible(L"hltel", false);
    SetControlVisible(L"hlMobile", false);
  } else {
    SetControlVisible(L"BasicLayout", false);
  }
  // Hidden fields are filled as well, because Save reads every text box whether shown or not. One
  // left blank would send an empty value in place of the stored one.
  SetControlText(L"txtNickName", card.nickname);
  SetControlText(L"lbName", card.name);
  SetControlText(L"lbAccountType", AccountKindText(accountType));
  SetControlText(L"lbPosition", card.staffTitle);
  SetDepartment(card.department);
  SetControlText(L"txtEmail", card.email);
  SetControlText(L"txtMobile", card.phone);
  SetControlText(L"txtTel", card.landline);
}

void CPersonalInfoEdit::Save() {
  std::wstring nickname = ControlText(L"txtNickName");
  std::wstring email = ControlText(L"txtEmail");
  std::wstring landline = ControlText(L"txtTel");
  std::wstring mobile = ControlText(L"txtMobile");
  // Trimming works in place and must precede the check, which counts the nickname's bytes and
  // treats an empty contact field as not given.
  for (std::wstring* text : {&nickname, &email, &landline, &mobile}) TrimBlanks(*text);
  const std::wstring refusal = CheckProfileInput(nickname, email, landline, mobile);
  if (!refusal.empty()) {
    // The editor stays open with its text, so the user can correct the entry and try again.
    ShowMessageBox(m_hWnd, refusal.c_str(), 0, -1);
    return;
  }
  // The name, pin and avatar cannot be edited here, yet the sender takes a whole card, so they are
  // added from the stored record.
  const CUserCardRecord own = CDataCenter::Instance().GetOwnCard();
  BusinessCardFields card;
  card.nickName = WideStringToUtf8(nickname);
  card.name = WideStringToUtf8(own.name);
  card.pin = WideStringToUtf8(own.pin);
  card.landline = WideStringToUtf8(landline);
  card.email = WideStringToUtf8(email);
  card.avatar = WideStringToUtf8(own.avatar);
  card.mobile = WideStringToUtf8(mobile);
  // The sender returns no result, so the editor closes without waiting for the server's answer.
  cardSender(card);
  Close(1);
}

void CPersonalInfoEdit::Notify(TNotifyUI& msg) {
  if (msg.sType == DUI_MSGTYPE_WINDOWINIT)
    Fill();
  else
    WindowImplBase::Notify(msg);
}

void CPersonalInfoEdit::OnClick(TNotifyUI& msg) {
  const CDuiString name = msg.pSender ? msg.pSender->GetName() : CDuiString();
  // Both buttons close the window without saving, and edits are dropped without a question.
  if (name == L"closebtn" || name == L"btnCancel") {
    Close(1);
  } else if (name == L"btnOK") {
    Save();
  } else {
    OnTitleButton(name);
  }
}

void CPersonalInfoEdit::OnFinalMessage(HWND hWnd) {
  // The comparison keeps a window that is going away from clearing the pointer to another editor.
  if (openEditor == this) openEditor = nullptr;
  WindowImplBase::OnFinalMessage(hWnd);
}
