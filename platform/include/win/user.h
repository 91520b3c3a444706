// User-interface side of our Win32 layer, headless: windows with their tree,
// geometry, text and state; per-thread message queues with posted and sent
// messages, timers and paint requests; focus, activation, key state, hot keys
// and the other desktop effects, kept as state that tests read.
#pragma once

#include "win/types.h"
#include "win/kernel.h"

#include <string>

// ---- errors ----------------------------------------------------------------
#ifndef ERROR_INVALID_MESSAGE
#define ERROR_INVALID_MESSAGE 1002L
#endif
#ifndef ERROR_INVALID_FLAGS
// These codes are guarded one by one, so another header of the layer may define the same name
// first without a redefinition.
#define ERROR_INVALID_FLAGS 1004L
#endif
#ifndef ERROR_TLW_WITH_WSCHILD
#define ERROR_TLW_WITH_WSCHILD 1406L
#endif
#ifndef ERROR_CANNOT_FIND_WND_CLASS
#define ERROR_CANNOT_FIND_WND_CLASS 1407L
#endif
#ifndef ERROR_HOTKEY_ALREADY_REGISTERED
#define ERROR_HOTKEY_ALREADY_REGISTERED 1409L
#endif
#ifndef ERROR_CLASS_ALREADY_EXISTS
#define ERROR_CLASS_ALREADY_EXISTS 1410L
#endif
#ifndef ERROR_CLASS_DOES_NOT_EXIST
#define ERROR_CLASS_DOES_NOT_EXIST 1411L
#endif
#ifndef ERROR_INVALID_INDEX
#define ERROR_INVALID_INDEX 1413L
#endif
#ifndef ERROR_HOTKEY_NOT_REGISTERED
#define ERROR_HOTKEY_NOT_REGISTERED 1419L
#endif
#ifndef ERROR_NOT_ENOUGH_QUOTA
#define ERROR_NOT_ENOUGH_QUOTA 1816L
#endif

// ---- types -------------------------------------------------------------------
typedef LRESULT(CALLBACK* WNDPROC)(HWND, UINT, WPARAM, LPARAM);
// The arguments are the window, WM_TIMER, the timer's id and the tick count in milliseconds.
typedef void(CALLBACK* TIMERPROC)(HWND, UINT, UINT_PTR, DWORD);

// hwnd is null for a message posted to a thread instead of a window. DispatchMessageW has no
// window procedure to call for it, so the message loop must handle it itself.
typedef struct tagMSG {
  HWND hwnd;
  UINT message;
  WPARAM wParam;
  LPARAM lParam;
  // A 32-bit millisecond count that wraps after about 49.7 days; take differences in unsigned
  // arithmetic instead of comparing two times directly.
  DWORD time;
  POINT pt;
} MSG, *PMSG, *LPMSG;

// Callers put sizeof(WNDCLASSEXW) in cbSize. That field at the front and hIconSm at the end are
// what WNDCLASSW lacks, so a pointer to one structure cannot stand in for the other.
typedef struct tagWNDCLASSEXW {
  UINT cbSize;
  UINT style;
  WNDPROC lpfnWndProc;
  int cbClsExtra;
  int cbWndExtra;
  HINSTANCE hInstance;
  HICON hIcon;
  HCURSOR hCursor;
  HBRUSH hbrBackground;
  LPCWSTR lpszMenuName;
  // Either a string or an atom packed by MAKEINTATOM; check with IS_INTRESOURCE before reading it
  // as text.
  LPCWSTR lpszClassName;
  HICON hIconSm;
} WNDCLASSEXW, *PWNDCLASSEXW, *LPWNDCLASSEXW;

typedef struct tagWNDCLASSW {
  UINT style;
  WNDPROC lpfnWndProc;
  int cbClsExtra;
  int cbWndExtra;
  HINSTANCE hInstance;
  HICON hIcon;
  HCURSOR hCursor;
  HBRUSH hbrBackground;
  LPCWSTR lpszMenuName;
  LPCWSTR lpszClassName;
} WNDCLASSW, *PWNDCLASSW, *LPWNDCLASSW;

// The fields are CreateWindowExW's parameters in reverse order, so cy comes before cx and y before
// x. A brace list written in the order of the call would swap them.
typedef struct tagCREATESTRUCTW {
  // The last argument of CreateWindowExW. Window classes written in C++ commonly pass their object
  // here and attach it to the window during WM_NCCREATE.
  LPVOID lpCreateParams;
  HINSTANCE hInstance;
  HMENU hMenu;
  HWND hwndParent;
  int cy;
  int cx;
  int y;
  int x;
  LONG style;
  LPCWSTR lpszName;
  LPCWSTR lpszClass;
  DWORD dwExStyle;
} CREATESTRUCTW, *LPCREATESTRUCTW;

// Travels with WM_WINDOWPOSCHANGING, where the receiver may edit it, and WM_WINDOWPOSCHANGED. Look
// at flags first: with SWP_NOMOVE set, x and y mean nothing, and with SWP_NOSIZE neither do cx and
// cy.
typedef struct tagWINDOWPOS {
  HWND hwnd;
  HWND hwndInsertAfter;
  int x;
  int y;
  int cx;
  int cy;
  UINT flags;
} WINDOWPOS, *LPWINDOWPOS, *PWINDOWPOS;

// Filled with defaults before WM_GETMINMAXINFO is sent; the window procedure changes just the
// limits it cares about.
typedef struct tagMINMAXINFO {
  POINT ptReserved;
  POINT ptMaxSize;
  POINT ptMaxPosition;
  POINT ptMinTrackSize;
  POINT ptMaxTrackSize;
} MINMAXINFO, *PMINMAXINFO, *LPMINMAXINFO;

typedef struct tagPAINTSTRUCT {
  HDC hdc;  // null: the layer draws nothing
  BOOL fErase;
  // The bounds of what needs painting, in client coordinates.
  RECT rcPaint;
  BOOL fRestore;
  BOOL fIncUpdate;
  BYTE rgbReserved[32];
} PAINTSTRUCT, *PPAINTSTRUCT, *LPPAINTSTRUCT;

// uCount is the number of flashes and dwTimeout the milliseconds between them, with 0 asking for
// the default rate.
typedef struct {
  UINT cbSize;
  HWND hwnd;
  DWORD dwFlags;
  UINT uCount;
  DWORD dwTimeout;
} FLASHWINFO, *PFLASHWINFO;

// Both rectangles are in virtual-screen coordinates, so a monitor left of the primary has negative
// values. rcWork leaves out task bars and similar docked areas.
typedef struct tagMONITORINFO {
  DWORD cbSize;
  RECT rcMonitor;
  RECT rcWork;
  DWORD dwFlags;
} MONITORINFO, *LPMONITORINFO;

typedef struct tagTRACKMOUSEEVENT {
  DWORD cbSize;
  DWORD dwFlags;
  HWND hwndTrack;
  DWORD dwHoverTime;
} TRACKMOUSEEVENT, *LPTRACKMOUSEEVENT;

