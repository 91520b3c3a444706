// The text box's edit control: a multi-line edit of the least the capture
// needs (typing, Enter, Backspace, its text, the parent's colours and the
// update and change notifications).
#pragma once

#include <windows.h>

#ifndef ES_MULTILINE
#define ES_MULTILINE 0x0004L
#define ES_AUTOVSCROLL 0x0040L
#define ES_AUTOHSCROLL 0x0080L
#define ES_WANTRETURN 0x1000L
#endif
#ifndef EN_CHANGE
#define EN_CHANGE 0x0300
#define EN_UPDATE 0x0400
#endif

// The edit control's window class, registered on first use.
LPCWSTR CaptureEditClass();
