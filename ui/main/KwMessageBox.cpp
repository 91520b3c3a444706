/*
 * Shows a modal message box whose skin is composed as XML from the message length, the icon and
 * the optional check box. ShowMessageBox creates the box; GetSkinFile writes the skin and records
 * the planned line count and client height. On window init Fill puts in the real text, corrects
 * the height, labels the buttons and starts the auto-close timer, so it depends on GetSkinFile
 * having run. A button, Enter, Esc or the timer ends in Close with a result code that also carries
 * the check box. The message and check-box texts are kept as pointers and must stay valid until
 * the box has closed.
 */
#include "ui/main/KwMessageBox.h"

#include "app/UpdateHandOver.h"

#include <algorithm>

using namespace Trostel;

namespace {

constexpr UINT kHelpButton = 0x4000;
constexpr UINT kChecked = 128;

int AnsiLength(LPCWSTR text) {
  if (!text || !*text) return 0;
  // With -1 the count includes the closing null, hence the minus one; a failed conversion returns
  // 0, and max lifts the resulting -1 back to 0. On a double-byte code page a Chinese character
  // counts two and an ASCII letter one, which roughly follows their width on screen.
  return std::max(0, WideCharToMultiByte(CP_ACP, 0, text, -1, nullptr, 0, nullptr, nullptr) - 1);
}

bool HasText(LPCWSTR text) { return text && *text; }

// Attribute values of the skin text.
CDuiString XmlEscape(LPCWSTR text) {
  CDuiString out;
  for (const wchar_t* p = text ? text : L""; *p; ++p) {
    switch (*p) {
      case L'&': out += L"&amp;"; break;
      case L'<': out += L"&lt;"; break;
      case L'>': out += L"&gt;"; break;
      case L'"': out += L"&quot;"; break;
      default: out += *p;
    }
  }
  return out;
}

}  // namespace

// The type is split by the bit groups of the Windows MessageBox flags: 0x24 gives icon kind 0x20
// and button kind 4, a question with Yes and No.
CKwMessageBox::CKwMessageBox(LPCWSTR text, HWND owner, UINT type, int autoCloseMs, LPCWSTR checkText)
    : m_text(text),
      m_owner(owner),
      m_type(type),
      m_autoCloseMs(autoCloseMs),
      m_checkText(checkText),
      m_iconKind(type & 0xF0),
      m_buttonKind(type & 0xF),
      m_helpFlag(type & 0xF000),
      m_title(L"提示") {}

