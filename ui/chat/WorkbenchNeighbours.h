// The windows and pages the workbench hosts or opens that live in the folders
// above this one (quick replies, plug-ins, transfer, emoticons). Each is one
// small interface; the program fills them in at start-up, as it fills in
// IClientWindows, and until then stand-ins do nothing.
#pragma once

#include <string>

#include <trostel/UIlib.h>

class IGetOption;

// The quick-reply settings page embedded in the workbench (tag
// QuickReplySetting).
class IQuickReplyPage {
 public:
  virtual ~IQuickReplyPage() = default;
  // The page's control for the skin; the paint manager owns it.
  virtual Trostel::CControlUI* CreatePage(Trostel::CPaintManagerUI* manager) = 0;
  virtual void LoadReplies() = 0;
  // True when the edit was the page's.
  virtual bool ApplyEdit(WPARAM wParam, LPARAM lParam, LRESULT& result) = 0;
  virtual void OnClick(Trostel::TNotifyUI& msg) = 0;
  virtual void OnItemMenu(Trostel::TNotifyUI& msg) = 0;
  virtual void CommitChanges() = 0;
  // The server refused the quick replies committed last.
  virtual void CommitRefused() {}
};

// The quick-reply pop-up under the input box.
class IQuickReplyPopup {
 public:
  virtual ~IQuickReplyPopup() = default;
  virtual void Init(HWND owner, Trostel::CControlUI* anchor, POINT screen) = 0;
  virtual bool IsVisible() const = 0;
  virtual bool HasRows() const = 0;
  virtual void ClearAndHide() = 0;
  virtual void ForwardKeyUp(WPARAM key) = 0;
  // Fills the rows with the phrases matching `keyword` and gives their
  // number; with no match the earlier rows stay.
  virtual int FillMatches(const std::wstring& keyword) { return keyword.empty() ? 0 : 0; }
  // Shows the pop-up at a screen point, sized for `rows`, without the focus.
  virtual void ShowAt(POINT screen, int rows) { (void)screen, (void)rows; }
  virtual void SelectRow(int row) { (void)row; }
  // Hides the pop-up; its rows stay.
  virtual void Hide() {}
  // Makes the pop-up 0 x 0 without moving it in the z-order or activating it.
  virtual void Shrink() {}
};

// The plug-ins centre on the right of the workbench, with its chat-history
// tab (key "4").
class IPluginsCentre {
 public:
  virtual ~IPluginsCentre() = default;
  virtual void LoadPlugins(Trostel::CPaintManagerUI* manager, HWND window) = 0;
  virtual void ResetBrowsers() = 0;
  // True when the notification was the centre's.
  virtual bool OnNotify(Trostel::TNotifyUI& msg) = 0;
  virtual void HandleMessage(UINT message, WPARAM wParam, LPARAM lParam) = 0;
  virtual void SetCustomer(const std::wstring& account, const std::wstring& sessionId) = 0;
  virtual void NotifySize() = 0;
  virtual void NotifyPresence(const std::wstring& account, bool online) = 0;
  // Menu elements appended to the history view's edit menu (XML text).
  virtual std::wstring BuildPluginMenu() = 0;
  virtual void OnPluginMenuCommand(Trostel::TNotifyUI& msg) = 0;
  // The chat-history tab: shown again from its first page after a sync.
  virtual void ReloadHistoryTab() = 0;
  // Hides the tab when shown (selecting the first plug-in tab), else shows
  // it for the customer and syncs it from the server.
  virtual void ToggleHistoryTab(const std::wstring& account, const std::wstring& sessionId) = 0;
};

// The modal transfer dialog "转接".
class ITransferDialog {
 public:
  virtual ~ITransferDialog() = default;
  virtual void Run(HWND owner, const std::wstring& sessionId, const std::wstring& account, int pid,
                   IGetOption* presence) = 0;
};

// The emoticon picker and the hot-emoticon strip.
class IEmoticons {
 public:
  virtual ~IEmoticons() = default;
  // The chosen emoticon comes back to `owner` as WM_INSERT_IMAGE.
  virtual void ShowPicker(HWND owner, int mode, POINT screen) = 0;
  // The strip's control (tag HotEmotion); the paint manager owns it.
  virtual Trostel::CControlUI* CreateHotStrip(Trostel::CPaintManagerUI* manager, HWND owner) = 0;
};

// What the workbench of this program hosts. Every pointer stays owned by
// whoever set it.
struct WorkbenchNeighbours {
  IQuickReplyPage* (*quickReplyPage)() = nullptr;
  IQuickReplyPopup* (*quickReplyPopup)() = nullptr;
  IPluginsCentre* (*pluginsCentre)() = nullptr;
  ITransferDialog* transfer = nullptr;
  IEmoticons* emoticons = nullptr;
};

// Makes one object per workbench; stand-ins where nothing was set.
IQuickReplyPage* MakeQuickReplyPage();
IQuickReplyPopup* MakeQuickReplyPopup();
IPluginsCentre* MakePluginsCentre();
ITransferDialog& TransferDialog();
// The picker and strip of this folder unless another was set.
IEmoticons& Emoticons();
IEmoticons& StandardEmoticons();
// Null members keep their stand-ins.
void SetWorkbenchNeighbours(const WorkbenchNeighbours& neighbours);
