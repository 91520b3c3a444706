// Windows of the library: CWindowWnd over the platform's windows, and
// WindowImplBase, the skinned window the program's windows derive from.
//
// Threads: UI thread only: a window's messages arrive on the thread that
// created it, and its object is used there; other threads post or send.
#pragma once

#include "trostel/Container.h"
#include "trostel/DialogBuilder.h"
#include "trostel/PaintManager.h"

namespace Trostel {

enum UILIB_RESOURCETYPE {
  UILIB_FILE = 1,
  UILIB_ZIP,
  UILIB_RESOURCE,
  UILIB_ZIPRESOURCE,
};

class UILIB_API CWindowWnd {
 public:
  CWindowWnd();
  virtual ~CWindowWnd();

  HWND GetHWND() const { return m_hWnd; }
  operator HWND() const { return m_hWnd; }

  bool RegisterWindowClass();
  HWND Create(HWND hwndParent, LPCTSTR name, DWORD style, DWORD exStyle, const RECT rc, HMENU menu = nullptr);
  HWND Create(HWND hwndParent, LPCTSTR name, DWORD style, DWORD exStyle, int x = 0, int y = 0, int cx = 0,
              int cy = 0, HMENU menu = nullptr);
  void ShowWindow(bool show = true, bool takeFocus = true);
  // Runs the window modally: its owner is disabled, messages (timers,
  // posted and sent ones) keep flowing; returns the code given to Close,
  // or -1 when the window does not exist.
  UINT ShowModal();
  void Close(UINT ret = 1);
  void CenterWindow();
  // The window's icon (title bar, task bar, switcher) from the skin's file
  // "<res>.ico" or "<res>.png".
  void SetIcon(UINT res);
  LRESULT SendMessage(UINT uMsg, WPARAM wParam = 0, LPARAM lParam = 0);
  LRESULT PostMessage(UINT uMsg, WPARAM wParam = 0, LPARAM lParam = 0);
  void ResizeClient(int cx = -1, int cy = -1);
  bool IsModal() const { return m_bModal; }

  virtual LPCTSTR GetWindowClassName() const = 0;
  virtual LPCTSTR GetSuperClassName() const;
  virtual UINT GetClassStyle() const;
  virtual LRESULT HandleMessage(UINT uMsg, WPARAM wParam, LPARAM lParam);
  virtual void OnFinalMessage(HWND hWnd);

  static LRESULT CALLBACK WndProc(HWND hWnd, UINT uMsg, WPARAM wParam, LPARAM lParam);

 protected:
  HWND m_hWnd = nullptr;
  bool m_bModal = false;
  UINT m_nModalResult = 0;
  bool m_bModalDone = false;
  HICON m_hIcon = nullptr;
};

class UILIB_API WindowImplBase : public CWindowWnd,
                                 public INotifyUI,
                                 public IMessageFilterUI,
                                 public IDialogBuilderCallback {
 public:
  WindowImplBase() = default;
  ~WindowImplBase() override = default;

  // The slots in the order the program relies on.
  LPCTSTR GetWindowClassName() const override = 0;
  LPCTSTR GetSuperClassName() const override;
  UINT GetClassStyle() const override;
  LRESULT HandleMessage(UINT uMsg, WPARAM wParam, LPARAM lParam) override;
  void OnFinalMessage(HWND hWnd) override;
  virtual void InitWindow() {}
  virtual void OnClick(TNotifyUI& msg);
  virtual CDuiString GetSkinFolder() = 0;
  // A skin-relative file name, or XML text (starting with "<").
  virtual CDuiString GetSkinFile() = 0;
  // UILIB_ZIP (and UILIB_ZIPRESOURCE: this platform has no resources, so
  // the archive is a file too) reads the skin from the archive
  // GetZIPFileName names, falling back to the skin folder on disk.
  virtual UILIB_RESOURCETYPE GetResourceType() const { return UILIB_FILE; }
  virtual CDuiString GetZIPFileName() const { return CDuiString(L"skinRes.zip"); }
  virtual LPCTSTR GetResourceID() const { return L""; }
  virtual LRESULT OnClose(UINT uMsg, WPARAM wParam, LPARAM lParam, BOOL& bHandled);
  virtual LRESULT OnDestroy(UINT uMsg, WPARAM wParam, LPARAM lParam, BOOL& bHandled);
  virtual LRESULT OnNcActivate(UINT uMsg, WPARAM wParam, LPARAM lParam, BOOL& bHandled);
  virtual LRESULT OnNcCalcSize(UINT uMsg, WPARAM wParam, LPARAM lParam, BOOL& bHandled);
  virtual LRESULT OnNcPaint(UINT uMsg, WPARAM wParam, LPARAM lParam, BOOL& bHandled);
  virtual LRESULT OnNcHitTest(UINT uMsg, WPARAM wParam, LPARAM lParam, BOOL& bHandled);
  virtual LRESULT OnGetMinMaxInfo(UINT uMsg, WPARAM wParam, LPARAM lParam, BOOL& bHandled);
  virtual LRESULT OnMouseWheel(UINT uMsg, WPARAM wParam, LPARAM lParam, BOOL& bHandled);
  virtual LRESULT OnMouseHover(UINT uMsg, WPARAM wParam, LPARAM lParam, BOOL& bHandled);
  virtual LRESULT OnSize(UINT uMsg, WPARAM wParam, LPARAM lParam, BOOL& bHandled);
  virtual LRESULT OnChar(UINT uMsg, WPARAM wParam, LPARAM lParam, BOOL& bHandled);
  virtual LRESULT OnSysCommand(UINT uMsg, WPARAM wParam, LPARAM lParam, BOOL& bHandled);
  virtual LRESULT OnCreate(UINT uMsg, WPARAM wParam, LPARAM lParam, BOOL& bHandled);
  virtual LRESULT OnKeyDown(UINT uMsg, WPARAM wParam, LPARAM lParam, BOOL& bHandled);
  virtual LRESULT OnKillFocus(UINT uMsg, WPARAM wParam, LPARAM lParam, BOOL& bHandled);
  virtual LRESULT OnSetFocus(UINT uMsg, WPARAM wParam, LPARAM lParam, BOOL& bHandled);
  virtual LRESULT OnLButtonDown(UINT uMsg, WPARAM wParam, LPARAM lParam, BOOL& bHandled);
  virtual LRESULT OnLButtonUp(UINT uMsg, WPARAM wParam, LPARAM lParam, BOOL& bHandled);
  virtual LRESULT OnMouseMove(UINT uMsg, WPARAM wParam, LPARAM lParam, BOOL& bHandled);
  virtual LRESULT HandleCustomMessage(UINT uMsg, WPARAM wParam, LPARAM lParam, BOOL& bHandled);
  virtual LONG GetStyle();
  // Escape is consumed, Enter is not; a window may answer otherwise.
  virtual LRESULT HandleDefaultKey(WPARAM wParam);

  void Notify(TNotifyUI& msg) override;
  CControlUI* CreateControl(LPCTSTR className) override { (void)className; return nullptr; }
  LRESULT MessageHandler(UINT uMsg, WPARAM wParam, LPARAM lParam, bool& bHandled) override;

  CPaintManagerUI& GetPaintManager() { return m_PaintManager; }

 protected:
  // Shows the caption button that fits the window's size state (WM_SIZE's
  // kind): restore while maximised, maximise otherwise. A window that shows
  // neither button does not maximise and is left alone.
  void ShowSizeButtons(WPARAM sizeKind, LPCTSTR maximiseButton = L"maxbtn");

  CPaintManagerUI m_PaintManager;
};

}  // namespace Trostel
