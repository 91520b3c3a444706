// The rich edit's document model and the recording web view.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include <trostel/UIlib.h>

using namespace Trostel;

namespace {

// The log gets the operation number plus "?" for a probe or "!" when the data is really about to
// go in, so operation 0 gives "0?" and then "0!". Only the real request can be refused; the probe
// gets S_OK either way.
struct Recorder : IRichEditCallbackUI {
  HRESULT QueryAcceptData(UINT operation, bool really) override {
    asks.push_back(std::to_wstring(operation) + (really ? L"!" : L"?"));
    return really && refusePaste ? E_FAIL : S_OK;
  }
  HRESULT DeleteObject(TRichEditObject& object) override {
    deleted.push_back(object.sPath.str());
    return S_OK;
  }
  HRESULT QueryInsertObject(const TRichEditObject&) override { return refuseInsert ? E_FAIL : S_OK; }
  std::vector<std::wstring> asks, deleted;
  bool refusePaste = false, refuseInsert = false;
};

// An edit laid out 100 pixels wide with 12-pixel text (6 pixels a letter).
struct Edit {
  CPaintManagerUI pm;
  CRichEditUI* edit = new CRichEditUI;
  Edit() {
    pm.AttachDialog(edit);
    // Wrapping needs a width, so the edit is placed before a test sets its text. Sixteen letters
    // take 96 of the 100 pixels.
    edit->SetPos({0, 0, 100, 200});
  }
  CRichEditUI* operator->() { return edit; }
};

CHARFORMAT2W Bold() {
  CHARFORMAT2W cf{};
  cf.cbSize = sizeof(cf);
  cf.dwMask = CFM_BOLD;
  cf.dwEffects = CFE_BOLD;
  return cf;
}

}  // namespace

TEST(RichEdit, TextInAndOutWithParagraphs) {
  Edit e;
  e->SetText(L"line1\r\nline2\nline3");
  // Positions run 0-4 for line1, 5 for its end, 6-10 for line2, 11 for its end and 12-16 for
  // line3. GetText writes each end as \r\n, 19 characters in all, so its result must not be
  // indexed with these positions.
  EXPECT_EQ(e->GetTextLength(), 17);  // paragraph ends count once
  EXPECT_STREQ(e->GetText(), L"line1\r\nline2\r\nline3");
  EXPECT_STREQ(e->GetTextRange(6, 11), L"line2");
  // The end of a range is exclusive, and one beyond the text is cut back: this gives positions 15
  // and 16.
  EXPECT_STREQ(e->GetTextRange(15, 100), L"e3");
  EXPECT_EQ(e->GetLineCount(), 3);
  EXPECT_EQ(e->LineIndex(2), 12);
  EXPECT_EQ(e->LineFromChar(13), 2);
  e->SetText(L"");
  EXPECT_EQ(e->GetLineCount(), 1);
  e->SetText(L"ends with break\n");
  EXPECT_EQ(e->GetLineCount(), 2);
}

TEST(RichEdit, WrapsAtTheControlWidth) {
  Edit e;
  e->SetText(std::wstring(40, L'x').c_str());  // 240 pixels in 100
  EXPECT_EQ(e->GetLineCount(), 3);
  e->SetText(L"中文中文中文中文中文");  // 10 wide characters, 8 fit a line
  EXPECT_EQ(e->GetLineCount(), 2);
  e->SetWordWrap(false);
  EXPECT_EQ(e->GetLineCount(), 1);
}

TEST(RichEdit, SelectionReplaceUndoAndLimit) {
  Edit e;
  e->SetText(L"hello world");
  e->SetSel(6, 11);
  EXPECT_STREQ(e->GetSelText(), L"world");
  e->ReplaceSel(L"there", true);
  EXPECT_STREQ(e->GetText(), L"hello there");
  CHARRANGE sel = e->GetSel();
  EXPECT_EQ(sel.cpMin, 11);
  EXPECT_EQ(sel.cpMax, 11);
  EXPECT_TRUE(e->Undo());
  EXPECT_STREQ(e->GetText(), L"hello world");
  EXPECT_TRUE(e->Redo());
  EXPECT_STREQ(e->GetText(), L"hello there");
  e->SetLimitText(13);
  e->SetSel(-1, -1);
  // The caret was put at the end with -1, -1. The text holds 11 characters and the limit is 13, so
  // two of the four fit; the return value counts what went in.
  EXPECT_EQ(e->ReplaceSel(L"!!!!", true), 2);
  EXPECT_STREQ(e->GetText(), L"hello there!!");
  e->SetSel(5, 2);  // reversed
  EXPECT_STREQ(e->GetSelText(), L"llo");
  e->SetText(L"x");
  EXPECT_FALSE(e->CanUndo());
}

