/*
 * Builds message records from headers, copies and frees their elements, and turns elements back
 * into mark-up for sending. Who frees the elements hangs on `ownsElements`: the chat constructor
 * sets it, the group constructor leaves it false, and Assign takes it over from its source. For
 * sending, SplitElementsForSend gathers the elements' mark-up in a running piece, from which
 * SplitLongText takes full pieces. Emoticons are looked up in FileToCodeMap, so that table must be
 * built before they are converted.
 */
#include "model/ChatMsgRecord.h"

#include <cstdio>

#include "app/BuildSettings.h"

#include "app/LocalFileManage.h"
#include "app/StringConvert.h"
#include "model/EmoticonTable.h"

namespace {

constexpr size_t kPieceLimit = 600;
constexpr size_t kTextCutLength = 590;

std::string AsciiLower(std::string text) {
  for (char& c : text)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  return text;
}

std::string LocalPath(bool isAbsolutePath, const std::string& content) {
  if (isAbsolutePath) return content;
  return WideStringToUtf8(GetProductFolder() + L"\\" + UserFolderName) + "\\" + content;
}

// The setting is read once, on the first call, so a later change has no effect until the program
// restarts.
const std::string& FileIconHost() {
  static const std::string host = [] {
    const std::string& configured = BuildSettings::Get("FileIconHost");
    return configured.empty() ? std::string("static.kwellan.com") : configured;
  }();
  return host;
}

}  // namespace

namespace {

// Mark-up is formatted into a buffer of 1024 bytes; longer mark-up is cut at
// the last whole UTF-8 character that fits.
std::string FormatHtmlTemplate(const char* format, const char* a, const char* b, const char* c) {
  char buffer[1024];
  int n = std::snprintf(buffer, sizeof buffer, format, a, b, c);
  if (n < 0) return std::string();
  size_t length = static_cast<size_t>(n) < sizeof buffer ? static_cast<size_t>(n) : sizeof buffer - 1;
  if (length < static_cast<size_t>(n)) {
    size_t lead = length;
    while (lead > 0 && (static_cast<unsigned char>(buffer[lead - 1]) & 0xC0) == 0x80) --lead;
    // Finds the lead byte of the last character and drops the character if it was cut: three bytes
    // starting at index 1021 would need 1024, so the text ends at 1021, while a start at 1020 just
    // fits.
    if (lead > 0) {
      const unsigned char b = static_cast<unsigned char>(buffer[lead - 1]);
      const size_t need = b >= 0xF0 ? 4 : b >= 0xE0 ? 3 : b >= 0xC0 ? 2 : 1;
      if (lead - 1 + need > length) length = lead - 1;
    }
  }
  return std::string(buffer, length);
}

}  // namespace

CChatMsgRecord::CChatMsgRecord(const ChatMsgHeader& header)
    : sid(header.sid),
      stamp(header.stamp),
      pin(header.pin),
      messageType(header.messageType),
      flag(header.flag),
      pId(header.pId),
      msgHaveFlag(header.msgHaveFlag),
      userLevel(header.userLevel),
      userAddr(header.userAddr),
      fontName(),
      ownsElements(true) {}

// The group id is kept in `sid`. `ownsElements` stays at its default of false, so whoever adds
// elements must also delete them, for example with DeleteElements.
CChatMsgRecord::CChatMsgRecord(const GroupMsgHeader& header)
    : sid(header.groupId),
      stamp(header.stamp),
      flag(header.flag),
      fontName(),
      from(header.from),
      to(header.to),
      isHistory(header.isHistory) {}

CChatMsgRecord CChatMsgRecord::InitFromHeader(const ChatMsgHeader& header) { return CChatMsgRecord(header); }

CChatMsgRecord CChatMsgRecord::InitFromGroupHeader(const GroupMsgHeader& header) {
  return CChatMsgRecord(header);
}

CChatMsgRecord::~CChatMsgRecord() {
  if (ownsElements) DeleteElements(*this);
}

void CChatMsgRecord::Assign(const CChatMsgRecord& source) {
  sid = source.sid;
  stamp = source.stamp;
  pin = source.pin;
  messageType = source.messageType;
  flag = source.flag;
  pId = source.pId;
  msgHaveFlag = source.msgHaveFlag;
  userLevel = source.userLevel;
  userAddr = source.userAddr;
  downloadTaskId = source.downloadTaskId;
  fontName = source.fontName;
  fontSize = source.fontSize;
  fontColor = source.fontColor;
  ownsElements = source.ownsElements;
  fromUserType = source.fromUserType;
  from = source.from;
  to = source.to;
  isHistory = source.isHistory;
  isShare = source.isShare;
  // A non-owning source hands over its pointers, replacing the list; both records then point at
  // the same elements and neither destructor deletes them.
  if (!source.ownsElements) {
    elements = source.elements;
    return;
  }
  // Copying needs the concrete class, so GetType must match what the element really is. Null
  // entries and unknown types are left out, and this record gets its own objects to delete.
  for (Element* element : source.elements) {
    if (!element) continue;
    switch (element->GetType()) {
      case ELEMENT_TEXT:
        elements.push_back(new TextEle(static_cast<const TextEle&>(*element)));
        break;
      case ELEMENT_IMAGE:
        elements.push_back(new ImageEle(static_cast<const ImageEle&>(*element)));
        break;
      case ELEMENT_FILE:
        elements.push_back(new FileEle(static_cast<const FileEle&>(*element)));
        break;
      default:
        break;
    }
  }
}

