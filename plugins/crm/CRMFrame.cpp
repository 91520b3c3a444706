/*
 * Runs the CRM panel: it builds the controls from a skin, asks the service client for queue, case,
 * log, rework and work-order data, and keeps or shows what comes back. Answers leave the client
 * through a courier, are copied to the heap and go by blocking window message to a hidden window,
 * whose procedure passes them to the panel. There a table picks the handler by answer kind, much
 * as another table picks one for a click by control name. The work number has to be known before
 * the queue is loaded or an order opened. The open event is the shared state: several handlers
 * compare an answer's key with its order or case id and drop what belongs to another one.
 */
#include "plugins/crm/CRMFrame.h"

#include "windows.h"
#include "shlobj.h"

#include <atomic>

#include "app/RunLog.h"
#include "app/StringConvert.h"
#include "model/JsonAdapter.h"
#include "plugins/crm/CaseSummaryCache.h"
#include "plugins/crm/CrmSkin.h"
#include "plugins/crm/CrmUtil.h"
#include "ui/main/MessageBox.h"

using namespace Trostel;

namespace {

// The one live panel: Instance() sets it and the destructor clears it, so a later Instance()
// builds a new panel after the host destroyed the old one.
CCRMFrame* g_frame = nullptr;
// The panel's hidden window while it lives; workers read it without the panel.
std::atomic<HWND> g_messageWindow{nullptr};

// The service client's listener: it outlives the panel, which the host
// destroys while workers may still be delivering, so it never touches it.
class CrmResultCourier : public ICrmDataListener {
 public:
  void OnCrmData(const std::string& response, int kind, const std::wstring& key,
                 const std::wstring& pendingKey) override {
    CCRMFrame::SendToPanel(response, kind, key, pendingKey);
  }
};

const wchar_t kMessageWindowClass[] = L"CRM-04B7-4c2f-A6D7-4F90C1B7B9A6";
const wchar_t kSelectedColor[] = L"#FFD1E9F3";
constexpr LRESULT kResultHandled = 1;

LRESULT CALLBACK CrmMessageWndProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  auto* frame = reinterpret_cast<CCRMFrame*>(GetWindowLongPtrW(window, GWLP_USERDATA));
  // The user data is set only after CreateWindowExW returns, so the messages sent during creation
  // find null here and get default handling.
  if (!frame) return DefWindowProcW(window, message, wParam, lParam);
  // A return of 0 is not kResultHandled, so a WM_CRM_DATA message that stops here stays with its
  // sender, who deletes it.
  if (!IsWindow(frame->GetMessageWindow())) return 0;
  if (message == WM_MENU_ITEM_CLICK && lParam != 0) {
    frame->OnMenuItemClick(reinterpret_cast<CControlUI*>(lParam));
  } else if (message == WM_CRM_DATA) {
    auto* data = reinterpret_cast<CrmDataMessage*>(lParam);
    frame->HandleCrmResult(*data);
    delete data;
    // Tells the sender the message is gone: a send that reached no window
    // returns 0 and leaves it to the sender.
    return kResultHandled;
  }
  return DefWindowProcW(window, message, wParam, lParam);
}

HINSTANCE LibraryModule() { return GetModuleHandleW(L"Tolvane.dll"); }

}  // namespace

void CrmMessageBox(const std::wstring& text, const std::wstring& /*caption*/) {
  // The program's own box; it carries its own caption.
  ShowMessageBox(nullptr, text.c_str(), MB_OK);
}

// The manager counts only for the call that creates the panel; later calls return the existing one
// and ignore their argument.
CCRMFrame* CCRMFrame::Instance(CPaintManagerUI* manager) {
  if (!g_frame) g_frame = new CCRMFrame(manager);
  return g_frame;
}

CCRMFrame* CCRMFrame::Existing() { return g_frame; }

CCRMFrame::CCRMFrame(CPaintManagerUI* manager) {
  // Without a skin the constructor stops here: no controls are bound, no message window exists and
  // the client is not started from here.
  if (!LoadSkin(manager)) return;
  // Bound before the summaries, whose menu enables its button.
  BindControls();
  // Must come before the first query: while there is no window, SendToPanel drops each answer.
  CreateMessageWindow();
  CCrmClient& client = CCrmClient::Instance();
  // The client may still run from an earlier panel. Its courier needs no replacement, since it
  // looks up the current window for each answer instead of keeping a panel.
  if (!client.IsStarted()) {
    static CrmResultCourier* courier = new CrmResultCourier();
    client.Start(courier);
  }
  CrmCaseSummaryResult cached;
  // A cached copy that reports success saves the request. Otherwise the client is asked, and
  // OnEventSummaryResult fills both the menu and the cache for the next panel.
  if (LoadCaseSummaryCache(CaseSummaryFileName(), cached) && cached.result.Succeeded()) {
    BuildSummaryMenu(cached.items);
  } else {
    client.QueryEventSummaryResult();
  }
  OpenErrorLog();
}

