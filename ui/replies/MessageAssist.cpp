#include "ui/replies/MessageAssist.h"

#include <cwchar>

#include "app/IniConfig.h"
#include "app/LocalFileManage.h"
#include "app/StringConvert.h"
#include "datacenter/DataCenter.h"
#include "localdb/ChatRecord.h"
#include "localdb/SysMessage.h"
#include "ui/chat/ChatRender.h"
#include "ui/chat/RichEditOleEx.h"
#include "ui/main/ListNode.h"
#include "ui/main/UiMessages.h"
#include "ui/replies/DlgMsgManager.h"
#include "ui/replies/HistoryRender.h"
#include "ui/replies/ResizeBorders.h"

using namespace Trostel;

namespace {

// Set when created, cleared by the final message; UI thread only.
CMessageAssist* g_messageAssist = nullptr;

constexpr wchar_t kNoticeRow[] = L"通知消息";
constexpr wchar_t kOrderRow[] = L"订单消息";

template <class T>
using NoCaseRoute = RouteRow<NoCaseName, void (T::*)(TNotifyUI&)>;

CChatMsgRecord& AddTextRecord(std::vector<CChatMsgRecord>& records, const wchar_t* sender, const std::wstring& time,
                              const std::wstring& text) {
  records.emplace_back();
  CChatMsgRecord& record = records.back();
  record.ownsElements = true;
  record.from = WideStringToUtf8(sender);
  record.stamp = WideStringToUtf8(time);
  record.fontName = "宋体";
  record.fontSize = 14;
  record.fontColor = 0;
  auto* element = new TextEle;
  element->content = WideStringToUtf8(text);
  record.elements.push_back(element);
  return record;
}

std::wstring OrderLabel(int type) {
  switch (type) {
    case 1:
      return L"新增订单：";
    case 2:
      return L"锁定订单：";
    case 3:
      return L"删除订单：";
    default:
      return L"订单编号：";
  }
}

void SetFace(CHARFORMAT2W& format, const std::wstring& face) {
  wcsncpy(format.szFaceName, face.c_str(), LF_FACESIZE - 1);
  format.szFaceName[LF_FACESIZE - 1] = L'\0';
}

void InsertAtEnd(CRichEditUI* view, const std::wstring& text, const CHARFORMAT2W* format) {
  const LONG end = view->GetTextLength();
  view->SetSel(end, end);
  if (format) view->SetSelectionCharFormat(*format);
  view->ReplaceSel(text.c_str(), false);
}

void PictureAtEnd(CRichEditUI* view, const std::wstring& path, HWND host) {
  const LONG end = view->GetTextLength();
  view->SetSel(end, end);
  InsertImageObject(view, path.c_str(), host, GetSysColor(COLOR_WINDOW));
}

// A message's own font: its face and colour, 9 to 32 points as they are.
CHARFORMAT2W MessageFont(const CChatMsgRecord& record) {
  CHARFORMAT2W format{};
  format.cbSize = sizeof format;
  format.dwMask = CFM_SIZE | CFM_COLOR | CFM_FACE | CFM_BOLD | CFM_ITALIC | CFM_UNDERLINE | CFM_LINK;
  format.yHeight = HistoryBodyTwips(record.fontSize);
  format.crTextColor = static_cast<COLORREF>(record.fontColor);
  SetFace(format, record.fontName.empty() ? std::wstring(L"宋体") : Utf8ToWide(record.fontName));
  return format;
}

}  // namespace

// ---- opening, texts ------------------------------------------------------------

void ShowMessageAssist(HWND owner) {
  if (g_messageAssist) {
    g_messageAssist->SendMessage(WM_SYSCOMMAND, SC_RESTORE, 0);
    SetForegroundWindow(g_messageAssist->GetHWND());
    return;
  }
  g_messageAssist = new CMessageAssist(owner);
  const DWORD style = WS_POPUP | WS_VISIBLE | WS_CAPTION | WS_SYSMENU | WS_THICKFRAME | WS_MINIMIZEBOX | WS_MAXIMIZEBOX;
  if (!g_messageAssist->Create(nullptr, L"消息盒子", style, WS_EX_APPWINDOW | WS_EX_STATICEDGE, 0, 0,
                               CMessageAssist::kWidth, CMessageAssist::kHeight)) {
    delete g_messageAssist;
    g_messageAssist = nullptr;
    return;
  }
  g_messageAssist->CenterWindow();
  SetForegroundWindow(g_messageAssist->GetHWND());
  g_messageAssist->ShowWindow(true, true);
}

