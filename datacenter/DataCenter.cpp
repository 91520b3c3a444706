// The data centre object and its window registries.
#include "datacenter/DataCenter.h"

#include <algorithm>
#include <thread>

#include "app/StringConvert.h"
#include "model/NoticeMessages.h"
#include "net/NetLayerInterface.h"

namespace {

// Registering, finding and removing must all build the key here, or an entry is missed. "Anna" and
// "anna" give one key and so share one chat window.
std::string ChatWindowKey(const std::wstring& pin) { return ToLowerString(WideStringToUtf8(pin)); }

// Holds a CRITICAL_SECTION for one scope.
class SectionGuard {
 public:
  // The destructor leaves the section on each way out of the scope, including the early returns of
  // the methods below.
  explicit SectionGuard(CRITICAL_SECTION& section) : section_(section) { EnterCriticalSection(&section_); }
  ~SectionGuard() { LeaveCriticalSection(&section_); }
  SectionGuard(const SectionGuard&) = delete;
  SectionGuard& operator=(const SectionGuard&) = delete;

 private:
  CRITICAL_SECTION& section_;
};

std::wstring Wide(const std::string& utf8) { return Utf8ToWide(utf8); }

}  // namespace

// Overwrites every field, so a reused record keeps nothing of the card it held before.
void CUserCardRecord::Fill(const CKwUserMsg& card) {
  pin = Wide(card.pin);
  uclass = card.uclass;
  nickname = Wide(card.nickname);
  avatar = Wide(card.avatar);
  sex = card.sex;
  sexText = sex == 1 ? L"女" : L"男";
  grade = Wide(card.grade);
  birthday = Wide(card.birthday);
  address = Wide(card.uaddr);
  userType = card.userType;
  typeName = Wide(card.typeName);
  email = Wide(card.email);
  landline = Wide(card.landline);
  phone = Wide(card.phone);
  staffTitle = Wide(card.staffTitle);
  department = Wide(card.department);
  name = Wide(card.name);
}

// The language runs this initialisation once even when several threads make the first call
// together.
CDataCenter& CDataCenter::Instance() {
  static CDataCenter* instance = new CDataCenter;
  return *instance;
}

CDataCenter::CDataCenter() {
  // The section must exist before the listener is set, because a notice can arrive from then on
  // and its handler may look up a window.
  InitializeCriticalSection(&lock);
  CNetLayerInterface::Instance().listener = this;
}

// The order matters: the network layer lets go of this object first, then running comparisons
// finish, and only then is the section deleted.
CDataCenter::~CDataCenter() {
  CNetLayerInterface& layer = CNetLayerInterface::Object();
  // A data centre built later may have taken over as listener; its registration must survive the
  // end of this one.
  if (layer.listener == this) layer.listener = nullptr;
  // A black-list comparison still running reads and writes this object.
  while (runningDiffThreads.load() > 0) std::this_thread::yield();
  DeleteCriticalSection(&lock);
}

// ---- window registries ----------------------------------------------------------

void CDataCenter::SetMainWindow(HWND window) { mainWindow = window; }

void CDataCenter::RegisterWindow(int id, HWND window) {
  SectionGuard guard(lock);
  windowMap[id] = window;
}

HWND CDataCenter::FindWindowById(int id) {
  SectionGuard guard(lock);
  auto found = windowMap.find(id);
  // The handle is a copy, so its window can be destroyed between this return and the caller's use
  // of it.
  return found == windowMap.end() ? nullptr : found->second;
}

void CDataCenter::UnregisterWindow(int id) {
  if (id != WID_TRANSFER) return;
  SectionGuard guard(lock);
  windowMap.erase(id);
}

HWND CDataCenter::FindChatWindow(const std::wstring& pin) {
  const std::string key = ChatWindowKey(pin);
  SectionGuard guard(lock);
  auto found = chatWindows.find(key);
  return found == chatWindows.end() ? nullptr : found->second;
}

void CDataCenter::RegisterChatWindow(HWND window, const std::wstring& pin) {
  const std::string key = ChatWindowKey(pin);
  SectionGuard guard(lock);
  chatWindows[key] = window;
}

