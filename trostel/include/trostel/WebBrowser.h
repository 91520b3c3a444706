// An embedded browser behind a web-view interface. The engine here records
// navigations and scripts, and lets the program (or a test) raise the
// page's own navigations and new-window requests; a real engine can take
// its place behind the same interface.
//
// Threads: UI thread only (the thread that created the control's window);
// other threads reach a window through PostMessageW or SendMessageW.
#pragma once

#include <memory>

#include "trostel/Control.h"

#define DOCHOSTUIFLAG_NO3DBORDER 0x00000004
#define DOCHOSTUIFLAG_NO3DOUTERBORDER 0x00200000

namespace Trostel {

struct UILIB_API DOCHOSTUIINFO {
  ULONG cbSize = 0;
  DWORD dwFlags = 0;
  DWORD dwDoubleClick = 0;
  LPWSTR pchHostCss = nullptr;
  LPWSTR pchHostNS = nullptr;
};

class CWebBrowserUI;

// The events a browser's owner handles; the defaults let everything go on.
class UILIB_API CWebBrowserEventHandler {
 public:
  virtual ~CWebBrowserEventHandler() = default;
  // Before any navigation, the program's and the page's own.
  virtual void BeforeNavigate2(CWebBrowserUI* browser, LPCTSTR url, bool& cancel) { (void)browser; (void)url; (void)cancel; }
  // The page asks for a new window.
  virtual void NewWindow3(CWebBrowserUI* browser, LPCTSTR url, bool& cancel) { (void)browser; (void)url; (void)cancel; }
  virtual void NavigateComplete2(CWebBrowserUI* browser, LPCTSTR url) { (void)browser; (void)url; }
  virtual void DocumentComplete(CWebBrowserUI* browser, LPCTSTR url) { (void)browser; (void)url; }
  virtual HRESULT GetHostInfo(DOCHOSTUIINFO* info) { (void)info; return E_NOTIMPL; }
};

class UILIB_API IWebViewEngine {
 public:
  virtual ~IWebViewEngine() = default;
  virtual void Navigate(LPCTSTR url) = 0;
  virtual bool HasDocument() const = 0;
  virtual bool ExecScript(LPCTSTR script, LPCTSTR language) = 0;
};

class UILIB_API CRecordingWebView : public IWebViewEngine {
 public:
  void Navigate(LPCTSTR url) override { m_navigations.emplace_back(url ? url : L""); }
  bool HasDocument() const override { return !m_navigations.empty(); }
  bool ExecScript(LPCTSTR script, LPCTSTR language) override;
  const std::vector<std::wstring>& Navigations() const { return m_navigations; }
  const std::vector<std::wstring>& Scripts() const { return m_scripts; }
  const std::vector<std::wstring>& NewWindows() const { return m_newWindows; }
  void AddNewWindow(LPCTSTR url) { m_newWindows.emplace_back(url ? url : L""); }

 private:
  std::vector<std::wstring> m_navigations;
  std::vector<std::wstring> m_scripts;
  std::vector<std::wstring> m_newWindows;
};

class UILIB_API CWebBrowserUI : public CControlUI {
 public:
  CWebBrowserUI();
  LPCTSTR GetClass() const override { return L"WebBrowserUI"; }
  LPVOID GetInterface(LPCTSTR name) override;

  void SetWebBrowserEventHandler(CWebBrowserEventHandler* handler) { m_pHandler = handler; }
  CWebBrowserEventHandler* GetWebBrowserEventHandler() const { return m_pHandler; }
  // A different engine; the browser owns it.
  void SetEngine(std::unique_ptr<IWebViewEngine> engine);
  IWebViewEngine* GetEngine() const { return m_engine.get(); }
  // The recording engine, when that is the one in use.
  CRecordingWebView* GetRecorder() const { return dynamic_cast<CRecordingWebView*>(m_engine.get()); }

  // The program's navigation; false when the handler cancelled it.
  bool Navigate2(LPCTSTR url);
  void SetHomePage(LPCTSTR url) { m_sHomePage = url; }
  LPCTSTR GetHomePage() const { return m_sHomePage; }
  bool NavigateHomePage();
  const CDuiString& GetCurrentUrl() const { return m_sCurrentUrl; }
  bool HasHtmlWindow() const { return m_engine && m_engine->HasDocument(); }
  // Runs a script in the page; false without a page.
  bool ExecScript(LPCTSTR script, LPCTSTR language = L"javascript");
  bool GetHostInfo(DOCHOSTUIINFO* info);

  // The page's own navigation (a link, a script): the handler sees it first.
  bool RaisePageNavigation(LPCTSTR url);
  // The page asks for a new window; true when it was allowed.
  bool RaiseNewWindow(LPCTSTR url);

  void SetAttribute(LPCTSTR name, LPCTSTR value) override;
  static const CAttributeTable<CWebBrowserUI>& GetAttributeTable();
  void DoInit() override;

 private:
  bool Go(LPCTSTR url);

  CWebBrowserEventHandler* m_pHandler = nullptr;
  std::unique_ptr<IWebViewEngine> m_engine;
  CDuiString m_sHomePage;
  CDuiString m_sCurrentUrl;
  bool m_bAutoNavigate = false;
};

}  // namespace Trostel