bool RefreshMessageAssistSystemTab() {
  if (!g_messageAssist) return false;
  g_messageAssist->RefreshSystemTab();
  return true;
}

std::wstring AssistTabCaption(const std::wstring& name, bool current, int count) {
  std::wstring caption = L"{f 1}" + name + L"{/f}<x 5>";
  if (!current) return caption + L"<i msg_count_more.png><x 5>";
  const wchar_t* offset = count < 10 ? L"-15" : count < 100 ? L"-19" : L"-23";
  return caption + L"<i msg_count.png><x " + offset + L"><b><c #FFFFFF>" + std::to_wstring(count) + L"</c></b>";
}

std::vector<CChatMsgRecord> AssistNoticeRecords(const std::vector<CSysMessageRecord>& rows) {
  std::vector<CChatMsgRecord> records;
  records.reserve(rows.size());
  for (const CSysMessageRecord& row : rows) AddTextRecord(records, kNoticeRow, row.createtime, row.title + L" \n" + row.summary);
  return records;
}

std::vector<CChatMsgRecord> AssistOrderRecords(const std::vector<COrderMessageRecord>& rows) {
  std::vector<CChatMsgRecord> records;
  records.reserve(rows.size());
  for (const COrderMessageRecord& row : rows)
    AddTextRecord(records, L"订单", row.createtime, OrderSenderName(row.type) + L" \n" + row.content);
  return records;
}

// ---- the window ------------------------------------------------------------------

CMessageAssist* CMessageAssist::Current() { return g_messageAssist; }

CMessageAssist::CMessageAssist(HWND owner) : m_owner(owner) {}

CControlUI* CMessageAssist::CreateControl(LPCTSTR className) {
  if (className && CDuiString(className).CompareNoCase(L"MessageAssistList") == 0)
    return new CMessageAssistList(&m_PaintManager);
  return nullptr;
}

void CMessageAssist::OnFinalMessage(HWND hWnd) {
  StopAnimations();
  if (g_messageAssist == this) g_messageAssist = nullptr;
  WindowImplBase::OnFinalMessage(hWnd);
}

void CMessageAssist::StopAnimations() { ClearRichEdit(m_viewer); }

void CMessageAssist::Show(LPCTSTR name, bool show) {
  if (CControlUI* control = m_PaintManager.FindControl(name)) control->SetVisible(show);
}

void CMessageAssist::TellOwnerUnread() {
  if (m_owner) ::SendMessageW(m_owner, WM_UNREAD_CHANGED, 0, 0);
}

void CMessageAssist::OnWindowInit(TNotifyUI&) {
  SetIcon(107);
  m_positionStore.RestoreWindowPosition(m_hWnd);
  m_list = static_cast<CMessageAssistList*>(m_PaintManager.FindControl(L"leaveMsg"));
  m_viewer = static_cast<CRichEditUI*>(m_PaintManager.FindControl(L"msgshow"));
  if (m_viewer) m_viewer->SetAutoURLDetect(true);
  int colour = 0;
  std::wstring face, size;
  bool bold = false, italic = false, underline = false;
  LoadChatFont(colour, face, size, bold, italic, underline);
  m_headerFormat.cbSize = sizeof m_headerFormat;
  m_headerFormat.dwMask = CFM_FACE | CFM_SIZE | CFM_BOLD | CFM_ITALIC | CFM_UNDERLINE | CFM_COLOR | CFM_LINK;
  m_headerFormat.yHeight = 180;
  m_headerFormat.dwEffects = (bold ? CFE_BOLD : 0) | (italic ? CFE_ITALIC : 0) | (underline ? CFE_UNDERLINE : 0);
  SetFace(m_headerFormat, L"宋体");
  UpdateTabCaptions();
  const int leave = LocalDAL::CChatRecord::GetNotReadMsgCount();
  const int notices = LocalDAL::CSysMessage::GetNotReadCount();
  const int unified = LocalDAL::CSysMessage::GetNotReadSysMsgCount();
  const int orders = LocalDAL::CSysMessage::GetNotReadOrderMsgCount();
  m_messageCache.clear();
  m_leaveEntries.clear();
  m_systemEntries.clear();
  StopAnimations();
  m_started = true;
  const int tab = leave > 0 ? 0 : (notices > 0 || unified > 0 || orders > 0) ? 1 : 0;
  if (auto* option = static_cast<COptionUI*>(m_PaintManager.FindControl(tab ? L"sysMsgTab" : L"leaveMsgTab")))
    option->Selected(true, false);
  LoadTab(tab);
}