void CDataCenter::UnregisterChatWindow(HWND window, const std::wstring& pin) {
  const std::string key = ChatWindowKey(pin);
  SectionGuard guard(lock);
  auto found = chatWindows.find(key);
  // If window A registers a pin, B then registers the same pin and A closes last, the entry holds
  // B and stays. Without the handle check, A would remove B's entry.
  if (found != chatWindows.end() && found->second == window) chatWindows.erase(found);
}

// The key is used exactly as given, with no change of case, unlike the pins of chat windows.
void CDataCenter::RegisterWindowByKey(HWND window, const std::string& key) {
  SectionGuard guard(lock);
  keyedWindows[key] = window;
}

// Removes whatever window the key holds now; an unknown key changes nothing.
void CDataCenter::UnregisterWindowByKey(const std::string& key) {
  SectionGuard guard(lock);
  keyedWindows.erase(key);
}

HWND CDataCenter::FindChatWindowByKey(const std::string& key) {
  SectionGuard guard(lock);
  auto found = keyedWindows.find(key);
  return found == keyedWindows.end() ? nullptr : found->second;
}

// The handles are copied first because a window may unregister itself while it handles WM_CLOSE.
// That would change a map during the loop, or block for ever if the window belongs to another
// thread and the lock were still held here.
void CDataCenter::CloseAllChatWindows() {
  std::vector<HWND> windows;
  {
    SectionGuard guard(lock);
    for (const auto& entry : keyedWindows) windows.push_back(entry.second);
    for (const auto& entry : chatWindows) windows.push_back(entry.second);
    // Added last so that it closes after the chat windows. The lookup uses find because indexing
    // would create a null entry.
    auto workbench = windowMap.find(WID_WORKBENCH);
    if (workbench != windowMap.end()) windows.push_back(workbench->second);
  }
  for (HWND window : windows) SendMessageW(window, WM_CLOSE, 0, 0);
}

namespace {

// Reads the maps by reference, so the caller must hold lock until it returns.
std::vector<HWND> ChatWindowHandles(const std::map<std::string, HWND>& keyed,
                                    const std::map<std::string, HWND>& chats) {
  std::vector<HWND> windows;
  for (const auto& entry : keyed) windows.push_back(entry.second);
  for (const auto& entry : chats) windows.push_back(entry.second);
  return windows;
}

}  // namespace

bool CDataCenter::HasHiddenChatWindow() {
  std::vector<HWND> windows;
  {
    SectionGuard guard(lock);
    windows = ChatWindowHandles(keyedWindows, chatWindows);
  }
  // False when no chat window is registered. A minimised window still counts as visible.
  return std::any_of(windows.begin(), windows.end(), [](HWND window) { return !IsWindowVisible(window); });
}

void CDataCenter::ShowRegisteredWindow() {
  std::vector<HWND> windows;
  {
    SectionGuard guard(lock);
    windows = ChatWindowHandles(keyedWindows, chatWindows);
  }
  // Visible windows are skipped because SW_SHOWNORMAL would also restore one that is minimised or
  // maximised.
  for (HWND window : windows)
    if (!IsWindowVisible(window)) ShowWindow(window, SW_SHOWNORMAL);
}

LRESULT CDataCenter::SendToWindow(int id, UINT message, WPARAM wParam, LPARAM lParam) {
  HWND window = FindWindowById(id);
  // Blocks until the window's handler returns. A result of 0 can mean that no window is registered
  // or that the handler itself answered 0.
  return window ? SendMessageW(window, message, wParam, lParam) : 0;
}

bool CDataCenter::PostToWindow(int id, UINT message, WPARAM wParam, LPARAM lParam) {
  HWND window = FindWindowById(id);
  // Returns before the message is handled, so anything lParam points to must outlive this call.
  // False also when Windows refuses the post.
  return window && PostMessageW(window, message, wParam, lParam);
}

LRESULT CDataCenter::SendToMainHandle(UINT message, WPARAM wParam, LPARAM lParam) {
  // The atomic is read once, so the test and the send use the same handle even if the main window
  // changes in between.
  HWND window = mainWindow;
  return window ? SendMessageW(window, message, wParam, lParam) : 0;
}

