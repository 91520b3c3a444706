// The one toast of the process: a borderless window at the bottom-right
// corner, above every window and never taking the focus, that shows the
// newest notification and fades out after five seconds unless the mouse
// rests on it.
#pragma once

#include <string>

#include <windows.h>

class CMessagePopDlg;

// Null while no toast exists.
extern CMessagePopDlg* g_messageToast;

// kind: 0 leave messages, 1 orders, 2 notices, 3 unified system messages,
// 4 a customer's and 5 a colleague's chat message, 6 the reminder `text`.
void ShowMessageToast(int kind, HWND owner, const std::wstring& text);
// The reminder (kind 6), its top-left corner at `topLeft` when given.
void ShowReminderToast(HWND owner, const std::wstring& text, const POINT* topLeft);

// Asked for notices (kinds 1-3) before a toast shows: true when the message
// box is open and took the notice itself (its system tab refreshed and
// selected), so that no toast shows. Without a message box: false.
using MessageBoxTakesNotice = bool (*)(int kind);
void SetMessageBoxTakesNotice(MessageBoxTakesNotice hook);
