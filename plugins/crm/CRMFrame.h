// The CRM panel: the root control the plug-in hands to its host, built from
// the library's skin, listener of the service client. Results reach the UI
// thread through a hidden message-only window; everything else runs on the
// UI thread.
#pragma once

#include <trostel/UIlib.h>

#include <map>
#include <set>
#include <string>
#include <utility>

#include "plugins/crm/CrmClient.h"
#include "plugins/crm/CrmRecords.h"

class CRunLog;

// Within this library 0x8213 is the result message of the panel's hidden
// window, unrelated to the client's message of the same number.
#define WM_CRM_DATA 0x8213
#ifndef WM_MENU_ITEM_CLICK
#define WM_MENU_ITEM_CLICK 2032
#endif

// The parameter map the host passes to PutParam.
typedef std::map<std::wstring, std::wstring> PluginParamMap;

// One result on its way to the UI thread.
struct CrmDataMessage {
  std::string json;
  int kind = 0;
  std::wstring key;
  std::wstring pendingKey;
};

class CCRMFrame : public Trostel::CContainerUI, public ICrmDataListener {
 public:
  // The process-wide panel; the first call creates it with `manager`.
  static CCRMFrame* Instance(Trostel::CPaintManagerUI* manager);
  // The panel when it exists, else null.
  static CCRMFrame* Existing();

  ~CCRMFrame() override;

  void OnCrmData(const std::string& response, int kind, const std::wstring& key,
                 const std::wstring& pendingKey) override;
  // Hands a result to the live panel's hidden window and waits until the UI
  // thread handled it; nothing once the panel is gone.
  static void SendToPanel(const std::string& response, int kind, const std::wstring& key,
                          const std::wstring& pendingKey);

  void ApplyParams(const PluginParamMap& params);
  bool OnClick(Trostel::TNotifyUI& msg);
  void HandleCrmResult(const CrmDataMessage& message);
  void ShowPage(int page);
  void ShowLogTab(int page);
  void ShowFailure(const std::wstring& text, const std::wstring& errorMsg);

  // Views: each takes what a result of its kind delivered.
  void ShowQueuePage(const CrmPrivateQueueResult& result);
  void OpenByOrderId(const std::wstring& orderId);
  void ClearEventDetail();
  void ShowEventDetail();
  void BuildSummaryMenu(const std::vector<CrmCaseSummary>& items);
  void OnMenuItemClick(Trostel::CControlUI* element);
  void SaveEvent(int operateType);
  void AddToLogs();
  void FillOrderLogs(const CrmOrderLogResult& result);
  void ShowWebMessages(const CrmWebMessageResult& result);
  void FillWebMessageDetails(const std::wstring& ids, const CrmWebMessageDetailResult& result);
  void ShowReworks(const CrmReworkResult& result);
  void FillWorkOrderEvents(const CrmOrderCasesResult& result);
  void FillMainWorkOrders(const std::wstring& caseId, const CrmWorkOrderResult& result);
  void FillSubWorkOrders(const std::wstring& mainId, const CrmWorkOrderResult& result);
  void FillWorkOrderSteps(const std::wstring& key, int level, const CrmWorkOrderResult& result);

  // Requests whose answers belong to one event: each remembers the event it
  // was made for, so an answer is shown only while that event is open.
  void RequestReworks(int page);
  void RequestSaveLog(const CrmLogInfo& info);
  void RequestCloseAndSave(int operateType, int outlineOneId, int outlineTwoId);

  // State the views and tests read.
  HWND GetMessageWindow() const { return m_messageWindow; }
  const std::wstring& GetWorkNumber() const { return m_workNumber; }
  const std::wstring& GetWaiterAccount() const { return m_waiterAccount; }
  const std::wstring& GetCustomerAccount() const { return m_customerAccount; }
  int GetWorkNumberRetries() const { return m_workNumberRetries; }
  int GetQueuePageCount() const { return m_queuePageCount; }
  const CrmCaseDetail& GetOpenEvent() const { return m_openEvent; }
  CrmCaseDetail& OpenEvent() { return m_openEvent; }
  const std::map<int, CrmCaseSummary>& GetSummaryIndex() const { return m_summaryIndex; }
  // Rows of the work orders: event id, main work-order id, sub work-order id.
  const std::map<std::wstring, Trostel::CControlUI*>& GetSubWorkOrderRows() const { return m_subWorkOrderRows; }
  CRunLog* GetRunLog() const { return m_log; }
  // The threads results were handled on (the UI thread only, by design).
  const std::set<DWORD>& GetResultThreads() const { return m_resultThreads; }

