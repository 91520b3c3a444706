/*
 * Turns a fixed table of entries into a row of buttons, and a click on one of them into a web page
 * or a started program. FillApplicationButtons gives each button its entry's control name, and
 * HandleApplicationButtonClick finds the entry again by that name alone. Addresses come from
 * BuildSettings, while the session id, account and account type are read from the data centre at
 * the time of use. Pages that need a login ticket are opened from a thread of their own, because
 * the ticket is requested first. Every page ends in OpenUrl, which logs a failure and has the user
 * told at most once per run.
 */
#include "ui/main/ApplicationButtons.h"

#include <shellapi.h>
#include <wchar.h>

#include <atomic>

#include "app/BuildSettings.h"
#include "app/Cipher.h"
#include "app/RunLog.h"
#include "app/StringConvert.h"
#include "app/UsageStatistics.h"
#include "datacenter/DataCenter.h"
#include "datacenter/DataCenterMessages.h"
#include "net/NetLayerInterface.h"
#include "ui/main/MessageBox.h"

using namespace Trostel;

namespace {

using E = ApplicationEntry;

// The names must stay unique, since a click is matched by name. The address key is empty for the
// statistics and assistant entries, whose addresses are chosen at the click.
const E kShop{L"appShop", L"商家后台", L"tray_app_shop.png", E::kTicketPage, "AppShopBackOfficeUrl", 0};
const E kChatRecord{L"appChatRecord", L"聊天记录查询", L"tray_app_record.png", E::kChatPage, "AppChatRecordUrl", 1};
const E kComment{L"appComment", L"评价管理", L"tray_app_comment.png", E::kChatPagePinFirst, "AppCommentUrl", 2};
const E kStatistics{L"appStatistics", L"客服绩效统计", L"tray_app_statistics.png", E::kStatisticsPage, "", 3};
const E kOrder{L"appOrder", L"订单管理", L"tray_app_order.png", E::kTicketPage, "AppOrderUrl", 4};
const E kAssistant{L"appAssistant", L"Kwellan助手", L"tray_app_assistant.png", E::kAssistant, "", 5};
const E kHelp{L"appHelp", L"帮助中心", L"tray_app_help.png", E::kFixedPage, "AppHelpUrl", 6};

// No browser (xdg-open) or it refused: a link would silently do nothing.
constexpr wchar_t kPageNotOpened[] = L"无法打开网页：系统中没有可用的浏览器，请安装 xdg-utils 并设置默认浏览器。";

std::wstring Setting(const char* key) { return Utf8StringToWide(BuildSettings::Get(key)); }

const E* FindEntry(const std::wstring& name) {
  // Holds every entry whatever the account type. A new entry must be added here as well as in
  // ApplicationEntries, or its button shows but a click on it does nothing.
  static const E* const all[] = {&kShop, &kChatRecord, &kComment, &kStatistics, &kOrder, &kAssistant, &kHelp};
  for (const E* entry : all) {
    if (name == entry->name) return entry;
  }
  return nullptr;
}

std::wstring OwnPassword() {
  CDataCenter& dc = CDataCenter::Instance();
  // The password is copied while the lock is held, so the caller works on its own string after the
  // lock is released.
  std::lock_guard<std::mutex> guard(dc.dataLock);
  return dc.accountPassword;
}

void StartThread(LPTHREAD_START_ROUTINE procedure, void* argument) {
  HANDLE thread = CreateThread(nullptr, 0, procedure, argument, 0, nullptr);
  if (thread) {
    // Closing the handle does not end the thread; nobody waits for it, so the handle is not
    // needed.
    CloseHandle(thread);
  } else {
    RUNLOG(LOG_ERROR, "could not start the web-entry thread");
  }
}

bool IsFile(const std::wstring& path) {
  DWORD attributes = path.empty() ? INVALID_FILE_ATTRIBUTES : GetFileAttributesW(path.c_str());
  return attributes != INVALID_FILE_ATTRIBUTES && !(attributes & FILE_ATTRIBUTE_DIRECTORY);
}

// The assistant program the App Paths key names, when that file exists (our
// programs carry no ".exe" on disk, as the shell's start rule knows).
std::wstring AssistantProgramPath() {
  HKEY key = nullptr;
  const std::wstring subKey = Setting("AssistantAppPathsKey");
  // The flag selects the 64-bit view of the registry whatever the bitness of this process.
  if (RegOpenKeyExW(HKEY_LOCAL_MACHINE, subKey.c_str(), 0, KEY_READ | KEY_WOW64_64KEY, &key) != ERROR_SUCCESS)
    return std::wstring();
  wchar_t value[MAX_PATH + 1] = {};
  // One character less than the buffer is offered, so the zeroed last one ends the string even
  // when the stored value has no terminator. A value that does not fit makes the query fail and
  // counts as not installed.
  DWORD size = sizeof value - sizeof value[0];
  DWORD type = 0;
  LSTATUS status = RegQueryValueExW(key, nullptr, nullptr, &type, reinterpret_cast<LPBYTE>(value), &size);
  RegCloseKey(key);
  if (status != ERROR_SUCCESS || (type != REG_SZ && type != REG_EXPAND_SZ)) return std::wstring();
  std::wstring path(value);
  // A path ending in "tool.exe" is accepted when either that file or "tool" beside it exists, and
  // is returned with its ".exe" in both cases. The length check keeps the suffix comparison inside
  // the string and leaves a name to test.
  return IsFile(path) || (path.size() > 4 && wcscasecmp(path.c_str() + path.size() - 4, L".exe") == 0 &&
                          IsFile(path.substr(0, path.size() - 4)))
             ? path
             : std::wstring();
}

}  // namespace

