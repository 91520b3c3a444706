/*
 * Keeps one toast window in use and drives it from a new notification to the fade.
 * ShowMessageToast and ShowReminderToast get the window from ToastFor, which creates it when
 * g_messageToast is null and otherwise moves the existing one; LoadKind then reads the newest
 * record for the kind and ApplyContent writes it into the controls. Three timers do the rest: one
 * starts the fade, one waits for the mouse to leave, one lowers the opacity. A finished fade hides
 * the window for reuse, or closes it if that was asked for, and OnFinalMessage then clears
 * g_messageToast.
 */
#include "ui/replies/MessagePopDlg.h"

#include <shellapi.h>

#include "app/RunLog.h"
#include "datacenter/DataCenter.h"
#include "localdb/ChatRecord.h"
#include "localdb/SysMessage.h"
#include "ui/main/ClientWindows.h"
#include "ui/main/FriendsUI.h"
#include "ui/main/UiMessages.h"
#include "ui/replies/MessageToast.h"

using namespace Trostel;

namespace {

// Milliseconds. The first runs from loading a notification to the start of its fade, the second
// from the moment the hover poll finds the mouse gone.
constexpr UINT kDefaultTimer = 5000;
constexpr UINT kLeaveTimer = 1000;

// A text control of the toast's own type; links are the library's mark-up.
class CTextExUI : public CTextUI {
 public:
  LPCTSTR GetClass() const override { return L"TextExUI"; }
};

const wchar_t* OrderTitle(int type) {
  switch (type) {
    case 1: return L"新增订单";
    case 2: return L"锁定订单";
    case 3: return L"删除订单";
    default: return L"订单消息";
  }
}

}  // namespace

// The array is indexed by kind, so 2 gives 135 and 6 gives 75. A new kind needs an entry here and
// a higher limit both in this test and in PlaceAtCorner.
int ToastHeight(int kind) {
  static const int heights[] = {83, 97, 135, 97, 83, 83, 75};
  return kind >= 0 && kind <= 6 ? heights[kind] : -1;
}

CMessagePopDlg::CMessagePopDlg(HWND owner, int kind) : m_owner(owner), m_kind(kind) {}

CMessagePopDlg::~CMessagePopDlg() = default;

// The height of 135 is provisional: the window-init notification makes PlaceAtCorner set the
// height and position of the kind. On false, ToastFor deletes the object.
bool CMessagePopDlg::Open() {
  // Layered from the start: the fade-out steps its opacity.
  if (!Create(nullptr, L"", WS_POPUP, WS_EX_TOPMOST | WS_EX_TOOLWINDOW | WS_EX_NOACTIVATE | WS_EX_LAYERED, 0, 0,
              kWidth, 135))
    return false;
  // A layered window stays invisible until its attributes have been set once, so this must come
  // before the first show.
  SetLayeredWindowAttributes(m_hWnd, 0, 255, LWA_ALPHA);
  return true;
}

// Clearing the pointer makes the next ToastFor build a new window instead of using a dead one. The
// comparison keeps a toast that is not the shared one from clearing it.
void CMessagePopDlg::OnFinalMessage(HWND hWnd) {
  if (g_messageToast == this) g_messageToast = nullptr;
  WindowImplBase::OnFinalMessage(hWnd);
}

// The skin's element name is TextEx, while the control reports its class as TextExUI; the two must
// not be mixed up here.
CControlUI* CMessagePopDlg::CreateControl(LPCTSTR className) {
  return std::wstring(className) == L"TextEx" ? new CTextExUI : nullptr;
}

// Leaves 2 pixels at the right and 42 at the bottom of the primary screen. On 1920 x 1080 a toast
// of kind 0, 264 wide and 83 high, gets its top-left corner at 1654, 955. Kinds above 6 keep the
// current height.
void CMessagePopDlg::PlaceAtCorner(int kind, UINT flags) {
  RECT window{};
  ::GetWindowRect(m_hWnd, &window);
  const int width = window.right - window.left;
  const int height = kind > 6 ? window.bottom - window.top : ToastHeight(kind);
  ::SetWindowPos(m_hWnd, HWND_TOPMOST, GetSystemMetrics(SM_CXSCREEN) - width - 2,
                 GetSystemMetrics(SM_CYSCREEN) - height - 42, width, height, flags);
}