CCRMFrame::~CCRMFrame() {
  if (g_frame == this) g_frame = nullptr;
  // Cleared before the window is destroyed, so workers that look from now on drop their answer.
  // One that has already read the handle gets 0 back from its send and deletes the message itself.
  g_messageWindow = nullptr;
  if (m_messageWindow) DestroyWindow(m_messageWindow);
  m_messageWindow = nullptr;
}

// On success the skin's root is the control added to this panel, and Find() relies on it being
// item 0.
bool CCRMFrame::LoadSkin(CPaintManagerUI* manager) {
  const char* text = CrmSkinText();
  if (!text || !*text) return false;
  const std::wstring skin = Utf8ToWide(std::string(text));
  CControlUI* root = m_builder.Create(STRINGorID(skin.c_str()), nullptr, nullptr, manager, nullptr);
  if (!root) return false;
  Add(root);
  return true;
}

void CCRMFrame::CreateMessageWindow() {
  WNDCLASSEXW windowClass{};
  windowClass.cbSize = sizeof(windowClass);
  windowClass.lpfnWndProc = CrmMessageWndProc;
  windowClass.hInstance = LibraryModule();
  windowClass.lpszClassName = kMessageWindowClass;
  // The result is not checked because the class stays registered after an earlier panel;
  // registering it again fails, yet the window can still be created from it.
  RegisterClassExW(&windowClass);
  m_messageWindow = CreateWindowExW(0, kMessageWindowClass, L"", 0, 0, 0, 0, 0, HWND_MESSAGE, nullptr,
                                    LibraryModule(), nullptr);
  if (m_messageWindow) SetWindowLongPtrW(m_messageWindow, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(this));
  // Published last, after the user data is in place. A worker that saw the window earlier would
  // have its answer met by default handling and lost.
  g_messageWindow = m_messageWindow;
}

CControlUI* CCRMFrame::Find(const wchar_t* name) const {
  // The panel's own tree first: the host's manager holds other windows' names.
  if (GetCount() > 0) {
    if (auto* root = static_cast<CContainerUI*>(GetItemAt(0)->GetInterface(L"Container"))) {
      if (CControlUI* found = root->FindSubControl(name)) return found;
    }
  }
  return m_pManager ? m_pManager->FindControl(name) : nullptr;
}

// The methods that use these members test them for null first; keep to that when adding a control,
// as the panel also lives on when its skin did not load.
void CCRMFrame::BindControls() {
  Bind(m_cbSynOrder, L"cbSynOrder");
  Bind(m_lbCommonTips, L"lbCommonTips");
  Bind(m_btnEventDetail, L"btnEventDetail");
  Bind(m_btnPersonalQueue, L"btnPersonalQueue");
  Bind(m_btnRefresh, L"btnRefresh");
  Bind(m_mainTab, L"MainTab");
  Bind(m_lbDetailEventNum, L"lbDetailEventNum");
  Bind(m_lbDetailOrderNum, L"lbDetailOrderNum");
  Bind(m_lbDetailEventState, L"lbDetailEventState");
  Bind(m_lbDetailEventSource, L"lbDetailEventSource");
  Bind(m_lbDetailEventOwner, L"lbDetailEventOwner");
  Bind(m_btnOrderLog, L"btnOrderLog");
  Bind(m_btnWebLeaveMsg, L"btnWebLeaveMsg");
  Bind(m_btnOrderRework, L"btnOrderRework");
  Bind(m_btnWOS, L"btnWOS");
  Bind(m_logTab, L"LogTab");
  Bind(m_lbAddToLogsTips, L"lbAddToLogsTips");
  Bind(m_lbSaveTips, L"lbSaveTips");
  Bind(m_lbCaseSummary, L"lbCaseSummary");
  Bind(m_btnSelectCaseSummary, L"btnSelectCaseSummary");
  Bind(m_btnSave, L"btnSave");
  Bind(m_btnSaveClose, L"btnSaveClose");
  Bind(m_btnAddToLogs, L"btnAddToLogs");
}

void CCRMFrame::OpenErrorLog() {
  const std::wstring folder = GetModuleDirectory() + L"CRMLog/";
  const DWORD attributes = GetFileAttributesW(folder.c_str());
  // INVALID_FILE_ATTRIBUTES has all bits set, so the directory bit alone would also be found for a
  // path that does not exist.
  const bool exists = attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY);
  // SHCreateDirectory also makes missing parent folders. If it fails, m_log is not set here, and
  // LogCrmError writes nothing while it is null.
  if (!exists && SHCreateDirectory(nullptr, folder.c_str()) != ERROR_SUCCESS) return;
  // The plug-in's own log for the life of the process: the panel goes
  // with the workbench while answers may still be on their way.
  static CRunLog* log = new CRunLog();
  log->Open(WideStringToUtf8(folder).c_str());
  m_log = log;
}