// ---- tabs and entries ------------------------------------------------------------

void CMessageAssist::LoadTab(int tab) {
  std::lock_guard<std::recursive_mutex> guard(m_lock);
  Show(L"btnReply", false);
  StopAnimations();
  if (m_list) m_list->RemoveAll();
  if (tab == 0) {
    Show(L"btnReply", true);
    m_activeEntries = &m_leaveEntries;
    if (m_leaveEntries.empty()) FillLeaveEntries();
  } else {
    m_activeEntries = &m_systemEntries;
    if (m_systemEntries.empty()) FillSystemEntries(false);
  }
  if (m_list)
    for (const auto& entry : *m_activeEntries) m_list->AddNode(entry.second);
  m_currentTab = tab;
  SelectRowOrEmpty(0);
  UpdateTabCaptions();
}

void CMessageAssist::FillLeaveEntries() {
  std::vector<RecentReferInfo> groups;
  LocalDAL::CChatRecord::GetLeaveMessages(&groups);
  for (const RecentReferInfo& group : groups) {
    MessageAssistItemInfo entry;
    entry.kind = group.messageType;
    entry.senderKind = group.messageType;
    entry.value = group.pin;
    entry.account = group.pin;
    entry.logo = L"head_male.png";
    entry.lastText = group.message;
    entry.timeText = group.stamp;
    entry.unreadCount = group.Number;
    PutEntry(m_leaveEntries, entry);
  }
}

void CMessageAssist::FillSystemEntries(bool ordersFirst) {
  if (ordersFirst) {
    AddOrderRow();
    AddNoticeRow();
  } else {
    AddNoticeRow();
    AddOrderRow();
  }
  AddUnifiedRows();
}

void CMessageAssist::AddNoticeRow() {
  int count = 0;
  CSysMessageRecord newest;
  if (LocalDAL::CSysMessage::GetSysMessage(count, newest) < 0 || count < 1) return;
  MessageAssistItemInfo entry;
  entry.kind = entry.senderKind = kAssistNotices;
  entry.value = entry.account = kNoticeRow;
  entry.lastText = newest.title;
  entry.timeText = newest.createtime;
  entry.unreadCount = count;
  PutEntry(m_systemEntries, entry);
}

void CMessageAssist::AddOrderRow() {
  const int count = LocalDAL::CSysMessage::GetNotReadOrderMsgCount();
  if (count < 1) return;
  COrderMessageRecord newest;
  LocalDAL::CSysMessage::GetTopOrderMsg(newest);
  MessageAssistItemInfo entry;
  entry.kind = entry.senderKind = kAssistOrders;
  entry.value = entry.account = kOrderRow;
  entry.lastText = OrderLabel(newest.type) + newest.orderId;
  entry.timeText = newest.createtime;
  entry.unreadCount = count;
  PutEntry(m_systemEntries, entry);
}

void CMessageAssist::AddUnifiedRows() {
  std::vector<SysMsgGroupInfo> groups;
  LocalDAL::CSysMessage::GetSysMsgGroup(groups);
  for (const SysMsgGroupInfo& group : groups) {
    MessageAssistItemInfo entry;
    entry.kind = entry.senderKind = kAssistUnified;
    entry.value = entry.account = group.typedesc;
    entry.number = group.typeId;
    entry.lastText = group.message.subject.empty() ? group.message.content : group.message.subject;
    entry.timeText = group.message.createtime;
    entry.unreadCount = group.count;
    PutEntry(m_systemEntries, entry);
  }
}

void CMessageAssist::PutEntry(EntryMap& entries, const MessageAssistItemInfo& entry) {
  auto found = entries.find(entry.value);
  if (found == entries.end()) {
    entries.emplace(entry.value, entry);
    return;
  }
  // The count then exceeds the fetched messages by the ones still unread.
  MessageAssistItemInfo& kept = found->second;
  kept.lastText = entry.lastText;
  kept.timeText = entry.timeText;
  auto cached = m_messageCache.find(entry.value);
  kept.unreadCount = cached != m_messageCache.end() && !cached->second.empty() ? kept.unreadCount + entry.unreadCount
                                                                                : entry.unreadCount;
}

