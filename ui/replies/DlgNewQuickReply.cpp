/*
 * Takes phrases typed into a rich edit together with a group, and passes them to the window given
 * at construction without storing them itself. Groups and phrases both travel as
 * WM_QUICK_REPLY_SAVED: wParam 0 announces a new group, whose answer becomes the tag of its combo
 * item, and each phrase is then sent with that tag as wParam. A group must therefore exist in the
 * combo before phrases can be saved.
 */
#include "ui/replies/DlgNewQuickReply.h"

#include <trostel/RichEdit.h>

#include "model/EmoticonTable.h"
#include "ui/chat/RichEditOleEx.h"
#include "ui/main/MessageBox.h"
#include "ui/main/UiMessages.h"
#include "ui/replies/ReplyEditer.h"

using namespace Trostel;

namespace {

constexpr UINT kWindowIcon = 107;

}  // namespace

CDlgNewQuickReply::CDlgNewQuickReply(HWND notifyWindow) : m_notify(notifyWindow) {}

// Defined here, where IRichEditOleEx is a complete type, because m_ole has to destroy one.
CDlgNewQuickReply::~CDlgNewQuickReply() = default;

void CDlgNewQuickReply::InitWindow() {
  m_comment = static_cast<CRichEditUI*>(m_PaintManager.FindControl(L"comment"));
  m_group = static_cast<CComboUI*>(m_PaintManager.FindControl(L"group"));
  m_ole = std::make_unique<IRichEditOleEx>(m_hWnd);
  if (m_comment) {
    // The edit gets a plain pointer while m_ole keeps the object, so m_ole must stay alive as long
    // as the edit may call it.
    m_comment->SetCallback(m_ole.get());
    m_comment->SetVisible(true);
    m_comment->SetFocus();
  }
  if (CControlUI* tip = m_PaintManager.FindControl(L"commenttip")) tip->SetVisible(false);
}

void CDlgNewQuickReply::FocusControl(LPCTSTR name) {
  if (CControlUI* control = m_PaintManager.FindControl(name)) control->SetFocus();
}

void CDlgNewQuickReply::Notify(TNotifyUI& msg) {
  if (msg.sType == DUI_MSGTYPE_WINDOWINIT) {
    SetIcon(kWindowIcon);
    FocusControl(L"comment");
  } else if (msg.sType == DUI_MSGTYPE_CLICK) {
    OnClick(msg);
  } else if (msg.sType == DUI_MSGTYPE_SETFOCUS && msg.pSender && msg.pSender == m_group) {
    // The combo takes the focus only while the mouse is on it.
    POINT at{};
    ::GetCursorPos(&at);
    ::ScreenToClient(m_hWnd, &at);
    const RECT& box = m_group->GetPos();
    // GetPos is in client coordinates, hence the conversion above. Right and bottom lie outside:
    // in a box from 100 to 200, x = 199 counts and 200 does not. Outside it, the focus goes back
    // to the comment.
    if (at.x < box.left || at.x >= box.right || at.y < box.top || at.y >= box.bottom) FocusControl(L"comment");
  }
}

void CDlgNewQuickReply::ShowCommentEdit() {
  if (CControlUI* tip = m_PaintManager.FindControl(L"commenttip")) tip->SetVisible(false);
  if (m_comment) {
    m_comment->SetVisible(true);
    m_comment->SetFocus();
  }
}

LRESULT CDlgNewQuickReply::HandleMessage(UINT uMsg, WPARAM wParam, LPARAM lParam) {
  // Swallowed before the base class, so a double click on the caption does not maximize the
  // window.
  if (uMsg == WM_NCLBUTTONDBLCLK) return 1;
  if (uMsg == WM_INSERT_IMAGE) {
    // The edit may be hidden behind its hint, so it is brought up before the picture goes in.
    if (m_comment && !m_comment->IsVisible()) ShowCommentEdit();
    InsertReplyPicture(m_comment, reinterpret_cast<LPCWSTR>(lParam), m_hWnd);
  } else if (uMsg == WM_INSERT_TEXT) {
    InsertReplyText(m_comment, reinterpret_cast<LPCWSTR>(lParam));
  }
  return WindowImplBase::HandleMessage(uMsg, wParam, lParam);
}

