#include "ui/replies/ToastContent.h"

#include <cwctype>

#include "ui/main/FriendsUI.h"

// GCC 12 reports std::function's members as maybe uninitialized where
// <regex> builds its automaton (GCC bug 105562).
#pragma GCC diagnostic ignored "-Wmaybe-uninitialized"
#include <regex>

namespace {

// One group of three alternatives ("|" binds loosest): a scheme or "www."
// and a domain; "localhost"; an IPv4 address with optional port and path.
// The class of the path keeps "&amp;" as its members '&', 'a', 'm', 'p', ';'.
const std::wregex& LinkExpression() {
  static const std::wregex expression(
      L"("
      L"((((mailto)|(ssh)|(ftp)|(http)(s)?)://)|(www[.]))"
      L"(([a-zA-Z0-9\\-_]+[.])+((com)|(edu)|(gov)|(int)|(mil)|(net)|(org)|(biz)|(info)|(pro)|(name)|(museum)|"
      L"(coop)|(aero)|(idv)([.][a-z][a-z])?)|([a-z][a-z]))"
      L"|(localhost)|"
      L"((([01]?\\d\\d?)|(2[0-4]\\d)|(25[0-5]))\\.(([01]?\\d\\d?)|(2[0-4]\\d)|(25[0-5]))\\.(([01]?\\d\\d?)|(2[0-4]\\d)|"
      L"(25[0-5]))\\.(([01]?\\d\\d?)|(2[0-4]\\d)|(25[0-5])))"
      L"(:[0-9]+)?"
      L"(/[^/][a-zA-Z0-9\\.\\,\\?\\'\\\\/\\+&amp;%\\$#\\=~_\\-@]*)*"
      L")",
      std::regex::ECMAScript | std::regex::icase);
  return expression;
}

// The matcher recurses per character: look at no more than the budget can
// show plus one long link.
constexpr size_t kSearchWindow = 4096;

std::wstring Shown(const std::wstring& text, bool markup) { return markup ? text : EscapeShowHtml(text); }

}  // namespace

bool LinkifyText(const std::wstring& text, int budget, std::wstring& output, int& used, bool markup) {
  bool found = false;
  size_t at = 0;
  while (at < text.size()) {
    if (used >= budget) {
      output += L"...";
      return found;
    }
    const size_t room = static_cast<size_t>(budget - used);
    const size_t window = std::min(text.size() - at, room + kSearchWindow);
    std::wsmatch match;
    const std::wstring part = text.substr(at, window);
    if (!std::regex_search(part, match, LinkExpression())) {
      const std::wstring rest = text.substr(at);
      output += rest.size() <= room ? Shown(rest, markup) : Shown(rest.substr(0, room), markup) + L"...";
      return found;
    }
    found = true;
    const std::wstring before = part.substr(0, static_cast<size_t>(match.position(0)));
    const size_t copied = static_cast<size_t>(used) + before.size() < static_cast<size_t>(budget) ? before.size() : room;
    output += Shown(before.substr(0, copied), markup);
    used += static_cast<int>(copied) + 4;
    if (used > budget) {
      output += L"...";
      return found;
    }
    output += L"<a " + match.str(0) + L">点此查看</a>";
    at += static_cast<size_t>(match.position(0) + match.length(0));
  }
  return found;
}

std::wstring FormatContent(const std::wstring& content, bool markup) {
  std::wstring output;
  int used = 0;
  if (LinkifyText(content, kToastBudget, output, used, markup)) return output;
  if (content.size() <= static_cast<size_t>(kToastBudget)) return Shown(content, markup);
  return Shown(content.substr(0, kToastBudget), markup) + L"...";
}

std::wstring SubjectMarkup(const std::wstring& subject) {
  const std::wstring shown = subject.size() > 16 ? subject.substr(0, 15) + L"..." : subject;
  return L"{f 1}{b}" + EscapeShowHtml(shown) + L"{/b}{/f}";
}

bool LinkToOpen(const std::wstring& target, std::wstring& url) {
  std::wstring lower;
  for (wchar_t c : target) lower += static_cast<wchar_t>(std::towlower(c));
  if (lower.rfind(L"http://", 0) == 0 || lower.rfind(L"https://", 0) == 0) url = target;
  else if (lower.rfind(L"www.", 0) == 0) url = L"http://" + target;
  else return false;
  // What the caption carried is checked again: one address, nothing more.
  return std::regex_match(target, std::wregex(L"[^\\s<>\"{}]+"));
}
