// Building chat records and reading them back in the message-store tests.
#pragma once

#include <string>
#include <utility>
#include <vector>

#include "LocalDbTestSupport.h"
#include "app/RunLog.h"
#include "model/ChatMsgRecord.h"

namespace chattest {

// An element kind the stores do not know.
class OtherEle : public Element {
 public:
  int GetType() const override { return 7; }
  std::string ToHtml() override { return content; }
  bool ParseHtml(const std::string&, int) override { return true; }
};

// A record that owns its elements. `parts` are "kind:text" pairs: "0:hi",
// "1:pic.png" (relative picture), "2:path|Name.doc" (absolute file), "7:x".
inline CChatMsgRecord Msg(const std::string& sid, const std::string& stamp, const std::vector<std::string>& parts,
                          int messageType = 0, int flag = 0, const std::string& pin = "pin") {
  CChatMsgRecord r;
  r.ownsElements = true;
  r.sid = sid;
  r.stamp = stamp;
  r.pin = pin;
  r.messageType = messageType;
  r.flag = flag;
  for (const std::string& part : parts) {
    const std::string text = part.substr(2);
    switch (part[0]) {
      case '0': {
        auto* e = new TextEle;
        e->content = text;
        r.elements.push_back(e);
        break;
      }
      case '1': {
        auto* e = new ImageEle;
        e->content = text;
        e->isAbsolutePath = false;
        r.elements.push_back(e);
        break;
      }
      case '2': {
        auto* e = new FileEle;
        const size_t bar = text.find('|');
        e->content = text.substr(0, bar);
        e->fileName = text.substr(bar + 1);
        r.elements.push_back(e);
        break;
      }
      default: {
        auto* e = new OtherEle;
        e->content = text;
        r.elements.push_back(e);
      }
    }
  }
  return r;
}

// Records read from a store; frees their elements.
struct Records {
  std::vector<CChatMsgRecord> v;
  Records() = default;
  Records(const Records&) = delete;
  Records(Records&& other) noexcept : v(std::move(other.v)) { other.v.clear(); }
  ~Records() { Clear(); }
  void Clear() {
    for (CChatMsgRecord& r : v) DeleteElements(r);
    v.clear();
  }
  size_t size() const { return v.size(); }
  CChatMsgRecord& operator[](size_t i) { return v[i]; }
  // Every element of record `i` as "kind:text" (files "2:text|name"), with
  // "@" after pictures and files whose path is absolute.
  std::vector<std::string> Parts(size_t i) const {
    std::vector<std::string> out;
    for (const Element* e : v[i].elements) {
      std::string s = std::to_string(e->GetType()) + ":" + e->content;
      if (e->GetType() == ELEMENT_FILE) {
        const auto* file = static_cast<const FileEle*>(e);
        s += "|" + file->fileName + (file->isAbsolutePath ? "@" : "");
      }
      if (e->GetType() == ELEMENT_IMAGE && static_cast<const ImageEle*>(e)->isAbsolutePath) s += "@";
      out.push_back(s);
    }
    return out;
  }
  // The concatenated texts of record `i`.
  std::string Text(size_t i) const {
    std::string out;
    for (const Element* e : v[i].elements) out += e->content;
    return out;
  }
};

// The run log, opened once per test program in a folder of its own.
inline std::string LogSince(size_t offset) {
  std::string text = testsupport::ReadFile(CRunLog::Instance().GetLogFilePath());
  return text.size() > offset ? text.substr(offset) : std::string();
}
inline void OpenRunLog() {
  static testsupport::TempDir logs;
  if (CRunLog::Instance().GetLogFilePath().empty()) CRunLog::Instance().Open((logs.path() + "/").c_str());
}

inline std::string Repeat(const std::string& s, int n) {
  std::string out;
  for (int i = 0; i < n; ++i) out += s;
  return out;
}

}  // namespace chattest
