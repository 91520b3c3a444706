// The send-key menu of the chat windows' send button: "按Enter键发送" or
// "按Ctrl+Enter键发送", the current one ticked.
#pragma once

#include <trostel/UIlib.h>

// Reads SendSetting/SendMode into `mode` and opens the menu beside the click
// of `msg` (its mouse position in `window`'s client area, 10 pixels to the
// right). The choice reaches the sender's window as WM_MENU_ITEM_CLICK.
void ShowSendModeMenu(int* mode, const Trostel::TNotifyUI& msg, HWND window);

// The owner's handling of the menu's "MenuClick": "menuEnter" sets mode 0,
// "menuCtrlEnter" mode 1, each stored in SendSetting/SendMode at once. False
// (nothing changed) for any other item.
bool ApplySendModeChoice(LPCTSTR itemName, int* mode);