// ---- selection and showing -------------------------------------------------------

void CMessageAssist::SelectRowOrEmpty(int index) {
  Show(L"emptyGroup", false);
  Show(L"emptyDetail", false);
  if (m_list && index < m_list->GetCount()) {
    m_list->SetVisible(true);
    if (m_viewer) m_viewer->SetVisible(true);
    m_list->SelectItem(index, false, false);
    ShowSelectedEntry();
    return;
  }
  if (m_list) m_list->SetVisible(false);
  if (m_viewer) m_viewer->SetVisible(false);
  Show(L"emptyGroup", true);
  Show(L"emptyDetail", true);
}

const MessageAssistItemInfo* CMessageAssist::SelectedEntry() {
  CListNode* node = m_list ? m_list->GetSelectedNode() : nullptr;
  if (!node) return nullptr;
  auto found = m_activeEntries->find(node->data().text2);
  return found == m_activeEntries->end() ? nullptr : &found->second;
}

void CMessageAssist::ShowSelectedEntry() {
  StopAnimations();
  const MessageAssistItemInfo* entry = SelectedEntry();
  if (!entry) return;
  std::vector<CChatMsgRecord>& cache = m_messageCache[entry->value];
  if (static_cast<int>(cache.size()) != entry->unreadCount) {
    FetchUnread(*entry, cache);
    TellOwnerUnread();
  }
  RenderMessages(*entry, cache);
}

void CMessageAssist::FetchUnread(const MessageAssistItemInfo& entry, std::vector<CChatMsgRecord>& cache) {
  std::vector<CChatMsgRecord> fetched;
  CDataCenter& center = CDataCenter::Instance();
  if (entry.kind == kAssistNotices) {
    std::vector<CSysMessageRecord> rows;
    center.GetNoReadSysMsg(rows);
    fetched = AssistNoticeRecords(rows);
  } else if (entry.kind == kAssistOrders) {
    std::vector<COrderMessageRecord> rows;
    center.GetNotReadOrderMsg(rows);
    fetched = AssistOrderRecords(rows);
  } else if (entry.kind == kAssistUnified) {
    std::vector<CUnifiedSysMsgRecord> rows;
    center.GetSysMsgs(rows, entry.number);
    fetched = UnifiedToRecords(rows);
  } else {
    center.GetNoReadMessage(entry.value, fetched);
    for (CChatMsgRecord& record : fetched) record.ownsElements = true;
  }
  cache.reserve(cache.size() + fetched.size());
  for (const CChatMsgRecord& record : fetched) cache.emplace_back(record);
}

void CMessageAssist::RenderMessages(const MessageAssistItemInfo& entry, const std::vector<CChatMsgRecord>& messages) {
  if (!m_viewer) return;
  const std::wstring separator = GetModuleFolder() + L"//skin//horizontal_border.bmp";
  const std::wstring own = CDataCenter::Instance().OwnPin();
  std::wstring lastDate;
  for (const CChatMsgRecord& message : messages) {
    const std::wstring date = Utf8ToWide(message.stamp.substr(0, message.stamp.find(' ')));
    if (&message == &messages.front() || date != lastDate) {
      InsertAtEnd(m_viewer, L"\n  ", &m_headerFormat);
      PictureAtEnd(m_viewer, separator, m_hWnd);
      InsertAtEnd(m_viewer, L"  " + date + L"  ", nullptr);
      PictureAtEnd(m_viewer, separator, m_hWnd);
      InsertAtEnd(m_viewer, L"\n \n", nullptr);
      lastDate = date;
    }
    HistoryPageContext names;
    names.conversation = message.from.empty() ? entry.account : Utf8ToWide(message.from);
    names.ownPin = own;
    names.nickname = [](const std::wstring& pin) { return pin; };
    const HistoryHeader header = HistoryHeaderOf(message, names);
    CHARFORMAT2W headerFormat = m_headerFormat;
    headerFormat.crTextColor = header.colour;
    InsertAtEnd(m_viewer, header.name + L"\t" + Utf8ToWide(message.stamp) + L" \n", &headerFormat);
    const CHARFORMAT2W body = MessageFont(message);
    for (Element* element : message.elements) {
      if (element && element->GetType() == ELEMENT_TEXT) InsertAtEnd(m_viewer, Utf8ToWide(element->content), &body);
      if (element && element->GetType() == ELEMENT_IMAGE)
        PictureAtEnd(m_viewer, Utf8ToWide(static_cast<ImageEle*>(element)->GetLocalPath()), m_hWnd);
    }
    InsertAtEnd(m_viewer, L"\n\n", &body);
    m_viewer->SetSelNone();
  }
}