CDuiString CKwMessageBox::GetSkinFile() {
  bool icon = m_iconKind > 0;
  int perLine = icon ? 36 : 44;
  int bytes = AnsiLength(m_text);
  // Rounds up: 100 bytes beside an icon give (100 + 35) / 36 = 3 lines, and an empty text gives 0.
  m_lineCount = (bytes + perLine - 1) / perLine;
  int width = 400;
  // A single line shrinks the box to its text: 30 bytes without an icon give (30 - 44 + 40) * 10 =
  // 260 pixels, while 20 bytes come to 160 and are raised to 255. A full line of 44 reaches the
  // usual 400.
  if (m_lineCount < 2) width = std::max((bytes - perLine + 40) * 10, 255);
  // Room for two lines is kept even for a shorter text, so the least height is 2 * 24 + 74 = 122;
  // three lines give 146.
  int height = std::max(m_lineCount, 2) * 24 + 74;
  if (HasText(m_checkText)) height += 25;
  m_clientHeight = height;

  CDuiString xml, part;
  part.Format(L"<?xml version=\"1.0\" encoding=\"utf-8\"?><Window size=\"%d,%d\" sizebox=\"4,4,4,4\" caption=\"0,0,0,30\" "
              L"roundcorner=\"4,4\">",
              width, height);
  xml += part;
  xml += L"<Font name=\"宋体\" size=\"16\" bold=\"false\" italic=\"false\" />"
         L"<Font name=\"宋体\" size=\"14\" bold=\"false\" italic=\"false\" />"
         L"<Font name=\"宋体\" size=\"12\" bold=\"false\" italic=\"false\" />"
         L"<Default name=\"CheckBox\" value=\"height=&quot;20&quot; align=&quot;left&quot; textpadding=&quot;20,0,0,0&quot; "
         L"normalimage=&quot;file='sys_check_btn.png' source='0,0,12,12' dest='0,3,12,15'&quot; "
         L"selectedimage=&quot;file='sys_check_btn.png' source='12,0,24,12' dest='0,3,12,15'&quot; "
         L"disabledimage=&quot;file='sys_check_btn.png' source='24,0,36,12' dest='0,3,12,15'&quot;\" />"
         L"<HorizontalLayout name=\"bg\" bkimage=\"bg14.png\">"
         L"<VerticalLayout inset=\"1,1,1,1\" bkimage=\"file='border.png' corner='5,5,5,5'\">"
         L"<VerticalLayout bkimage=\"bg_setting_l.png\">"
         L"<HorizontalLayout height=\"30\">";
  // The title is 300 wide where the box allows it; a narrower box would push
  // the close button out of sight.
  part.Format(L"<Label name=\"TextUI_Title\" text=\"提示\" width=\"%d\" height=\"19\" textpadding=\"10,4,2,0\" font=\"1\" />",
              std::min(300, width - 2 - 32));
  xml += part;
  xml += L"<Control />"
         L"<Button name=\"closebtn\" width=\"32\" height=\"19\" normalimage=\"btn_close_normal.png\" "
         L"hotimage=\"btn_close_highlight.png\" pushedimage=\"btn_close_down.png\" />"
         L"</HorizontalLayout>"
         L"<HorizontalLayout><Control width=\"20\" />";
  if (icon) {
    part.Format(L"<VerticalLayout width=\"60\"><Control height=\"%d\" />"
                L"<Label name=\"Label_MsgIcon\" width=\"32\" height=\"32\" bkimage=\"file='msgIcon_ask.png'\" /></VerticalLayout>",
                m_lineCount <= 3 ? 2 : 30);
    xml += part;
  }
  // The text h is a placeholder that Fill replaces. Up to five planned lines share the height of
  // 120 (5 * 24); six get 144.
  part.Format(L"<RichEdit name=\"TextUI_Content\" readonly=\"true\" %swidth=\"%d\" height=\"%d\" bkcolor=\"#00000000\" "
              L"font=\"0\" text=\"h\" /><Control width=\"20\" />",
              m_lineCount <= 1 ? L"align=\"center\" " : L"", icon ? width - 100 : width - 40,
              m_lineCount > 5 ? m_lineCount * 24 : 120);
  xml += part;
  xml += L"</HorizontalLayout>";
  if (HasText(m_checkText)) {
    // The indent sets the check box 3 pixels right of the message's left edge: 20 + 3 without an
    // icon, 20 + 60 + 3 beside the icon column.
    part.Format(L"<Control height=\"5\" /><HorizontalLayout height=\"20\"><Control width=\"%d\" />"
                L"<CheckBox name=\"checkbox1\" textcolor=\"#ff333333\" text=\"%s\" font=\"2\" /></HorizontalLayout>"
                L"<Control height=\"5\" />",
                icon ? 83 : 23, XmlEscape(m_checkText).GetData());
    xml += part;
  }
  const wchar_t* button =
      L"width=\"53\" height=\"24\" normalimage=\"file='button.png' source='0,0,53,24'\" "
      L"hotimage=\"file='button.png' source='53,0,106,24'\" pushedimage=\"file='button.png' source='106,0,159,24'\"";
  // The skin holds three buttons in every case, and Fill hides those the kind does not use. With
  // their gaps they take 3 * 53 + 27 + 27 + 21 = 234 pixels, which fits even the narrowest box of
  // 255.
  part.Format(L"<VerticalLayout height=\"40\" bkimage=\"login_back.png\"><Control height=\"10\" /><HorizontalLayout>"
              L"<Control /><Button name=\"btnOne\" text=\"是\" %s /><Control width=\"27\" />"
              L"<Button name=\"btnTwo\" text=\"否\" %s /><Control width=\"27\" />"
              L"<Button name=\"btnThree\" text=\"取消\" %s /><Control width=\"21\" />"
              L"</HorizontalLayout></VerticalLayout></VerticalLayout></VerticalLayout></HorizontalLayout></Window>",
              button, button, button);
  xml += part;
  return xml;
}

void CKwMessageBox::Fill() {
  auto* content = static_cast<CRichEditUI*>(m_PaintManager.FindControl(L"TextUI_Content"));
  if (content) {
    content->SetText(m_text);
    int lines = content->GetLineCount();
    // The plan was made from a byte count, so line breaks or wrapping can produce more lines.
    // Three planned and five real lines add 2 * 24 = 48 pixels to both the text control and the
    // window.
    if (lines > m_lineCount) {
      int extra = (lines - m_lineCount) * 24;
      content->SetFixedHeight(content->GetFixedHeight() + extra);
      m_clientHeight += extra;
      ResizeClient(-1, m_clientHeight);
      // It grew downwards from where it was centred for the planned size.
      CenterWindow();
    }
  }
  if (CControlUI* title = m_PaintManager.FindControl(L"TextUI_Title")) title->SetText(m_title);
  if (m_iconKind > 0) {
    if (CControlUI* icon = m_PaintManager.FindControl(L"Label_MsgIcon")) {
      switch (m_iconKind) {
        case 16: icon->SetBkImage(L"file='msgIcon_stop.png'"); break;
        case 32: icon->SetBkImage(L"file='msgIcon_ask.png'"); break;
        case 48: icon->SetBkImage(L"file='msgIcon_waring.png'"); break;
        default: icon->SetBkImage(L"file='msgIcon_tips.png'"); break;
      }
    }
  }
  struct Labels {
    const wchar_t *one, *two, *three;
  };
  Labels labels;
  switch (m_buttonKind) {
    case 1: labels = {L"确定", L"取消", nullptr}; break;
    case 2: labels = {L"中止", L"重试", L"忽略"}; break;
    case 3: labels = {L"是", L"否", L"取消"}; break;
    case 4: labels = {L"是", L"否", nullptr}; break;
    case 5: labels = {L"重试", L"取消", nullptr}; break;
    case 6: labels = {L"取消", L"重试", L"忽略"}; break;
    // Help appears beside OK alone; the other listed kinds ignore that flag.
    default: labels = {L"确定", m_helpFlag == kHelpButton ? L"帮助" : nullptr, nullptr}; break;
  }
  const std::pair<const wchar_t*, const wchar_t*> buttons[] = {
      {L"btnOne", labels.one}, {L"btnTwo", labels.two}, {L"btnThree", labels.three}};
  for (const auto& [name, label] : buttons) {
    CControlUI* control = m_PaintManager.FindControl(name);
    if (!control) continue;
    if (label) control->SetText(label);
    control->SetVisible(label != nullptr);
  }
  // With zero or a negative time no timer is set and the box waits for an answer.
  if (m_autoCloseMs > 0) {
    if (CControlUI* close = m_PaintManager.FindControl(L"closebtn"))
      m_PaintManager.SetTimer(close, 1, static_cast<UINT>(m_autoCloseMs));
  }
}