// The entries are returned by value, but their strings are literals, so the copies stay valid. An
// unknown account type gives an empty row.
std::vector<ApplicationEntry> ApplicationEntries(int accountType) {
  switch (accountType) {
    case 3:
      return {kChatRecord, kComment, kStatistics, kHelp};
    case 1:
    case 5:
    case 6:
      return {kShop, kChatRecord, kStatistics, kOrder, kAssistant, kHelp};
    case 2:
      return {kShop};
    default:
      return {};
  }
}

void FillApplicationButtons(CPaintManagerUI* manager) {
  if (!manager) return;
  auto* container = static_cast<CContainerUI*>(manager->FindControl(L"application")
                                                   ? manager->FindControl(L"application")->GetInterface(L"Container")
                                                   : nullptr);
  if (!container) return;
  // Buttons are added to whatever the container already holds, so this is meant to run once per
  // window, after the account type is known.
  for (const ApplicationEntry& entry : ApplicationEntries(CDataCenter::Instance().accountType)) {
    auto* button = new CButtonUI;
    button->SetName(entry.name);
    button->SetFixedWidth(25);
    button->SetFixedHeight(25);
    button->SetToolTip(entry.caption);
    button->SetBkImage(entry.icon);
    button->SetHotImage(L"file='allbtn_over.png' mask='0xffffffff'");
    button->SetPushedImage(L"file='allbtn_down.png' mask='0xffffffff'");
    container->Add(button);
  }
}

void OpenUrl(const std::wstring& url) {
  if (url.empty()) return;
  auto result = reinterpret_cast<INT_PTR>(ShellExecuteW(nullptr, L"open", url.c_str(), nullptr, nullptr, SW_SHOWNORMAL));
  // ShellExecuteW reports success with a value above 32; smaller values are error codes.
  if (result > 32) return;
  RUNLOG(LOG_ERROR, "could not open a web page, code: ", static_cast<int>(result));
  TellPageNotOpened(nullptr);
}

void TellPageNotOpened(HWND owner) {
  static std::atomic<bool> told{false};
  // The exchange is atomic, so when two threads fail at the same moment only one of them goes on
  // to tell the user.
  if (told.exchange(true)) return;
  const HWND main = CDataCenter::Instance().GetMainWindow();
  if (!owner) owner = main;
  // A box belongs on the thread that owns its parent window, so any other thread hands the text
  // over instead.
  if (owner && GetWindowThreadProcessId(owner, nullptr) != GetCurrentThreadId()) {
    // From a worker thread: the main window shows it, as it shows the
    // data centre's texts.
    static const std::string text = WideStringToUtf8(kPageNotOpened);
    // The call waits until the window has handled the text, and the string is static, so the
    // pointer stays valid throughout.
    SendMessageW(owner, WM_DATACENTER_NOTIFY, DCN_TIMED_TEXT, reinterpret_cast<LPARAM>(text.c_str()));
    return;
  }
  ShowMessageBox(owner, kPageNotOpened, 0, -1);
}

