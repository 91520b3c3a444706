// What the toast shows: its texts and buttons, and the content turned into
// the labels' mark-up, links as "点此查看" captions, within a budget of 37
// visible characters.
#pragma once

#include <string>

struct ToastContent {
  std::wstring title;
  std::wstring subject;
  std::wstring content;
  // The content is mark-up of our own (outside parts already escaped), not
  // outside text.
  bool contentIsMarkup = false;
  int buttons = 0;  // 1 "btnOpen", 2 "btnIgnore", 4 "btnReply"
};

constexpr int kToastBudget = 37;

// Appends `text` to `output` with its links as captions while `used`
// visible characters stay within `budget`; false when no link was found.
// Outside text is escaped unless `markup`.
bool LinkifyText(const std::wstring& text, int budget, std::wstring& output, int& used, bool markup = false);
std::wstring FormatContent(const std::wstring& content, bool markup = false);
// "{f 1}{b}subject{/b}{/f}", cut to 15 characters and "..." beyond 16.
std::wstring SubjectMarkup(const std::wstring& subject);
// Whether a link caption's target may be opened, and the address to open:
// http and https only; "www." gets "http://".
bool LinkToOpen(const std::wstring& target, std::wstring& url);