UINT CKwMessageBox::CheckBonus() {
  auto* check = static_cast<CCheckBoxUI*>(m_PaintManager.FindControl(L"checkbox1"));
  // The button results run from 1 to 9, so 128 can be added without a clash: Yes with the box
  // ticked returns 6 + 128 = 134.
  return check && check->GetCheck() ? kChecked : 0;
}

void CKwMessageBox::OnButton(const CDuiString& name) {
  // Results by button kind 0..6 (kind 0 also stands for every other kind).
  static const UINT kOne[] = {1, 1, 3, 6, 6, 4, 2};
  static const UINT kTwo[] = {1, 2, 4, 7, 7, 2, 4};
  // The values are the Windows dialog results, so kind 4 gives 6 (IDYES) and 7 (IDNO). Entries for
  // buttons that Fill hides are fillers.
  static const UINT kThree[] = {1, 1, 5, 2, 1, 1, 5};
  UINT kind = m_buttonKind <= 6 ? m_buttonKind : 0;
  UINT result;
  if (name == L"btnOne") {
    result = kOne[kind];
  } else if (name == L"btnTwo") {
    result = kind == 0 && m_helpFlag == kHelpButton ? 9 : kTwo[kind];
  } else if (name == L"btnThree") {
    result = kThree[kind];
  } else if (name == L"closebtn") {
    result = 8;
  } else {
    // A click on another control, such as the check box, must not close the box.
    return;
  }
  Close(result + CheckBonus());
}

void CKwMessageBox::Notify(TNotifyUI& msg) {
  if (msg.sType == DUI_MSGTYPE_WINDOWINIT) {
    Fill();
  } else if (msg.sType == DUI_MSGTYPE_CLICK) {
    if (msg.pSender) OnButton(msg.pSender->GetName());
  } else if (msg.sType == DUI_MSGTYPE_TIMER && msg.wParam == 1) {
    // The timer is stopped before closing so that it does not fire again; the result is 8, the
    // same as for the close button.
    m_PaintManager.KillTimer(msg.pSender, 1);
    Close(8 + CheckBonus());
  }
}

LRESULT CKwMessageBox::HandleMessage(UINT uMsg, WPARAM wParam, LPARAM lParam) {
  // No maximising by a double click on the title bar.
  if (uMsg == WM_NCLBUTTONDBLCLK) return 0;
  return WindowImplBase::HandleMessage(uMsg, wParam, lParam);
}

// Enter answers the first button, as a click would; Esc closes the box as
// its close button does.
LRESULT CKwMessageBox::HandleDefaultKey(WPARAM wParam) {
  if (wParam == VK_RETURN) {
    OnButton(L"btnOne");
  } else if (wParam == VK_ESCAPE) {
    OnButton(L"closebtn");
  }
  return TRUE;
}

// Hands system commands straight to CWindowWnd, passing by the handling in WindowImplBase.
LRESULT CKwMessageBox::OnSysCommand(UINT uMsg, WPARAM wParam, LPARAM lParam, BOOL& bHandled) {
  bHandled = TRUE;
  return CWindowWnd::HandleMessage(uMsg, wParam, lParam);
}

namespace {
// The update hand-over of the application core offers installers through it.
const bool updateBoxRegistered = (SetUpdateMessageBox(&ShowMessageBox), true);
}  // namespace

// Blocks until the box is answered and returns its result, or -1 when no window could be made.
// After a successful Create the window's final message deletes the box, so it must not be used
// once ShowModal has returned.
int ShowMessageBox(HWND owner, LPCWSTR text, int type, int timeoutMs, LPCWSTR extraText) {
  auto* box = new CKwMessageBox(text, owner, static_cast<UINT>(type), timeoutMs, extraText);
  if (!box->Create(owner, L"提示", WS_VISIBLE, WS_EX_TOOLWINDOW | WS_EX_TOPMOST | WS_EX_STATICEDGE, 0, 0, 400, 180)) {
    // Creation failed before the window existed: no final message will
    // delete the box.
    delete box;
    return -1;
  }
  box->CenterWindow();
  return static_cast<int>(box->ShowModal());
}
