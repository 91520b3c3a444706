/*
 * Decides whether something unread is announced and in what form. Prompt passes a five-second hold
 * and an unread count, then plays a tone and, depending on SysMsgRemindMode, blinks the tray icon,
 * shows a toast once or shows it repeatedly. The timers it starts return through OnTimer, which
 * lifts holds, swaps the icon or repeats the toast. PopNewChatMessage is a separate path without
 * hold or count. m_mode remembers the form in use, so that ReloadSetting can end it before the new
 * settings are read.
 */
#include "ui/replies/MessagePrompt.h"

#include <mmsystem.h>

#include "app/LocalFileManage.h"
#include "app/RunLog.h"
#include "localdb/ChatRecord.h"
#include "localdb/SysMessage.h"
#include "ui/main/UiMessages.h"
#include "ui/replies/MessageToast.h"

using namespace Trostel;

namespace {

constexpr wchar_t kChatTone[] = L"Sound\\BELL7.wav";
constexpr wchar_t kNoticeTone[] = L"Sound\\notice.wav";

// Hold bit and hold timer of each prompt kind.
struct HoldRule {
  int bit;
  UINT timer;
};
// Kinds 2 and 3 share bit 2 and its timer, so a notice also holds back a unified system message
// and the reverse. Orders and leave messages are held independently.
HoldRule HoldOf(int kind) {
  switch (kind) {
    case 0: return {1, CMessagePrompt::ID_TIMER_PROMPT_HOLD_LEAVE};
    case 1: return {4, CMessagePrompt::ID_TIMER_PROMPT_HOLD_ORDER};
    default: return {2, CMessagePrompt::ID_TIMER_PROMPT_HOLD_NOTICE};
  }
}

}  // namespace

int UnreadCountOf(int kind) {
  switch (kind) {
    case 0: return LocalDAL::CChatRecord::GetNotReadMsgCount();
    case 1: return LocalDAL::CSysMessage::GetNotReadOrderMsgCount();
    case 2: return LocalDAL::CSysMessage::GetNotReadCount();
    case 3: return LocalDAL::CSysMessage::GetNotReadSysMsgCount();
    default: return 0;
  }
}

int PromptUnreadCount(int kind) {
  // With no notices and 4 groups, kinds 2 and 3 both give 4; with 2 notices both give 2, whatever
  // the groups are.
  if (kind != 2 && kind != 3) return UnreadCountOf(kind);
  const int notices = UnreadCountOf(2);
  return notices > 0 ? notices : UnreadCountOf(3);
}

// The tray record is kept as a pointer and changed in place later, so it must outlive this object.
CMessagePrompt::CMessagePrompt(CPaintManagerUI* paintManager, const PromptTray& tray)
    : m_paintManager(paintManager),
      m_trayIcon(tray.record),
      m_normalIcon(tray.normalIcon),
      m_onlineIcon(tray.normalIcon),
      m_offlineIcon(tray.offlineIcon) {
  LoadMessageSettings(m_settings);
}

void CMessagePrompt::PlayTone(const wchar_t* file) const {
  if (!m_settings.WarningToneFlag) return;
  const std::wstring path = GetModuleFolder() + file;
  // SND_ASYNC returns without waiting for the sound, and SND_NODEFAULT keeps silent if the file is
  // missing.
  PlaySoundW(path.c_str(), nullptr, SND_FILENAME | SND_ASYNC | SND_NODEFAULT);
}

void CMessagePrompt::StartTimer(UINT id, UINT elapse) {
  CControlUI* bg = m_paintManager ? m_paintManager->FindControl(L"bg") : nullptr;
  if (!bg) {
    RUNLOG(LOG_ERROR, "start timer fiald. timer id:", static_cast<int>(id));
    return;
  }
  m_paintManager->SetTimer(bg, id, elapse);
}

void CMessagePrompt::KillTimer(UINT id) {
  CControlUI* bg = m_paintManager ? m_paintManager->FindControl(L"bg") : nullptr;
  if (!bg) {
    RUNLOG(LOG_ERROR, "kill timer fiald.timer id:", static_cast<int>(id));
    return;
  }
  m_paintManager->KillTimer(bg, id);
}

// The tone does not depend on the toast settings. Kind 0 becomes toast kind 4 and kind 1 becomes
// 5.
void CMessagePrompt::PopNewChatMessage(int kind) {
  PlayTone(kChatTone);
  const bool toast = (kind == 0 && m_settings.ChatRemindMode == 1) || (kind == 1 && m_settings.WorkmateRemindFlag);
  if (!toast) return;
  ShowMessageToast(kind == 0 ? 4 : 5, m_owner, std::wstring());
}

