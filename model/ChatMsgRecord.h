// A chat message in memory: header fields and an ordered list of content
// elements (text runs, pictures and emoticons, offered files), with the
// conversions from received mark-up and back, and the cutting of a message
// into pieces for sending.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

class CMessageJson;

// Element kinds; the numbers are stored in the local database.
enum EElementType { ELEMENT_TEXT = 0, ELEMENT_IMAGE = 1, ELEMENT_FILE = 2 };

class Element {
 public:
  virtual ~Element() = default;
  virtual int GetType() const = 0;
  virtual std::string ToHtml() = 0;
  // The second argument is passed through by the scanner and not used.
  virtual bool ParseHtml(const std::string& fragment, int unused) = 0;

  std::string content;
};

class TextEle : public Element {
 public:
  int GetType() const override { return ELEMENT_TEXT; }
  std::string ToHtml() override { return content; }
  bool ParseHtml(const std::string& fragment, int) override {
    content = fragment;
    return true;
  }
};

class ImageEle : public Element {
 public:
  int GetType() const override { return ELEMENT_IMAGE; }
  // An emoticon becomes its code (empty when its file is not in the table),
  // any other picture a gallery anchor. Lower-cases `content` in place.
  std::string ToHtml() override;
  bool ParseHtml(const std::string& fragment, int unused) override;
  // True when the picture lies in the Emoticons folder; stored in `isEmoticon`.
  bool CheckEmoticon();
  std::string GetLocalPath() const;

  std::string url;
  int32_t width = 0;
  int32_t height = 0;
  bool isAbsolutePath = true;
  bool isEmoticon = false;
};

class FileEle : public Element {
 public:
  int GetType() const override { return ELEMENT_FILE; }
  std::string ToHtml() override;
  bool ParseHtml(const std::string& fragment, int unused) override;
  std::string GetLocalPath() const;

  std::string link;
  std::string fileName;
  bool isAbsolutePath = true;
};

struct ChatMsgHeader {
  std::string sid;
  std::string stamp;
  std::string pin;
  int32_t messageType = 0;
  int32_t flag = 0;
  int32_t pId = 0;
  int32_t msgHaveFlag = 0;
  std::string userLevel;
  std::string userAddr;
};

struct GroupMsgHeader {
  std::string groupId;
  std::string stamp;
  std::string from;
  std::string to;
  int32_t flag = 0;
  int32_t isHistory = 0;
};

class CChatMsgRecord {
 public:
  CChatMsgRecord() = default;
  explicit CChatMsgRecord(const ChatMsgHeader& header);
  explicit CChatMsgRecord(const GroupMsgHeader& header);
  CChatMsgRecord(const CChatMsgRecord& source) { Assign(source); }
  CChatMsgRecord& operator=(const CChatMsgRecord&) = delete;
  ~CChatMsgRecord();

  // An owning record with the header's fields and no font name.
  static CChatMsgRecord InitFromHeader(const ChatMsgHeader& header);
  // A non-owning record of a discussion-group message, no font name.
  static CChatMsgRecord InitFromGroupHeader(const GroupMsgHeader& header);

  // Copies every field but the list; an owning source has its elements
  // copied, a non-owning one its pointers. Appends to the current list.
  void Assign(const CChatMsgRecord& source);

  // A received or shown chat body; queues the download of its pictures with
  // progress to `window`. Always true.
  static bool ParseHtml(const CMessageJson& body, CChatMsgRecord& record, int window, bool filesAsLinks);
  // Mark-up of synchronised history: emoticon codes are recognised, files
  // become links and no window hears of the downloads.
  static void ParseServerHtml(CChatMsgRecord& record, const std::string& markup);

  std::vector<Element*> elements;
  std::string sid;
  std::string stamp;
  std::string pin;
  int32_t messageType = 0;
  int32_t flag = 0;
  int32_t pId = 0;
  int32_t msgHaveFlag = 0;
  std::string userLevel;
  std::string userAddr;
  int32_t downloadTaskId = -1;
  std::string fontName = "宋体";
  int32_t fontSize = 14;
  int32_t fontColor = 0;
  bool ownsElements = false;
  int32_t fromUserType = 1;
  std::string from;
  std::string to;
  int32_t isHistory = 0;
  int32_t isShare = 0;
};

void DeleteElements(CChatMsgRecord& record);
std::string JoinElementsHtml(const std::vector<Element*>& elements);

// Appends the elements recognised in `markup` to `elements`, in document order.
bool ScanHtmlElements(std::vector<Element*>& elements, const std::string& markup, int window);
// Appends text runs and emoticon pictures for the codes of `text` from `start`.
void ScanEmoticonCodes(std::vector<Element*>& elements, const std::wstring& text, size_t start);
// Replaces the character entities that chat mark-up uses.
std::string DecodeChatEntities(const std::string& text);

// Cuts a message into pieces of about 600 bytes; pictures and files are never
// cut, text only between UTF-8 characters.
void SplitElementsForSend(const std::vector<Element*>& elements, std::vector<std::string>& pieces);
void SplitLongText(std::string& piece, std::vector<std::string>& pieces);
