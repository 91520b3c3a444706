// The history panel beside the chat: pages of 60 messages from the local
// store or from what the server sent, with the pager's arrows, and the way
// on to the message manager.
#include "ui/chat/ChatDialog.h"

#include <trostel/RichEdit.h>

#include "app/StringConvert.h"
#include "datacenter/DataCenter.h"
#include "localdb/DiscussGroupInfoDAL.h"
#include "ui/chat/ChatRender.h"

using namespace Trostel;

namespace {

// Each wide value is its narrow one plus 200 (175 to 375, 79 to 279, 645 to 845), so the window
// grows by exactly what the panel takes. Change the three pairs together.
constexpr int kNarrowPanel = 175, kWidePanel = 375;
constexpr int kNarrowSpace = 79, kWideSpace = 279;
constexpr int kNarrowWidth = 645, kWideWidth = 845, kHeight = 506;
constexpr int kHistoryRequest = 44;  // "msg_manager_syn_msg"

CDataCenter& Center() { return CDataCenter::Instance(); }

void SetWidth(CControlUI* control, int width) {
  if (control) control->SetFixedWidth(width);
}

}  // namespace

// The direction comes from the current width of right_part, while the visibility of m_chatInfo is
// simply flipped. The two agree only as long as both change here together.
void ChatDialog::ToggleHistoryPanel() {
  if (!m_chatInfo) return;
  ClearRichEdit(m_historyView);
  CControlUI* right = Find(L"right_part");
  const bool widen = right && right->GetFixedWidth() < kWidePanel;
  // A maximised window keeps its size; only the widths inside it change.
  if (!::IsZoomed(m_hWnd)) ResizeClient(widen ? kWideWidth : kNarrowWidth, kHeight);
  SetWidth(right, widen ? kWidePanel : kNarrowPanel);
  SetWidth(Find(L"blanksp"), widen ? kWideSpace : kNarrowSpace);
  m_chatInfo->SetVisible(!m_chatInfo->IsVisible());
  auto* panel = static_cast<COptionUI*>(m_chatInfo);
  if (m_chatInfo->IsVisible()) {
    panel->Selected(true);
    if (CControlUI* local = Find(L"opLoclMsg")) local->Activate();
  } else if (auto* back = static_cast<COptionUI*>(Find(m_team ? L"groupInfo" : L"personInfo"))) {
    back->Selected(true);
  }
}

// The query goes both ways: callers read page and pageCount back from it afterwards. For a team,
// `local` has no effect, and success there is a result of 0. The elements are taken over even when
// the read fails.
bool ChatDialog::ReadHistoryPage(LocalDAL::HistoryQuery& query, std::vector<CChatMsgRecord>& records, bool local) {
  const bool read = m_team ? LocalDAL::CDiscussGroupInfoDAL::GetDiscussMsgByPage(&records, query, m_teamId) == 0
                           : Center().GetHistoryPage(query, records, m_peerId, local);
  TakeElements(records);
  return read;
}

// Reads the local store whatever source is selected in the panel, unlike ShowHistoryPage.
void ChatDialog::ShowLastLocalPage() {
  LocalDAL::HistoryQuery query;
  m_pager.ReadQuery(HISTORY_LAST, query);
  std::vector<CChatMsgRecord> records;
  ReadHistoryPage(query, records, true);
  m_pager.UpdatePageInfo(query.page, query.pageCount);
  ClearRichEdit(m_historyView);
  RenderHistoryPage(records);
}

void ChatDialog::ShowHistoryPage(int move) {
  ClearRichEdit(m_historyView);
  LocalDAL::HistoryQuery query;
  m_pager.ReadQuery(move, query);
  auto* local = static_cast<COptionUI*>(Find(L"opLoclMsg"));
  std::vector<CChatMsgRecord> records;
  // Without the opLoclMsg control this counts as not local.
  ReadHistoryPage(query, records, local && local->IsSelected());
  m_pager.UpdatePageInfo(query.page, query.pageCount);
  // An empty page leaves the view blank, as it was cleared above.
  if (!records.empty()) RenderHistoryPage(records);
}

void ChatDialog::SyncHistoryFromServer() {
  Center().SyncHistoryMsg(WideStringToUtf8(m_peerId), kHistoryRequest, 2);
  // The pager drops its old position before the last page is asked for.
  m_pager.Reset();
  ShowHistoryPage(HISTORY_LAST);
}

void ChatDialog::RenderHistoryPage(std::vector<CChatMsgRecord>& records) {
  if (!m_historyView) return;
  m_historyView->SetText(L"");
  // Every record under its own header, and no cap: the page is the unit.
  CChatTranscript page;
  // A transcript of its own keeps the live chat's last sender, header time and lengths untouched.
  page.Attach(m_historyView, m_hWnd);
  const std::wstring own = Center().OwnPin();
  for (CChatMsgRecord& record : records) {
    page.Append(record, HistoryHeaderFor(record), BodyFormatFor(record), own, FileVerb(), true);
  }
  m_historyView->EndDown();
}

CChatTranscript::Header ChatDialog::HistoryHeaderFor(const CChatMsgRecord& record) const {
  switch (record.msgHaveFlag) {
    case 0: {
      CChatTranscript::Header header = HeaderFor(record, true);
      // In a one-to-one chat the record's pin replaces the account, and the nickname is looked up
      // from it. With pin "a17" and no nickname found, the header shows "a17". The colour stays
      // the one HeaderFor chose.
      if (!m_team && !record.pin.empty()) {
        header.account = Utf8ToWide(record.pin);
        Center().GetNickName(header.name, header.account);
        if (header.name.empty()) header.name = header.account;
      }
      return header;
    }
    case 1:
    case 4:
      return HeaderFor(record, true);
    case 2:
      return {L"客服", L"客服", RGB(255, 0, 0)};
    default:
      return {L"系统", L"系统", RGB(153, 153, 153)};
  }
}

void ChatDialog::OpenMoreHistory() {
  if (m_team) {
    // The team id is held as UTF-8 and needs widening; the colleague's id is already wide.
    ClientWindows().OpenMsgManager(Utf8ToWide(m_teamId), -1, 4);
  } else {
    ClientWindows().OpenMsgManager(m_peerId, -1, 0);
  }
}