void CDlgNewQuickReply::OnClick(TNotifyUI& msg) {
  const CDuiString name = msg.pSender ? msg.pSender->GetName() : CDuiString();
  if (name == L"closebtn") {
    Close(1);
  } else if (name == L"minbtn" || name == L"maxbtn" || name == L"restorebtn") {
    SendMessage(WM_SYSCOMMAND, name == L"minbtn" ? SC_MINIMIZE : name == L"maxbtn" ? SC_MAXIMIZE : SC_RESTORE, 0);
  } else if (name == L"commenttip") {
    ShowCommentEdit();
  } else if (name == L"newgroup") {
    StartWithNewGroup();
  } else if (name == L"add") {
    // On failure the panel stays open, so the name can be corrected and added again.
    if (!AddGroup()) return;
    if (CControlUI* panel = m_PaintManager.FindControl(L"addgroup")) panel->SetVisible(false);
    if (CControlUI* button = m_PaintManager.FindControl(L"newgroup")) button->SetVisible(true);
  } else if (name == L"emotionbtn") {
    OpenReplyEmoticons(m_hWnd, msg.pSender);
  } else if (name == L"ok") {
    SavePhrases();
  }
}

void CDlgNewQuickReply::StartWithNewGroup() {
  if (CControlUI* button = m_PaintManager.FindControl(L"newgroup")) button->SetVisible(false);
  if (CControlUI* panel = m_PaintManager.FindControl(L"addgroup")) panel->SetVisible(true);
  FocusControl(L"groupname");
}

void CDlgNewQuickReply::AddGroupItem(const std::wstring& text, UINT_PTR tag) {
  if (!m_group) return;
  auto* item = new CListLabelElementUI;
  item->SetText(text.c_str());
  item->SetTag(tag);
  // An item the combo refuses has no other owner and is freed here.
  if (!m_group->Add(item)) delete item;
}

void CDlgNewQuickReply::SelectGroup(int position) {
  // Positions out of range are ignored, which also covers an empty combo.
  if (m_group && position >= 0 && position < m_group->GetCount()) m_group->SelectItem(position, false, false);
}

bool CDlgNewQuickReply::AddGroup() {
  CControlUI* field = m_PaintManager.FindControl(L"groupname");
  const std::wstring name = field ? field->GetText().str() : std::wstring();
  if (name.empty()) {
    ShowMessageBox(m_hWnd, L"组名不能为空！", 0);
    return false;
  }
  // Sent, not posted, because the answer is needed and the name's pointer is good only during the
  // call. Zero means the group was not made; the field then keeps its text.
  const LRESULT node = ::SendMessageW(m_notify, WM_QUICK_REPLY_SAVED, 0, reinterpret_cast<LPARAM>(name.c_str()));
  if (!node) return false;
  AddGroupItem(name, static_cast<UINT_PTR>(node));
  // The new item was added at the end, so the last position selects it.
  if (m_group) m_group->SelectItem(m_group->GetCount() - 1, false, false);
  // The field can't be null here: a missing one gives an empty name, which has returned already.
  field->SetText(L"");
  return true;
}

bool CDlgNewQuickReply::SavePhrases() {
  // Has to run before GetText, so that emoticons are in the text when it is split.
  ReplaceEmoticonObjects(m_comment);
  std::vector<std::wstring> lines;
  // The lines are checked before anything is sent, so one that is too long stops the whole save
  // and the window stays open.
  if (!SplitPhraseLines(m_comment ? m_comment->GetText().str() : std::wstring(), lines)) {
    ShowMessageBox(m_hWnd, L"短语长度超过300字！", 0);
    return false;
  }
  if (lines.empty()) {
    ShowMessageBox(m_hWnd, L"快捷短语不能为空！", 0);
    return false;
  }
  // Both the count and the current index are tested, since a combo with items may still have none
  // selected.
  CControlUI* chosen = m_group && m_group->GetCount() > 0 && m_group->GetCurSel() >= 0
                           ? m_group->GetItemAt(m_group->GetCurSel())
                           : nullptr;
  if (!chosen) {
    ShowMessageBox(m_hWnd, L"请选择短语分组或添加分组！", 0);
    return false;
  }
  const WPARAM group = static_cast<WPARAM>(chosen->GetTag());
  // One message per line, all under the same group tag; each call returns before the next line is
  // sent, so the pointers stay valid.
  for (const std::wstring& line : lines)
    ::SendMessageW(m_notify, WM_QUICK_REPLY_SAVED, group, reinterpret_cast<LPARAM>(line.c_str()));
  Close(1);
  return true;
}

void CDlgNewQuickReply::OnFinalMessage(HWND hWnd) {
  if (m_comment) m_comment->SetText(L"");
  WindowImplBase::OnFinalMessage(hWnd);
}