void CCRMFrame::LogCrmError(const std::wstring& text) {
  if (!m_log || !m_log->Enabled(LOG_ERROR)) return;
  // An answer without any error text says only that the request failed.
  const std::string line = WideStringToUtf8(text.empty() ? std::wstring(L"http error!") : text);
  // The lock spans head, text and line end, so that lines written by other threads cannot land
  // between them.
  m_log->Lock();
  m_log->WriteHead("CRMFrame", LOG_ERROR, 2134).WriteString(line).EndLine();
  m_log->Unlock();
}

void CCRMFrame::OnCrmData(const std::string& response, int kind, const std::wstring& key,
                          const std::wstring& pendingKey) {
  SendToPanel(response, kind, key, pendingKey);
}

void CCRMFrame::SendToPanel(const std::string& response, int kind, const std::wstring& key,
                            const std::wstring& pendingKey) {
  // Read once into a local, so the null test and the send use the same handle even if the panel
  // clears the shared one in between.
  HWND window = g_messageWindow;
  if (!window) return;
  auto* message = new CrmDataMessage{response, kind, key, pendingKey};
  // Blocks until the UI thread handled and deleted it; the pending key is
  // released by the client once this returns. A window that is gone (or a
  // UI thread that stopped) never saw it.
  if (SendMessageW(window, WM_CRM_DATA, 1, reinterpret_cast<LPARAM>(message)) != kResultHandled) delete message;
}

// The waiter's account is taken once: after a non-empty KefuPin has been stored, later values are
// ignored. OrderID is looked at only when UserPin is present too, so an order without a customer
// opens nothing.
void CCRMFrame::ApplyParams(const PluginParamMap& params) {
  if (m_waiterAccount.empty()) {
    auto pin = params.find(L"KefuPin");
    if (pin == params.end()) {
      CrmMessageBox(L"CRM插件需要设置客服用户名", L"CRM提示");
    } else {
      m_waiterAccount = pin->second;
      CCrmClient::Instance().QueryWorkNoByPin(m_waiterAccount);
    }
  }
  auto user = params.find(L"UserPin");
  if (user == params.end()) return;
  m_customerAccount = user->second;
  auto order = params.find(L"OrderID");
  if (order != params.end()) OpenByOrderId(order->second);
}

// Tells whether an answer concerns what is open now. Request keys are ids strung together without
// a separator, so a prefix test can mislead: case 12 with employee 345 gives a key starting with
// 12345, which also begins with case 123. The subject noted when the request was made settles it,
// and the prefix is used only when nothing was noted. An empty openField accepts every answer.
bool CCRMFrame::Belongs(int kind, const std::wstring& key, const std::wstring& openField) {
  auto it = m_requestSubjects.find({kind, key});
  if (it != m_requestSubjects.end()) {
    // Copied, not referenced, because the erase on the next line destroys the string in the map.
    // Each note serves one answer.
    const std::wstring subject = it->second;
    m_requestSubjects.erase(it);
    return openField.empty() || subject == openField;
  }
  return key.compare(0, openField.size(), openField) == 0;
}

// The common path of most handlers: parse into a fresh record, then either pass it on or report
// the failure. Record is deduced from the parse function, so its second parameter decides the type
// the callback receives.
template <class Record, class OnSuccess>
void CCRMFrame::Apply(const Json::Value& root, void (*parse)(const Json::Value&, Record&), const wchar_t* failure,
                      OnSuccess&& onSuccess) {
  Record record;
  parse(root, record);
  if (record.result.Succeeded()) {
    onSuccess(record);
  } else {
    ShowFailure(failure, record.result.errorMsg);
  }
}

// Called from the window procedure, so it runs on the thread that created the window while the
// sending worker waits. Text that is not valid JSON is dropped without a notice. A new answer kind
// needs a row in the table below.
void CCRMFrame::HandleCrmResult(const CrmDataMessage& message) {
  m_resultThreads.insert(GetCurrentThreadId());
  Json::Value root;
  if (!JsonRule::Parse(message.json, root)) return;
  // CRM_SET_READED's answer needs nothing.
  static constexpr RouteRow<int, ResultHandler> kResults[] = {
      {CRM_WORKNO, &CCRMFrame::OnWorkNumberResult},
      {CRM_PRIVATE_QUEUE, &CCRMFrame::OnQueueResult},
      {CRM_EVENT_SUMMARY, &CCRMFrame::OnEventSummaryResult},
      {CRM_CASE_AND_LOG, &CCRMFrame::OnCaseDetailResult},
      {CRM_WEB_MESSAGE, &CCRMFrame::OnWebMessageResult},
      {CRM_WEB_MESSAGE_DETAIL, &CCRMFrame::OnWebMessageDetailResult},
      {CRM_REWORK, &CCRMFrame::OnReworkResult},
      {CRM_SAVE_LOG, &CCRMFrame::OnSaveLogResult},
      {CRM_CLOSE_AND_SAVE, &CCRMFrame::OnCloseAndSaveResult},
      {CRM_QUERY_LOGS, &CCRMFrame::OnOrderLogResult},
      {CRM_CASES_BY_ORDER, &CCRMFrame::OnOrderCasesResult},
      {CRM_WOS_MAIN, &CCRMFrame::OnWorkOrderResult},
      {CRM_WOS_SUB, &CCRMFrame::OnWorkOrderResult},
      {CRM_WOS_DETAIL, &CCRMFrame::OnWorkOrderResult},
  };
  Route(this, kResults, message.kind, message, root);
}

