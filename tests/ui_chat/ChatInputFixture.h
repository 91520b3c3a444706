// A chat window in small for the input's tests: the input area of the chat
// window (view, history view, font bar, tool buttons, input box, picture
// bar, tip line) in a window that forwards to CChatInput what the chat
// window forwards, and records what the input asks of its window.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include <trostel/UIlib.h>
#include <win/utf8.h>

#include "app/StringConvert.h"
#include "brixasdk/BrixaSDK.h"
#include "model/EmoticonTable.h"
#include "ui/chat/ChatInput.h"
#include "ui/chat/RichEditOleEx.h"

namespace chatinput {

// Controls are looked up by these names, and most lookups here use the result without a null
// check, so a renamed control must be renamed in the code too. The tip line, the progress row and
// the font bar start hidden.
inline const wchar_t kSkin[] = LR"(<Window size="520,420" caption="0,0,0,0">
  <Font name="宋体" size="12" default="true"/>
  <VerticalLayout bkcolor="#FFFFFFFF">
    <HorizontalLayout>
      <RichEdit name="view_richedit" readonly="true" textcolor="#FF000000" bkcolor="#FFFFFFFF" textpadding="6,4,6,4"/>
      <RichEdit name="historyView" width="150" readonly="true" textcolor="#FF000000" bkcolor="#FFF7F9FB" textpadding="4,4,4,4"/>
    </HorizontalLayout>
    <HorizontalLayout name="tipLayout" height="22" bkcolor="#FFFFF6D5" visible="false">
      <Label name="lblTip" textcolor="#FF8A5A00" textpadding="8,0,0,0"/>
    </HorizontalLayout>
    <HorizontalLayout name="processLayout" height="14" inset="8,3,8,3" visible="false">
      <Progress name="fileproc" min="0" max="100" bkcolor="#FFE1E7EE" forecolor="#FF3C8DDE"/>
    </HorizontalLayout>
    <HorizontalLayout name="fontbar" height="30" inset="8,3,8,3" childpadding="4" bkcolor="#FFF5F8FB" visible="false">
      <Combo name="font_type" width="110" bordercolor="#FFC9D5E2" bordersize="1" textpadding="4,0,0,0"><ListLabelElement text="宋体"/><ListLabelElement text="黑体"/><ListLabelElement text="微软雅黑"/></Combo>
      <Combo name="font_size" width="56" bordercolor="#FFC9D5E2" bordersize="1" textpadding="4,0,0,0"><ListLabelElement text="8"/><ListLabelElement text="9"/><ListLabelElement text="12"/><ListLabelElement text="32"/><ListLabelElement text="40"/></Combo>
      <Option name="boldbtn" width="24" text="B" selectedbkcolor="#FFCCE4F7"/>
      <Option name="italicbtn" width="24" text="I" selectedbkcolor="#FFCCE4F7"/>
      <Option name="underlinebtn" width="24" text="U" selectedbkcolor="#FFCCE4F7"/>
      <Option name="colorbtn" width="24" text="A" textcolor="#FFC0392B" selectedbkcolor="#FFCCE4F7"/>
    </HorizontalLayout>
    <HorizontalLayout height="28" inset="8,3,8,3" childpadding="4" bordercolor="#FFE1E7EE" bordersize="0,1,0,0">
      <Button name="fontbtn" width="40" text="字体"/>
      <Button name="emotionbtn" width="40" text="表情"/>
      <Button name="imagebtn" width="40" text="截图"/>
      <Button name="sendImgbtn" width="40" text="图片"/>
      <Control/>
      <Edit name="search_edit" width="80" bordercolor="#FFC9D5E2" bordersize="1"/>
    </HorizontalLayout>
    <RichEdit name="input_richedit" height="90" textcolor="#FF000000" bkcolor="#FFFFFFFF" textpadding="6,4,6,4" wantreturn="true" multiline="true"/>
    <HorizontalLayout height="32" inset="8,4,8,4" childpadding="2">
      <Control/>
      <Button name="sendbtn" width="60" text="发送" bkcolor="#FF3C8DDE" textcolor="#FFFFFFFF"/>
      <Button name="sendquick" width="18" text="▾" bkcolor="#FF3C8DDE" textcolor="#FFFFFFFF"/>
    </HorizontalLayout>
  </VerticalLayout>
</Window>)";