void CMessagePrompt::Prompt(int kind) {
  if (kind < 0 || kind > 3) return;
  const HoldRule hold = HoldOf(kind);
  // A prompt that arrives during the hold is dropped, not queued. The hold is tested first, which
  // spares the database query.
  if ((m_holdFlags & hold.bit) || PromptUnreadCount(kind) <= 0) return;
  // Set before the message below, which runs the window's handler at once; a nested prompt of the
  // same group then stops at the test above.
  m_holdFlags |= hold.bit;
  StartTimer(hold.timer, 5000);
  if (m_owner) ::SendMessageW(m_owner, WM_UNREAD_CHANGED, 0, 0);
  PlayTone(kNoticeTone);
  m_currentKind = kind;
  switch (m_settings.SysMsgRemindMode) {
    case 0:
      // The blink timer is already running in this mode.
      if (m_mode == 0) return;
      m_mode = 0;
      StartTimer(ID_TIMER_TRAY_BLINK, 500);
      return;
    case 2:
      // Restarted so that the ten minutes (600000 ms) count from this toast.
      if (m_mode == 2) KillTimer(ID_TIMER_PROMPT_REPEAT);
      m_mode = 2;
      ShowMessageToast(kind, m_owner, std::wstring());
      StartTimer(ID_TIMER_PROMPT_REPEAT, 600000);
      return;
    default:
      m_mode = 1;
      ShowMessageToast(kind, m_owner, std::wstring());
      return;
  }
}

void CMessagePrompt::OnTimer(TNotifyUI& msg) { OnTimerId(static_cast<UINT>(msg.wParam)); }

void CMessagePrompt::OnTimerId(UINT id) {
  switch (id) {
    case ID_TIMER_TRAY_BLINK: BlinkTray(); return;
    case ID_TIMER_PROMPT_REPEAT: RepeatToast(); return;
    case ID_TIMER_PROMPT_HOLD_LEAVE:
    case ID_TIMER_PROMPT_HOLD_NOTICE:
    case ID_TIMER_PROMPT_HOLD_ORDER:
      KillTimer(id);
      m_holdFlags &= ~(id == ID_TIMER_PROMPT_HOLD_LEAVE ? 1 : id == ID_TIMER_PROMPT_HOLD_NOTICE ? 2 : 4);
      return;
    default: return;
  }
}

// Called every 500 ms, so the icon is shown for half a second and blank for half a second.
void CMessagePrompt::BlinkTray() {
  if (!m_trayIcon) return;
  m_trayIcon->uFlags = NIF_MESSAGE | NIF_ICON | NIF_TIP;
  // The tray keeps the icon's place while it shows nothing.
  m_trayIcon->hIcon = m_trayIcon->hIcon == m_normalIcon ? nullptr : m_normalIcon;
  Shell_NotifyIconW(NIM_MODIFY, m_trayIcon);
}

void CMessagePrompt::RepeatToast() {
  // Counts the current kind alone, unlike Prompt: for kind 3, unread notices do not keep the
  // repeats going. Mode 3 means that no form is active.
  if (m_currentKind >= 0 && m_currentKind <= 3 && UnreadCountOf(m_currentKind) <= 0) {
    KillTimer(ID_TIMER_PROMPT_REPEAT);
    m_mode = 3;
    return;
  }
  ShowMessageToast(m_currentKind, m_owner, std::wstring());
}

// m_mode is left alone. Prompt will not start the blink timer while it is 0, so a caller that
// wants blinking to resume has to change it, as ReloadSetting does.
void CMessagePrompt::StopFlash() {
  if (m_trayIcon) m_trayIcon->uFlags = NIF_MESSAGE | NIF_ICON | NIF_TIP;
  if (m_settings.SysMsgRemindMode != 0) return;
  KillTimer(ID_TIMER_TRAY_BLINK);
  if (!m_trayIcon) return;
  // The blink may have stopped on the blank phase, so an icon is always put back, chosen by
  // presence.
  m_trayIcon->hIcon = m_presenceStatus != 0 ? m_onlineIcon : m_offlineIcon;
  Shell_NotifyIconW(NIM_MODIFY, m_trayIcon);
}

void CMessagePrompt::ReloadSetting() {
  // Remembered because the block below may set m_mode to 3, while the last line needs the earlier
  // value.
  const int mode = m_mode;
  if (m_settings.SysMsgRemindMode == 0 && m_mode == 0) {
    StopFlash();
    // Blinking ends here; the prompt below starts it again when blinking
    // stays chosen and the kind still has unread items.
    m_mode = 3;
  }
  if (m_settings.SysMsgRemindMode == 2 && m_mode == 2) KillTimer(ID_TIMER_PROMPT_REPEAT);
  // Must follow the stops above, which depend on the old SysMsgRemindMode.
  LoadMessageSettings(m_settings);
  if (mode == 0 || mode == 2) Prompt(m_currentKind);
}