DECLARE_HANDLE(HIMC);
// dwStyle takes a CFS_ value that decides which member counts: CFS_POINT uses ptCurrentPos,
// CFS_RECT uses rcArea.
typedef struct tagCOMPOSITIONFORM {
  DWORD dwStyle;
  POINT ptCurrentPos;
  RECT rcArea;
} COMPOSITIONFORM, *LPCOMPOSITIONFORM;

#define CREATESTRUCT CREATESTRUCTW
#define LPCREATESTRUCT LPCREATESTRUCTW
#define WNDCLASSEX WNDCLASSEXW
#define WNDCLASS WNDCLASSW

// Stores a 16-bit number in a string pointer. It must not be dereferenced; the receiver recognises
// it with IS_INTRESOURCE.
#define MAKEINTATOM(i) ((LPWSTR)(ULONG_PTR)((WORD)(i)))
#define MAKEINTRESOURCEW(i) ((LPWSTR)(ULONG_PTR)((WORD)(i)))
#define MAKEINTRESOURCE MAKEINTRESOURCEW
// True when nothing is set above the low 16 bits. IDC_ARROW is 32512 (0x7F00), which shifted right
// by 16 gives 0; a real string's address lies above that range.
#define IS_INTRESOURCE(r) ((((ULONG_PTR)(r)) >> 16) == 0)

// ---- special window handles ----------------------------------------------------
#define HWND_DESKTOP ((HWND)0)
// The same value as null, so a null insertAfter in SetWindowPos means "to the top" and not "leave
// the order"; SWP_NOZORDER is what leaves it.
#define HWND_TOP ((HWND)0)
#define HWND_BOTTOM ((HWND)1)
#define HWND_TOPMOST ((HWND)(LONG_PTR)-1)
#define HWND_NOTOPMOST ((HWND)(LONG_PTR)-2)
// Passed as the parent to create a message-only window, which is not shown and exists just to
// receive messages.
#define HWND_MESSAGE ((HWND)(LONG_PTR)-3)
#define HWND_BROADCAST ((HWND)0xffff)

// The smallest int, -2147483648, chosen from outside the range of useful coordinates; do not do
// arithmetic on it.
#define CW_USEDEFAULT ((int)0x80000000)

// ---- window messages -------------------------------------------------------------
#define WM_NULL 0x0000
#define WM_CREATE 0x0001
#define WM_DESTROY 0x0002
#define WM_MOVE 0x0003
#define WM_SIZE 0x0005
#define WM_ACTIVATE 0x0006
#define WM_SETFOCUS 0x0007
#define WM_KILLFOCUS 0x0008
#define WM_ENABLE 0x000A
#define WM_SETREDRAW 0x000B
#define WM_SETTEXT 0x000C
#define WM_GETTEXT 0x000D
// The length leaves out the terminator, while the buffer size given with WM_GETTEXT includes it.
#define WM_GETTEXTLENGTH 0x000E
#define WM_PAINT 0x000F
// A request to close: a window procedure may refuse by not passing it on, whereas the default
// handling destroys the window.
#define WM_CLOSE 0x0010
#define WM_QUERYENDSESSION 0x0011
// Ends a message loop by making GetMessageW return 0; it is not delivered to a window procedure.
#define WM_QUIT 0x0012
#define WM_ERASEBKGND 0x0014
#define WM_SYSCOLORCHANGE 0x0015
#define WM_ENDSESSION 0x0016
#define WM_SHOWWINDOW 0x0018
#define WM_SETTINGCHANGE 0x001A
// The same number as WM_SETTINGCHANGE, so one switch cannot have a case for both.
#define WM_WININICHANGE 0x001A
#define WM_ACTIVATEAPP 0x001C
#define WM_CANCELMODE 0x001F
#define WM_SETCURSOR 0x0020
#define WM_MOUSEACTIVATE 0x0021
#define WM_GETMINMAXINFO 0x0024
#define WM_NEXTDLGCTL 0x0028
#define WM_DRAWITEM 0x002B
#define WM_MEASUREITEM 0x002C
#define WM_SETFONT 0x0030
#define WM_GETFONT 0x0031
#define WM_WINDOWPOSCHANGING 0x0046
#define WM_WINDOWPOSCHANGED 0x0047
// Carries a pointer to the sender's data that is valid just during the call, so it has to be sent
// and not posted, and the receiver copies what it keeps.
#define WM_COPYDATA 0x004A
#define WM_NOTIFY 0x004E
#define WM_CONTEXTMENU 0x007B
#define WM_STYLECHANGING 0x007C
#define WM_STYLECHANGED 0x007D
#define WM_DISPLAYCHANGE 0x007E
#define WM_GETICON 0x007F
#define WM_SETICON 0x0080
// Comes before WM_CREATE, as WM_NCDESTROY comes after WM_DESTROY. That makes the pair the natural
// places to attach and release per-window data.
#define WM_NCCREATE 0x0081
#define WM_NCDESTROY 0x0082
#define WM_NCCALCSIZE 0x0083
#define WM_NCHITTEST 0x0084
#define WM_NCPAINT 0x0085
#define WM_NCACTIVATE 0x0086
#define WM_GETDLGCODE 0x0087
#define WM_NCMOUSEMOVE 0x00A0
#define WM_NCLBUTTONDOWN 0x00A1
#define WM_NCLBUTTONUP 0x00A2
#define WM_NCLBUTTONDBLCLK 0x00A3
#define WM_NCRBUTTONDOWN 0x00A4
#define WM_NCRBUTTONUP 0x00A5
#define WM_KEYFIRST 0x0100
#define WM_KEYDOWN 0x0100
#define WM_KEYUP 0x0101
#define WM_CHAR 0x0102
#define WM_DEADCHAR 0x0103
#define WM_SYSKEYDOWN 0x0104
#define WM_SYSKEYUP 0x0105
#define WM_SYSCHAR 0x0106
#define WM_UNICHAR 0x0109
// The upper end, inclusive, for a key filter in GetMessageW or PeekMessageW. The WM_IME_
// composition messages at 0x010D to 0x010F lie outside it.
#define WM_KEYLAST 0x0109
#define WM_IME_STARTCOMPOSITION 0x010D
#define WM_IME_ENDCOMPOSITION 0x010E
#define WM_IME_COMPOSITION 0x010F
#define WM_INITDIALOG 0x0110
#define WM_COMMAND 0x0111
#define WM_SYSCOMMAND 0x0112
#define WM_TIMER 0x0113
#define WM_HSCROLL 0x0114
#define WM_VSCROLL 0x0115
#define WM_INITMENU 0x0116
#define WM_INITMENUPOPUP 0x0117
#define WM_MENUSELECT 0x011F
#define WM_MENUCHAR 0x0120
#define WM_ENTERIDLE 0x0121
#define WM_CTLCOLOREDIT 0x0133
#define WM_CTLCOLORLISTBOX 0x0134
#define WM_CTLCOLORBTN 0x0135
#define WM_CTLCOLORDLG 0x0136
#define WM_CTLCOLORSTATIC 0x0138
#define WM_MOUSEFIRST 0x0200
#define WM_MOUSEMOVE 0x0200
#define WM_LBUTTONDOWN 0x0201
#define WM_LBUTTONUP 0x0202
// Arrives in place of the second WM_LBUTTONDOWN, and just for classes registered with CS_DBLCLKS;
// other classes see two plain presses.
#define WM_LBUTTONDBLCLK 0x0203
#define WM_RBUTTONDOWN 0x0204
#define WM_RBUTTONUP 0x0205
#define WM_RBUTTONDBLCLK 0x0206
#define WM_MBUTTONDOWN 0x0207
#define WM_MBUTTONUP 0x0208
#define WM_MBUTTONDBLCLK 0x0209
// Unlike the button and move messages, the wheel's lParam holds screen coordinates, so convert
// with ScreenToClient before hit-testing.
#define WM_MOUSEWHEEL 0x020A
#define WM_MOUSEHWHEEL 0x020E
// WM_MOUSEFIRST to WM_MOUSELAST covers 0x0200 to 0x020E; hover and leave (0x02A1, 0x02A3) and the
// WM_NC mouse messages fall outside such a filter.
#define WM_MOUSELAST 0x020E
#define WM_PARENTNOTIFY 0x0210
#define WM_ENTERMENULOOP 0x0211
#define WM_EXITMENULOOP 0x0212
#define WM_SIZING 0x0214
#define WM_CAPTURECHANGED 0x0215
#define WM_MOVING 0x0216
#define WM_DEVICECHANGE 0x0219
#define WM_ENTERSIZEMOVE 0x0231
#define WM_EXITSIZEMOVE 0x0232
#define WM_DROPFILES 0x0233
#define WM_IME_SETCONTEXT 0x0281
#define WM_IME_NOTIFY 0x0282
#define WM_IME_CHAR 0x0286
#define WM_MOUSEHOVER 0x02A1
#define WM_MOUSELEAVE 0x02A3
#define WM_CUT 0x0300
#define WM_COPY 0x0301
#define WM_PASTE 0x0302
#define WM_CLEAR 0x0303
#define WM_UNDO 0x0304
#define WM_RENDERFORMAT 0x0305
#define WM_RENDERALLFORMATS 0x0306
#define WM_DESTROYCLIPBOARD 0x0307
#define WM_HOTKEY 0x0312
#define WM_PRINT 0x0317
#define WM_PRINTCLIENT 0x0318
// Numbers from here to WM_APP belong to the window class, so two classes may use one number for
// different things. Messages shared across an application start at WM_APP.
#define WM_USER 0x0400
#define WM_APP 0x8000