void DeleteElements(CChatMsgRecord& record) {
  for (Element* element : record.elements) delete element;
  record.elements.clear();
}

std::string JoinElementsHtml(const std::vector<Element*>& elements) {
  std::string html;
  for (Element* element : elements) {
    if (!element) continue;
    const int type = element->GetType();
    if (type == ELEMENT_TEXT || type == ELEMENT_IMAGE || type == ELEMENT_FILE) html += element->ToHtml();
  }
  return html;
}

std::string ImageEle::GetLocalPath() const { return LocalPath(isAbsolutePath, content); }

std::string FileEle::GetLocalPath() const { return LocalPath(isAbsolutePath, content); }

// Both sides are lower-cased, so the prefix test ignores ASCII case. The table's file names are
// lower case too, which is why ToHtml can still find the changed `content` there.
bool ImageEle::CheckEmoticon() {
  const std::string folder = AsciiLower(WideStringToUtf8(GetEmoticonsFolder()));
  content = AsciiLower(content);
  isEmoticon = content.compare(0, folder.size(), folder) == 0;
  return isEmoticon;
}

std::string ImageEle::ToHtml() {
  if (CheckEmoticon()) {
    const size_t skip = WideStringToUtf8(GetEmoticonsFolder()).size() + 1;
    if (content.size() < skip) return std::string();
    auto it = FileToCodeMap.find(Utf8ToWide(content.substr(skip)));
    return it == FileToCodeMap.end() ? std::string() : WideStringToUtf8(it->second);
  }
  char size[200];
  // The longer side becomes 150 pixels and the other follows in proportion: 300 by 200 gives a
  // height of 200 * 150 / 300 = 100. The product is taken in 64 bits so that large sizes do not
  // overflow.
  if (width >= height) {
    // A width of 0 (and so a height of 0 or less) would divide by zero: show the box square.
    const int side = width > 0 ? static_cast<int>(static_cast<int64_t>(height) * 150 / width) : 150;
    std::snprintf(size, sizeof size, " width='150px' height='%dpx'", side);
  } else {
    const int side = height > 0 ? static_cast<int>(static_cast<int64_t>(width) * 150 / height) : 150;
    std::snprintf(size, sizeof size, " width='%dpx' height='150px'", side);
  }
  return FormatHtmlTemplate(
      "<a rel=\"gallery\" title=\"\" href=\"%s\"><img class=\"message-img\" src=\"%s\" %s/></a>", url.c_str(),
      url.c_str(), size);
}

std::string FileEle::ToHtml() {
  const std::string format = "<a href='%s' target=\"_blank\"><img style=\"width:20px; height:20px;\" src=\"http://" +
                             FileIconHost() + "/img/send_file_icon.gif\" />%s</a>";
  return FormatHtmlTemplate(format.c_str(), link.c_str(), fileName.c_str(), "");
}

// Moves full pieces from the front of `piece` to `pieces` and leaves the rest for the next text to
// join. 1300 ASCII bytes give two pieces of 590 and leave 120; fewer than 590 bytes stay as they
// are.
void SplitLongText(std::string& piece, std::vector<std::string>& pieces) {
  const size_t length = piece.size();
  if (length == kTextCutLength) {
    pieces.push_back(piece);
    piece.clear();
    return;
  }
  if (length == 0) return;
  size_t start = 0, pos = 0;
  while (length > pos && length - pos > kTextCutLength) {
    // Steps over whole characters, so a piece may run slightly past the limit: three-byte
    // characters stop at 591.
    while (pos - start < kTextCutLength && pos < length) {
      const unsigned char lead = static_cast<unsigned char>(piece[pos]);
      pos += lead >= 0xF0 ? 4 : lead >= 0xE0 ? 3 : lead >= 0xC0 ? 2 : 1;
    }
    pieces.push_back(piece.substr(start, pos - start));
    start = pos;
    // The piece can use up the whole text, as with 197 three-byte characters (591 bytes), and then
    // nothing is left over.
    if (pos >= length) {
      piece.clear();
      return;
    }
  }
  piece.erase(0, pos);
}

void SplitElementsForSend(const std::vector<Element*>& elements, std::vector<std::string>& pieces) {
  std::string current;
  for (Element* element : elements) {
    if (!element) continue;
    switch (element->GetType()) {
      case ELEMENT_IMAGE:
      case ELEMENT_FILE: {
        std::string html = element->ToHtml();
        if (current.size() + html.size() <= kPieceLimit) {
          current += html;
        } else {
          pieces.push_back(current);
          current = html;
        }
        break;
      }
      case ELEMENT_TEXT:
        current += element->ToHtml();
        SplitLongText(current, pieces);
        break;
      default:
        break;
    }
  }
  // The remainder is pushed even when empty, so an empty list still gives one piece.
  pieces.push_back(current);
}
