// The input side of a colleague or team chat window: the input box
// "input_richedit" with its font bar, what gets into it (typing, pastes,
// screenshots, emoticons, picture files), the send keys, and sending:
// pictures are uploaded first, then the message is stored, shown and sent
// (one-to-one as a colleague message, a team's over the group protocol).
// Also the right-click menus of the window's three rich edits.
//
// The window owns one CChatInput and forwards to it the messages and
// notifications listed with each member; the input finds its controls by
// name in the window's paint manager.
//
// Threads: UI thread only; upload progress arrives as window messages.
#pragma once

#include <map>
#include <memory>
#include <string>
#include <vector>

#include <trostel/UIlib.h>

#include "model/ChatMsgRecord.h"
#include "ui/main/SetOption.h"

namespace Trostel {
class CRichEditUI;
}

// What the input needs of its chat window.
class IChatInputHost {
 public:
  // The window's paint manager, where the input's controls are found.
  virtual Trostel::CPaintManagerUI& InputPaintManager() = 0;
  // The window: owner of pop-ups and menus, receiver of uploads, pastes and
  // screenshots.
  virtual HWND InputWindow() const = 0;
  virtual bool IsTeam() const = 0;
  // The colleague's account; empty in a team window.
  virtual std::wstring PeerId() const = 0;
  // The team's group id (UTF-8); empty in a one-to-one window.
  virtual std::string TeamId() const = 0;
  // Writes one of the user's own messages into the message view, as the
  // transcript writes every message.
  virtual void AppendOwnMessage(CChatMsgRecord& record) = 0;
  // Shows a text in the tip line for a few seconds.
  virtual void ShowTip(const std::wstring& text) = 0;
  // "清屏" of the message view: the view, its last header time and its
  // per-message lengths are emptied.
  virtual void ClearTranscript() = 0;

 protected:
  ~IChatInputHost() = default;
};

class CChatInput : public ISetOption {
 public:
  explicit CChatInput(IChatInputHost& host);
  ~CChatInput();
  CChatInput(const CChatInput&) = delete;
  CChatInput& operator=(const CChatInput&) = delete;

  // From the window's set-up, after the skin is loaded: the stored font, the
  // screenshot button's tooltip, link detection and event masks of the two
  // views, the font bar's visibility.
  void SetupInput();

  // ---- forwarded by the window ----
  // WM_KEYDOWN: Enter sends when the send mode (read again on every press)
  // accepts the Ctrl state; never from "search_edit" or a hidden window.
  // True: the key is used up (the window returns 1).
  bool OnKeyDown(WPARAM key);
  // WM_SYSKEYDOWN: Alt+S sends in either send mode. True when it sent.
  bool OnSysKeyDown(WPARAM key);
  // WM_INSERT_TEXT: over the selection, or at the caret; undoable.
  void InsertText(LPCWSTR text);
  // WM_INSERT_IMAGE: the picture file at the caret, as an animated object.
  void InsertImage(LPCWSTR path);
  // WM_BRIXA_UPLOAD_PROGRESS: the picture bar, and at 100 the message whose
  // pictures were uploading goes out; at -1 it comes back into the input.
  // True when the task was a message of this input.
  bool OnUploadProgress(int task, int percent);
  // WM_RBUTTONDOWN, after the window's own handling: the edit menu of the
  // rich edit under the point (client coordinates).
  void ShowEditMenu(POINT point);
  // Clicks of "emotionbtn", "imagebtn", "sendImgbtn", "sendbtn",
  // "sendquick", "calc"; font bar changes; "MenuClick" of the edit menus and
  // the send-mode menu. True when the notification was the input's.
  bool OnNotify(Trostel::TNotifyUI& msg);
  // The colour picker's choice (ARGB): red and blue swapped into a COLORREF.
  void SetOption(DWORD value) override;

  // ---- the parts ----
  // The input font, in which the user's own messages are written.
  const CHARFORMAT2W& InputFont() const { return m_font; }
  COLORREF ChosenColour() const { return m_colour; }
  int SendMode() const { return m_sendMode; }
  // Task of the picture upload the bar shows; -1 when none.
  int PictureTask() const { return m_pictureTask; }

  void LoadInputFont();
  // Stores the font bar (list indexes), tells the network layer and rebuilds
  // the input font.
  void ApplyInputFont();
  // Offline: the tip, and the input stays as it is. Otherwise the message is
  // stored, shown and sent, or waits for its pictures' upload.
  void SendInput();
  void FillOutgoingHeader(CChatMsgRecord& record) const;
  // Text runs cut at each object placeholder, each object a 670 x 240
  // picture in its place. False when a picture that is no emoticon needs an
  // upload: every picture of the message is then uploaded and the record
  // waits for it (it keeps no elements).
  bool CollectInputElements(CChatMsgRecord& record, Trostel::CRichEditUI* input);
  void ShowPictureUploadProgress(int percent);
  // Messages waiting for their pictures' upload, by task.
  size_t PendingCount() const { return m_pending.size(); }

 private:
  Trostel::CControlUI* Find(LPCTSTR name);
  Trostel::CRichEditUI* Input();
  bool StartUpload(CChatMsgRecord& record, std::vector<Element*>& parts, const std::vector<std::string>& uploads);
  void Deliver(CChatMsgRecord& record, bool fromUpload);
  void FinishUpload(int task);
  void FailUpload(int task);
  void ReturnToInput(CChatMsgRecord& failed);
  void OpenColourPicker(Trostel::TNotifyUI& msg);
  void OpenEmoticons(Trostel::TNotifyUI& msg);
  void ChoosePicture();
  void OnMenuCommand(const std::wstring& command, Trostel::CControlUI* owner);
  bool OnClick(Trostel::TNotifyUI& msg);

  IChatInputHost& m_host;
  CHARFORMAT2W m_font{};
  COLORREF m_colour = 0;
  int m_sendMode = 0;
  int m_pictureTask = -1;
  // The rich edit whose menu is open.
  Trostel::CRichEditUI* m_menuEdit = nullptr;
  std::map<int, std::unique_ptr<CChatMsgRecord>> m_pending;
};