void CMessageAssist::UpdateTabCaptions() {
  const int rows = m_list ? m_list->GetCount() : 0;
  struct Tab {
    const wchar_t* control;
    const wchar_t* name;
    int tab;
  } tabs[] = {{L"leaveMsgTab", L"会话", 0}, {L"sysMsgTab", L"系统消息", 1}, {L"orderMsgTab", L"订单消息", 2}};
  for (const Tab& t : tabs) {
    if (CControlUI* control = m_PaintManager.FindControl(t.control))
      control->SetText(AssistTabCaption(t.name, t.tab == m_currentTab, rows).c_str());
  }
}

void CMessageAssist::RemoveSelectedEntry() {
  std::lock_guard<std::recursive_mutex> guard(m_lock);
  CListNode* node = m_list ? m_list->GetSelectedNode() : nullptr;
  if (!node) return;
  const int index = m_list->GetCurSel();
  const std::wstring id = node->data().text2;
  const int neighbour = index == 0 ? 1 : index - 1;
  if (neighbour < m_list->GetCount()) {
    m_list->SelectItem(neighbour, false, false);
    ShowSelectedEntry();
  }
  m_activeEntries->erase(id);
  m_messageCache.erase(id);
  m_list->RemoveNode(node);
  if (m_list->GetCount() == 0) SelectRowOrEmpty(0);
  UpdateTabCaptions();
}

void CMessageAssist::RefreshSystemTab() {
  if (m_currentTab == 0 && m_list && m_list->GetCount() > 0) return;
  std::lock_guard<std::recursive_mutex> guard(m_lock);
  FillSystemEntries(true);
  if (auto* option = static_cast<COptionUI*>(m_PaintManager.FindControl(L"sysMsgTab"))) option->Selected(true, false);
  LoadTab(1);
}

// ---- window messages -------------------------------------------------------------

LRESULT CMessageAssist::HandleMessage(UINT uMsg, WPARAM wParam, LPARAM lParam) {
  static constexpr MessageRoute<CMessageAssist> kMessages[] = {
      {WM_MOVE, &CMessageAssist::OnMoveOrSize},
      {WM_SIZE, &CMessageAssist::OnMoveOrSize},
      {WM_GETMINMAXINFO, &CMessageAssist::OnMinMaxInfo},
  };
  LRESULT result = 0;
  if (RouteMessage(this, kMessages, uMsg, wParam, lParam, result)) return result;
  return WindowImplBase::HandleMessage(uMsg, wParam, lParam);
}

Answer CMessageAssist::OnMoveOrSize(WPARAM, LPARAM) {
  // Before the first layout the window still stands where it was made.
  if (m_started) m_positionStore.SaveWindowPosition();
  return kPassOn;
}

Answer CMessageAssist::OnMinMaxInfo(WPARAM, LPARAM lParam) {
  auto* info = reinterpret_cast<MINMAXINFO*>(lParam);
  MONITORINFO monitor{};
  monitor.cbSize = sizeof monitor;
  if (!info || !GetMonitorInfoW(MonitorFromWindow(m_hWnd, MONITOR_DEFAULTTONEAREST), &monitor)) return kPassOn;
  const RECT& work = monitor.rcWork;
  info->ptMaxPosition = {work.left - monitor.rcMonitor.left, work.top - monitor.rcMonitor.top};
  info->ptMaxSize = {work.right - work.left, work.bottom - work.top};
  return Answer(0);
}

LRESULT CMessageAssist::OnNcHitTest(UINT uMsg, WPARAM wParam, LPARAM lParam, BOOL& bHandled) {
  const LRESULT edge = ResizeBorderHit(m_hWnd, lParam);
  if (edge != HTNOWHERE) return edge;
  return WindowImplBase::OnNcHitTest(uMsg, wParam, lParam, bHandled);
}

// ---- notifications and clicks ----------------------------------------------------

void CMessageAssist::Notify(TNotifyUI& msg) {
  static constexpr NotifyRoute<CMessageAssist> kNotifications[] = {
      {{L"windowinit"}, &CMessageAssist::OnWindowInit},
      {{L"itemclick"}, &CMessageAssist::OnItemClick},
  };
  Route(this, kNotifications, msg, msg);
  WindowImplBase::Notify(msg);
}

