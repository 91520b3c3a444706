/*
 * Shows the feedback window, one at a time, and sends what was typed together with client, system
 * and account details. The one instance is held in openDialog: asking again shows and centres it,
 * and the window's final message clears the pointer so that a later request creates a new one. The
 * ok button leads to Submit, which checks both fields, fills the message, hands it to the network
 * layer and shows the answer before closing.
 */
#include "ui/settings/DlgSuggestion.h"

#include <atomic>

#include "app/StringConvert.h"
#include "app/UpdateHandOver.h"
#include "datacenter/DataCenter.h"
#include "model/NoticeMessages.h"
#include "net/NetLayerInterface.h"
#include "ui/main/MessageBox.h"
#include "ui/settings/OsDescription.h"

using namespace Trostel;

namespace {

constexpr int kCommentLimit = 1000;
constexpr int kContactLimit = 30;
constexpr size_t kShortestComment = 10;

// Set when created, cleared by the final message; UI thread only.
CDlgSuggestion* openDialog = nullptr;

}  // namespace

CDlgSuggestion* CDlgSuggestion::Current() { return openDialog; }

void ShowSuggestionDlg() {
  if (openDialog) {
    openDialog->CenterWindow();
    openDialog->ShowWindow(true, true);
    return;
  }
  openDialog = new CDlgSuggestion;
  // The style makes it visible.
  if (!openDialog->Create(nullptr, L"意见反馈", 0x90CF0000, WS_EX_APPWINDOW)) {
    delete openDialog;
    openDialog = nullptr;
    return;
  }
  openDialog->CenterWindow();
}

void CDlgSuggestion::InitWindow() {
  // The controls are looked up by name; a layout without one of them just leaves that limit unset.
  if (auto* comment = static_cast<CRichEditUI*>(m_PaintManager.FindControl(L"comment")))
    comment->SetLimitText(kCommentLimit);
  if (auto* contact = static_cast<CEditUI*>(m_PaintManager.FindControl(L"contact")))
    contact->SetMaxChar(kContactLimit);
}

LRESULT CDlgSuggestion::HandleMessage(UINT uMsg, WPARAM wParam, LPARAM lParam) {
  // A double click on the title bar never maximises.
  if (uMsg == WM_NCLBUTTONDBLCLK) return 1;
  return WindowImplBase::HandleMessage(uMsg, wParam, lParam);
}

void CDlgSuggestion::OnFinalMessage(HWND hWnd) {
  if (openDialog == this) openDialog = nullptr;
  WindowImplBase::OnFinalMessage(hWnd);
}

void CDlgSuggestion::OnClick(TNotifyUI& msg) {
  const CDuiString name = msg.pSender ? msg.pSender->GetName() : CDuiString();
  if (name.CompareNoCase(L"closebtn") == 0) {
    Close();
  } else if (name.CompareNoCase(L"minbtn") == 0) {
    SendMessage(WM_SYSCOMMAND, SC_MINIMIZE, 0);
  } else if (name.CompareNoCase(L"maxbtn") == 0) {
    SendMessage(WM_SYSCOMMAND, SC_MAXIMIZE, 0);
  } else if (name.CompareNoCase(L"restorebtn") == 0) {
    SendMessage(WM_SYSCOMMAND, SC_RESTORE, 0);
  } else if (name.CompareNoCase(L"suggtip") == 0) {
    // The hint gives way to the comment box, which is made visible before it takes the focus.
    msg.pSender->SetVisible(false);
    if (CControlUI* comment = m_PaintManager.FindControl(L"comment")) {
      comment->SetVisible(true);
      comment->SetFocus();
    }
  } else if (name.CompareNoCase(L"ok") == 0) {
    Submit();
  }
}

void CDlgSuggestion::Submit() {
  CControlUI* commentControl = m_PaintManager.FindControl(L"comment");
  CControlUI* contactControl = m_PaintManager.FindControl(L"contact");
  const std::wstring comment = commentControl ? commentControl->GetText().GetData() : L"";
  const std::wstring contact = contactControl ? contactControl->GetText().GetData() : L"";
  // Counts wide characters as typed, spaces included; exactly 10 are enough.
  if (comment.size() < kShortestComment) {
    ShowMessageBox(m_hWnd, L"建议不少于10字！", 0, -1);
    return;
  }
  if (contact.empty()) {
    ShowMessageBox(m_hWnd, L"联系方式不能为空！", 0, -1);
    return;
  }
  // One contact field serves two members: text with an @ goes to cemail, anything else to cphone.
  CSuggestMsg advice;
  (contact.find(L'@') != std::wstring::npos ? advice.cemail : advice.cphone) = WideStringToUtf8(contact);
  // The comment goes last, so semicolons typed in it cannot shift the parts before it.
  advice.adviceContent = std::string(kClientVersion) + ";" + GetOsDescription() + ";" + WideStringToUtf8(comment);
  const COrgUserRecord own = CDataCenter::Instance().GetOwnUserInfo();
  advice.cname = WideStringToUtf8(own.nickname);
  advice.csex = own.bMale ? 1 : 0;
  std::wstring answer;
  CNetLayerInterface::Instance().SubmitAdvice(advice, answer);
  ShowMessageBox(m_hWnd, answer.c_str(), 0, -1);
  Close();
}