void CCRMFrame::OnWorkNumberResult(const CrmDataMessage& message, const Json::Value& root) {
  CrmWorkNoResult result;
  ParseWorkNoResult(root, result);
  if (result.result.Succeeded()) {
    m_workNumber = result.workNo;
    // The queue could not be asked for earlier, since its request carries the work number.
    RequestQueuePage();
  } else if (m_workNumberRetries >= 3) {
    ShowFailure(L"未能成功获取客服工号信息，CRM初始化失败。", result.result.errorMsg);
  } else {
    CCrmClient& client = CCrmClient::Instance();
    // This handler runs inside the client's blocking send, and the client releases the key only
    // after that returns. The same request is therefore still pending here and has to be released
    // before it is repeated.
    client.ReleasePending(CRM_WORKNO, message.key);
    ++m_workNumberRetries;
    client.QueryWorkNoByPin(m_waiterAccount);
  }
}

void CCRMFrame::OnQueueResult(const CrmDataMessage&, const Json::Value& root) {
  CrmPrivateQueueResult result;
  ParsePrivateQueueResult(root, result);
  if (result.result.Succeeded()) {
    ShowQueuePage(result);
  } else {
    // OnRefreshButton disables the button before asking, so a disabled button marks this answer as
    // the result of a refresh. The state must be read before the button is enabled again below.
    const bool refreshing = m_btnRefresh && !m_btnRefresh->IsEnabled();
    ShowFailure(refreshing ? L"刷新个人队列数据失败。" : L"获取个人队列数据失败。", result.result.errorMsg);
  }
  if (m_btnRefresh) m_btnRefresh->SetEnabled(true);
}

void CCRMFrame::OnEventSummaryResult(const CrmDataMessage&, const Json::Value& root) {
  Apply(root, ParseEventSummaryResult, L"获取事件摘要失败。", [this](const CrmCaseSummaryResult& result) {
    SaveCaseSummaryCache(CaseSummaryFileName(), result);
    BuildSummaryMenu(result.items);
  });
}

void CCRMFrame::OnCaseDetailResult(const CrmDataMessage&, const Json::Value& root) {
  Apply(root, ParseCaseDetail, L"获取事件详细信息失败。", [this](const CrmCaseDetail& result) {
    // The whole event is replaced. From here on, the handlers that compare keys do so with the
    // order and case id of this one.
    m_openEvent = result;
    ShowEventDetail();
  });
}

void CCRMFrame::OnWebMessageResult(const CrmDataMessage& message, const Json::Value& root) {
  if (message.key != m_openEvent.orderID) return;
  Apply(root, ParseWebMessageResult, L"获取事件网页留言失败。",
        [this](const CrmWebMessageResult& result) { ShowWebMessages(result); });
}

void CCRMFrame::OnWebMessageDetailResult(const CrmDataMessage& message, const Json::Value& root) {
  Apply(root, ParseWebMessageDetailResult, L"获取网页留言详细信息失败。",
        [&](const CrmWebMessageDetailResult& result) { FillWebMessageDetails(message.key, result); });
}

void CCRMFrame::OnReworkResult(const CrmDataMessage& message, const Json::Value& root) {
  // A rework key is the order id followed by the page number, for example 772 for page 2 of order
  // 77, so comparing it with the order id for equality would never match.
  if (!Belongs(CRM_REWORK, message.key, m_openEvent.orderID)) return;
  Apply(root, ParseReworkResult, L"获取事件返修单信息失败。",
        [this](const CrmReworkResult& result) { ShowReworks(result); });
}

void CCRMFrame::OnSaveLogResult(const CrmDataMessage& message, const Json::Value& root) {
  if (m_btnAddToLogs) m_btnAddToLogs->SetEnabled(true);
  if (Belongs(CRM_SAVE_LOG, message.key, m_openEvent.caseID)) ShowOutcome(m_lbAddToLogsTips, root);
}

void CCRMFrame::OnCloseAndSaveResult(const CrmDataMessage& message, const Json::Value& root) {
  if (Belongs(CRM_CLOSE_AND_SAVE, message.key, m_openEvent.caseID)) ShowOutcome(m_lbSaveTips, root);
}

void CCRMFrame::OnOrderLogResult(const CrmDataMessage& message, const Json::Value& root) {
  if (message.key != m_openEvent.orderID) return;
  Apply(root, ParseOrderLogResult, L"查询订单日志失败。",
        [this](const CrmOrderLogResult& result) { FillOrderLogs(result); });
}

