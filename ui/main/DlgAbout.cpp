#include "ui/main/DlgAbout.h"

#include "app/StringConvert.h"
#include "app/UpdateHandOver.h"

using namespace Trostel;

namespace {

constexpr UINT kAppIcon = 107;

// Set when created, cleared by the final message; UI thread only.
CDlgAbout* openBox = nullptr;

}  // namespace

CDlgAbout* CDlgAbout::Current() { return openBox; }

void ShowAboutBox() {
  if (openBox) {
    openBox->CenterWindow();
    openBox->ShowWindow(true, true);
    return;
  }
  openBox = new CDlgAbout;
  // The style makes it visible.
  if (!openBox->Create(nullptr, L"关于", 0x90CF0000, WS_EX_APPWINDOW)) {
    delete openBox;
    openBox = nullptr;
    return;
  }
  openBox->CenterWindow();
}

void CDlgAbout::Notify(TNotifyUI& msg) {
  if (msg.sType == DUI_MSGTYPE_WINDOWINIT) {
    SetIcon(kAppIcon);
    if (CControlUI* version = m_PaintManager.FindControl(L"version")) version->SetText(Utf8ToWide(kClientVersion).c_str());
    return;
  }
  if (msg.sType == DUI_MSGTYPE_KILLFOCUS) return;
  WindowImplBase::Notify(msg);
}

void CDlgAbout::OnClick(TNotifyUI& msg) {
  // The window base answers the title bar's buttons.
  if (msg.pSender && msg.pSender->GetName() == L"ok")
    Close(1);
  else
    WindowImplBase::OnClick(msg);
}

void CDlgAbout::OnFinalMessage(HWND hWnd) {
  if (openBox == this) openBox = nullptr;
  WindowImplBase::OnFinalMessage(hWnd);
}
