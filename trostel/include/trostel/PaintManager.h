// One window's control tree: names, focus, hover, timers, notifications,
// fonts, default attributes and the translation of window messages into
// control events. Works without a window too (builder and layout tests).
//
// Threads: a manager belongs to its window's thread (the UI thread) and is
// used there only; MessageLoop runs on it. The process-wide settings
// (instance and resource paths, resource zip) and the registry of managers
// (GetWindowManagers, FromWindow) are locked and may be asked from any
// thread, but a manager found there is still used on its own thread only.
// SetNotifyObserver is set once at start-up, before the first window.
#pragma once

#include <deque>
#include <map>
#include <set>
#include <unordered_map>

#include "trostel/Control.h"

namespace Trostel {

class UILIB_API CPaintManagerUI {
 public:
  CPaintManagerUI();
  ~CPaintManagerUI();
  CPaintManagerUI(const CPaintManagerUI&) = delete;
  CPaintManagerUI& operator=(const CPaintManagerUI&) = delete;

  void Init(HWND hWnd, LPCTSTR name = nullptr);
  HWND GetPaintWindow() const { return m_hWndPaint; }
  LPCTSTR GetName() const { return m_sName; }

  // Resources: the program's folder and the skin folder below it.
  static void SetInstancePath(LPCTSTR path);
  static CDuiString GetInstancePath();
  static void SetResourcePath(LPCTSTR path);
  static CDuiString GetResourcePath();
  // The skin archive ("skinRes.zip"), looked for in the resource folder,
  // then the program's folder; files it lacks are read from disk. Empty:
  // disk only.
  static void SetResourceZip(LPCTSTR zipName);
  static CDuiString GetResourceZip();
  // A skin-relative resource's bytes: from the archive when it holds the
  // entry, else from the file on disk. False when neither has it.
  static bool LoadResourceData(LPCTSTR name, std::string& data);
  // The file on disk for a skin-relative name: "\\" and "//" normalised,
  // letter case matched against the folder; empty when there is none.
  static std::string ResolveResourceFile(LPCTSTR name);

  // Layout and drawing state.
  bool AttachDialog(CControlUI* root);
  bool InitControls(CControlUI* control, CControlUI* parent = nullptr);
  CControlUI* GetRoot() const { return m_pRoot; }
  void NeedUpdate();
  // The whole client area, or one rectangle of it, repainted on the next
  // WM_PAINT.
  void Invalidate();
  void Invalidate(const RECT& rc);
  // A relayout on the next WM_PAINT that repaints only `dirty` (and what
  // moves); an empty rectangle repaints nothing by itself.
  void NeedUpdate(const RECT& dirty);
  // Lays the tree out in the client area now; the first layout of a shown
  // window raises "windowinit".
  void UpdateLayout();
  bool IsFirstLayoutDone() const { return m_bFirstLayoutDone; }
  SIZE GetClientSize() const;
  void SetClientSize(SIZE size);  // without a window: the layout area
  SIZE GetInitSize() const { return m_szInitWindowSize; }
  void SetInitSize(int cx, int cy) { m_szInitWindowSize = {cx, cy}; }
  RECT GetSizeBox() const { return m_rcSizeBox; }
  void SetSizeBox(RECT rc) { m_rcSizeBox = rc; }
  RECT GetCaptionRect() const { return m_rcCaption; }
  void SetCaptionRect(RECT rc) { m_rcCaption = rc; }
  SIZE GetRoundCorner() const { return m_szRoundCorner; }
  void SetRoundCorner(int cx, int cy) { m_szRoundCorner = {cx, cy}; }
  SIZE GetMinInfo() const { return m_szMinWindow; }
  void SetMinInfo(int cx, int cy) { m_szMinWindow = {cx, cy}; }
  SIZE GetMaxInfo() const { return m_szMaxWindow; }
  void SetMaxInfo(int cx, int cy) { m_szMaxWindow = {cx, cy}; }
  // The window's opacity (255 opaque): below 255 it becomes a layered
  // window.
  void SetTransparent(int alpha);
  int GetTransparent() const { return m_nOpacity; }
  // "bktrans": the window shows only what its controls paint, the desktop
  // shows through the rest (a layered window showing its picture's alpha).
  void SetBackgroundTransparent(bool transparent);
  bool IsBackgroundTransparent() const { return m_bAlphaBackground; }
  POINT GetMousePos() const { return m_ptLastMousePos; }

