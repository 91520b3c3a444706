/*
 * Hands the workbench its quick reply page and popup, plug-ins, transfer dialog and emoticons.
 * Each function looks in g_neighbours when called and falls back to a default where nothing is
 * set. Objects made before SetWorkbenchNeighbours runs are not exchanged, so it has to come before
 * the first Make call.
 */
#include "ui/chat/WorkbenchNeighbours.h"

namespace {

class StandInReplyPage : public IQuickReplyPage {
 public:
  // An empty pane keeps the skin's layout.
  Trostel::CControlUI* CreatePage(Trostel::CPaintManagerUI*) override { return new Trostel::CVerticalLayoutUI; }
  void LoadReplies() override {}
  bool ApplyEdit(WPARAM, LPARAM, LRESULT&) override { return false; }
  void OnClick(Trostel::TNotifyUI&) override {}
  void OnItemMenu(Trostel::TNotifyUI&) override {}
  void CommitChanges() override {}
};

class StandInReplyPopup : public IQuickReplyPopup {
 public:
  void Init(HWND, Trostel::CControlUI*, POINT) override {}
  bool IsVisible() const override { return false; }
  bool HasRows() const override { return false; }
  void ClearAndHide() override {}
  void ForwardKeyUp(WPARAM) override {}
};

// Reports every notification as not handled and builds an empty menu text.
class StandInPlugins : public IPluginsCentre {
 public:
  void LoadPlugins(Trostel::CPaintManagerUI*, HWND) override {}
  void ResetBrowsers() override {}
  bool OnNotify(Trostel::TNotifyUI&) override { return false; }
  void HandleMessage(UINT, WPARAM, LPARAM) override {}
  void SetCustomer(const std::wstring&, const std::wstring&) override {}
  void NotifySize() override {}
  void NotifyPresence(const std::wstring&, bool) override {}
  std::wstring BuildPluginMenu() override { return {}; }
  void OnPluginMenuCommand(Trostel::TNotifyUI&) override {}
  void ReloadHistoryTab() override {}
  void ToggleHistoryTab(const std::wstring&, const std::wstring&) override {}
};

class StandInTransfer : public ITransferDialog {
 public:
  void Run(HWND, const std::wstring&, const std::wstring&, int, IGetOption*) override {}
};

WorkbenchNeighbours g_neighbours;
StandInTransfer g_standInTransfer;

}  // namespace

// Every call makes a new object that is not kept here, so the caller has to hold on to it.
IQuickReplyPage* MakeQuickReplyPage() {
  return g_neighbours.quickReplyPage ? g_neighbours.quickReplyPage() : new StandInReplyPage;
}

IQuickReplyPopup* MakeQuickReplyPopup() {
  return g_neighbours.quickReplyPopup ? g_neighbours.quickReplyPopup() : new StandInReplyPopup;
}

IPluginsCentre* MakePluginsCentre() {
  return g_neighbours.pluginsCentre ? g_neighbours.pluginsCentre() : new StandInPlugins;
}

// Returns a shared object, unlike the Make functions; a registered dialog must outlive its use.
ITransferDialog& TransferDialog() { return g_neighbours.transfer ? *g_neighbours.transfer : g_standInTransfer; }

// The fallback is StandardEmoticons, not a class that does nothing.
IEmoticons& Emoticons() { return g_neighbours.emoticons ? *g_neighbours.emoticons : StandardEmoticons(); }

// Replaces the whole table: a member left unset goes back to its default.
void SetWorkbenchNeighbours(const WorkbenchNeighbours& neighbours) { g_neighbours = neighbours; }