// WM_SIZE
#define SIZE_RESTORED 0
#define SIZE_MINIMIZED 1
#define SIZE_MAXIMIZED 2
#define SIZE_MAXSHOW 3
#define SIZE_MAXHIDE 4
// WM_ACTIVATE
#define WA_INACTIVE 0
#define WA_ACTIVE 1
#define WA_CLICKACTIVE 2
// WM_MOUSEACTIVATE
#define MA_ACTIVATE 1
#define MA_ACTIVATEANDEAT 2
#define MA_NOACTIVATE 3
#define MA_NOACTIVATEANDEAT 4
// WM_NCHITTEST
#define HTERROR (-2)
// Negative, so a hit-test result has to be read as a signed value. It passes the question on to
// the window underneath.
#define HTTRANSPARENT (-1)
#define HTNOWHERE 0
#define HTCLIENT 1
// A window that draws its own title bar can return this from WM_NCHITTEST to have that area
// dragged like a caption.
#define HTCAPTION 2
#define HTSYSMENU 3
#define HTMINBUTTON 8
#define HTMAXBUTTON 9
// The eight sizing borders run from 10 to 17 without a gap, so a range test from HTLEFT to
// HTBOTTOMRIGHT finds them all.
#define HTLEFT 10
#define HTRIGHT 11
#define HTTOP 12
#define HTTOPLEFT 13
#define HTTOPRIGHT 14
#define HTBOTTOM 15
#define HTBOTTOMLEFT 16
#define HTBOTTOMRIGHT 17
#define HTBORDER 18
#define HTCLOSE 20
// WM_SYSCOMMAND
#define SC_SIZE 0xF000
// The platform uses the low four bits of WM_SYSCOMMAND's wParam itself, so mask before comparing:
// 0xF012 & 0xFFF0 is SC_MOVE.
#define SC_MOVE 0xF010
#define SC_MINIMIZE 0xF020
#define SC_MAXIMIZE 0xF030
#define SC_CLOSE 0xF060
#define SC_RESTORE 0xF120
// Mouse key flags in wParam
#define MK_LBUTTON 0x0001
#define MK_RBUTTON 0x0002
#define MK_SHIFT 0x0004
#define MK_CONTROL 0x0008
#define MK_MBUTTON 0x0010
// One wheel notch. Finer wheels report parts of it, so add up the rest: three turns of 40 make one
// notch.
#define WHEEL_DELTA 120
// The sign gives the direction: a high word of 0xFF88 becomes -120, which is one notch towards the
// user.
#define GET_WHEEL_DELTA_WPARAM(wParam) ((short)HIWORD(wParam))

// ---- styles ------------------------------------------------------------------------
#define WS_OVERLAPPED 0x00000000L
// A positive value where long has 64 bits, but negative once stored in a LONG such as
// CREATESTRUCTW::style. Cast to DWORD before comparing for equality.
#define WS_POPUP 0x80000000L
#define WS_CHILD 0x40000000L
#define WS_MINIMIZE 0x20000000L
#define WS_VISIBLE 0x10000000L
#define WS_DISABLED 0x08000000L
#define WS_CLIPSIBLINGS 0x04000000L
#define WS_CLIPCHILDREN 0x02000000L
#define WS_MAXIMIZE 0x01000000L
// WS_BORDER and WS_DLGFRAME together (0x00800000 | 0x00400000). Test it with (style & WS_CAPTION)
// == WS_CAPTION, as a border alone makes the plain & nonzero.
#define WS_CAPTION 0x00C00000L
#define WS_BORDER 0x00800000L
#define WS_DLGFRAME 0x00400000L
#define WS_VSCROLL 0x00200000L
#define WS_HSCROLL 0x00100000L
#define WS_SYSMENU 0x00080000L
#define WS_THICKFRAME 0x00040000L
#define WS_GROUP 0x00020000L
#define WS_TABSTOP 0x00010000L
// Shares its bit with WS_GROUP, as WS_MAXIMIZEBOX does with WS_TABSTOP: the box meaning applies to
// windows with a caption, the other to controls in a dialog.
#define WS_MINIMIZEBOX 0x00020000L
#define WS_MAXIMIZEBOX 0x00010000L
#define WS_TILED WS_OVERLAPPED
#define WS_ICONIC WS_MINIMIZE
#define WS_SIZEBOX WS_THICKFRAME
#define WS_OVERLAPPEDWINDOW (WS_OVERLAPPED | WS_CAPTION | WS_SYSMENU | WS_THICKFRAME | WS_MINIMIZEBOX | WS_MAXIMIZEBOX)
#define WS_TILEDWINDOW WS_OVERLAPPEDWINDOW
#define WS_POPUPWINDOW (WS_POPUP | WS_BORDER | WS_SYSMENU)
#define WS_CHILDWINDOW WS_CHILD

