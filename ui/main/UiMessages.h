// Window messages of the login and main windows and of the windows they
// drive; the data centre's own live in datacenter/DataCenterMessages.h.
#pragma once

#include <windows.h>

constexpr UINT WM_LOGIN_SHOW_ACCOUNTS = WM_USER + 220;   // 1244
constexpr UINT WM_LOGIN_CLEAR_ACCOUNTS = WM_USER + 221;  // 1245
constexpr UINT WM_TRAY_NOTIFY = 0x46E;
constexpr UINT WM_SHOW_MAIN_MENU = 0x478;
constexpr UINT WM_CHAT_ACTIVATED = 0x806B;
constexpr UINT WM_CHAT_CLOSED = 0x806C;
constexpr UINT WM_SETTINGS_CHANGED = 0x806D;
constexpr UINT WM_SEARCH_ITEM_CHOSEN = 0x806E;
constexpr UINT WM_ASSIST_OPEN_CHAT = 0x806F;
constexpr UINT WM_UNREAD_CHANGED = 0x8070;
constexpr UINT WM_CALENDAR_PICKED = 0x8071;
constexpr UINT WM_RECENT_LOADED = 0x8072;
constexpr UINT WM_CREATE_GROUP_INIT = 0x8076;
constexpr UINT WM_CONVERSATION_UPDATED = 0x8078;
constexpr UINT WM_REFRESH_PRESENCE_ICONS = 0x8079;
constexpr UINT WM_OPEN_SELECTED_CONTACT = 0x807A;
constexpr UINT WM_HISTORY_PAGE = 0x807B;
constexpr UINT WM_QUICK_REPLY_CHOSEN = 0x807C;
constexpr UINT WM_PLUGIN_NOTIFY = 0x807D;
// The chat windows re-read their display flags on it; the main window posts
// it on to the workbench after the settings changed.
constexpr UINT WM_SESSION_FLAGS_CHANGED = 0x8081;
constexpr UINT WM_QUICK_REPLY_SAVED = 0x80C8;