TEST(RichEdit, UndoKeepsOnlyItsLimit) {
  Edit e;
  e->SetUndoLimit(3);
  // Each call is an undo step of its own, though the letters adjoin. With a limit of 3 the steps
  // for a and b are dropped, and undoing e, d and c leaves "ab".
  for (const wchar_t* word : {L"a", L"b", L"c", L"d", L"e"}) e->ReplaceSel(word, true);
  int undone = 0;
  while (e->Undo()) ++undone;
  EXPECT_EQ(undone, 3);
  EXPECT_STREQ(e->GetText(), L"ab");
  e->SetUndoLimit(0);
  e->ReplaceSel(L"z", true);
  EXPECT_FALSE(e->CanUndo());
}

// Which characters read back as links to which address, as "text=target".
std::vector<std::wstring> Detected(CRichEditUI* edit) {
  std::vector<std::wstring> found;
  CHARRANGE range;
  for (LONG cp = 0; cp < edit->GetTextLength(); ++cp) {
    if (!edit->GetLinkRange(cp, range)) continue;
    found.push_back(edit->GetTextRange(range.cpMin, range.cpMax).str() + L"=" + edit->GetLinkAt(cp).str());
    // Resume at the link's end, so that a link is listed once and not for each of its characters.
    cp = range.cpMax;
  }
  return found;
}

TEST(RichEdit, DetectedAddressesFollowTheText) {
  struct Case {
    const wchar_t* text;
    std::vector<std::wstring> links;
  } cases[] = {
      {L"看 https://shop.example/item?id=7，谢谢", {L"https://shop.example/item?id=7=https://shop.example/item?id=7"}},
      {L"(www.example.com).", {L"www.example.com=www.example.com"}},
      {L"HTTP://A.b/c and http://x", {L"HTTP://A.b/c=HTTP://A.b/c", L"http://x=http://x"}},
      {L"http:// www. xhttp://a mailto:x@y", {}},
  };
  for (const Case& c : cases) {
    Edit e;
    e->SetAutoURLDetect(true);
    e->SetText(c.text);
    EXPECT_EQ(Detected(e.edit), c.links) << c.text;
  }
  // Typing grows the address, deleting ends it; an owner's link stays.
  Edit e;
  e->SetAutoURLDetect(true);
  for (wchar_t ch : std::wstring(L"go www.a.cn")) e->ReplaceSel(std::wstring(1, ch).c_str(), true);
  EXPECT_EQ(Detected(e.edit), std::vector<std::wstring>{L"www.a.cn=www.a.cn"});
  e->ReplaceSel(L" ok", true);
  EXPECT_EQ(Detected(e.edit), std::vector<std::wstring>{L"www.a.cn=www.a.cn"});
  e->SetSel(3, 7);
  e->ReplaceSel(L"", true);
  EXPECT_TRUE(Detected(e.edit).empty());
  // The shown text looks like an address too, but the target given here wins over the one
  // detection would assign.
  e->InsertUrl(L"/tmp/f.txt", L"www.b.cn");
  EXPECT_EQ(Detected(e.edit).back(), L"www.b.cn=/tmp/f.txt");
  e->SetAutoURLDetect(false);
  EXPECT_EQ(Detected(e.edit), std::vector<std::wstring>{L"www.b.cn=/tmp/f.txt"});
}

TEST(RichEdit, CharacterAndParagraphFormats) {
  Edit e;
  e->SetText(L"plain bold");
  e->SetSel(6, 10);
  e->SetSelectionCharFormat(Bold());
  CHARFORMAT2W cf{};
  ASSERT_TRUE(e->GetCharFormat(7, cf));
  EXPECT_TRUE(cf.dwEffects & CFE_BOLD);
  ASSERT_TRUE(e->GetCharFormat(2, cf));
  EXPECT_FALSE(cf.dwEffects & CFE_BOLD);
  // Typing after the bold text continues bold.
  e->SetSel(10, 10);
  e->ReplaceSel(L"er");
  ASSERT_TRUE(e->GetCharFormat(11, cf));
  EXPECT_TRUE(cf.dwEffects & CFE_BOLD);
  // Colour and size of the default format reach unformatted text.
  CHARFORMAT2W colour{};
  colour.dwMask = CFM_COLOR | CFM_SIZE | CFM_FACE;
  colour.crTextColor = RGB(255, 0, 0);
  colour.yHeight = 200;
  wcscpy(colour.szFaceName, L"宋体");
  e->SetDefaultCharFormat(colour);
  ASSERT_TRUE(e->GetCharFormat(0, cf));
  EXPECT_EQ(cf.crTextColor, RGB(255, 0, 0));
  EXPECT_EQ(cf.yHeight, 200);
  e->SetText(L"one\ntwo\nthree");
  // The paragraph "two" has positions 4 to 6. Selecting just its w is enough, since the format
  // goes to the whole paragraph; 0 and 9 lie in its neighbours and keep no indent.
  e->SetSel(5, 6);
  PARAFORMAT2 pf{};
  pf.dwMask = PFM_STARTINDENT;
  pf.dxStartIndent = 220;
  e->SetParaFormat(pf);
  PARAFORMAT2 got{};
  e->GetParaFormat(4, got);
  EXPECT_EQ(got.dxStartIndent, 220);
  e->GetParaFormat(0, got);
  EXPECT_EQ(got.dxStartIndent, 0);
  e->GetParaFormat(9, got);
  EXPECT_EQ(got.dxStartIndent, 0);
}