// Uploads go to the storage role at `address` with one worker, in order.
inline void UseStorage(const std::string& address) {
  // Pass the address as host and port without a scheme, since the scheme is put in front here.
  std::string endpoint = "http://" + address, key = "k", secret = "s", files = "files", images = "images";
  InitBrixaEx(&endpoint, &key, &secret, &files, &images, 1);
}

// What an own message shows: its text runs and picture files in order.
inline std::string PartsOf(const CChatMsgRecord& record) {
  // Text goes in square brackets and every other element type in angle brackets, so text "hi"
  // followed by the picture a.png gives "[hi]<a.png>".
  std::string text;
  for (Element* part : record.elements) {
    if (part->GetType() == ELEMENT_TEXT) text += "[" + part->content + "]";
    else text += "<" + part->content + ">";
  }
  return text;
}

// Plays two parts: as a window it passes messages and notifications to the input, and as the
// input's host it answers the calls coming back and records them in public members for the tests.
// It must be allocated with new, as the window deletes itself at its final message.
class MiniChatWindow : public Trostel::WindowImplBase, public IChatInputHost {
 public:
  MiniChatWindow(bool team, std::wstring peer, std::string teamId)
      : m_team(team), m_peer(std::move(peer)), m_teamId(std::move(teamId)) {}

  // Call on the UI thread. The returned pointer is not owned by the caller and is valid until the
  // window is destroyed.
  static MiniChatWindow* Open(bool team = false, const std::wstring& peer = L"colleague_wang",
                           const std::string& teamId = "") {
    auto* window = new MiniChatWindow(team, peer, teamId);
    window->Create(nullptr, L"chat", WS_VISIBLE | WS_POPUP, 0, 40, 40, 520, 420);
    return window;
  }

  LPCTSTR GetWindowClassName() const override { return L"ChatInputTest"; }
  Trostel::CDuiString GetSkinFolder() override { return Trostel::CDuiString(); }
  // Returns the skin's markup itself instead of a file name, so the folder above stays empty.
  Trostel::CDuiString GetSkinFile() override { return Trostel::CDuiString(kSkin); }
  // The callback needs the window handle, so it is made here and not in the constructor. The edits
  // get it before SetupInput runs.
  void InitWindow() override {
    m_callback = std::make_unique<IRichEditOleEx>(m_hWnd);
    for (LPCTSTR name : {L"input_richedit", L"view_richedit", L"historyView"}) Rich(name)->SetCallback(m_callback.get());
    input.SetupInput();
  }
  // The edits hold a raw pointer to the callback. It is a member of this class and is destroyed
  // before the base's paint manager and controls, so they must let go of it first.
  void OnFinalMessage(HWND hWnd) override {
    for (LPCTSTR name : {L"input_richedit", L"view_richedit", L"historyView"}) Rich(name)->SetCallback(nullptr);
    WindowImplBase::OnFinalMessage(hWnd);  // deletes the window
  }
  void Notify(Trostel::TNotifyUI& msg) override {
    // The font button is handled by the window itself: it toggles the bar, and the input never
    // sees this click.
    if (msg.sType == L"click" && msg.pSender && msg.pSender->GetName() == L"fontbtn") {
      Trostel::CControlUI* bar = m_PaintManager.FindControl(L"fontbar");
      bar->SetVisible(!bar->IsVisible());
      return;
    }
    // The input has the first say, and the base class gets only what it leaves.
    if (input.OnNotify(msg)) return;
    WindowImplBase::Notify(msg);
  }
  LRESULT HandleMessage(UINT message, WPARAM wParam, LPARAM lParam) override {
    switch (message) {
      case WM_KEYDOWN:
        // A key the input takes stops here and does not reach the base class, which would
        // otherwise act on it as well.
        if (input.OnKeyDown(wParam)) return 1;
        break;
      case WM_SYSKEYDOWN:
        if (input.OnSysKeyDown(wParam)) return 0;
        break;
      case WM_INSERT_TEXT:
        input.InsertText(reinterpret_cast<LPCWSTR>(lParam));
        return 0;
      case WM_INSERT_IMAGE:
        input.InsertImage(reinterpret_cast<LPCWSTR>(lParam));
        return 0;
      case WM_BRIXA_UPLOAD_PROGRESS:
        input.OnUploadProgress(static_cast<int>(wParam), static_cast<int>(lParam));
        return 0;
      // The menu passes the chosen element in lParam. It is sent on as a notification with that
      // element as sender, the form OnNotify works with; without an element there is nothing to
      // report.
      case WM_MENU_ITEM_CLICK:
        if (lParam)
          m_PaintManager.SendNotify(reinterpret_cast<Trostel::CControlUI*>(lParam), DUI_MSGTYPE_MENUCLICK, wParam,
                                    lParam);
        return 0;
      // The base class handles the press first, so focus and caret are up to date when the menu
      // opens. Its result is kept and returned afterwards. The coordinates are read as signed,
      // since they can be negative.
      case WM_RBUTTONDOWN: {
        const LRESULT result = WindowImplBase::HandleMessage(message, wParam, lParam);
        input.ShowEditMenu({GET_X_LPARAM(lParam), GET_Y_LPARAM(lParam)});
        return result;
      }
      default:
        break;
    }
    return WindowImplBase::HandleMessage(message, wParam, lParam);
  }