 private:
  // Answers by request kind, one handler a row of HandleCrmResult's table.
  using ResultHandler = void (CCRMFrame::*)(const CrmDataMessage& message, const Json::Value& root);
  void OnWorkNumberResult(const CrmDataMessage& message, const Json::Value& root);
  void OnQueueResult(const CrmDataMessage& message, const Json::Value& root);
  void OnEventSummaryResult(const CrmDataMessage& message, const Json::Value& root);
  void OnCaseDetailResult(const CrmDataMessage& message, const Json::Value& root);
  void OnWebMessageResult(const CrmDataMessage& message, const Json::Value& root);
  void OnWebMessageDetailResult(const CrmDataMessage& message, const Json::Value& root);
  void OnReworkResult(const CrmDataMessage& message, const Json::Value& root);
  void OnSaveLogResult(const CrmDataMessage& message, const Json::Value& root);
  void OnCloseAndSaveResult(const CrmDataMessage& message, const Json::Value& root);
  void OnOrderLogResult(const CrmDataMessage& message, const Json::Value& root);
  void OnOrderCasesResult(const CrmDataMessage& message, const Json::Value& root);
  void OnWorkOrderResult(const CrmDataMessage& message, const Json::Value& root);
  // Clicks, one handler a row of OnClick's table.
  void OnSaveButton(Trostel::TNotifyUI& msg);
  void OnSaveCloseButton(Trostel::TNotifyUI& msg);
  void OnAddToLogsButton(Trostel::TNotifyUI& msg);
  void OnNotYetButton(Trostel::TNotifyUI& msg);
  void OnPersonalQueueButton(Trostel::TNotifyUI& msg);
  void OnEventDetailButton(Trostel::TNotifyUI& msg);
  void OnOrderLogButton(Trostel::TNotifyUI& msg);
  void OnWebLeaveMessageButton(Trostel::TNotifyUI& msg);
  void OnOrderReworkButton(Trostel::TNotifyUI& msg);
  void OnWorkOrdersButton(Trostel::TNotifyUI& msg);
  void OnRefreshButton(Trostel::TNotifyUI& msg);

  explicit CCRMFrame(Trostel::CPaintManagerUI* manager);
  bool LoadSkin(Trostel::CPaintManagerUI* manager);
  void CreateMessageWindow();
  void BindControls();
  void OpenErrorLog();
  void LogCrmError(const std::wstring& text);
  void RequestQueuePage();
  bool Belongs(int kind, const std::wstring& key, const std::wstring& openField);
  // Reads the answer into its record; on success calls `onSuccess` with it,
  // else shows `failure` and logs the answer's error text.
  // The outcome of a save or a log entry in its own label.
  void ShowOutcome(Trostel::CLabelUI* label, const Json::Value& root);
  template <class Record, class OnSuccess>
  void Apply(const Json::Value& root, void (*parse)(const Json::Value&, Record&), const wchar_t* failure,
             OnSuccess&& onSuccess);
  Trostel::CControlUI* Find(const wchar_t* name) const;
  // The skin gives each bound name a control of the slot's class.
  template <class Control>
  void Bind(Control*& slot, const wchar_t* name) {
    slot = static_cast<Control*>(Find(name));
  }
  void SetBkColor(Trostel::CControlUI* control, LPCTSTR color);

  Trostel::CDialogBuilder m_builder;
  HWND m_messageWindow = nullptr;
  std::map<std::wstring, Trostel::CControlUI*> m_leaveMessageGroups;
  CrmCaseDetail m_openEvent;
  std::wstring m_customerAccount;
  int m_queuePage = 1;
  int m_queuePageSize = 20;
  int m_queuePageCount = 0;
  std::wstring m_workNumber;
  std::wstring m_waiterAccount;
  int m_reworkPage = 1;
  int m_reworkPageSize = 10;
  int m_reworkTotal = 0;
  bool m_leaveMessagesLoaded = false;
  bool m_reworksLoaded = false;
  int m_saveOperation = 0;
  int m_workNumberRetries = 0;
  std::wstring m_summaryMenu;
  std::map<int, CrmCaseSummary> m_summaryIndex;
  std::map<std::wstring, Trostel::CControlUI*> m_eventRows;
  std::map<std::wstring, Trostel::CControlUI*> m_mainWorkOrderRows;
  std::map<std::wstring, Trostel::CControlUI*> m_subWorkOrderRows;
  // The open field each event-bound request was made for, by (kind, key).
  std::map<std::pair<int, std::wstring>, std::wstring> m_requestSubjects;
  CRunLog* m_log = nullptr;
  std::set<DWORD> m_resultThreads;

  Trostel::CCheckBoxUI* m_cbSynOrder = nullptr;
  Trostel::CLabelUI* m_lbCommonTips = nullptr;
  Trostel::CButtonUI* m_btnEventDetail = nullptr;
  Trostel::CButtonUI* m_btnPersonalQueue = nullptr;
  Trostel::CButtonUI* m_btnRefresh = nullptr;
  Trostel::CTabLayoutUI* m_mainTab = nullptr;
  Trostel::CButtonUI* m_lbDetailEventNum = nullptr;
  Trostel::CRichEditUI* m_lbDetailOrderNum = nullptr;
  Trostel::CRichEditUI* m_lbDetailEventState = nullptr;
  Trostel::CRichEditUI* m_lbDetailEventSource = nullptr;
  Trostel::CRichEditUI* m_lbDetailEventOwner = nullptr;
  Trostel::CButtonUI* m_btnOrderLog = nullptr;
  Trostel::CButtonUI* m_btnWebLeaveMsg = nullptr;
  Trostel::CButtonUI* m_btnOrderRework = nullptr;
  Trostel::CButtonUI* m_btnWOS = nullptr;
  Trostel::CTabLayoutUI* m_logTab = nullptr;
  Trostel::CLabelUI* m_lbAddToLogsTips = nullptr;
  Trostel::CLabelUI* m_lbSaveTips = nullptr;
  Trostel::CLabelUI* m_lbCaseSummary = nullptr;
  Trostel::CButtonUI* m_btnSelectCaseSummary = nullptr;
  Trostel::CButtonUI* m_btnSave = nullptr;
  Trostel::CButtonUI* m_btnSaveClose = nullptr;
  Trostel::CButtonUI* m_btnAddToLogs = nullptr;
};

// The prompt the panel shows with no owner ("CRM提示" and one OK button).
void CrmMessageBox(const std::wstring& text, const std::wstring& caption);