void CCRMFrame::OnOrderCasesResult(const CrmDataMessage&, const Json::Value& root) {
  Apply(root, ParseOrderCasesResult, L"查询工单列表失败。",
        [this](const CrmOrderCasesResult& result) { FillWorkOrderEvents(result); });
}

// The three work-order kinds share one answer.
void CCRMFrame::OnWorkOrderResult(const CrmDataMessage& message, const Json::Value& root) {
  Apply(root, ParseWorkOrderResult, L"查询工单信息失败。", [&](const CrmWorkOrderResult& result) {
    if (message.kind == CRM_WOS_MAIN) {
      FillMainWorkOrders(message.key, result);
    } else if (message.kind == CRM_WOS_DETAIL) {
      FillWorkOrderSteps(message.key, 2, result);
    } else if (result.type == 1) {
      FillWorkOrderSteps(message.key, 1, result);
    } else if (result.type == 2) {
      FillSubWorkOrders(message.key, result);
    }
  });
}

// Success clears and hides the label, so an error from an earlier attempt does not stay on screen;
// a failure shows the service's own text.
void CCRMFrame::ShowOutcome(CLabelUI* label, const Json::Value& root) {
  CrmResult result;
  ParseCrmResult(root, result);
  if (!label) return;
  label->SetText(result.Succeeded() ? L"" : result.errorMsg.c_str());
  label->SetVisible(!result.Succeeded());
}

// The user sees only the general text; the service's error message goes to the log.
void CCRMFrame::ShowFailure(const std::wstring& text, const std::wstring& errorMsg) {
  if (m_lbCommonTips) {
    m_lbCommonTips->SetVisible(true);
    m_lbCommonTips->SetText(text.c_str());
  }
  LogCrmError(errorMsg);
}

// Asks for the page in m_queuePage, so a refresh stays on the current page while switching back to
// the queue tab starts at page 1.
void CCRMFrame::RequestQueuePage() {
  CCrmClient::Instance().QueryPrivateQueueResult(m_workNumber, m_queuePage, m_queuePageSize);
}

void CCRMFrame::SetBkColor(CControlUI* control, LPCTSTR color) {
  if (control) control->SetAttribute(L"bkcolor", color);
}

void CCRMFrame::ShowPage(int page) {
  if (!m_mainTab) return;
  if (page == 1) {
    if (m_mainTab->GetCurSel() != 1) m_mainTab->SelectItem(1);
    SetBkColor(m_btnPersonalQueue, L"#00D1E9F3");
    SetBkColor(m_btnEventDetail, kSelectedColor);
    if (m_btnRefresh) m_btnRefresh->SetVisible(false);
    return;
  }
  // The queue is reloaded only on a real change of tab; clicking the button of the tab already
  // open sends nothing. Without a work number the request is left to OnWorkNumberResult.
  if (m_mainTab->GetCurSel() != 0) {
    m_mainTab->SelectItem(0);
    if (!m_workNumber.empty()) {
      m_queuePage = 1;
      RequestQueuePage();
    }
  }
  SetBkColor(m_btnPersonalQueue, kSelectedColor);
  SetBkColor(m_btnEventDetail, L"#00D1E9F3");
  if (m_btnRefresh) m_btnRefresh->SetVisible(true);
}

// Pages 0 to 3 follow the order of the button array below. Web messages and reworks are fetched
// when their tab is first opened; the loaded flags are set only by a successful answer, so opening
// the tab again after a failure asks again.
void CCRMFrame::ShowLogTab(int page) {
  if (!m_logTab || page < 0 || page > 3) return;
  m_logTab->SelectItem(page);
  if (m_btnOrderLog) m_btnOrderLog->SetAttribute(L"align", page == 0 ? L"center" : L"left");
  CButtonUI* const buttons[] = {m_btnOrderLog, m_btnWebLeaveMsg, m_btnOrderRework, m_btnWOS};
  for (int i = 0; i < 4; ++i) SetBkColor(buttons[i], i == page ? kSelectedColor : L"#00000000");
  const std::wstring& orderId = m_openEvent.orderID;
  if (page == 1 && !m_leaveMessagesLoaded && !orderId.empty()) {
    CCrmClient::Instance().QueryWebMessage(orderId);
  } else if (page == 2 && !m_reworksLoaded && !orderId.empty()) {
    RequestReworks(1);
  }
}

void CCRMFrame::RequestReworks(int page) {
  m_reworkPage = page;
  // The request is sent with the pin "1" when no customer account is known.
  const std::wstring pin = m_customerAccount.empty() ? std::wstring(L"1") : m_customerAccount;
  const std::wstring& orderId = m_openEvent.orderID;
  // Noted before the request goes out, so that Belongs() finds the order when the answer arrives.
  // The key has to equal the one that comes back with the answer.
  m_requestSubjects[{CRM_REWORK, orderId + ToDecimalWString(page)}] = orderId;
  CCrmClient::Instance().QueryReWork(orderId, pin, page, m_reworkPageSize);
}