  // Fonts by index ("宋体" and other CJK family names map to one font).
  int AddFont(LPCTSTR name, int size, bool bold, bool underline, bool italic);
  const TFontInfo* GetFont(int index) const;
  const TFontInfo* GetDefaultFontInfo() const { return &m_defaultFont; }
  void SetDefaultFont(LPCTSTR name, int size, bool bold, bool underline, bool italic);
  int GetFontCount() const { return static_cast<int>(m_fonts.size()); }

  // The font's GDI handle, made on first use and owned by the manager
  // (-1 or an unknown index: the default font).
  HFONT GetFontHandle(int index);

  // Skin images by attribute file name, loaded once per window from the
  // resource archive or folder; null when the file cannot be read.
  const TImageInfo* GetImage(LPCTSTR bitmap);
  const TImageInfo* GetImageEx(LPCTSTR bitmap, LPCTSTR type = nullptr, DWORD mask = 0);
  const TImageInfo* AddImage(LPCTSTR bitmap, HBITMAP hBitmap, int width, int height, bool alpha);
  bool RemoveImage(LPCTSTR bitmap);
  void RemoveAllImages();
  // The frame of an animated image that `owner` shows now (0 for a still
  // image); asking starts the owner's animation on the window's clock.
  int GetImageFrame(const CControlUI* owner, const TImageInfo* image);
  // The same for a picture drawn inside a control that is not one of its
  // skin images (a rich edit's embedded pictures): `key` names it within
  // `owner`, `rc` is where it is drawn now and what a new frame repaints.
  int GetImageFrame(const CControlUI* owner, const void* key, const TImageInfo* image, const RECT& rc);
  // Ends the animations of `owner`, or only the one of `key` when given.
  void StopAnimation(const CControlUI* owner, const void* key = nullptr);
  // Animations running now. All of them share one window timer, set for the
  // next frame due; an animation whose owner was not painted since its last
  // frame (hidden, scrolled away, window hidden) ends at its next frame.
  int GetAnimationCount() const { return static_cast<int>(m_animations.size()); }

  // Colours and attribute lists that skins set per window.
  void AddDefaultAttributeList(LPCTSTR controlName, LPCTSTR attrList);
  LPCTSTR GetDefaultAttributeList(LPCTSTR controlName) const;
  void SetDefaultDisabledColor(DWORD color) { m_dwDefaultDisabledColor = color; }
  DWORD GetDefaultDisabledColor() const { return m_dwDefaultDisabledColor; }

  // Lookup: names are looked up across the whole tree; the first control
  // registered under a name keeps it.
  CControlUI* FindControl(LPCTSTR name) const;
  CControlUI* FindControl(POINT pt) const;
  CControlUI* FindSubControlByName(CControlUI* parent, LPCTSTR name) const;
  CControlUI* FindSubControlByClass(CControlUI* parent, LPCTSTR className, int index = 0);
  CControlUI* FindSubControlByPoint(CControlUI* parent, POINT pt) const;
  void RenameControl(CControlUI* control, LPCTSTR oldName, LPCTSTR newName);

  // Focus.
  CControlUI* GetFocus() const { return m_pFocus; }
  void SetFocus(CControlUI* control);
  bool SetNextTabControl(bool forward = true);

  // Timers per (control, id); the control gets UIEVENT_TIMER and the
  // notification "timer" with the id in wParam.
  bool SetTimer(CControlUI* control, UINT timerId, UINT elapse);
  bool KillTimer(CControlUI* control, UINT timerId);
  void KillTimer(CControlUI* control);
  void RemoveAllTimers();
  bool HasTimer(CControlUI* control, UINT timerId) const;

