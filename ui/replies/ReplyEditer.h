// The modal text editor of quick replies, auto-replies and the main window's
// short texts, and what it shares with the new-phrase dialog: emoticon
// pictures become their codes again before a text is handed on, and several
// phrases are typed one per line.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include <trostel/UIlib.h>

class IRichEditOleEx;

// What a caller asks of the editor.
struct ReplyEditRequest {
  enum EFlags {
    kPhraseText = 1,
    kSingleName = 2,
    kEmoticons = 4,
    kNotifyOnOk = 8,
    kNotEmpty = 0x10,
  };
  int flags = 0;
  int mode = 0;  // 1 with kPhraseText: several phrases, one per line
  HWND notifyWindow = nullptr;
  int notifyValue = 0;
  std::wstring caption;       // above the text; also the message for a line too long
  std::wstring emptyMessage;  // with kNotEmpty and no text
  std::wstring initialText;   // emoticon codes show as their pictures
  int maxLength = 300;
  std::wstring* result = nullptr;  // receives the text on OK
};

// The longest phrase, and how much of a line is read at all.
constexpr size_t kPhraseMaxChars = 300;
constexpr size_t kPhraseLineReadChars = 350;

// The edit's text cut into phrases: each line read up to 350 characters,
// blanks trimmed at both ends, carriage returns at its end dropped, empty
// lines left out. False (and `lines` unchanged) when a line is longer than
// 300 characters.
bool SplitPhraseLines(const std::wstring& text, std::vector<std::wstring>& lines);
// Blanks removed at both ends.
std::wstring TrimBlanks(const std::wstring& text);

// Every picture of the edit becomes its emoticon code; a picture that is no
// emoticon leaves the text.
void ReplaceEmoticonObjects(Trostel::CRichEditUI* edit);

// The inserts that the picker, the clipboard reader and emoticon texts send
// to both editors.
void InsertReplyPicture(Trostel::CRichEditUI* edit, LPCWSTR path, HWND host);
void InsertReplyText(Trostel::CRichEditUI* edit, LPCWSTR text);
// Opens the emoticon picker at the button's place in `window`.
void OpenReplyEmoticons(HWND window, Trostel::CControlUI* button);

class CReplyEditer : public Trostel::WindowImplBase {
 public:
  explicit CReplyEditer(const ReplyEditRequest& request);
  ~CReplyEditer() override;

  LPCTSTR GetWindowClassName() const override { return L"REPLY WINDOW"; }
  Trostel::CDuiString GetSkinFolder() override { return L"skin\\"; }
  Trostel::CDuiString GetSkinFile() override { return L"edition_Reply.xml"; }
  void Notify(Trostel::TNotifyUI& msg) override;
  void OnClick(Trostel::TNotifyUI& msg) override;
  LRESULT HandleMessage(UINT uMsg, WPARAM wParam, LPARAM lParam) override;
  LRESULT OnSysCommand(UINT uMsg, WPARAM wParam, LPARAM lParam, BOOL& bHandled) override;
  void OnFinalMessage(HWND hWnd) override;

  // Creates the window of `owner` with the editor's size and style, centres
  // it and runs it: 1 OK, 2 Cancel.
  UINT Run(HWND owner, LPCWSTR title);
  Trostel::CRichEditUI* Edit() const { return m_edit; }

 private:
  void InitControls();
  void Send();
  void SendLines();
  void SendText();
  void Notify(const std::wstring& text);

  ReplyEditRequest m_request;
  Trostel::CRichEditUI* m_edit = nullptr;
  std::unique_ptr<IRichEditOleEx> m_ole;
};

// The editor of a quick-reply group name or phrase, with the page's texts
// and limits; the caller creates and runs it.
CReplyEditer* OpenQuickReplyEditor(HWND owner, const std::wstring& text, bool phrase, int editMode);

// The main window's short texts (remark, team subject): true on OK with the
// edited text.
bool EditShortText(HWND owner, const std::wstring& title, const std::wstring& label, int limit, std::wstring& text);
