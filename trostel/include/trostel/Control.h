// The control tree's base: events, notifications, delegates and CControlUI.
//
// Threads: UI thread only (the thread that created the control's window);
// other threads reach a window through PostMessageW or SendMessageW.
#pragma once

#include <functional>
#include <map>
#include <memory>
#include <vector>

#include "trostel/Attributes.h"
#include "trostel/Render.h"

namespace Trostel {

class CControlUI;
class CPaintManagerUI;

enum EVENTTYPE_UI {
  UIEVENT__FIRST = 1,
  UIEVENT__KEYBEGIN,
  UIEVENT_KEYDOWN,
  UIEVENT_KEYUP,
  UIEVENT_CHAR,
  UIEVENT_SYSKEY,
  UIEVENT__KEYEND,
  UIEVENT__MOUSEBEGIN,
  UIEVENT_MOUSEMOVE,
  UIEVENT_MOUSELEAVE,
  UIEVENT_MOUSEENTER,
  UIEVENT_MOUSEHOVER,
  UIEVENT_BUTTONDOWN,
  UIEVENT_BUTTONUP,
  UIEVENT_RBUTTONDOWN,
  UIEVENT_RBUTTONUP,
  UIEVENT_DBLCLICK,
  UIEVENT_CONTEXTMENU,
  UIEVENT_SCROLLWHEEL,
  UIEVENT__MOUSEEND,
  UIEVENT_KILLFOCUS,
  UIEVENT_SETFOCUS,
  UIEVENT_WINDOWSIZE,
  UIEVENT_SETCURSOR,
  UIEVENT_TIMER,
  UIEVENT_NOTIFY,
  UIEVENT_COMMAND,
  UIEVENT__LAST,
};

// Flags of FindControl walks.
#define UIFIND_ALL 0x00000000
#define UIFIND_VISIBLE 0x00000001
#define UIFIND_ENABLED 0x00000002
#define UIFIND_HITTEST 0x00000004
#define UIFIND_UPDATETEST 0x00000008
#define UIFIND_TOP_FIRST 0x00000010
#define UIFIND_ME_FIRST 0x80000000

// Flags of GetControlFlags.
#define UIFLAG_TABSTOP 0x00000001
#define UIFLAG_SETCURSOR 0x00000002
#define UIFLAG_WANTRETURN 0x00000004

// Notification types the library raises.
#define DUI_MSGTYPE_WINDOWINIT L"windowinit"
#define DUI_MSGTYPE_CLICK L"click"
#define DUI_MSGTYPE_SELECTCHANGED L"selectchanged"
#define DUI_MSGTYPE_ITEMSELECT L"itemselect"
#define DUI_MSGTYPE_ITEMCLICK L"itemclick"
#define DUI_MSGTYPE_ITEMACTIVATE L"itemactivate"
#define DUI_MSGTYPE_ITEMRCLICK L"itemrclick"
#define DUI_MSGTYPE_KILLFOCUS L"killfocus"
#define DUI_MSGTYPE_SETFOCUS L"setfocus"
#define DUI_MSGTYPE_TEXTCHANGED L"textchanged"
#define DUI_MSGTYPE_RETURN L"return"
#define DUI_MSGTYPE_TIMER L"timer"
#define DUI_MSGTYPE_MENUCLICK L"MenuClick"
#define DUI_MSGTYPE_MENU L"menu"
#define DUI_MSGTYPE_LINK L"link"
#define DUI_MSGTYPE_URLITEMCLICK L"urlitemclick"
#define DUI_MSGTYPE_DROPDOWN L"dropdown"
#define DUI_MSGTYPE_TABSELECT L"tabselect"
#define DUI_MSGTYPE_SCROLL L"scroll"
#define DUI_MSGTYPE_VALUECHANGED L"valuechanged"

struct UILIB_API TEventUI {
  int Type = 0;
  CControlUI* pSender = nullptr;
  DWORD dwTimestamp = 0;
  POINT ptMouse{0, 0};
  TCHAR chKey = 0;
  WORD wKeyState = 0;
  WPARAM wParam = 0;
  LPARAM lParam = 0;
};

struct UILIB_API TNotifyUI {
  CDuiString sType;
  CDuiString sVirtualWnd;
  CControlUI* pSender = nullptr;
  DWORD dwTimestamp = 0;
  POINT ptMouse{0, 0};
  WPARAM wParam = 0;
  LPARAM lParam = 0;
};

class UILIB_API INotifyUI {
 public:
  virtual ~INotifyUI() = default;
  virtual void Notify(TNotifyUI& msg) = 0;
};

class UILIB_API IMessageFilterUI {
 public:
  virtual ~IMessageFilterUI() = default;
  virtual LRESULT MessageHandler(UINT uMsg, WPARAM wParam, LPARAM lParam, bool& bHandled) = 0;
};

// A callable that takes the event's argument (a TEventUI* or TNotifyUI*)
// and answers whether the default handling goes on.
class UILIB_API CDelegate {
 public:
  CDelegate() = default;
  CDelegate(std::function<bool(void*)> fn, const void* object, const void* method, size_t methodSize);
  bool operator()(void* param) const { return m_fn ? m_fn(param) : true; }
  bool operator==(const CDelegate& other) const;

