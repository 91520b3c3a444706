/*
 * Converts between Windows path spelling and the native one, purely as text and without looking at
 * the file system.
 */
#include "win/file.h"
#include "win/utf8.h"

namespace platform {

namespace {

bool IsSeparator(char c) { return c == '/' || c == '\\'; }

bool IsDriveLetter(char c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z'); }

}  // namespace

std::string NativePath(std::string_view path) {
  std::string out;
  out.reserve(path.size());
  // "C:" and "C:\\..." name the one root we have.
  if (path.size() >= 2 && IsDriveLetter(path[0]) && path[1] == ':' && (path.size() == 2 || IsSeparator(path[2]))) {
    out.push_back('/');
    path.remove_prefix(2);
  }
  for (char c : path) {
    if (IsSeparator(c)) {
      // Runs of separators shrink to one, also after the drive's slash: "C:\\a//b" becomes "/a/b".
      // "C:a" has no separator after the colon and keeps its prefix.
      if (!out.empty() && out.back() == '/') continue;
      out.push_back('/');
    } else {
      out.push_back(c);
    }
  }
  return out;
}

std::string NativePath(std::wstring_view path) { return NativePath(std::string_view(WideToUtf8(path))); }

std::wstring WindowsPath(std::string_view nativePath) {
  std::wstring out = Utf8ToWide(nativePath);
  for (wchar_t& c : out) {
    if (c == L'/') c = L'\\';
  }
  return out;
}

}  // namespace platform