#define WS_EX_DLGMODALFRAME 0x00000001L
#define WS_EX_NOPARENTNOTIFY 0x00000004L
#define WS_EX_TOPMOST 0x00000008L
#define WS_EX_ACCEPTFILES 0x00000010L
#define WS_EX_TRANSPARENT 0x00000020L
#define WS_EX_MDICHILD 0x00000040L
#define WS_EX_TOOLWINDOW 0x00000080L
#define WS_EX_WINDOWEDGE 0x00000100L
#define WS_EX_CLIENTEDGE 0x00000200L
#define WS_EX_CONTEXTHELP 0x00000400L
#define WS_EX_RIGHT 0x00001000L
// Zero, like WS_EX_LTRREADING and WS_EX_RIGHTSCROLLBAR: it names a default and cannot be tested
// with &.
#define WS_EX_LEFT 0x00000000L
#define WS_EX_RTLREADING 0x00002000L
#define WS_EX_LTRREADING 0x00000000L
#define WS_EX_LEFTSCROLLBAR 0x00004000L
#define WS_EX_RIGHTSCROLLBAR 0x00000000L
#define WS_EX_CONTROLPARENT 0x00010000L
#define WS_EX_STATICEDGE 0x00020000L
#define WS_EX_APPWINDOW 0x00040000L
#define WS_EX_LAYERED 0x00080000L
#define WS_EX_NOINHERITLAYOUT 0x00100000L
#define WS_EX_LAYOUTRTL 0x00400000L
#define WS_EX_COMPOSITED 0x02000000L
#define WS_EX_NOACTIVATE 0x08000000L
#define WS_EX_OVERLAPPEDWINDOW (WS_EX_WINDOWEDGE | WS_EX_CLIENTEDGE)
#define WS_EX_PALETTEWINDOW (WS_EX_WINDOWEDGE | WS_EX_TOOLWINDOW | WS_EX_TOPMOST)

#define CS_VREDRAW 0x0001
#define CS_HREDRAW 0x0002
#define CS_DBLCLKS 0x0008
#define CS_OWNDC 0x0020
#define CS_CLASSDC 0x0040
#define CS_PARENTDC 0x0080
#define CS_NOCLOSE 0x0200
#define CS_SAVEBITS 0x0800
#define CS_GLOBALCLASS 0x4000
#define CS_DROPSHADOW 0x00020000

// ---- ShowWindow, SetWindowPos, GetWindow, window longs ---------------------------------
#define SW_HIDE 0
// The same number as SW_NORMAL, as SW_SHOWMAXIMIZED is the same as SW_MAXIMIZE; code that receives
// a command cannot tell the two names apart.
#define SW_SHOWNORMAL 1
#define SW_NORMAL 1
#define SW_SHOWMINIMIZED 2
#define SW_SHOWMAXIMIZED 3
#define SW_MAXIMIZE 3
#define SW_SHOWNOACTIVATE 4
#define SW_SHOW 5
#define SW_MINIMIZE 6
#define SW_SHOWMINNOACTIVE 7
#define SW_SHOWNA 8
#define SW_RESTORE 9
#define SW_SHOWDEFAULT 10
#define SW_FORCEMINIMIZE 11

// The SWP_NO flags switch parts off, so flags of 0 move, size, reorder and activate at once.
// SWP_NOSIZE | SWP_NOMOVE (0x0003) leaves the rectangle as it is and ignores the four numbers.
#define SWP_NOSIZE 0x0001
#define SWP_NOMOVE 0x0002
#define SWP_NOZORDER 0x0004
#define SWP_NOREDRAW 0x0008
#define SWP_NOACTIVATE 0x0010
#define SWP_FRAMECHANGED 0x0020
#define SWP_SHOWWINDOW 0x0040
#define SWP_HIDEWINDOW 0x0080
#define SWP_NOCOPYBITS 0x0100
#define SWP_NOOWNERZORDER 0x0200
#define SWP_NOSENDCHANGING 0x0400
#define SWP_DRAWFRAME SWP_FRAMECHANGED
#define SWP_NOREPOSITION SWP_NOOWNERZORDER
#define SWP_DEFERERASE 0x2000
#define SWP_ASYNCWINDOWPOS 0x4000

#define GW_HWNDFIRST 0
#define GW_HWNDLAST 1
#define GW_HWNDNEXT 2
#define GW_HWNDPREV 3
// Owner and parent are different links: a top-level window can have an owner, while a child has a
// parent.
#define GW_OWNER 4
#define GW_CHILD 5
#define GW_ENABLEDPOPUP 6

#define GA_PARENT 1
#define GA_ROOT 2
// GA_ROOT climbs parents only; this one also follows owners, so a dialog leads to the window that
// owns it.
#define GA_ROOTOWNER 3

// The built-in slots have negative indexes because indexes from 0 up are byte offsets into the
// cbWndExtra bytes of the window.
#define GWLP_WNDPROC (-4)
#define GWLP_HINSTANCE (-6)
#define GWLP_HWNDPARENT (-8)
#define GWLP_ID (-12)
#define GWL_STYLE (-16)
#define GWL_EXSTYLE (-20)
#define GWLP_USERDATA (-21)
// Old names for the same indexes. Values that hold a pointer need the LongPtr functions, since
// LONG has 32 bits.
#define GWL_WNDPROC GWLP_WNDPROC
#define GWL_HINSTANCE GWLP_HINSTANCE
#define GWL_ID GWLP_ID
#define GWL_USERDATA GWLP_USERDATA

// ---- queues ------------------------------------------------------------------------------
#define PM_NOREMOVE 0x0000
#define PM_REMOVE 0x0001
#define PM_NOYIELD 0x0002

#define QS_KEY 0x0001
#define QS_MOUSEMOVE 0x0002
#define QS_MOUSEBUTTON 0x0004
#define QS_POSTMESSAGE 0x0008
#define QS_TIMER 0x0010
#define QS_PAINT 0x0020
#define QS_SENDMESSAGE 0x0040
#define QS_HOTKEY 0x0080
// Not part of QS_ALLEVENTS or QS_ALLINPUT; a caller who wants it must add it.
#define QS_ALLPOSTMESSAGE 0x0100
#define QS_RAWINPUT 0x0400
#define QS_MOUSE (QS_MOUSEMOVE | QS_MOUSEBUTTON)
#define QS_INPUT (QS_MOUSE | QS_KEY | QS_RAWINPUT)
#define QS_ALLEVENTS (QS_INPUT | QS_POSTMESSAGE | QS_TIMER | QS_PAINT | QS_HOTKEY)
// QS_ALLEVENTS plus QS_SENDMESSAGE: 0x04FF against 0x04BF. A wait with QS_ALLEVENTS does not ask
// to be woken for messages sent from other threads.
#define QS_ALLINPUT (QS_INPUT | QS_POSTMESSAGE | QS_TIMER | QS_PAINT | QS_HOTKEY | QS_SENDMESSAGE)