void CCRMFrame::RequestSaveLog(const CrmLogInfo& info) {
  // The key is case, employee and order in this order; any change here must keep it equal to the
  // key of the answer, or Belongs() falls back to the prefix test.
  m_requestSubjects[{CRM_SAVE_LOG, info.caseId + info.employeeCode + info.orderId}] = info.caseId;
  CCrmClient::Instance().SaveLogInfo(info);
}

void CCRMFrame::RequestCloseAndSave(int operateType, int outlineOneId, int outlineTwoId) {
  const CrmCaseDetail& open = m_openEvent;
  m_saveOperation = operateType;
  // Case 12 with outlines 3 and 4 and employee 56 gives the key 123456. The operation type is not
  // part of it, so two requests that differ only in that share one note.
  m_requestSubjects[{CRM_CLOSE_AND_SAVE, open.caseID + ToDecimalWString(outlineOneId) +
                                             ToDecimalWString(outlineTwoId) + open.employeeCode}] = open.caseID;
  CCrmClient::Instance().CloseAndSaveResult(open.caseID, open.employeeCode, operateType, outlineOneId,
                                            outlineTwoId);
}

// Routes a click by the sender's control name. A new button needs a row here with the name it has
// in the skin.
bool CCRMFrame::OnClick(TNotifyUI& msg) {
  if (!msg.pSender) return false;
  // Queue and rework paging, the summary menu and the portal link arrive
  // with their views: their buttons are taken and do nothing yet.
  static constexpr RouteRow<NoCaseName, void (CCRMFrame::*)(TNotifyUI&)> kClicks[] = {
      {{L"btnSave"}, &CCRMFrame::OnSaveButton},
      {{L"btnSaveClose"}, &CCRMFrame::OnSaveCloseButton},
      {{L"btnReturn"}, &CCRMFrame::OnPersonalQueueButton},
      {{L"btnAddToLogs"}, &CCRMFrame::OnAddToLogsButton},
      {{L"btnPrePage"}, &CCRMFrame::OnNotYetButton},
      {{L"btnFirstPage"}, &CCRMFrame::OnNotYetButton},
      {{L"btnLastPage"}, &CCRMFrame::OnNotYetButton},
      {{L"btnNextPage"}, &CCRMFrame::OnNotYetButton},
      {{L"btnTurnPage"}, &CCRMFrame::OnNotYetButton},
      {{L"btnRefresh"}, &CCRMFrame::OnRefreshButton},
      {{L"btnReworkPrePage"}, &CCRMFrame::OnNotYetButton},
      {{L"btnReworkFirstPage"}, &CCRMFrame::OnNotYetButton},
      {{L"btnReworkLastPage"}, &CCRMFrame::OnNotYetButton},
      {{L"btnReworkNextPage"}, &CCRMFrame::OnNotYetButton},
      {{L"btnReworkTurnPage"}, &CCRMFrame::OnNotYetButton},
      {{L"btnPersonalQueue"}, &CCRMFrame::OnPersonalQueueButton},
      {{L"btnEventDetail"}, &CCRMFrame::OnEventDetailButton},
      {{L"btnOrderLog"}, &CCRMFrame::OnOrderLogButton},
      {{L"btnWebLeaveMsg"}, &CCRMFrame::OnWebLeaveMessageButton},
      {{L"btnOrderRework"}, &CCRMFrame::OnOrderReworkButton},
      {{L"btnWOS"}, &CCRMFrame::OnWorkOrdersButton},
      {{L"btnSelectCaseSummary"}, &CCRMFrame::OnNotYetButton},
      {{L"lbDetailEventNum"}, &CCRMFrame::OnNotYetButton},
  };
  return Route(this, kClicks, msg.pSender->GetName(), msg);
}

void CCRMFrame::OnSaveButton(TNotifyUI&) { SaveEvent(1); }
void CCRMFrame::OnSaveCloseButton(TNotifyUI&) { SaveEvent(3); }
void CCRMFrame::OnAddToLogsButton(TNotifyUI&) { AddToLogs(); }
void CCRMFrame::OnNotYetButton(TNotifyUI&) {}
void CCRMFrame::OnPersonalQueueButton(TNotifyUI&) { ShowPage(0); }
void CCRMFrame::OnEventDetailButton(TNotifyUI&) { ShowPage(1); }
void CCRMFrame::OnOrderLogButton(TNotifyUI&) { ShowLogTab(0); }
void CCRMFrame::OnWebLeaveMessageButton(TNotifyUI&) { ShowLogTab(1); }
void CCRMFrame::OnOrderReworkButton(TNotifyUI&) { ShowLogTab(2); }
void CCRMFrame::OnWorkOrdersButton(TNotifyUI&) { ShowLogTab(3); }