  // ---- IChatInputHost
  Trostel::CPaintManagerUI& InputPaintManager() override { return m_PaintManager; }
  HWND InputWindow() const override { return m_hWnd; }
  bool IsTeam() const override { return m_team; }
  std::wstring PeerId() const override { return m_peer; }
  std::string TeamId() const override { return m_teamId; }
  // Stores the flattened text rather than the record, so the tests can read it after the record is
  // gone. The view gets the same text on a line of its own behind a speaker prefix.
  void AppendOwnMessage(CChatMsgRecord& record) override {
    shown.push_back(PartsOf(record));
    Rich(L"view_richedit")->AppendText((L"我：" + Utf8ToWide(PartsOf(record)) + L"\n").c_str());
  }
  // Every text is kept in order, repeats included, while the label shows only the latest. The line
  // stays visible once shown, as nothing in this class hides it.
  void ShowTip(const std::wstring& text) override {
    tips.push_back(text);
    m_PaintManager.FindControl(L"lblTip")->SetText(text.c_str());
    m_PaintManager.FindControl(L"tipLayout")->SetVisible(true);
  }
  // Empties only the view and counts the call; the list of shown messages stays complete.
  void ClearTranscript() override {
    ++transcriptClears;
    Rich(L"view_richedit")->SetText(L"");
  }

  // The cast is unchecked: an unknown name gives null, and the name of another kind of control
  // would give a wrong pointer.
  Trostel::CRichEditUI* Rich(LPCTSTR name) {
    return static_cast<Trostel::CRichEditUI*>(m_PaintManager.FindControl(name));
  }
  Trostel::CControlUI* Find(LPCTSTR name) { return m_PaintManager.FindControl(name); }

  // Declared ahead of the private members, so it is constructed before them and before any window
  // exists. Its constructor may keep the host reference but must not ask the host anything yet.
  CChatInput input{*this};
  std::vector<std::string> shown;
  std::vector<std::wstring> tips;
  int transcriptClears = 0;

 private:
  bool m_team;
  std::wstring m_peer;
  std::string m_teamId;
  // Owns the callback that the three edits point to, from InitWindow until the window is deleted.
  std::unique_ptr<IRichEditOleEx> m_callback;
};

}  // namespace chatinput
