// Received chat mark-up to elements.
#include <type_traits>

#include "app/StringConvert.h"
#include "model/AtlRegex.h"
#include "model/ChatMarkupPatterns.h"
#include "model/ChatMessages.h"
#include "model/ChatMsgRecord.h"
#include "model/ChatPictureDownload.h"
#include "model/EmoticonTable.h"

namespace {

// The emoticon host is matched as its fixed first and last labels around any
// one middle label, so every server of the picture farm is recognised.
std::wstring EmoticonHostPattern() {
  const std::wstring host = Utf8ToWide(EmoticonImageHost());
  const size_t first = host.find(L'.');
  const size_t last = host.rfind(L'.');
  // Without two separate dots there is no middle label to vary, so the host is matched literally,
  // its dots escaped because a bare dot accepts any character. Otherwise "a.b.c" becomes
  // "a\.[0-9a-zA-Z]+\.c".
  if (first == std::wstring::npos || first == last) {
    std::wstring literal;
    for (wchar_t c : host) literal += c == L'.' ? std::wstring(L"\\.") : std::wstring(1, c);
    return literal;
  }
  return host.substr(0, first) + L"\\.[0-9a-zA-Z]+\\." + host.substr(last + 1);
}

// Replaces every occurrence, the search going on after the inserted text.
void ReplaceEvery(std::string& text, const std::string& sought, const std::string& replacement) {
  // `sought` must not be empty, for find would then succeed without end.
  for (size_t at = text.find(sought); at != std::string::npos; at = text.find(sought, at + replacement.size()))
    text.replace(at, sought.size(), replacement);
}

// Splits the mark-up around the first match and sends the text on both sides back through
// ScanHtmlElements, so elements come out in reading order. The vector receives each new element as
// a bare pointer. True means the pattern matched, even when ParseHtml then refused the fragment
// and it was dropped.
template <typename Ele>
bool ScanWith(const std::wstring& pattern, std::vector<Element*>& elements, const std::string& markup, int window,
              bool emoticon) {
  std::string before, match, after;
  if (!SplitAtFirstMatch(pattern, markup, before, match, after)) return false;
  if (!before.empty()) ScanHtmlElements(elements, before, window);
  auto* element = new Ele();
  // Has to be set before ParseHtml, which picks its pattern by it.
  if constexpr (std::is_same<Ele, ImageEle>::value) element->isEmoticon = emoticon;
  if (element->ParseHtml(match, window))
    elements.push_back(element);
  else
    delete element;
  if (!after.empty()) ScanHtmlElements(elements, after, window);
  return true;
}

void StartPictureDownloads(CChatMsgRecord& record, int window) {
  std::vector<ImageEle*> pictures;
  std::vector<std::string> urls;
  for (Element* element : record.elements) {
    if (!element || element->GetType() != ELEMENT_IMAGE) continue;
    auto* picture = static_cast<ImageEle*>(element);
    if (picture->isEmoticon) continue;
    // Both lists grow together, so paths[k] belongs to pictures[k]. Emoticons are left out because
    // their content already names a local file.
    pictures.push_back(picture);
    urls.push_back(picture->url);
  }
  if (urls.empty()) {
    record.downloadTaskId = -1;
    return;
  }
  std::vector<std::string> paths;
  record.downloadTaskId = DownloadChatImages(paths, urls, window);
  for (size_t k = 0; k < pictures.size() && k < paths.size(); ++k) pictures[k]->content = paths[k];
}

void FilesAsLinks(CChatMsgRecord& record) {
  for (Element* element : record.elements) {
    if (!element || element->GetType() != ELEMENT_FILE) continue;
    auto* file = static_cast<FileEle*>(element);
    file->isAbsolutePath = true;
    file->content = file->link;
  }
}

}  // namespace

std::wstring WebEmoticonTagPattern() {
  return L"{<img[ ]+src=\"http://" + EmoticonHostPattern() + L"/chat/im/pic/([0-9a-zA-Z]+)\\.gif\"[ ]+/>}";
}

std::wstring WebEmoticonUrlPattern() {
  return L"{http://" + EmoticonHostPattern() + L"/chat/im/pic/([0-9a-zA-Z]+)\\.gif}";
}

// The | joins just the two bracketed groups beside it: the anchor needs either title= or the
// image-file class with an href, and after that, in both cases, the message-img picture.
extern const wchar_t kWebImageAnchorPattern[] =
    L"{<a [^>]*(title=)|(class=\"image-file\"[^>]*href=)([^<]*<img[^>]*class=\"message-img\"[^>]*src=\"[^<]*)></a>}";
extern const wchar_t kFileAnchorPattern[] = L"{<a href=['|\"]([^<]*)><img s([^<]*)</a>}";
extern const wchar_t kFileLinkUrlPattern[] = L"{http://[a-zA-Z0-9|/|\\.]+/outLinkServicePoint/[a-zA-Z0-9|\\-|/]+\\.[^\"|^']+}";
extern const wchar_t kAnchorTextPattern[] = L"{>[^>]+</a>}";
// Inside the class | and ^ are members, so a title stops at >, |, ^, / or <.
extern const wchar_t kFileTitlePattern[] = L"{[^>|^/|^<]+}";
// The choice covers only the five extensions; the address and the dot before them are needed with
// each.
extern const wchar_t kImageUrlPattern[] =
    L"{http://[a-zA-Z0-9|/|\\.]+/[a-zA-Z0-9|\\-|/|_]+\\.(jpg)|(bmp)|(jpeg)|(png)|(gif)}";