// Without a work number the button repeats the login step instead of loading the queue. Since the
// retry count is kept, once three retries are used up a single further failure is shown at once.
void CCRMFrame::OnRefreshButton(TNotifyUI&) {
  if (!m_workNumber.empty()) {
    // Stays disabled until the queue answer arrives, which blocks a second click and tells
    // OnQueueResult which failure text to use.
    if (m_btnRefresh) m_btnRefresh->SetEnabled(false);
    if (m_lbCommonTips) m_lbCommonTips->SetVisible(false);
    RequestQueuePage();
  } else if (!m_waiterAccount.empty()) {
    // Its failure goes through the retry rule, whose count is never reset.
    CCrmClient::Instance().ReleasePending(CRM_WORKNO, m_waiterAccount);
    CCrmClient::Instance().QueryWorkNoByPin(m_waiterAccount);
  }
}

// ---- views ------------------------------------------------------------------------------------
// What each result delivers is kept here; the rows and texts of the views
// are drawn by their own code.

void CCRMFrame::ShowQueuePage(const CrmPrivateQueueResult& result) { m_queuePageCount = result.totalPage; }

// Opens an order by its number. It needs the work number, which goes into the case query, and
// clears the old view before asking so that the answers fill an empty one.
void CCRMFrame::OpenByOrderId(const std::wstring& orderId) {
  if (m_workNumber.empty()) {
    CrmMessageBox(m_waiterAccount.empty() ? std::wstring(L"CRM插件需要设置客服用户名")
                                          : L"未获取到客服“" + m_waiterAccount + L"”的工号",
                  L"CRM提示");
    return;
  }
  const size_t first = orderId.find_first_not_of(L' ');
  // True for an empty string as well as for one made of spaces only. Past this point a non-space
  // character exists, so the search from the end below always finds one.
  if (first == std::wstring::npos) {
    CrmMessageBox(L"订单号不能为空", L"CRM提示");
    return;
  }
  // For "  77 " first is 2 and the last non-space is at 3, so 3 - 2 + 1 = 2 characters are kept:
  // "77". Only spaces are trimmed, not tabs.
  const std::wstring order = orderId.substr(first, orderId.find_last_not_of(L' ') - first + 1);
  ClearEventDetail();
  ShowPage(1);
  CCrmClient& client = CCrmClient::Instance();
  client.QueryCaseAndLog(order, 1, m_workNumber);
  client.QryCasesByOrderId(order);
}

void CCRMFrame::ClearEventDetail() {
  // Resetting the flags makes ShowLogTab fetch web messages and reworks again for the next event.
  m_leaveMessagesLoaded = m_reworksLoaded = false;
  for (CControlUI* text : std::initializer_list<CControlUI*>{m_lbDetailEventNum, m_lbDetailOrderNum,
                                                             m_lbDetailEventState, m_lbDetailEventSource,
                                                             m_lbDetailEventOwner}) {
    if (text) text->SetText(L"");
  }
  const std::pair<CControlUI*, const wchar_t*> captions[] = {
      {m_btnOrderLog, L"订单日志"}, {m_btnWebLeaveMsg, L"网页留言"}, {m_btnOrderRework, L"订单返修单"}, {m_btnWOS, L"工单"}};
  for (const auto& [button, caption] : captions) {
    if (button) button->SetText(caption);
  }
  for (CControlUI* tips : std::initializer_list<CControlUI*>{m_lbAddToLogsTips, m_lbSaveTips, m_lbCommonTips}) {
    if (tips) tips->SetVisible(false);
  }
  for (const wchar_t* name : {L"CRMOrderLogRoot", L"CRMLeaveMsgRoot", L"CRMOrderReworkRoot", L"WOSRoot"}) {
    if (auto* root = static_cast<CContainerUI*>(Find(name))) root->RemoveAll();
  }
  // These maps hold plain pointers to rows in the trees emptied above, so they must be cleared
  // together with them, or later answers would reach rows that are gone.
  m_leaveMessageGroups.clear();
  m_eventRows.clear();
  m_mainWorkOrderRows.clear();
  m_subWorkOrderRows.clear();
  if (m_lbCaseSummary) {
    m_lbCaseSummary->SetText(L"");
    m_lbCaseSummary->SetUserData(L"");
  }
  for (CControlUI* button : std::initializer_list<CControlUI*>{m_btnSelectCaseSummary, m_btnSave, m_btnSaveClose,
                                                               m_btnAddToLogs}) {
    if (button) button->SetEnabled(false);
  }
  if (m_cbSynOrder) m_cbSynOrder->Selected(true);
}

