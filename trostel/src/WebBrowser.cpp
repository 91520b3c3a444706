/*
 * Implements a web view control on top of an exchangeable engine. Page loads go through Go, which
 * lets the event handler cancel, hands the address to the engine and then tells the handler that
 * the page is complete. The constructor installs a recording engine and SetEngine ignores null, so
 * the engine pointer can be used without a check.
 */
#include "trostel/WebBrowser.h"

#include <cstring>

namespace Trostel {

// Without a document the script is refused and not recorded. A null script is recorded as an empty
// one.
bool CRecordingWebView::ExecScript(LPCTSTR script, LPCTSTR language) {
  (void)language;
  if (!HasDocument()) return false;
  m_scripts.emplace_back(script ? script : L"");
  return true;
}

CWebBrowserUI::CWebBrowserUI() : m_engine(new CRecordingWebView) {}

LPVOID CWebBrowserUI::GetInterface(LPCTSTR name) {
  if (wcscmp(name, L"WebBrowser") == 0) return this;
  return CControlUI::GetInterface(name);
}

void CWebBrowserUI::SetEngine(std::unique_ptr<IWebViewEngine> engine) {
  if (engine) m_engine = std::move(engine);
}

// The current address is stored before the completion events, so a handler that asks for it gets
// the new one. A cancelled load leaves it as it was.
bool CWebBrowserUI::Go(LPCTSTR url) {
  bool cancel = false;
  if (m_pHandler) m_pHandler->BeforeNavigate2(this, url, cancel);
  if (cancel) return false;
  m_engine->Navigate(url);
  m_sCurrentUrl = url;
  if (m_pHandler) {
    m_pHandler->NavigateComplete2(this, url);
    m_pHandler->DocumentComplete(this, url);
  }
  return true;
}

// A null or empty address is turned away before the handler hears of it.
bool CWebBrowserUI::Navigate2(LPCTSTR url) { return url && *url && Go(url); }

bool CWebBrowserUI::NavigateHomePage() { return !m_sHomePage.IsEmpty() && Go(m_sHomePage); }

bool CWebBrowserUI::ExecScript(LPCTSTR script, LPCTSTR language) {
  return HasHtmlWindow() && m_engine->ExecScript(script, language);
}

bool CWebBrowserUI::GetHostInfo(DOCHOSTUIINFO* info) {
  return m_pHandler && info && SUCCEEDED(m_pHandler->GetHostInfo(info));
}

bool CWebBrowserUI::RaisePageNavigation(LPCTSTR url) { return url && Go(url); }

// Without a handler nothing can cancel, so the request is accepted.
bool CWebBrowserUI::RaiseNewWindow(LPCTSTR url) {
  bool cancel = false;
  if (m_pHandler) m_pHandler->NewWindow3(this, url, cancel);
  if (cancel) return false;
  if (CRecordingWebView* recorder = GetRecorder()) recorder->AddNewWindow(url);
  return true;
}

const CAttributeTable<CWebBrowserUI>& CWebBrowserUI::GetAttributeTable() {
  using C = CWebBrowserUI;
  static const CAttributeTable<C> table(L"WebBrowser", &CControlUI::GetAttributeTable(), {
      {L"homepage", [](C& c, LPCTSTR value) { return c.SetHomePage(value), false; }},
      {L"autonavi", [](C& c, LPCTSTR value) { return c.m_bAutoNavigate = ParseBool(value), false; }},
  });
  return table;
}

void CWebBrowserUI::SetAttribute(LPCTSTR name, LPCTSTR value) {
  if (!GetAttributeTable().Apply(*this, name, value)) CControlUI::SetAttribute(name, value);
}

// With autonavi set but no home page, NavigateHomePage returns false and nothing is loaded.
void CWebBrowserUI::DoInit() {
  if (m_bAutoNavigate) NavigateHomePage();
}

}  // namespace Trostel