 private:
  std::function<bool(void*)> m_fn;
  const void* m_object = nullptr;
  std::vector<unsigned char> m_method;
};

template <class T>
CDelegate MakeDelegate(T* object, bool (T::*method)(void*)) {
  return CDelegate([object, method](void* p) { return (object->*method)(p); }, object, &method, sizeof(method));
}
template <class T>
CDelegate MakeDelegate(T* object, bool (T::*method)(TNotifyUI&)) {
  return CDelegate([object, method](void* p) { return (object->*method)(*static_cast<TNotifyUI*>(p)); }, object,
                   &method, sizeof(method));
}
template <class T>
CDelegate MakeDelegate(T* object, bool (T::*method)(TEventUI&)) {
  return CDelegate([object, method](void* p) { return (object->*method)(*static_cast<TEventUI*>(p)); }, object,
                   &method, sizeof(method));
}
inline CDelegate MakeDelegate(bool (*fn)(void*)) {
  return CDelegate([fn](void* p) { return fn(p); }, nullptr, &fn, sizeof(fn));
}

class UILIB_API CEventSource {
 public:
  void operator+=(const CDelegate& d);
  void operator-=(const CDelegate& d);
  // False as soon as one delegate answers false.
  bool operator()(void* param);
  bool IsEmpty() const { return !m_delegates || m_delegates->empty(); }

 private:
  // Made with the first delegate: most controls of a long list never get one.
  std::unique_ptr<std::vector<CDelegate>> m_delegates;
};

typedef CControlUI* (*FINDCONTROLPROC)(CControlUI*, LPVOID);

class UILIB_API CControlUI {
 public:
  CControlUI();
  virtual ~CControlUI();

  virtual CDuiString GetName() const { return m_sName; }
  virtual void SetName(LPCTSTR name) { m_sName = name; }
  virtual LPCTSTR GetClass() const { return L"ControlUI"; }
  virtual LPVOID GetInterface(LPCTSTR name);
  virtual UINT GetControlFlags() const { return 0; }

  virtual bool Activate();
  virtual CPaintManagerUI* GetManager() const { return m_pManager; }
  virtual void SetManager(CPaintManagerUI* manager, CControlUI* parent, bool init = true);
  virtual CControlUI* GetParent() const { return m_pParent; }

  // Text
  virtual CDuiString GetText() const { return m_sText; }
  virtual void SetText(LPCTSTR text);