void CCRMFrame::ShowEventDetail() {
  const CrmCaseDetail& open = m_openEvent;
  if (m_lbDetailEventNum) {
    m_lbDetailEventNum->SetText((L"{u}" + open.caseID + L"{/u}").c_str());
    // The label text carries underline marks, so the plain case id is kept in the user data.
    m_lbDetailEventNum->SetUserData(open.caseID.c_str());
  }
  const std::pair<CControlUI*, const std::wstring*> texts[] = {{m_lbDetailOrderNum, &open.orderID},
                                                                {m_lbDetailEventState, &open.caseStatus},
                                                                {m_lbDetailEventSource, &open.caseSource},
                                                                {m_lbDetailEventOwner, &open.caseOwner}};
  for (const auto& [control, text] : texts) {
    if (control) control->SetText(text->c_str());
  }
  ShowPage(1);
}

void CCRMFrame::BuildSummaryMenu(const std::vector<CrmCaseSummary>& items) {
  for (const CrmCaseSummary& item : items) m_summaryIndex.emplace(item.id, item);
  // Enabled even when the list is empty. The member must be bound by then, which is why the
  // constructor binds the controls first.
  if (m_btnSelectCaseSummary) m_btnSelectCaseSummary->SetEnabled(true);
}

void CCRMFrame::OnMenuItemClick(CControlUI* /*element*/) {}

void CCRMFrame::SaveEvent(int operateType) { m_saveOperation = operateType; }

void CCRMFrame::AddToLogs() {}

// The caller has already checked that the answer belongs to the open order, so the log can go
// straight into the open event.
void CCRMFrame::FillOrderLogs(const CrmOrderLogResult& result) {
  m_openEvent.orderLogCount = result.orderLogCount;
  m_openEvent.orderLog = result.orderLog;
}

// The flag keeps ShowLogTab from asking again until ClearEventDetail resets it.
void CCRMFrame::ShowWebMessages(const CrmWebMessageResult& /*result*/) { m_leaveMessagesLoaded = true; }

void CCRMFrame::FillWebMessageDetails(const std::wstring& /*ids*/, const CrmWebMessageDetailResult& /*result*/) {}

void CCRMFrame::ShowReworks(const CrmReworkResult& result) {
  m_reworksLoaded = true;
  m_reworkTotal = result.totalItem;
}

namespace {

// Creates a row that carries its id as user data. Once added, it belongs to the parent's tree, so
// the maps that keep the returned pointer do not own it. Without a parent the row is still created
// and returned.
CControlUI* NewRow(CContainerUI* parent, const std::wstring& id) {
  auto* row = new CVerticalLayoutUI();
  row->SetUserData(id.c_str());
  if (parent) parent->Add(row);
  return row;
}

}  // namespace

void CCRMFrame::FillWorkOrderEvents(const CrmOrderCasesResult& result) {
  auto* root = static_cast<CContainerUI*>(Find(L"WOSRoot"));
  if (root) root->RemoveAll();
  // Main order rows sit inside event rows and sub order rows inside main ones, so emptying the
  // root removes all three levels and none of the maps may keep its pointers.
  m_eventRows.clear();
  m_mainWorkOrderRows.clear();
  m_subWorkOrderRows.clear();
  // If an event id occurs twice, both rows are added but the map keeps the later one, which then
  // receives the main orders.
  for (const CrmEventItem& item : result.cases) m_eventRows[item.eventId] = NewRow(root, item.eventId);
}

void CCRMFrame::FillMainWorkOrders(const std::wstring& caseId, const CrmWorkOrderResult& result) {
  auto event = m_eventRows.find(caseId);
  // The list may have been rebuilt since the request was made; an answer for an event no longer
  // listed is dropped.
  if (event == m_eventRows.end()) return;
  // The cast holds because NewRow creates each row as a vertical layout, which is a container.
  // Another row type would have to be a container too.
  auto* parent = static_cast<CContainerUI*>(event->second);
  for (const CrmWorkOrder& order : result.workOrders) m_mainWorkOrderRows[order.mainId] = NewRow(parent, order.mainId);
}

// Finds its parent among the rows made by FillMainWorkOrders, so the main orders must have arrived
// first; otherwise the answer is dropped.
void CCRMFrame::FillSubWorkOrders(const std::wstring& mainId, const CrmWorkOrderResult& result) {
  auto main = m_mainWorkOrderRows.find(mainId);
  if (main == m_mainWorkOrderRows.end()) return;
  auto* parent = static_cast<CContainerUI*>(main->second);
  // By the sub work order's own id: its detail answers carry only that id.
  for (const CrmWorkOrder& order : result.workOrders) m_subWorkOrderRows[order.wosId] = NewRow(parent, order.wosId);
}

// Level 1 looks the key up among main orders, any other level among sub orders.
void CCRMFrame::FillWorkOrderSteps(const std::wstring& key, int level, const CrmWorkOrderResult& result) {
  const auto& rows = level == 1 ? m_mainWorkOrderRows : m_subWorkOrderRows;
  auto row = rows.find(key);
  if (row == rows.end()) return;
  // Only the number of steps is kept, as the row's tag: an answer with four steps sets it to 4.
  row->second->SetTag(result.steps.size());
}