// The ids are reset before the lookup, so when nothing is found the buttons cannot act on the
// record of an earlier notification, even though its text is still displayed.
void CMessagePopDlg::LoadKind(int kind, const std::wstring& text) {
  m_entryId.clear();
  m_messageId = -1;
  m_entryFamily = 0;
  m_reminderText = text;
  m_kind = kind;
  // A fade under way ends: the new notification shows whole.
  if (m_fadeStep >= 0) {
    StopTimer(ID_TIMER_TOAST_FADE);
    m_fadeStep = -1;
    SetLayeredWindowAttributes(m_hWnd, 0, 255, LWA_ALPHA);
  }
  FillKind();
  // Restarted so that the time already used up by an earlier notification does not shorten this
  // one. It runs even if FillKind found nothing.
  StopTimer(ID_TIMER_TOAST_CLOSE);
  StartTimer(ID_TIMER_TOAST_CLOSE, kDefaultTimer);
}

// The flag selects both the query and the pair of message types that set the family. For leave
// messages type 1 gives 1 and type 3 gives 2; for chat messages type 0 gives 1 and type 2 gives 2;
// other types give 0.
bool CMessagePopDlg::FillChat(bool leave, ToastContent& content) {
  RecentReferInfo entry;
  if (leave) LocalDAL::CChatRecord::GetLastLeaveMsg(&entry);
  else LocalDAL::CChatRecord::GetLastChatMsg(&entry);
  // Number 0 counts as no entry. m_entryId then stays empty, and the reply button merely fades the
  // toast.
  if (entry.Number == 0) return false;
  m_entryId = entry.pin;
  const int first = leave ? 1 : 0, second = leave ? 3 : 2;
  m_entryFamily = entry.messageType == first ? 1 : entry.messageType == second ? 2 : 0;
  content.title = leave ? L"离线消息" : L"您有新消息";
  // The pin goes between mark-up tags, so it is escaped first; the flag set below tells
  // FormatContent that the string already is mark-up.
  content.content = (leave ? L"您有{b}" : L"收到{b}") + EscapeShowHtml(entry.pin) + (leave ? L"{/b}的留言" : L"{/b}的新消息");
  content.contentIsMarkup = true;
  content.buttons = 4;
  return true;
}

// A nonzero result from the database means there is no record to show, and m_messageId keeps the
// -1 from LoadKind. Kind 3 is whatever remains after the two tests, so the caller must pass 1 to
// 3.
bool CMessagePopDlg::FillNotice(ToastContent& content) {
  // Button bits as ApplyContent reads them: 1 open, 2 ignore, 4 reply. A notice therefore shows
  // the first two.
  content.buttons = 1 | 2;
  if (m_kind == 1) {
    COrderMessageRecord order;
    if (LocalDAL::CSysMessage::GetTopOrderMsg(order) != 0) return false;
    m_messageId = order.id;
    content.title = OrderTitle(order.type);
    content.content = order.content;
    return true;
  }
  if (m_kind == 2) {
    CSysMessageRecord notice;
    if (LocalDAL::CSysMessage::GetTopMessage(notice) != 0) return false;
    m_messageId = notice.id;
    content.title = L"系统通知";
    content.subject = notice.title;
    content.content = notice.summary;
    return true;
  }
  CUnifiedSysMsgRecord message;
  if (LocalDAL::CSysMessage::GetLastSysMsg(message) != 0) return false;
  m_messageId = message.id;
  content.title = message.subtypedesc;
  content.subject = message.subject;
  content.content = message.content;
  return true;
}

// Kinds 4 and 5 run the same query and differ from 0 by the leave flag. An empty reminder or a
// kind outside 0 to 6 finds nothing.
bool CMessagePopDlg::FillKind() {
  ToastContent content;
  bool found = false;
  if (m_kind == 0 || m_kind == 4 || m_kind == 5) found = FillChat(m_kind == 0, content);
  else if (m_kind >= 1 && m_kind <= 3) found = FillNotice(content);
  else if (m_kind == 6 && !m_reminderText.empty()) {
    content.title = L"温馨提醒";
    content.content = m_reminderText;
    found = true;
  }
  // Nothing to show: the toast keeps what it showed.
  if (found) ApplyContent(content);
  return found;
}

void CMessagePopDlg::ApplyContent(const ToastContent& content) {
  auto find = [this](LPCTSTR name) { return m_PaintManager.FindControl(name); };
  if (CControlUI* title = find(L"lblTitle")) title->SetText((L"{b}" + EscapeShowHtml(content.title) + L"{/b}").c_str());
  if (CControlUI* subject = find(L"lblSubject")) {
    // Visibility is set in both directions, here and for the buttons, because the window is reused
    // and would otherwise keep the layout of the previous notification.
    subject->SetVisible(!content.subject.empty());
    subject->SetText(SubjectMarkup(content.subject).c_str());
  }
  if (CControlUI* text = find(L"txtMsgContent"))
    text->SetText((L"{p}{f 2}" + FormatContent(content.content, content.contentIsMarkup) + L"{/f}{/p}").c_str());
  if (CControlUI* bottom = find(L"bottomPanel")) bottom->SetVisible(content.buttons != 0);
  if (CControlUI* open = find(L"btnOpen")) open->SetVisible((content.buttons & 1) != 0);
  if (CControlUI* ignore = find(L"btnIgnore")) ignore->SetVisible((content.buttons & 2) != 0);
  if (CControlUI* reply = find(L"btnReply")) reply->SetVisible((content.buttons & 4) != 0);
}