  // Tool tips: the mouse resting on a control for kHoverTime raises
  // WM_MOUSEHOVER at the window, UIEVENT_MOUSEHOVER at the control and shows
  // its tool tip; moving to another control, a click, a key or the wheel
  // hides it.
  static constexpr UINT kHoverTime = 400;
  bool IsHoverPending() const { return m_bHoverPending; }
  HWND GetToolTipWindow() const { return m_hwndToolTip; }
  // The tool tip shown now; empty while none is.
  CDuiString GetToolTipText() const;
  void HideToolTip();

  // Notifications: the sender's OnNotify delegates, then every notifier.
  // Asynchronous ones are delivered after the message being handled.
  void SendNotify(TNotifyUI& msg, bool async = false);
  void SendNotify(CControlUI* control, LPCTSTR message, WPARAM wParam = 0, LPARAM lParam = 0, bool async = false);
  bool AddNotifier(INotifyUI* notifier);
  bool RemoveNotifier(INotifyUI* notifier);
  bool AddPreMessageFilter(IMessageFilterUI* filter);
  bool RemovePreMessageFilter(IMessageFilterUI* filter);
  bool AddMessageFilter(IMessageFilterUI* filter);
  bool RemoveMessageFilter(IMessageFilterUI* filter);
  // Delivers queued asynchronous notifications and destroys removed
  // controls; runs by itself after each message.
  void ProcessDeferred();

  // Removed controls die after the current message (a handler may remove
  // its own sender).
  void AddDelayedCleanup(CControlUI* control);
  // Forgets every reference to a control that is going away.
  void ReapObjects(CControlUI* control);

  bool PreMessageHandler(UINT uMsg, WPARAM wParam, LPARAM lParam, LRESULT& lRes);
  // Translates a window message into control events; true when handled.
  bool MessageHandler(UINT uMsg, WPARAM wParam, LPARAM lParam, LRESULT& lRes);

  // Every notification of every paint manager of the process, before it is
  // delivered (test harness, diagnostics).
  typedef void (*NotifyObserverFn)(CPaintManagerUI* manager, const TNotifyUI& msg, void* context);
  static void SetNotifyObserver(NotifyObserverFn observer, void* context);

  // The paint managers of the process's windows (the harness finds windows
  // here); the manager of a window, or null.
  static std::vector<CPaintManagerUI*> GetWindowManagers();
  static CPaintManagerUI* FromWindow(HWND hWnd);

  static void MessageLoop();
  static bool TranslateMessage(const void* msg) { (void)msg; return false; }

  // Internal window message: deferred notifications and clean-up.
  static constexpr UINT WMU_DEFERRED = 0x4301;
  // The window timer of the hover delay (control timers start above it).
  static constexpr UINT kHoverTimerId = 0x0FF0;
  // The window timer of the animation clock.
  static constexpr UINT kAnimationTimerId = 0x0FF1;