// Moves the QS_ bits to the high word of PeekMessageW's flags, next to PM_REMOVE in the low word:
// QS_INPUT 0x0407 becomes 0x04070000.
#define PM_QS_INPUT (QS_INPUT << 16)
#define PM_QS_POSTMESSAGE ((QS_POSTMESSAGE | QS_HOTKEY | QS_TIMER) << 16)
#define PM_QS_PAINT (QS_PAINT << 16)
#define PM_QS_SENDMESSAGE (QS_SENDMESSAGE << 16)

#define MWMO_WAITALL 0x0001
#define MWMO_ALERTABLE 0x0002
// Lets a wait return for input that is already queued and was seen by an earlier PeekMessageW;
// without it the wait looks for new input and can sleep on a message left behind.
#define MWMO_INPUTAVAILABLE 0x0004

#define SMTO_NORMAL 0x0000
// Keeps the calling thread from handling messages sent to it while it waits, so two threads that
// send to each other this way are stuck until the timeout.
#define SMTO_BLOCK 0x0001
#define SMTO_ABORTIFHUNG 0x0002
#define SMTO_NOTIMEOUTIFNOTHUNG 0x0008
#define SMTO_ERRORONEXIT 0x0020

#define USER_TIMER_MINIMUM 0x0000000A
// The longest interval in milliseconds, about 24.8 days.
#define USER_TIMER_MAXIMUM 0x7FFFFFFF

// ---- keys -------------------------------------------------------------------------------------
#define VK_LBUTTON 0x01
#define VK_RBUTTON 0x02
#define VK_CANCEL 0x03
#define VK_MBUTTON 0x04
#define VK_BACK 0x08
#define VK_TAB 0x09
#define VK_CLEAR 0x0C
#define VK_RETURN 0x0D
#define VK_SHIFT 0x10
#define VK_CONTROL 0x11
// The Alt key, in spite of the name.
#define VK_MENU 0x12
#define VK_PAUSE 0x13
#define VK_CAPITAL 0x14
#define VK_ESCAPE 0x1B
#define VK_SPACE 0x20
#define VK_PRIOR 0x21
#define VK_NEXT 0x22
#define VK_END 0x23
#define VK_HOME 0x24
#define VK_LEFT 0x25
#define VK_UP 0x26
#define VK_RIGHT 0x27
#define VK_DOWN 0x28
#define VK_SELECT 0x29
#define VK_PRINT 0x2A
#define VK_EXECUTE 0x2B
#define VK_SNAPSHOT 0x2C
#define VK_INSERT 0x2D
#define VK_DELETE 0x2E
#define VK_HELP 0x2F
#define VK_LWIN 0x5B
#define VK_RWIN 0x5C
#define VK_APPS 0x5D
// The ten digits are consecutive, so code - VK_NUMPAD0 is the digit: 0x67 - 0x60 = 7.
#define VK_NUMPAD0 0x60
#define VK_NUMPAD1 0x61
#define VK_NUMPAD2 0x62
#define VK_NUMPAD3 0x63
#define VK_NUMPAD4 0x64
#define VK_NUMPAD5 0x65
#define VK_NUMPAD6 0x66
#define VK_NUMPAD7 0x67
#define VK_NUMPAD8 0x68
#define VK_NUMPAD9 0x69
#define VK_MULTIPLY 0x6A
#define VK_ADD 0x6B
#define VK_SEPARATOR 0x6C
#define VK_SUBTRACT 0x6D
#define VK_DECIMAL 0x6E
#define VK_DIVIDE 0x6F
// Function keys are consecutive as well: key n is VK_F1 + n - 1, so F5 is 0x74. Letters and the
// main row's digits have no names here; their codes are the ASCII ones, such as 'A'.
#define VK_F1 0x70
#define VK_F2 0x71
#define VK_F3 0x72
#define VK_F4 0x73
#define VK_F5 0x74
#define VK_F6 0x75
#define VK_F7 0x76
#define VK_F8 0x77
#define VK_F9 0x78
#define VK_F10 0x79
#define VK_F11 0x7A
#define VK_F12 0x7B
#define VK_NUMLOCK 0x90
#define VK_SCROLL 0x91
// The codes that tell left from right; VK_SHIFT, VK_CONTROL and VK_MENU stand for either side.
#define VK_LSHIFT 0xA0
#define VK_RSHIFT 0xA1
#define VK_LCONTROL 0xA2
#define VK_RCONTROL 0xA3
#define VK_LMENU 0xA4
#define VK_RMENU 0xA5
#define VK_OEM_1 0xBA
#define VK_OEM_PLUS 0xBB
#define VK_OEM_COMMA 0xBC
#define VK_OEM_MINUS 0xBD
#define VK_OEM_PERIOD 0xBE
#define VK_OEM_2 0xBF
#define VK_OEM_3 0xC0
#define VK_OEM_4 0xDB
#define VK_OEM_5 0xDC
#define VK_OEM_6 0xDD
#define VK_OEM_7 0xDE
// Stands in for the real key in WM_KEYDOWN while an input method is handling it, so shortcuts
// should not act on it.
#define VK_PROCESSKEY 0xE5

#define MOD_ALT 0x0001
// These bits are not the MK_ ones: Control is 0x0002 here but MK_CONTROL is 0x0008, so mouse flags
// cannot be passed on as hot-key modifiers.
#define MOD_CONTROL 0x0002
#define MOD_SHIFT 0x0004
#define MOD_WIN 0x0008
#define MOD_NOREPEAT 0x4000

// ---- cursors, mouse tracking, layered windows, animation ---------------------------------------
#define IDC_ARROW MAKEINTRESOURCEW(32512)
// The IDC_ names are numbers packed as strings and are loaded with a null instance. The system
// cursors are shared, so callers do not destroy them.
#define IDC_IBEAM MAKEINTRESOURCEW(32513)
#define IDC_WAIT MAKEINTRESOURCEW(32514)
#define IDC_CROSS MAKEINTRESOURCEW(32515)
#define IDC_UPARROW MAKEINTRESOURCEW(32516)
#define IDC_SIZENWSE MAKEINTRESOURCEW(32642)
#define IDC_SIZENESW MAKEINTRESOURCEW(32643)
#define IDC_SIZEWE MAKEINTRESOURCEW(32644)
#define IDC_SIZENS MAKEINTRESOURCEW(32645)
#define IDC_SIZEALL MAKEINTRESOURCEW(32646)
#define IDC_NO MAKEINTRESOURCEW(32648)
#define IDC_HAND MAKEINTRESOURCEW(32649)
#define IDC_APPSTARTING MAKEINTRESOURCEW(32650)
#define IDC_HELP MAKEINTRESOURCEW(32651)

#define TME_HOVER 0x00000001
// One request gives one WM_MOUSELEAVE; tracking then ends and has to be requested again when the
// mouse returns.
#define TME_LEAVE 0x00000002
#define TME_NONCLIENT 0x00000010
#define TME_QUERY 0x40000000
#define TME_CANCEL 0x80000000
#define HOVER_DEFAULT 0xFFFFFFFF