TEST(RichEdit, ObjectsAreOneCharacterEach) {
  Edit e;
  Recorder callback;
  e->SetCallback(&callback);
  e->SetText(L"ab");
  e->SetSel(1, 1);
  TRichEditObject picture;
  picture.sPath = L"C:\\emotion\\1.gif";
  picture.bAnimated = true;
  ASSERT_TRUE(e->InsertObject(picture));
  // The same variable is changed and inserted again, so the edit has to keep its own copy, or the
  // first object would show this path below.
  picture.sPath = L"2.png";
  picture.bAnimated = false;
  e->SetSel(-1, -1);
  ASSERT_TRUE(e->InsertObject(picture));
  // The literal is split because a hex escape takes in every hex digit that follows, and b is one.
  // The objects stand at positions 1 and 3.
  EXPECT_STREQ(e->GetText(), L"a\xFFFC" L"b\xFFFC");
  ASSERT_EQ(e->GetObjectCount(), 2);
  LONG cp = -1;
  TRichEditObject* first = e->GetObjectAt(0, &cp);
  EXPECT_EQ(cp, 1);
  EXPECT_STREQ(first->sPath, L"C:\\emotion\\1.gif");
  EXPECT_TRUE(first->bAnimating);
  callback.refuseInsert = true;
  EXPECT_FALSE(e->InsertObject(picture));
  // Deleting the object tells the owner; undo brings it back.
  e->SetSel(1, 2);
  e->Clear();
  EXPECT_EQ(callback.deleted, std::vector<std::wstring>{L"C:\\emotion\\1.gif"});
  EXPECT_EQ(e->GetObjectCount(), 1);
  EXPECT_TRUE(e->Undo());
  EXPECT_EQ(e->GetObjectCount(), 2);
  e->SetText(L"");
  // One report comes from Clear and two from SetText, which also deletes the object that undo
  // brought back.
  EXPECT_EQ(callback.deleted.size(), 3u);
}

TEST(RichEdit, PasteAsksTheOwnerFirst) {
  Edit e;
  Recorder callback;
  e->SetCallback(&callback);
  CRichEditUI::SetClipboardText(L"pasted\r\ntext");
  e->SetText(L"[]");
  e->SetSel(1, 1);
  EXPECT_TRUE(e->Paste());
  EXPECT_STREQ(e->GetText(), L"[pasted\r\ntext]");
  callback.refusePaste = true;
  EXPECT_FALSE(e->Paste());
  // Both pastes ask twice, as a probe and then for real; the refused one differs only in the
  // second answer.
  EXPECT_EQ(callback.asks, (std::vector<std::wstring>{L"0?", L"0!", L"0?", L"0!"}));
  e->SetReadOnly(true);
  // A read-only edit turns the paste down before it asks the owner, hence the empty log. Copying
  // still works.
  callback.asks.clear();
  EXPECT_FALSE(e->Paste());
  EXPECT_TRUE(callback.asks.empty());
  e->SetSel(1, 7);
  e->Copy();
  EXPECT_STREQ(CRichEditUI::GetClipboardText(), L"pasted");
}