 private:
  struct AnimationInfo {
    const CControlUI* owner;
    const void* key;
    std::vector<UINT> delays;
    int frame;
    DWORD due;
    RECT rc;
    bool ownRect;  // rc given by the caller, else the owner's position
    bool painted;
  };
  void OnAnimationTimer();
  void ArmAnimationClock();
  struct TimerInfo {
    CControlUI* sender;
    UINT id;
    UINT windowTimer;
  };
  void RegisterNames(CControlUI* control);
  void ReleaseFontHandles();
  void PostToWindow(UINT msg);
  void DispatchTimer(UINT windowTimer);
  void MouseEvent(int type, CControlUI* control, POINT pt, WPARAM wParam, LPARAM lParam);
  void KeyEvent(int type, WPARAM wParam, LPARAM lParam);
  // The message groups of MessageHandler, each true when handled.
  bool FilterMessage(UINT uMsg, WPARAM wParam, LPARAM lParam, LRESULT& lRes);
  bool OnSetCursorMessage(WPARAM wParam, LPARAM lParam, LRESULT& lRes);
  bool OnWindowMessage(UINT uMsg, WPARAM wParam);
  bool OnPointerMessage(UINT uMsg, WPARAM wParam, LPARAM lParam);
  void HoverOver(CControlUI* control, POINT pt, WPARAM wParam, LPARAM lParam);
  bool OnButtonMessage(UINT uMsg, WPARAM wParam, LPARAM lParam);
  bool OnKeyMessage(UINT uMsg, WPARAM wParam, LPARAM lParam);
  // The control of this window under the mouse position in lParam (client
  // or screen coordinates), which becomes the last mouse position.
  CControlUI* HitControl(LPARAM lParam, bool screen, POINT& pt);
  void DeliverNotify(TNotifyUI& msg);
  void ArmHover();
  void DisarmHover();
  void OnMouseHover(POINT pt);
  // Round corners and opacity of the window, after every size change.
  void ApplyWindowShape();
  void ApplyOpacity();
  void OnPaint();
  // A background-transparent window paints into its own picture, which it
  // hands to the window whole.
  void PaintLayered(RECT rcPaint);
  void ReleaseOffscreen();

  HWND m_hWndPaint = nullptr;
  CDuiString m_sName;
  CControlUI* m_pRoot = nullptr;
  CControlUI* m_pFocus = nullptr;
  CControlUI* m_pEventHover = nullptr;
  CControlUI* m_pEventClick = nullptr;
  CControlUI* m_pEventKey = nullptr;
  CControlUI* m_pToolTipOwner = nullptr;
  HWND m_hwndToolTip = nullptr;
  bool m_bHoverPending = false;
  bool m_bMouseTracking = false;  // asked to hear WM_MOUSELEAVE
  POINT m_ptLastMousePos{-1, -1};
  SIZE m_szInitWindowSize{0, 0};
  SIZE m_szClient{0, 0};
  SIZE m_szMinWindow{0, 0};
  SIZE m_szMaxWindow{0, 0};
  SIZE m_szRoundCorner{0, 0};
  RECT m_rcSizeBox{0, 0, 0, 0};
  RECT m_rcCaption{0, 0, 0, 0};
  int m_nOpacity = 255;
  bool m_bAlphaBackground = false;
  HDC m_hDcOffscreen = nullptr;
  HBITMAP m_hbmpOffscreen = nullptr;
  HGDIOBJ m_hOldOffscreen = nullptr;
  void* m_pOffscreenBits = nullptr;
  SIZE m_szOffscreen{0, 0};
  bool m_bUpdateNeeded = false;
  bool m_bFirstLayoutDone = false;
  bool m_bWindowInitPending = false;  // "windowinit" after the first paint
  bool m_bPaintPosted = false;
  bool m_bDeferredPosted = false;
  bool m_bDestroying = false;
  int m_iDispatchDepth = 0;
  UINT m_uNextTimerId = 0x1000;

  TFontInfo m_defaultFont;
  std::vector<TFontInfo> m_fonts;
  std::map<std::wstring, std::wstring> m_defaultAttrs;
  DWORD m_dwDefaultDisabledColor = 0xFFA7A6AA;
  std::unordered_map<std::wstring, CControlUI*> m_names;
  std::vector<TimerInfo> m_timers;
  std::vector<INotifyUI*> m_notifiers;
  std::vector<IMessageFilterUI*> m_preFilters;
  std::vector<IMessageFilterUI*> m_filters;
  std::deque<TNotifyUI> m_asyncNotify;
  std::vector<CControlUI*> m_delayedCleanup;
  std::vector<HFONT> m_fontHandles;  // by font index
  HFONT m_hDefaultFontHandle = nullptr;
  std::unordered_map<std::wstring, TImageInfo*> m_images;
  std::vector<AnimationInfo> m_animations;
  std::set<std::wstring> m_missingImages;  // logged once each
};

}  // namespace Trostel