// The timers belong to the control named bg and come back through Notify with their id in wParam.
// If the skin has no such control, no timer starts and the toast does not fade by itself.
void CMessagePopDlg::StartTimer(UINT id, UINT elapse) {
  if (CControlUI* bg = m_PaintManager.FindControl(L"bg")) m_PaintManager.SetTimer(bg, id, elapse);
}

void CMessagePopDlg::StopTimer(UINT id) {
  if (CControlUI* bg = m_PaintManager.FindControl(L"bg")) m_PaintManager.KillTimer(bg, id);
}

// Windows sends this message while the mouse is over the window, so it serves as an enter event,
// and a poll every 100 ms then detects the leaving. Once a fade runs, the mouse no longer holds
// the toast.
LRESULT CMessagePopDlg::OnNcHitTest(UINT uMsg, WPARAM wParam, LPARAM lParam, BOOL& bHandled) {
  // The mouse on the toast holds it: it leaves a second after the mouse.
  if (m_fadeStep < 0) {
    StopTimer(ID_TIMER_TOAST_CLOSE);
    StartTimer(ID_TIMER_TOAST_HOVER, 100);
  }
  return WindowImplBase::OnNcHitTest(uMsg, wParam, lParam, bHandled);
}

void CMessagePopDlg::OnTimer(UINT id) {
  switch (id) {
    case ID_TIMER_TOAST_CLOSE:
      // The timer repeats until killed, so it is stopped at its first tick.
      StopTimer(ID_TIMER_TOAST_CLOSE);
      FadeOut(false);
      return;
    case ID_TIMER_TOAST_HOVER: {
      POINT cursor{};
      RECT window{};
      ::GetCursorPos(&cursor);
      ::GetWindowRect(m_hWnd, &window);
      // The right and bottom edges are outside the window: with edges at 1654 and 1918, x 1917 is
      // inside and 1918 is not. While inside, the poll simply goes on.
      if (cursor.x >= window.left && cursor.x < window.right && cursor.y >= window.top && cursor.y < window.bottom)
        return;
      StartTimer(ID_TIMER_TOAST_CLOSE, kLeaveTimer);
      StopTimer(ID_TIMER_TOAST_HOVER);
      return;
    }
    case ID_TIMER_TOAST_FADE: FadeStep(); return;
    default: return;
  }
}

// The fade steps the opacity on a timer, so the UI thread never waits.
void CMessagePopDlg::FadeOut(bool closeAfter) {
  // A wish to close is kept, so a later plain fade request does not cancel it.
  m_closeAfterFade = m_closeAfterFade || closeAfter;
  StopTimer(ID_TIMER_TOAST_HOVER);
  if (m_fadeStep >= 0) return;
  m_fadeStep = 0;
  // 500 / 10 gives a step every 50 ms.
  StartTimer(ID_TIMER_TOAST_FADE, kFadeMs / kFadeSteps);
}

// Step 1 sets the opacity to 255 * 9 / 10 = 229 and step 9 sets it to 25; step 10 hides the window
// instead.
void CMessagePopDlg::FadeStep() {
  ++m_fadeStep;
  if (m_fadeStep < kFadeSteps) {
    SetLayeredWindowAttributes(m_hWnd, 0, static_cast<BYTE>(255 * (kFadeSteps - m_fadeStep) / kFadeSteps), LWA_ALPHA);
    return;
  }
  StopTimer(ID_TIMER_TOAST_FADE);
  m_fadeStep = -1;
  ::ShowWindow(m_hWnd, SW_HIDE);
  // Restored while hidden, or the next notification in this window would appear almost
  // transparent.
  SetLayeredWindowAttributes(m_hWnd, 0, 255, LWA_ALPHA);
  if (m_closeAfterFade) Close(0);
}