#define LWA_COLORKEY 0x00000001
// Says that the alpha argument counts, as LWA_COLORKEY does for the colour; both may be given
// together.
#define LWA_ALPHA 0x00000002
#define ULW_COLORKEY 0x00000001
#define ULW_ALPHA 0x00000002
#define ULW_OPAQUE 0x00000004

#define AW_HOR_POSITIVE 0x00000001
#define AW_HOR_NEGATIVE 0x00000002
#define AW_VER_POSITIVE 0x00000004
#define AW_VER_NEGATIVE 0x00000008
#define AW_CENTER 0x00000010
// Turns the animation into a disappearance; without this flag AnimateWindow shows the window.
#define AW_HIDE 0x00010000
#define AW_ACTIVATE 0x00020000
#define AW_SLIDE 0x00040000
#define AW_BLEND 0x00080000

#define ICON_SMALL 0
#define ICON_BIG 1

#define CFS_DEFAULT 0x0000
#define CFS_RECT 0x0001
#define CFS_POINT 0x0002
#define CFS_FORCE_POSITION 0x0020

// ---- system metrics, monitors, flashing, beeps --------------------------------------------------
#define SM_CXSCREEN 0
#define SM_CYSCREEN 1
#define SM_CXVSCROLL 2
#define SM_CYHSCROLL 3
#define SM_CYCAPTION 4
#define SM_CXBORDER 5
#define SM_CYBORDER 6
#define SM_CXDLGFRAME 7
#define SM_CYDLGFRAME 8
#define SM_CXFIXEDFRAME SM_CXDLGFRAME
#define SM_CYFIXEDFRAME SM_CYDLGFRAME
#define SM_CXICON 11
#define SM_CYICON 12
#define SM_CXCURSOR 13
#define SM_CYCURSOR 14
// The client area of a maximised window on the primary screen, not the screen itself, which is
// SM_CXSCREEN.
#define SM_CXFULLSCREEN 16
#define SM_CYFULLSCREEN 17
#define SM_MOUSEPRESENT 19
#define SM_SWAPBUTTON 23
#define SM_CXMIN 28
#define SM_CYMIN 29
#define SM_CXFRAME 32
#define SM_CYFRAME 33
#define SM_CXSIZEFRAME SM_CXFRAME
#define SM_CYSIZEFRAME SM_CYFRAME
#define SM_CXMINTRACK 34
#define SM_CYMINTRACK 35
#define SM_CXDOUBLECLK 36
#define SM_CYDOUBLECLK 37
#define SM_CXSMICON 49
#define SM_CYSMICON 50
#define SM_CXMAXIMIZED 61
#define SM_CYMAXIMIZED 62
#define SM_CXDRAG 68
#define SM_CYDRAG 69
// May be negative when a screen lies left of the primary, so -1 is no usable mark for "no
// position". The right edge is this plus SM_CXVIRTUALSCREEN.
#define SM_XVIRTUALSCREEN 76
#define SM_YVIRTUALSCREEN 77
#define SM_CXVIRTUALSCREEN 78
#define SM_CYVIRTUALSCREEN 79
#define SM_CMONITORS 80
#define SM_MEDIACENTER 87
#define SM_SERVERR2 89
#define SM_REMOTESESSION 0x1000

#define SPI_GETWORKAREA 0x0030

// With this value the monitor lookups may return null, which the caller then has to handle.
#define MONITOR_DEFAULTTONULL 0x00000000
#define MONITOR_DEFAULTTOPRIMARY 0x00000001
#define MONITOR_DEFAULTTONEAREST 0x00000002
#define MONITORINFOF_PRIMARY 0x00000001

#define FLASHW_STOP 0
#define FLASHW_CAPTION 0x00000001
#define FLASHW_TRAY 0x00000002
#define FLASHW_ALL (FLASHW_CAPTION | FLASHW_TRAY)
#define FLASHW_TIMER 0x00000004
// Contains the FLASHW_TIMER bit (0x0C is 0x04 | 0x08), so test for all of it before testing for
// FLASHW_TIMER.
#define FLASHW_TIMERNOFG 0x0000000C

#ifndef MB_OK
#define MB_OK 0x00000000L
#define MB_ICONHAND 0x00000010L
#define MB_ICONQUESTION 0x00000020L
// The icon kinds are numbers in one four-bit field and not separate bits: 0x30 is also MB_ICONHAND
// | MB_ICONQUESTION. Mask with 0xF0 and compare.
#define MB_ICONEXCLAMATION 0x00000030L
#define MB_ICONASTERISK 0x00000040L
#define MB_ICONERROR MB_ICONHAND
#define MB_ICONWARNING MB_ICONEXCLAMATION
#define MB_ICONINFORMATION MB_ICONASTERISK
#endif

// ---- window classes and windows -------------------------------------------------------------------
ATOM WINAPI RegisterClassExW(const WNDCLASSEXW* windowClass);
// A zero atom means failure. A nonzero one can stand for the class name in later calls through
// MAKEINTATOM.
ATOM WINAPI RegisterClassW(const WNDCLASSW* windowClass);
BOOL WINAPI UnregisterClassW(LPCWSTR className, HINSTANCE instance);
BOOL WINAPI GetClassInfoExW(HINSTANCE instance, LPCWSTR className, LPWNDCLASSEXW windowClass);
int WINAPI GetClassNameW(HWND window, LPWSTR className, int maxCount);

// Window messages such as WM_CREATE arrive before this returns, so a procedure cannot rely on a
// handle the caller stores from the result. For a WS_CHILD window, `menu` carries the child's id
// and not a menu.
HWND WINAPI CreateWindowExW(DWORD exStyle, LPCWSTR className, LPCWSTR windowName, DWORD style, int x, int y, int width,
                            int height, HWND parent, HMENU menu, HINSTANCE instance, LPVOID param);
// A macro with parameters, so it needs the full argument list. CreateWindow further down expands
// to this name and then picks up the arguments on the next scan.
#define CreateWindowW(className, windowName, style, x, y, width, height, parent, menu, instance, param) \
  CreateWindowExW(0L, className, windowName, style, x, y, width, height, parent, menu, instance, param)
BOOL WINAPI DestroyWindow(HWND window);
BOOL WINAPI IsWindow(HWND window);
LRESULT WINAPI DefWindowProcW(HWND window, UINT message, WPARAM wParam, LPARAM lParam);
// Used by subclassing code to pass messages on to the procedure that SetWindowLongPtrW replaced;
// leaving that out cuts off the old behaviour.
LRESULT WINAPI CallWindowProcW(WNDPROC proc, HWND window, UINT message, WPARAM wParam, LPARAM lParam);

LONG_PTR WINAPI GetWindowLongPtrW(HWND window, int index);
// Returns the previous value, which may properly be 0. To tell that from a failure, call
// SetLastError(0) first and read GetLastError afterwards.
LONG_PTR WINAPI SetWindowLongPtrW(HWND window, int index, LONG_PTR value);
// The result has 32 bits: enough for styles and ids, too small for a procedure or object pointer
// on a 64-bit build.
LONG WINAPI GetWindowLongW(HWND window, int index);
LONG WINAPI SetWindowLongW(HWND window, int index, LONG value);