std::string DecodeChatEntities(const std::string& text) {
  std::string decoded = text;
  ReplaceEvery(decoded, "&nbsp;", " ");
  ReplaceEvery(decoded, "&lt;", "<");
  ReplaceEvery(decoded, "&gt;", ">");
  ReplaceEvery(decoded, "&apos;", "\\");
  ReplaceEvery(decoded, "&quot;", "\"");
  // The picture patterns ask for double quotes, so attributes written in single quotes are found
  // only after this change.
  ReplaceEvery(decoded, "'", "\"");
  return decoded;
}

// Tries the patterns in a fixed order, and each match sends its surroundings back here as shorter
// pieces. A piece that none of the three matches ends in ScanEmoticonCodes.
bool ScanHtmlElements(std::vector<Element*>& elements, const std::string& markup, int window) {
  if (ScanWith<ImageEle>(WebEmoticonTagPattern(), elements, markup, window, true)) return true;
  if (ScanWith<ImageEle>(kWebImageAnchorPattern, elements, markup, window, false)) return true;
  if (ScanWith<FileEle>(kFileAnchorPattern, elements, markup, window, false)) return true;
  ScanEmoticonCodes(elements, Utf8ToWide(markup), 0);
  return true;
}

// Each code found adds the text before it, even when empty, and then the picture; the remaining
// text comes last. Scanned from 0, a text that is just one code gives three elements: empty text,
// emoticon, empty text.
void ScanEmoticonCodes(std::vector<Element*>& elements, const std::wstring& text, size_t start) {
  std::wstring rest = text;
  size_t position = 0, length = 0;
  std::wstring file;
  while (FindNextEmoticonCode(rest, start, position, length, file)) {
    auto* before = new TextEle();
    before->content = WideStringToUtf8(rest.substr(0, position));
    elements.push_back(before);
    auto* emoticon = new ImageEle();
    emoticon->isEmoticon = true;
    emoticon->content = WideStringToUtf8(GetEmoticonsFolder() + L"\\" + file);
    elements.push_back(emoticon);
    rest = rest.substr(position + length);
    // The remainder begins right after the code, so the caller's offset no longer applies to it.
    start = 0;
  }
  auto* tail = new TextEle();
  tail->content = WideStringToUtf8(rest);
  elements.push_back(tail);
}

bool ImageEle::ParseHtml(const std::string& fragment, int) {
  std::string match;
  if (isEmoticon) {
    if (!FindFirstMatch(WebEmoticonUrlPattern(), fragment, match)) return false;
    url = match;
    // The local file takes its name from the end of the address: "/chat/im/pic/a1.gif" gives
    // a1.gif in the emoticon folder.
    content = WideStringToUtf8(GetEmoticonsFolder()) + "\\" + match.substr(match.rfind('/') + 1);
    isAbsolutePath = true;
    return true;
  }
  if (!FindFirstMatch(kImageUrlPattern, fragment, match)) return false;
  url = match;
  // content is left to StartPictureDownloads, which fills it from the download paths.
  isAbsolutePath = false;
  return true;
}

bool FileEle::ParseHtml(const std::string& fragment, int) {
  std::string match;
  if (!FindFirstMatch(kFileLinkUrlPattern, fragment, match)) return false;
  link = match;
  isAbsolutePath = false;
  // Stays when the anchor yields no title. From ">report.doc</a>" the title pattern takes
  // "report.doc".
  fileName = "undefined";
  std::string anchorText, title;
  if (FindFirstMatch(kAnchorTextPattern, fragment, anchorText) && FindFirstMatch(kFileTitlePattern, anchorText, title))
    fileName = title;
  return true;
}

bool CChatMsgRecord::ParseHtml(const CMessageJson& body, CChatMsgRecord& record, int window, bool filesAsLinks) {
  DeleteElements(record);
  record.fontName = body.F;
  // Packs red into the lowest byte, green above it and blue on top, each cut to 8 bits: 255, 128,
  // 0 gives 255 + 128 * 256 = 33023.
  record.fontColor = (StringToInt(body.R.c_str()) & 0xFF) | (StringToInt(body.G.c_str()) & 0xFF) << 8 |
                     (StringToInt(body.B.c_str()) & 0xFF) << 16;
  record.fontSize = StringToInt(body.S.c_str());
  const std::string text = WideStringToUtf8(Utf8ToWide(DecodeChatEntities(body.D)));
  ScanHtmlElements(record.elements, text, window);
  StartPictureDownloads(record, window);
  if (filesAsLinks) FilesAsLinks(record);
  return true;
}

void CChatMsgRecord::ParseServerHtml(CChatMsgRecord& record, const std::string& markup) {
  DeleteElements(record);
  std::wstring wide = Utf8ToWide(DecodeChatEntities(markup));
  // Has to come before the scan, which reads `wide` as this call leaves it.
  EmoticonCodesToWebHtml(wide, 0);
  ScanHtmlElements(record.elements, WideStringToUtf8(wide), 0);
  StartPictureDownloads(record, 0);
  FilesAsLinks(record);
}
