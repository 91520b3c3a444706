/*
 * Builds the send-key menu from its skin text and stores the choice. The skin is changed in memory
 * before the menu is created: ShowSendModeMenu reads the stored mode and hides the other mode's
 * tick, and ApplySendModeChoice writes the mode that the next opening reads.
 */
#include "ui/main/SendModeMenu.h"

#include <string>

#include "app/IniConfig.h"
#include "app/RunLog.h"
#include "app/StringConvert.h"

namespace {

const wchar_t kSkin[] = L"send_mode_menu.xml";

// Hides the tick of the mode that is not current.
bool HideTick(std::wstring& skin, const wchar_t* tickName) {
  const std::wstring anchor = std::wstring(L"name=\"") + tickName + L"\"";
  const size_t at = skin.find(anchor);
  if (at == std::wstring::npos) return false;
  // The attribute goes right behind the name: name="menuEnterTick" becomes name="menuEnterTick"
  // visible="false".
  skin.insert(at + anchor.size(), L" visible=\"false\"");
  return true;
}

}  // namespace

void ShowSendModeMenu(int* mode, const Trostel::TNotifyUI& msg, HWND window) {
  const int current = GetUserConfigInt(L"SendSetting", L"SendMode", 0);
  // The mode is handed out before the skin loads, so the caller has it even if no menu opens.
  if (mode) *mode = current;
  std::string bytes;
  if (!Trostel::CPaintManagerUI::LoadResourceData(kSkin, bytes)) {
    RUNLOG(LOG_ERROR, "send-key menu: no skin ", std::string("send_mode_menu.xml"));
    return;
  }
  std::wstring skin = Utf8ToWide(bytes);
  // Any stored value other than 0 counts as Ctrl+Enter here.
  HideTick(skin, current == 0 ? L"menuCtrlEnterTick" : L"menuEnterTick");
  POINT point = msg.ptMouse;
  point.x += 10;
  ClientToScreen(window, &point);
  auto* menu = new Trostel::CMenuWnd(window);
  menu->Init(nullptr, Trostel::STRINGorID(skin.c_str()), nullptr, point, msg.pSender);
}

bool ApplySendModeChoice(LPCTSTR itemName, int* mode) {
  if (!itemName) return false;
  const std::wstring name = itemName;
  int chosen;
  if (name == L"menuEnter") {
    chosen = 0;
  } else if (name == L"menuCtrlEnter") {
    chosen = 1;
  } else {
    return false;
  }
  if (mode) *mode = chosen;
  SetUserConfigInt(L"SendSetting", L"SendMode", chosen);
  return true;
}