BOOL WINAPI IsWindowVisible(HWND window);
// The result tells whether the window was visible before, not whether the call worked.
BOOL WINAPI ShowWindow(HWND window, int command);
BOOL WINAPI IsWindowEnabled(HWND window);
// Nonzero means that the window was disabled before the call; it is no success flag.
BOOL WINAPI EnableWindow(HWND window, BOOL enable);
BOOL WINAPI IsIconic(HWND window);
BOOL WINAPI IsZoomed(HWND window);

HWND WINAPI GetParent(HWND window);
HWND WINAPI SetParent(HWND child, HWND newParent);
HWND WINAPI GetWindow(HWND window, UINT command);
HWND WINAPI GetAncestor(HWND window, UINT flags);
BOOL WINAPI IsChild(HWND parent, HWND window);
HWND WINAPI GetDesktopWindow();

BOOL WINAPI SetWindowTextW(HWND window, LPCWSTR text);
// maxCount is in characters and includes the terminator, while the result leaves it out. A buffer
// for the whole text needs GetWindowTextLengthW() + 1 characters.
int WINAPI GetWindowTextW(HWND window, LPWSTR text, int maxCount);
int WINAPI GetWindowTextLengthW(HWND window);
// The thread id is the result and the process id goes through the pointer; it is easy to take one
// for the other.
DWORD WINAPI GetWindowThreadProcessId(HWND window, LPDWORD processId);

// Geometry: a window has no frame here, so its client area is the whole window.
BOOL WINAPI GetWindowRect(HWND window, LPRECT rect);
// Starts at 0, 0: a window at (100, 50) to (500, 350) has the client rectangle (0, 0) to (400,
// 300).
BOOL WINAPI GetClientRect(HWND window, LPRECT rect);
// x and y are relative to the parent for a child and to the screen for a top-level window; cx and
// cy are sizes, not the far corner.
BOOL WINAPI SetWindowPos(HWND window, HWND insertAfter, int x, int y, int cx, int cy, UINT flags);
BOOL WINAPI MoveWindow(HWND window, int x, int y, int width, int height, BOOL repaint);
// Changes the point in place by adding the window's origin: with the window at (100, 50), (10, 10)
// becomes (110, 60). ScreenToClient is the reverse, so applying either twice shifts the point
// twice.
BOOL WINAPI ClientToScreen(HWND window, LPPOINT point);
BOOL WINAPI ScreenToClient(HWND window, LPPOINT point);
int WINAPI GetSystemMetrics(int index);
BOOL WINAPI SystemParametersInfoW(UINT action, UINT param, PVOID data, UINT winIni);
HMONITOR WINAPI MonitorFromWindow(HWND window, DWORD flags);
HMONITOR WINAPI MonitorFromPoint(POINT point, DWORD flags);
BOOL WINAPI GetMonitorInfoW(HMONITOR monitor, LPMONITORINFO info);

HWND WINAPI SetFocus(HWND window);
HWND WINAPI GetFocus();
HWND WINAPI SetActiveWindow(HWND window);
HWND WINAPI GetActiveWindow();
BOOL WINAPI SetForegroundWindow(HWND window);
HWND WINAPI GetForegroundWindow();
BOOL WINAPI BringWindowToTop(HWND window);
HWND WINAPI SetCapture(HWND window);
BOOL WINAPI ReleaseCapture();
HWND WINAPI GetCapture();

// Painting: invalid windows receive WM_PAINT when the queue has nothing else
// but timers; BeginPaint (or DefWindowProcW) validates them. Every top-level
// window paints into a back buffer of its own: BeginPaint and GetDC draw
// there, EndPaint and ReleaseDC copy to the screen. GetDC(NULL) reads the
// screen.
BOOL WINAPI InvalidateRect(HWND window, const RECT* rect, BOOL erase);
BOOL WINAPI ValidateRect(HWND window, const RECT* rect);
// Paints at once if something is invalid, ahead of the queued messages; the window procedure runs
// before this returns.
BOOL WINAPI UpdateWindow(HWND window);
BOOL WINAPI GetUpdateRect(HWND window, LPRECT rect, BOOL erase);
HDC WINAPI BeginPaint(HWND window, LPPAINTSTRUCT paint);
BOOL WINAPI EndPaint(HWND window, const PAINTSTRUCT* paint);
HDC WINAPI GetDC(HWND window);
// Pairs with GetDC, as EndPaint pairs with BeginPaint; without the closing call the drawing stays
// in the back buffer.
int WINAPI ReleaseDC(HWND window, HDC dc);
HWND WINAPI WindowFromDC(HDC dc);

// Shape and transparency: SetWindowRgn takes the region (the window owns it
// from then on; null removes the shape); layered windows are shown with the
// given constant opacity; AnimateWindow blends in or out over `time` ms.
int WINAPI SetWindowRgn(HWND window, HRGN region, BOOL redraw);
BOOL WINAPI SetLayeredWindowAttributes(HWND window, COLORREF key, BYTE alpha, DWORD flags);
BOOL WINAPI GetLayeredWindowAttributes(HWND window, COLORREF* key, BYTE* alpha, DWORD* flags);
BOOL WINAPI AnimateWindow(HWND window, DWORD time, DWORD flags);
// A layered window that shows a picture with its own alpha: the source DC's
// pixels (from `sourcePoint`) replace the window's, blended with `blend`'s
// constant alpha under ULW_ALPHA; `point` and `size` move and size it first.
BOOL WINAPI UpdateLayeredWindow(HWND window, HDC screenDc, POINT* point, SIZE* size, HDC source, POINT* sourcePoint,
                                COLORREF key, struct _BLENDFUNCTION* blend, DWORD flags);

// ---- messages -----------------------------------------------------------------------------------------
BOOL WINAPI PostMessageW(HWND window, UINT message, WPARAM wParam, LPARAM lParam);
BOOL WINAPI PostThreadMessageW(DWORD threadId, UINT message, WPARAM wParam, LPARAM lParam);
// Returns at once and leaves the loop to end later, when it fetches WM_QUIT; exitCode arrives as
// that message's wParam.
void WINAPI PostQuitMessage(int exitCode);
// Waits until the receiver has handled the message. When the window belongs to another thread, the
// sender must not hold a lock that its procedure needs.
LRESULT WINAPI SendMessageW(HWND window, UINT message, WPARAM wParam, LPARAM lParam);
// A result of 0 means failure or timeout; the receiver's answer comes through `result` and counts
// only when the return value is nonzero.
LRESULT WINAPI SendMessageTimeoutW(HWND window, UINT message, WPARAM wParam, LPARAM lParam, UINT flags, UINT timeout,
                                   PDWORD_PTR result);
