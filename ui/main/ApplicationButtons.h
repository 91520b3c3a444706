// The row of small buttons in a window's "application" container that lead
// the waiter to the marketplace's back-office pages and to its desktop
// assistant program; which buttons exist depends on the account type. Pages
// that need the waiter's identity get the session id and the account in the
// address, or are opened through a one-time login ticket.
#pragma once

#include <string>
#include <vector>

#include <trostel/UIlib.h>

// One button: control name, tooltip, icon and what a click opens.
struct ApplicationEntry {
  enum Target {
    kChatPage,          // chat back office: "clientsid=%s&clientPin=%s"
    kChatPagePinFirst,  // the same, "clientPin=%s&clientsid=%s"
    kStatisticsPage,    // one of two addresses by the account type
    kTicketPage,        // merchant back office, through a login ticket
    kAssistant,         // the desktop assistant program
    kFixedPage,
  };
  const wchar_t* name;
  const wchar_t* caption;
  const wchar_t* icon;
  Target target;
  const char* urlSetting;  // key of the address in BuildSettings
  int statistics;          // index of CountToolClick
};

// The entries of an account type, in their order in the row.
std::vector<ApplicationEntry> ApplicationEntries(int accountType);
// Fills the "application" container of the window of `manager` (nothing
// without one) with 25 x 25 buttons for the logged-in account type.
void FillApplicationButtons(Trostel::CPaintManagerUI* manager);
// A click on one of those buttons.
void HandleApplicationButtonClick(Trostel::CControlUI* button);
// Opens a non-empty http or https address with the desktop's browser.
void OpenUrl(const std::wstring& url);
// Tells the waiter, once a session, that a page could not be opened: in a
// box over `owner` (or the main window) on the UI thread, through the main
// window from any other thread.
void TellPageNotOpened(HWND owner);
// The address that opens `target` signed in: the ticket-login endpoint with
// the ticket and the encoded target, or the target itself without a ticket.
std::wstring TicketUrl(const std::wstring& ticket, const std::wstring& target);
// Thread procedures; OpenTicketPage takes (and frees) a new std::wstring.
DWORD WINAPI OpenTicketPage(LPVOID target);
DWORD WINAPI ContactUsThread(LPVOID unused);
// Starts the contact-us thread (the "contactus" button).
void StartContactUs();
// Starts the assistant program signed in, or opens its web page when it is
// not installed. False when neither could be started.
bool RunAssistantProgram();