  // Appearance (kept for the drawing backend)
  DWORD GetBkColor() const { return m_dwBackColor; }
  void SetBkColor(DWORD color) { m_dwBackColor = color; Invalidate(); }
  LPCTSTR GetBkImage() const { return m_sBkImage; }
  void SetBkImage(LPCTSTR image);
  DWORD GetBorderColor() const { return m_pRare ? m_pRare->borderColor : 0; }
  void SetBorderColor(DWORD color);
  int GetBorderSize() const { return m_pRare ? m_pRare->borderSize : 0; }
  void SetBorderSize(int size);
  // A border of its own width on each side (left, top, right, bottom), as
  // skins draw separator lines; replaces the all-round size and back.
  RECT GetBorderSides() const;
  void SetBorderSize(RECT sides);
  // A gradient from the background colour through bkcolor2 (to bkcolor3),
  // top to bottom.
  DWORD GetBkColor2() const { return m_pRare ? m_pRare->backColor2 : 0; }
  void SetBkColor2(DWORD color) { Rare().backColor2 = color; Invalidate(); }
  DWORD GetBkColor3() const { return m_pRare ? m_pRare->backColor3 : 0; }
  void SetBkColor3(DWORD color) { Rare().backColor3 = color; Invalidate(); }
  // The border's colour while the control has the focus (0: the usual one).
  DWORD GetFocusBorderColor() const { return m_pRare ? m_pRare->focusBorderColor : 0; }
  void SetFocusBorderColor(DWORD color) { Rare().focusBorderColor = color; Invalidate(); }
  // Round corners (ellipse width and height) that clip what the control draws.
  SIZE GetBorderRound() const { return m_pRare ? m_pRare->borderRound : SIZE{0, 0}; }
  void SetBorderRound(SIZE size) { Rare().borderRound = size; Invalidate(); }

  // Position
  virtual const RECT& GetPos() const { return m_rcItem; }
  virtual void SetPos(RECT rc, bool needInvalidate = true);
  virtual int GetWidth() const { return m_rcItem.right - m_rcItem.left; }
  virtual int GetHeight() const { return m_rcItem.bottom - m_rcItem.top; }
  virtual int GetX() const { return m_rcItem.left; }
  virtual int GetY() const { return m_rcItem.top; }
  virtual RECT GetPadding() const { return m_pRare ? m_pRare->padding : RECT{0, 0, 0, 0}; }
  virtual void SetPadding(RECT rc);
  virtual SIZE GetFixedXY() const { return m_pRare ? m_pRare->fixedXY : SIZE{0, 0}; }
  virtual void SetFixedXY(SIZE xy);
  virtual int GetFixedWidth() const { return m_cxyFixed.cx; }
  virtual void SetFixedWidth(int cx);
  virtual int GetFixedHeight() const { return m_cxyFixed.cy; }
  virtual void SetFixedHeight(int cy);
  virtual int GetMinWidth() const { return m_pRare ? m_pRare->minSize.cx : 0; }
  virtual void SetMinWidth(int cx);
  virtual int GetMaxWidth() const { return m_pRare ? m_pRare->maxSize.cx : kNoMaxSize; }
  virtual void SetMaxWidth(int cx);
  virtual int GetMinHeight() const { return m_pRare ? m_pRare->minSize.cy : 0; }
  virtual void SetMinHeight(int cy);
  virtual int GetMaxHeight() const { return m_pRare ? m_pRare->maxSize.cy : kNoMaxSize; }
  virtual void SetMaxHeight(int cy);
  // Size wanted inside the available space; 0 in a dimension means "fill".
  virtual SIZE EstimateSize(SIZE available);

  // Tool tip, user data and tag
  virtual CDuiString GetToolTip() const { return m_pRare ? m_pRare->toolTip : CDuiString(); }
  virtual void SetToolTip(LPCTSTR text) { Rare().toolTip = text; }
  virtual const CDuiString& GetUserData() const { return m_pRare ? m_pRare->userData : NoText(); }
  virtual void SetUserData(LPCTSTR text) { Rare().userData = text; }
  virtual UINT_PTR GetTag() const { return m_pTag; }
  virtual void SetTag(UINT_PTR tag) { m_pTag = tag; }

  // State
  virtual bool IsVisible() const { return m_bVisible && m_bInternVisible; }
  virtual void SetVisible(bool visible = true);
  virtual void SetInternVisible(bool visible = true);
  virtual bool IsEnabled() const { return m_bEnabled; }
  virtual void SetEnabled(bool enable = true);
  virtual bool IsMouseEnabled() const { return m_bMouseEnabled; }
  virtual void SetMouseEnabled(bool enable = true) { m_bMouseEnabled = enable; }
  virtual bool IsKeyboardEnabled() const { return m_bKeyboardEnabled; }
  virtual void SetKeyboardEnabled(bool enable = true) { m_bKeyboardEnabled = enable; }
  virtual bool IsFocused() const { return m_bFocused; }
  virtual void SetFocus();
  virtual bool IsFloat() const { return m_bFloat; }
  virtual void SetFloat(bool isFloat = true);
  virtual const CDuiString& GetVirtualWnd() const { return m_pRare ? m_pRare->virtualWnd : NoText(); }

