/*
 * Maps emoticon codes to GIF files and back, and finds the codes inside text. BuildEmoticonTable
 * must run before any lookup, because both maps start empty. FindNextEmoticonCode is the shared
 * scanner: one caller replaces each code with a web image tag, the other sends text runs and
 * pictures to a window in turn.
 */
#include "model/EmoticonTable.h"

#include "app/BuildSettings.h"
#include "app/LocalFileManage.h"
#include "app/StringConvert.h"

std::map<std::wstring, std::wstring> CodeToFileMap;
std::map<std::wstring, std::wstring> FileToCodeMap;

namespace {

// The position decides the file: the first name gives the code \"#E-爱心\" for s01.gif. Reordering
// the names would attach codes to other pictures.
const wchar_t* const kClassicNames[72] = {
    L"爱心", L"安慰", L"鄙视", L"大哭", L"得意", L"蛋糕", L"飞吻", L"愤怒", L"鼓掌", L"鬼脸", L"害羞", L"流汗",
    L"黑线", L"傲慢", L"奸笑", L"惊讶", L"可怜", L"酷酷", L"礼物", L"憨笑", L"花朵", L"香吻", L"色色", L"生病",
    L"衰样", L"瞌睡", L"叹气", L"偷笑", L"呕吐", L"调皮", L"微笑", L"悲伤", L"握手", L"问号", L"阴险", L"拥抱",
    L"眩晕", L"拜拜", L"很棒", L"抓狂", L"白眼", L"闭嘴", L"大兵", L"灯泡", L"电话", L"发呆", L"犯困", L"飞鸟",
    L"奋斗", L"疯狂", L"尴尬", L"高兴", L"击打", L"饥饿", L"惊恐", L"咖啡", L"可爱", L"可乐", L"口罩", L"骷髅",
    L"流泪", L"米饭", L"柠檬", L"怒火", L"撇嘴", L"胜利", L"时间", L"太阳", L"咒骂", L"猪猪", L"足球", L"震惊"};

const wchar_t kCodePrefix[] = L"#E-";

std::wstring TwoDigits(int n) {
  wchar_t text[8];
  swprintf(text, 8, L"%02d", n);
  return text;
}

void AddEntry(const std::wstring& code, const std::wstring& file) { CodeToFileMap.emplace(code, file); }

}  // namespace

std::wstring GetEmoticonsFolder() { return GetModuleFolder() + L"Emoticons"; }

const std::string& EmoticonImageHost() {
  static const std::string host = [] {
    const std::string& configured = BuildSettings::Get("EmoticonImageHost");
    return configured.empty() ? std::string("face.kwellan.com") : configured;
  }();
  return host;
}

bool BuildEmoticonTable() {
  for (int i = 1; i <= 72; ++i)
    AddEntry(kCodePrefix + std::wstring(kClassicNames[i - 1]), L"s" + TwoDigits(i) + L".gif");
  for (int i = 1; i <= 16; ++i) AddEntry(L"#E-b" + TwoDigits(i), L"zindle\\b" + TwoDigits(i) + L".gif");
  for (int i = 1; i <= 16; ++i) AddEntry(L"#E-j" + TwoDigits(i), L"vexo\\j" + TwoDigits(i) + L".gif");
  // The reverse map is filled from the finished forward map. Its keys must stay lower case,
  // because ImageEle lower-cases a path before looking it up.
  for (const auto& entry : CodeToFileMap) FileToCodeMap[entry.second] = entry.first;
  return true;
}

std::wstring FindEmoticonFile(const std::wstring& code) {
  auto it = CodeToFileMap.find(code);
  return it == CodeToFileMap.end() ? std::wstring() : it->second;
}

std::string GetEmoticonFileByCode(const std::string& code) {
  return WideStringToUtf8(FindEmoticonFile(Utf8ToWide(code)));
}

// Only the folder's length is used, not its text, so `path` must lie below the Emoticons folder.
// The lookup is case-sensitive.
void FindEmoticonCode(const std::wstring& path, std::wstring& code) {
  const size_t skip = GetEmoticonsFolder().size() + 1;
  if (path.size() <= skip) return;
  auto it = FileToCodeMap.find(path.substr(skip));
  if (it != FileToCodeMap.end()) code = it->second;
}

// Tries five characters first, as for the named codes, then six, as for \"#E-b01\". An unknown
// code is passed over by searching again one character further on. The results count only when
// true is returned; `length` and `file` may have changed even on false.
bool FindNextEmoticonCode(const std::wstring& text, size_t start, size_t& position, size_t& length,
                          std::wstring& file) {
  for (size_t from = start;;) {
    const size_t d = text.find(kCodePrefix, from);
    if (d == std::wstring::npos || text.size() < d + 5) return false;
    file = FindEmoticonFile(text.substr(d, 5));
    length = 5;
    if (file.empty() && text.size() >= d + 6) {
      file = FindEmoticonFile(text.substr(d, 6));
      length = 6;
    }
    if (!file.empty()) {
      position = d;
      return true;
    }
    from = d + 1;
  }
}

void EmoticonCodesToWebHtml(std::wstring& text, size_t start) {
  const std::wstring prefix = L"<img src=\"http://" + Utf8ToWide(EmoticonImageHost()) + L"/chat/im/pic/";
  size_t position = 0, length = 0;
  std::wstring file;
  while (FindNextEmoticonCode(text, start, position, length, file)) {
    text.replace(position, length, prefix + file + L"\" />");
    start = position + length;  // inside the inserted tag, which holds no code
  }
}

// `start` limits only the first search: the text before it is still sent, as part of the first
// run. Runs may be empty, for instance between two adjacent codes.
void SendTextWithEmoticons(const std::wstring& text, HWND window, size_t start) {
  std::wstring rest = text;
  size_t position = 0, length = 0;
  std::wstring file;
  while (FindNextEmoticonCode(rest, start, position, length, file)) {
    std::wstring before = rest.substr(0, position);
    // SendMessageW returns only after the window has handled the message, so the pointer to this
    // local text stays valid; a posted message would outlive it.
    SendMessageW(window, WM_INSERT_TEXT, 1, reinterpret_cast<LPARAM>(before.c_str()));
    std::wstring path = GetEmoticonsFolder() + L"\\" + file;
    SendMessageW(window, WM_INSERT_IMAGE, 1, reinterpret_cast<LPARAM>(path.c_str()));
    rest = rest.substr(position + length);
    start = 0;
  }
  SendMessageW(window, WM_INSERT_TEXT, 1, reinterpret_cast<LPARAM>(rest.c_str()));
}