std::wstring TicketUrl(const std::wstring& ticket, const std::wstring& target) {
  if (ticket.empty()) return target;
  // The target is encoded so that its own "?" and "&" stay part of ReturnUrl instead of splitting
  // the outer address. Ticket "T7" gives "?t=T7&ReturnUrl=" and then the encoded target.
  return Setting("TicketLoginUrl") + L"?t=" + ticket + L"&ReturnUrl=" + Utf8StringToWide(UrlEncode(WideStringToUtf8(target)));
}

DWORD WINAPI OpenTicketPage(LPVOID argument) {
  // Takes over the string made by the caller, so it is freed on return.
  std::unique_ptr<std::wstring> target(static_cast<std::wstring*>(argument));
  CDataCenter& dc = CDataCenter::Instance();
  std::wstring ticket;
  // Whatever a failed request left in the ticket is dropped, so TicketUrl returns the plain target
  // and the page still opens, only not signed in.
  if (!CNetLayerInterface::GetLoginToken(dc.OwnSessionId(), dc.OwnPin(), ticket)) ticket.clear();
  OpenUrl(TicketUrl(ticket, *target));
  return 0;
}

DWORD WINAPI ContactUsThread(LPVOID) {
  // A direct call, so the ticket request runs on this same thread; OpenTicketPage frees the new
  // string.
  return OpenTicketPage(new std::wstring(Setting("AfterSalesUrl") + L"?entry=client_pc"));
}

void StartContactUs() { StartThread(ContactUsThread, nullptr); }

// True only when the program itself was started. Both ways of falling back to the web page return
// false.
bool RunAssistantProgram() {
  const std::wstring program = AssistantProgramPath();
  if (program.empty()) {
    RUNLOG(LOG_WARNING, "assistant program not installed, opening its web page");
    OpenUrl(Setting("AssistantGatewayUrl"));
    return false;
  }
  const std::string plain = WideToAnsiString(CDataCenter::Instance().OwnPin() + L"|" + OwnPassword());
  std::string cipher, encoded;
  AesEncrypt(plain, cipher);
  // The cipher is binary, so it is turned into Base64 text before it goes into the parameters.
  EncodeBase64(encoded, cipher);
  const std::wstring parameters = L"login?param=" + Utf8StringToWide(encoded);
  auto result = reinterpret_cast<INT_PTR>(
      ShellExecuteW(nullptr, L"open", program.c_str(), parameters.c_str(), nullptr, SW_SHOWNORMAL));
  if (result > 32) return true;
  // Named but not startable: the web page still serves the waiter.
  RUNLOG(LOG_ERROR, "could not start the assistant program, code: ", static_cast<int>(result));
  OpenUrl(Setting("AssistantGatewayUrl"));
  return false;
}

void HandleApplicationButtonClick(CControlUI* button) {
  if (!button) return;
  const E* entry = FindEntry(button->GetName().str());
  if (!entry) return;
  CDataCenter& dc = CDataCenter::Instance();
  const std::wstring pin = Utf8StringToWide(DoubleUrlEncode(dc.OwnPin()));
  const std::wstring sid = dc.OwnSessionId();
  switch (entry->target) {
    case E::kChatPage:
      OpenUrl(Setting(entry->urlSetting) + L"?clientsid=" + sid + L"&clientPin=" + pin);
      break;
    // Differs from the case above only in the order of the two parameters.
    case E::kChatPagePinFirst:
      OpenUrl(Setting(entry->urlSetting) + L"?clientPin=" + pin + L"&clientsid=" + sid);
      break;
    case E::kStatisticsPage:
      OpenUrl(Setting(dc.accountType == 3 ? "AppStaffStatisticsUrl" : "AppWaiterStatisticsUrl") + L"?clientsid=" +
              sid + L"&clientPin=" + pin);
      break;
    case E::kTicketPage:
      // The thread keeps the ticket request off the calling thread, and OpenTicketPage frees the
      // string.
      StartThread(OpenTicketPage, new std::wstring(Setting(entry->urlSetting)));
      break;
    case E::kAssistant:
      RunAssistantProgram();
      break;
    case E::kFixedPage:
      OpenUrl(Setting(entry->urlSetting));
      break;
  }
  // Counts the click, not its success: a page that failed to open is counted too, while a button
  // without an entry has already returned.
  if (CUsageStatistics* statistics = CUsageStatistics::GetInstance()) statistics->CountToolClick(entry->statistics);
}