  virtual CControlUI* FindControl(FINDCONTROLPROC proc, LPVOID data, UINT flags);

  // Repaints the control's rectangle (as far as its parents show it).
  void Invalidate();
  bool IsUpdateNeeded() const { return m_bUpdateNeeded; }
  void NeedUpdate();
  void NeedParentUpdate();

  virtual void Init();
  virtual void DoInit() {}
  virtual void Event(TEventUI& event);
  virtual void DoEvent(TEventUI& event);

  // Drawing, on the window's thread inside WM_PAINT. DoPaint paints the
  // part of the control inside rcPaint (window coordinates): background
  // colour, background image, state images, text, border, in that order.
  virtual void DoPaint(HDC hDC, const RECT& rcPaint);
  virtual void PaintBkColor(HDC hDC);
  virtual void PaintBkImage(HDC hDC);
  virtual void PaintStatusImage(HDC hDC);
  virtual void PaintText(HDC hDC);
  virtual void PaintBorder(HDC hDC);
  // An image attribute drawn over the control's rectangle; false when it
  // cannot be loaded.
  bool DrawImage(HDC hDC, LPCTSTR image, LPCTSTR modify = nullptr);

  // Attributes; an unknown name is ignored.
  virtual void SetAttribute(LPCTSTR name, LPCTSTR value);
  // The attributes the class reads itself (Attributes.h).
  static const CAttributeTable<CControlUI>& GetAttributeTable();
  // name="value" pairs separated by blanks; values may use "..." or '...'.
  CControlUI* ApplyAttributeList(LPCTSTR list);
  // The pairs of such a list, up to the first one that is not well formed.
  static std::vector<std::pair<std::wstring, std::wstring>> ParseAttributeList(LPCTSTR list);

  CEventSource OnInit;
  CEventSource OnDestroy;
  CEventSource OnSize;
  CEventSource OnEvent;
  CEventSource OnNotify;

 protected:
  static bool SetBkColorAttribute(CControlUI& control, LPCTSTR value);
  // The part of rc inside every parent; empty when none of it shows.
  RECT VisiblePart(const RECT& rc) const;
  CPaintManagerUI* m_pManager = nullptr;
  CControlUI* m_pParent = nullptr;
  static constexpr int kNoMaxSize = 9999;
  // Texts, looks and layout few controls have, made when one is set: the
  // rows of a long list hold none of them.
  struct TRareParts {
    CDuiString toolTip, userData, virtualWnd;
    DWORD backColor2 = 0, backColor3 = 0, focusBorderColor = 0;
    DWORD borderColor = 0;
    int borderSize = 0;
    SIZE borderRound{0, 0};
    RECT padding{0, 0, 0, 0};
    SIZE fixedXY{0, 0};
    SIZE minSize{0, 0};
    SIZE maxSize{kNoMaxSize, kNoMaxSize};
    // Left, top, right, bottom.
    unsigned char borderSides[4] = {0, 0, 0, 0};
    bool menuUsed = false;
  };
  TRareParts& Rare();
  static const CDuiString& NoText();
  std::unique_ptr<TRareParts> m_pRare;
  CDuiString m_sName;
  bool m_bUpdateNeeded = true;
  RECT m_rcItem{0, 0, 0, 0};
  SIZE m_cxyFixed{0, 0};
  bool m_bVisible = true;
  bool m_bInternVisible = true;
  bool m_bEnabled = true;
  bool m_bMouseEnabled = true;
  bool m_bKeyboardEnabled = true;
  bool m_bFocused = false;
  bool m_bFloat = false;
  CDuiString m_sText;
  UINT_PTR m_pTag = 0;
  DWORD m_dwBackColor = 0;
  CDuiString m_sBkImage;
  // The part of m_rcItem being painted, valid inside DoPaint.
  RECT m_rcPaint{0, 0, 0, 0};
};

}  // namespace Trostel