bool CDataCenter::PostToMainHandle(UINT message, WPARAM wParam, LPARAM lParam) {
  HWND window = mainWindow;
  return window && PostMessageW(window, message, wParam, lParam);
}

// ---- session ----------------------------------------------------------------------

uintptr_t CDataCenter::Login(const std::wstring& version, HWND loginWindow, const std::wstring& pin,
                             const std::wstring& password, bool checkVersion, int status) {
  // The window, account and version are recorded before the network login starts, so an answer
  // arriving on a network thread already finds them.
  RegisterWindow(WID_LOGIN, loginWindow);
  {
    std::lock_guard<std::mutex> guard(dataLock);
    accountPassword = password;
    accountPin = pin;
    clientVersion = version;
  }
  // Called after dataLock is released, so a notice handler that needs the lock is not held up by
  // the login.
  return CNetLayerInterface::Instance().Login(WideStringToUtf8(pin), WideStringToUtf8(password), status,
                                              WideStringToUtf8(version), checkVersion, IsUseSSL);
}

void CDataCenter::ReConnect(HWND window) {
  // Registered first, so that a quick answer finds the window.
  RegisterWindow(WID_RECONNECT, window);
  CNetLayerInterface::Instance().ReConnect();
}

// Window and pin change under one lock, so a reader that takes it never pairs the window of one
// request with the pin of another.
void CDataCenter::SetCardRequester(HWND window, const std::wstring& pin) {
  SectionGuard guard(lock);
  cardRequester = window;
  cardRequestedPin = pin;
}

int CDataCenter::GetReceptionLimit() {
  std::lock_guard<std::mutex> guard(dataLock);
  return receptionLimit;
}

int CDataCenter::GetAcceptLeaveMessage() {
  std::lock_guard<std::mutex> guard(dataLock);
  return acceptLeaveMessage;
}

std::wstring CDataCenter::GetLatestPanelText() {
  std::lock_guard<std::mutex> guard(dataLock);
  return latestPanelText;
}

// The whole record is copied under the lock, so its fields come from one state and stay unchanged
// while a window uses them.
CUserCardRecord CDataCenter::GetOwnCard() {
  std::lock_guard<std::mutex> guard(dataLock);
  return ownCard;
}

// The pin must match exactly, including case. On a miss the caller's card is left untouched.
bool CDataCenter::GetCard(const std::wstring& pin, CUserCardRecord& card) {
  std::lock_guard<std::mutex> guard(dataLock);
  auto found = cardMap.find(pin);
  if (found == cardMap.end()) return false;
  card = found->second;
  return true;
}

// This list and the added and removed lists are each copied under a lock of their own, so three
// calls in a row can span an update and return lists of different states.
std::vector<CBlackUser> CDataCenter::GetBlackList() {
  std::lock_guard<std::mutex> guard(dataLock);
  return blackList;
}

std::vector<CBlackUser> CDataCenter::GetAddedBlackUsers() {
  std::lock_guard<std::mutex> guard(dataLock);
  return blackListAdded;
}

std::vector<CBlackUser> CDataCenter::GetRemovedBlackUsers() {
  std::lock_guard<std::mutex> guard(dataLock);
  return blackListRemoved;
}

// The answer holds only for the moment of the call, since a listener thread can change the
// sessions right after it.
bool CDataCenter::HasCustomerSession(const std::wstring& sid) {
  std::lock_guard<std::mutex> guard(dataLock);
  return customerSessions.count(sid) > 0;
}

void CDataCenter::EraseCustomerSession(const std::wstring& sid) {
  std::lock_guard<std::mutex> guard(dataLock);
  customerSessions.erase(sid);
}

CQelWelcomeGetAndSet CDataCenter::GetWelcomeSettings() {
  std::lock_guard<std::mutex> guard(dataLock);
  return welcomeSettings;
}

std::wstring CDataCenter::GetCurrentMessage() {
  std::lock_guard<std::mutex> guard(dataLock);
  return currentMessage;
}