void CMessageAssist::OnItemClick(TNotifyUI& msg) {
  if (!m_list || !msg.pSender) return;
  const int index = m_list->GetItemIndex(msg.pSender);
  if (index < 0) return;
  std::lock_guard<std::recursive_mutex> guard(m_lock);
  m_list->SelectItem(index, false, false);
  if (msg.pSender->GetClass() == std::wstring(L"ListContainerElementUI")) ShowSelectedEntry();
  UpdateTabCaptions();
}

void CMessageAssist::OnClick(TNotifyUI& msg) {
  static constexpr NoCaseRoute<CMessageAssist> kClicks[] = {
      {{L"closebtn"}, &CMessageAssist::OnCloseButton}, {{L"minbtn"}, &CMessageAssist::OnMinimize},
      {{L"maxbtn"}, &CMessageAssist::OnMaximize},      {{L"restorebtn"}, &CMessageAssist::OnRestore},
      {{L"leaveMsgTab"}, &CMessageAssist::OnLeaveTab}, {{L"sysMsgTab"}, &CMessageAssist::OnSystemTab},
      {{L"close"}, &CMessageAssist::OnClose},          {{L"btnFlag"}, &CMessageAssist::OnFlag},
      {{L"btnReply"}, &CMessageAssist::OnReply},       {{L"btnDel"}, &CMessageAssist::OnDelete},
      {{L"btnMore"}, &CMessageAssist::OnMore},         {{L"btnMore2"}, &CMessageAssist::OnMore2},
  };
  if (!msg.pSender || !Route(this, kClicks, msg.pSender->GetName(), msg)) WindowImplBase::OnClick(msg);
}

void CMessageAssist::OnCloseButton(TNotifyUI&) {
  StopAnimations();
  Close();
}

void CMessageAssist::OnMinimize(TNotifyUI&) { SendMessage(WM_SYSCOMMAND, SC_MINIMIZE, 0); }
void CMessageAssist::OnMaximize(TNotifyUI&) { SendMessage(WM_SYSCOMMAND, SC_MAXIMIZE, 0); }
void CMessageAssist::OnRestore(TNotifyUI&) { SendMessage(WM_SYSCOMMAND, SC_RESTORE, 0); }
void CMessageAssist::OnClose(TNotifyUI&) { Close(); }

void CMessageAssist::OnLeaveTab(TNotifyUI&) {
  if (m_currentTab != 0) LoadTab(0);
}

void CMessageAssist::OnSystemTab(TNotifyUI&) {
  if (m_currentTab != 1) LoadTab(1);
}

void CMessageAssist::OnFlag(TNotifyUI&) {
  std::lock_guard<std::recursive_mutex> guard(m_lock);
  if (m_currentTab == 0) {
    LocalDAL::CChatRecord::SetChatMsgFlag();
    m_leaveEntries.clear();
  } else {
    CDataCenter& center = CDataCenter::Instance();
    center.SetNoticeRead(-1);
    center.SetOrderMsgRead(-1);
    center.SetSysMsgRead(-1);
    m_systemEntries.clear();
  }
  LoadTab(m_currentTab);
  TellOwnerUnread();
}

void CMessageAssist::OnReply(TNotifyUI&) {
  const MessageAssistItemInfo* entry = SelectedEntry();
  if (!entry) return;
  const std::wstring pin = entry->value;
  if (m_owner) ::SendMessageW(m_owner, WM_ASSIST_OPEN_CHAT, reinterpret_cast<WPARAM>(pin.c_str()), entry->kind == 1 ? 1 : 2);
  RemoveSelectedEntry();
}

void CMessageAssist::OnDelete(TNotifyUI&) { RemoveSelectedEntry(); }

void CMessageAssist::OnMore(TNotifyUI&) { OpenMsgManager(L"", -1, 0); }

void CMessageAssist::OnMore2(TNotifyUI&) {
  const MessageAssistItemInfo* entry = SelectedEntry();
  if (!entry) return;
  if (entry->kind == kAssistNotices) {
    OpenMsgManager(L"", -1, 1);
  } else if (entry->kind == kAssistOrders) {
    OpenMsgManager(L"", -1, 2);
  } else if (entry->kind == kAssistUnified) {
    OpenMsgManager(entry->value, entry->number, 3);
  } else {
    OpenMsgManager(entry->value, -1, 0);
  }
}
