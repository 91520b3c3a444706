// What the main window's contact tabs compute apart from the window: the
// recent list read on a worker and merged newest first, the unread total
// with its badge text, and where the unread toast stands.
#pragma once

#include <map>
#include <string>
#include <vector>

#include <windows.h>

#include "localdb/ChatRecord.h"
#include "localdb/DiscussGroupInfoDAL.h"

// One read of the recent tab, handed to the window with WM_RECENT_LOADED.
struct RecentLoad {
  unsigned sequence = 0;  // later reads carry larger numbers
  std::vector<RecentReferInfo> sessions;
  std::vector<CRecentGroupRecord> teams;
  std::map<std::wstring, std::wstring> remarks;  // account -> remark
};

// One row of the recent tab.
struct RecentEntry {
  bool team = false;
  bool customer = false;    // a session whose id is not the account
  std::wstring id;          // the account
  std::wstring sid;
  std::string gid;          // a team's id
  std::wstring name;        // a team's name
  std::wstring text;        // the last message
  std::wstring time;        // its display time
  std::wstring remark;
  int unread = 0;
};

// Reads the colleague and customer sessions, the teams and the remarks
// (any thread).
void ReadRecent(RecentLoad& load);
// People and teams newest first; an account with several sessions shows
// once, with its newest one.
std::vector<RecentEntry> MergeRecent(const RecentLoad& load);

// Accounts with unread messages left for the waiter, plus one for unread
// notices, one for unread order messages, plus the kinds of unified
// messages with unread ones; a failed count counts 0.
int UnreadTotal();
// The unread button's text for a total.
std::wstring UnreadBadgeText(int total);
// Top-left corner of the 264 x 135 unread toast in the work area.
POINT UnreadToastPosition(const RECT& workArea);