// The record is marked before the owner is told, so counts read in response come after the change.
// Chat toasts, reminders and failed lookups skip both and just fade.
void CMessagePopDlg::Ignore() {
  if (m_kind >= 1 && m_kind <= 3 && m_messageId > 0) {
    CDataCenter& center = CDataCenter::Instance();
    if (m_kind == 1) center.SetOrderMsgRead(m_messageId);
    else if (m_kind == 2) center.SetNoticeRead(m_messageId);
    else center.SetSysMsgRead(m_messageId);
    if (m_owner) ::SendMessageW(m_owner, WM_UNREAD_CHANGED, 0, 0);
  }
  FadeOut(false);
}

void CMessagePopDlg::OnClick(TNotifyUI& msg) {
  const CDuiString name = msg.pSender->GetName();
  if (name == L"closebtn") {
    FadeOut(false);
  } else if (name == L"minbtn") {
    SendMessage(WM_SYSCOMMAND, SC_MINIMIZE, 0);
  } else if (name == L"close") {
    FadeOut(true);
  } else if (name == L"btnOpen") {
    ClientWindows().ShowMessageAssist(m_owner);
  } else if (name == L"btnIgnore") {
    Ignore();
  } else if (name == L"btnReply") {
    // The message carries the address of m_entryId. SendMessageW returns after the owner has
    // handled it, so the string is still valid; a posted message could find it changed by
    // LoadKind.
    if (!m_entryId.empty() && m_owner)
      ::SendMessageW(m_owner, WM_ASSIST_OPEN_CHAT, reinterpret_cast<WPARAM>(&m_entryId), m_entryFamily);
    FadeOut(false);
  }
}

// wParam is the index of the clicked link within the text control. A target that LinkToOpen turns
// down is logged and nothing is opened.
void CMessagePopDlg::OpenLink(TNotifyUI& msg) {
  auto* text = static_cast<CTextUI*>(msg.pSender->GetInterface(L"Text"));
  if (!text) return;
  const std::wstring target = text->GetLinkContent(static_cast<int>(msg.wParam)).str();
  std::wstring url;
  if (!LinkToOpen(target, url)) {
    RUNLOG(LOG_WARNING, "toast link not opened: ", target);
    return;
  }
  ShellExecuteW(nullptr, L"open", url.c_str(), nullptr, nullptr, SW_SHOWNORMAL);
}

void CMessagePopDlg::Notify(TNotifyUI& msg) {
  if (msg.sType == DUI_MSGTYPE_WINDOWINIT) PlaceAtCorner(m_kind, SWP_NOACTIVATE);
  else if (msg.sType == DUI_MSGTYPE_TIMER) OnTimer(static_cast<UINT>(msg.wParam));
  else if (msg.sType == DUI_MSGTYPE_LINK) OpenLink(msg);
  else WindowImplBase::Notify(msg);
}

// ---- the one toast ---------------------------------------------------------------------------

CMessagePopDlg* g_messageToast = nullptr;

namespace {

MessageBoxTakesNotice g_messageBoxTakesNotice = nullptr;

// The toast made or re-placed for `kind` and shown without the focus.
CMessagePopDlg* ToastFor(int kind, HWND owner) {
  if (g_messageToast) {
    // Hidden while it moves, then shown again below. An existing toast keeps the owner it was
    // created with.
    g_messageToast->PlaceAtCorner(kind, SWP_HIDEWINDOW | SWP_NOACTIVATE);
  } else {
    auto* toast = new CMessagePopDlg(owner, kind);
    if (!toast->Open()) {
      delete toast;
      return nullptr;
    }
    g_messageToast = toast;
  }
  ::ShowWindow(g_messageToast->GetHWND(), SW_SHOWNOACTIVATE);
  return g_messageToast;
}

}  // namespace

void SetMessageBoxTakesNotice(MessageBoxTakesNotice hook) { g_messageBoxTakesNotice = hook; }

void ShowMessageToast(int kind, HWND owner, const std::wstring& text) {
  // Kinds 0, 4, 5 and 6 never reach the hook. When it returns true, no toast is created or moved.
  if (kind >= 1 && kind <= 3 && g_messageBoxTakesNotice && g_messageBoxTakesNotice(kind)) return;
  if (CMessagePopDlg* toast = ToastFor(kind, owner)) toast->LoadKind(kind, text);
}

void ShowReminderToast(HWND owner, const std::wstring& text, const POINT* topLeft) {
  CMessagePopDlg* toast = ToastFor(6, owner);
  if (!toast) return;
  if (topLeft)
    ::SetWindowPos(toast->GetHWND(), HWND_TOPMOST, topLeft->x, topLeft->y, CMessagePopDlg::kWidth, ToastHeight(6),
                   SWP_NOACTIVATE);
  toast->LoadKind(6, text);
}