TEST(RichEdit, LinksAndClicks) {
  Edit e;
  std::vector<WPARAM> clicks;
  struct Listener : INotifyUI {
    std::vector<WPARAM>* clicks;
    void Notify(TNotifyUI& msg) override {
      if (msg.sType == DUI_MSGTYPE_URLITEMCLICK) clicks->push_back(msg.wParam);
    }
  } listener;
  listener.clicks = &clicks;
  e.pm.AddNotifier(&listener);
  e->SetText(L"file.txt    ");
  // Twelve characters come first, so the link text takes positions 12 and 13 and its range is 12
  // to 14, end exclusive.
  e->InsertUrl(L"http://host/file.txt", L"下载");
  EXPECT_STREQ(e->GetLinkAt(12), L"http://host/file.txt");
  EXPECT_STREQ(e->GetLinkAt(2), L"");
  CHARRANGE range;
  ASSERT_TRUE(e->GetLinkRange(13, range));
  EXPECT_EQ(range.cpMin, 12);
  EXPECT_EQ(range.cpMax, 14);
  POINT onLink = e->PosFromChar(13);
  TEventUI up;
  // The notification goes out on button-up and carries the position clicked, 13, not the link's
  // start. The second click hits plain text and must add nothing.
  up.Type = UIEVENT_BUTTONUP;
  up.ptMouse = {onLink.x + 1, onLink.y + 1};
  e->DoEvent(up);
  up.ptMouse = {1, 1};
  e->DoEvent(up);
  EXPECT_EQ(clicks, std::vector<WPARAM>{13});
  // The listener is destroyed before e, so the manager has to forget it while both exist.
  e.pm.RemoveNotifier(&listener);
}

TEST(RichEdit, TypingHonoursReadOnlyReturnAndChinese) {
  Edit e;
  auto type = [&](wchar_t ch) {
    TEventUI event;
    event.Type = UIEVENT_CHAR;
    event.chKey = ch;
    e->DoEvent(event);
  };
  // Return becomes a paragraph end, read back as \r\n, and backspace takes the x away again.
  for (wchar_t ch : std::wstring(L"你好\rx\b")) type(ch);
  EXPECT_STREQ(e->GetText(), L"你好\r\n");
  e->SetReadOnly(true);
  type(L'y');
  EXPECT_STREQ(e->GetText(), L"你好\r\n");
}

TEST(WebBrowser, NavigationsScriptsAndPageEvents) {
  struct Handler : CWebBrowserEventHandler {
    void BeforeNavigate2(CWebBrowserUI*, LPCTSTR url, bool& cancel) override {
      seen.emplace_back(url);
      cancel = wcsstr(url, L"/OpenAPI/") != nullptr;
    }
    void NewWindow3(CWebBrowserUI*, LPCTSTR url, bool& cancel) override {
      opened.emplace_back(url);
      cancel = true;
    }
    HRESULT GetHostInfo(DOCHOSTUIINFO* info) override {
      info->cbSize = 20;
      info->dwFlags = DOCHOSTUIFLAG_NO3DBORDER | DOCHOSTUIFLAG_NO3DOUTERBORDER;
      return S_OK;
    }
    std::vector<std::wstring> seen, opened;
  } handler;
  // The handler is declared first and so outlives the browser that was given its address.
  CWebBrowserUI browser;
  browser.SetWebBrowserEventHandler(&handler);
  // The early script fails and is not kept for later: Scripts() holds just OnEvent(1000).
  EXPECT_FALSE(browser.ExecScript(L"early()"));  // no page yet
  EXPECT_TRUE(browser.Navigate2(L"file:///product.html"));
  EXPECT_TRUE(browser.ExecScript(L"OnEvent(1000)", L"javascript"));
  EXPECT_FALSE(browser.RaisePageNavigation(L"http://bridge/OpenAPI/ReqUserInfo?key=K"));
  EXPECT_FALSE(browser.RaiseNewWindow(L"http://elsewhere/"));
  DOCHOSTUIINFO info;
  ASSERT_TRUE(browser.GetHostInfo(&info));
  // The handler's two flags, 0x00200000 and 0x4, come through unchanged.
  EXPECT_EQ(info.dwFlags, 0x00200004u);
  CRecordingWebView* recorder = browser.GetRecorder();
  ASSERT_NE(recorder, nullptr);
  EXPECT_EQ(recorder->Navigations(), std::vector<std::wstring>{L"file:///product.html"});
  EXPECT_EQ(recorder->Scripts(), std::vector<std::wstring>{L"OnEvent(1000)"});
  EXPECT_TRUE(recorder->NewWindows().empty());
  // Both navigations were offered to the handler, but the cancelled one is missing from
  // Navigations() and leaves the current address alone.
  EXPECT_EQ(handler.seen.size(), 2u);
  EXPECT_EQ(handler.opened, std::vector<std::wstring>{L"http://elsewhere/"});
  EXPECT_STREQ(browser.GetCurrentUrl(), L"file:///product.html");
}