BOOL WINAPI InSendMessage();
// Beyond true and false, the platform's version returns -1 on error, which a bare while condition
// takes for true; compare with > 0. Two filters of 0 let every message through.
BOOL WINAPI GetMessageW(LPMSG msg, HWND window, UINT filterMin, UINT filterMax);
BOOL WINAPI PeekMessageW(LPMSG msg, HWND window, UINT filterMin, UINT filterMax, UINT removeFlags);
// Turns key presses into WM_CHAR messages that it posts, so it belongs before DispatchMessageW in
// the loop; without it, text input produces no characters.
BOOL WINAPI TranslateMessage(const MSG* msg);
LRESULT WINAPI DispatchMessageW(const MSG* msg);
BOOL WINAPI WaitMessage();
// When a message ends the wait, the result is WAIT_OBJECT_0 + count, one past the last handle:
// with two handles, 2.
DWORD WINAPI MsgWaitForMultipleObjects(DWORD count, const HANDLE* handles, BOOL waitAll, DWORD milliseconds,
                                       DWORD wakeMask);
// Has no waitAll argument, so the timeout takes that place; waiting for all handles is
// MWMO_WAITALL in `flags`.
DWORD WINAPI MsgWaitForMultipleObjectsEx(DWORD count, const HANDLE* handles, DWORD milliseconds, DWORD wakeMask,
                                         DWORD flags);
DWORD WINAPI GetQueueStatus(UINT flags);
// The same name gives the same number for everyone who registers it, but that number is known only
// at run time, so compare with if and not with a case label.
UINT WINAPI RegisterWindowMessageW(LPCWSTR name);

// With a null window the given id is not used for a new timer, and the returned one is what
// KillTimer needs. Setting an id again on the same window replaces that timer.
UINT_PTR WINAPI SetTimer(HWND window, UINT_PTR id, UINT elapse, TIMERPROC timerProc);
BOOL WINAPI KillTimer(HWND window, UINT_PTR id);

// ---- keys, hot keys, cursor, desktop effects -------------------------------------------------------------
SHORT WINAPI GetKeyState(int virtualKey);
// A key that is down sets the top bit, which makes the SHORT negative, so test for < 0.
// GetKeyState's lowest bit is the toggle of keys such as Caps Lock.
SHORT WINAPI GetAsyncKeyState(int virtualKey);
BOOL WINAPI RegisterHotKey(HWND window, int id, UINT modifiers, UINT virtualKey);
BOOL WINAPI UnregisterHotKey(HWND window, int id);
BOOL WINAPI GetCursorPos(LPPOINT point);
HCURSOR WINAPI LoadCursorW(HINSTANCE instance, LPCWSTR name);
HCURSOR WINAPI SetCursor(HCURSOR cursor);
HCURSOR WINAPI GetCursor();
BOOL WINAPI TrackMouseEvent(LPTRACKMOUSEEVENT track);
UINT WINAPI GetDoubleClickTime();
HWND WINAPI WindowFromPoint(POINT point);
// The caret only tells the input method where to show its pre-edit text.
BOOL WINAPI CreateCaret(HWND window, HBITMAP bitmap, int width, int height);
BOOL WINAPI DestroyCaret();
BOOL WINAPI SetCaretPos(int x, int y);
BOOL WINAPI GetCaretPos(LPPOINT point);
BOOL WINAPI ShowCaret(HWND window);
BOOL WINAPI HideCaret(HWND window);
HIMC WINAPI ImmGetContext(HWND window);
// Gives back the context from ImmGetContext, with the same window; a null context needs no
// release.
BOOL WINAPI ImmReleaseContext(HWND window, HIMC context);
BOOL WINAPI ImmSetCompositionWindow(HIMC context, LPCOMPOSITIONFORM form);
BOOL WINAPI SetCursorPos(int x, int y);
BOOL WINAPI FlashWindow(HWND window, BOOL invert);
BOOL WINAPI FlashWindowEx(PFLASHWINFO info);
BOOL WINAPI MessageBeep(UINT type);

#define LoadCursor LoadCursorW
#define RegisterClassEx RegisterClassExW
#define RegisterClass RegisterClassW
#define UnregisterClass UnregisterClassW
#define GetClassInfoEx GetClassInfoExW
#define GetClassName GetClassNameW
#define CreateWindowEx CreateWindowExW
#define CreateWindow CreateWindowW
#define DefWindowProc DefWindowProcW
#define CallWindowProc CallWindowProcW
#define GetWindowLongPtr GetWindowLongPtrW
#define SetWindowLongPtr SetWindowLongPtrW
#define GetWindowLong GetWindowLongW
#define SetWindowLong SetWindowLongW
#define SetWindowText SetWindowTextW
#define GetWindowText GetWindowTextW
#define GetWindowTextLength GetWindowTextLengthW
#define SystemParametersInfo SystemParametersInfoW
#define GetMonitorInfo GetMonitorInfoW
#define PostMessage PostMessageW
#define PostThreadMessage PostThreadMessageW
#define SendMessage SendMessageW
#define SendMessageTimeout SendMessageTimeoutW
#define GetMessage GetMessageW
#define PeekMessage PeekMessageW
#define DispatchMessage DispatchMessageW
#define RegisterWindowMessage RegisterWindowMessageW

// Declares the type without including cairo.h, so users of this header do not depend on it. C++
// allows the repeated identical typedef when both are included.
typedef struct _cairo_surface cairo_surface_t;

// ---- state of the headless desktop, for tests and the UI harness ------------------------------------------
namespace platform {

// Overrides one system metric (the virtual screen may start left of or above
// the primary screen, say); ResetSystemMetrics restores the defaults of a
// single 1920 x 1080 screen.
void SetSystemMetric(int index, int value);
// Overrides stay in force until this is called, so a test that sets a metric should end with it,
// or later tests see the changed screen.
void ResetSystemMetrics();

// The state GetKeyState and GetAsyncKeyState report for a virtual key.
void SetKeyState(int virtualKey, bool down, bool toggled = false);

// Presses a registered hot key: its window (or thread) gets WM_HOTKEY.
// False when no hot key has these modifiers and key.
bool PressHotKey(UINT modifiers, UINT virtualKey);
// Only asks; unlike PressHotKey it causes no WM_HOTKEY.
bool IsHotKeyRegistered(UINT modifiers, UINT virtualKey);

// How often FlashWindow/FlashWindowEx flashed the window, and whether a
// FlashWindowEx flash is still running (until FLASHW_STOP, or activation
// with FLASHW_TIMERNOFG).
int FlashCount(HWND window);
bool IsFlashing(HWND window);

// MessageBeep calls so far, and the type of the last one.
int BeepCount();
UINT LastBeepType();

// The back buffer a window paints into (its part of its top-level window's
// buffer for a child): a new reference to a 32-bit premultiplied ARGB cairo
// surface the caller releases with cairo_surface_destroy; null when `window`
// is no window.
cairo_surface_t* WindowBackBuffer(HWND window);
// The X window behind a top-level window; 0 without a display.
unsigned long NativeWindowId(HWND window);
// Writes what the window last painted as a PNG file.
bool SaveWindowSnapshot(HWND window, const std::string& pngPath);

}  // namespace platform
