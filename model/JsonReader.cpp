#include "model/JsonReader.h"

#include <atomic>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <locale.h>

namespace {

bool IsSpace(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; }

bool IsDigit(char c) { return c >= '0' && c <= '9'; }

int HexDigit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// Four hexadecimal digits at p; false when one is not.
bool ReadHex4(const char* p, unsigned& code) {
  code = 0;
  for (int i = 0; i < 4; ++i) {
    int digit = HexDigit(p[i]);
    if (digit < 0) return false;
    code = code * 16 + static_cast<unsigned>(digit);
  }
  return true;
}

void AppendUtf8(unsigned code, std::string& out) {
  if (code <= 0x7F) {
    out.push_back(static_cast<char>(code));
  } else if (code <= 0x7FF) {
    out.push_back(static_cast<char>(0xC0 | (code >> 6)));
    out.push_back(static_cast<char>(0x80 | (code & 0x3F)));
  } else if (code <= 0xFFFF) {
    out.push_back(static_cast<char>(0xE0 | (code >> 12)));
    out.push_back(static_cast<char>(0x80 | ((code >> 6) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | (code & 0x3F)));
  } else {
    out.push_back(static_cast<char>(0xF0 | (code >> 18)));
    out.push_back(static_cast<char>(0x80 | ((code >> 12) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | ((code >> 6) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | (code & 0x3F)));
  }
}

// True when one of the eight bytes of `word` is '"' or '\\'.
bool HasQuoteOrBackslash(uint64_t word) {
  constexpr uint64_t kOnes = 0x0101010101010101ULL;
  constexpr uint64_t kHighs = 0x8080808080808080ULL;
  uint64_t quote = word ^ (kOnes * '"');
  uint64_t backslash = word ^ (kOnes * '\\');
  return (((quote - kOnes) & ~quote) | ((backslash - kOnes) & ~backslash)) & kHighs;
}

// strtod in the "C" locale, whatever the process's locale is.
double StrToDouble(const char* text, char** stop) {
  static const locale_t c = newlocale(LC_ALL_MASK, "C", static_cast<locale_t>(0));
  return strtod_l(text, stop, c);
}

// Object keys on the wire are few ("msg_id", "type", "D", ...). The first
// short ones met are kept for the life of the process and shared by every
// member named by them: jsoncpp copies no key that it is handed as static
// text, neither when the member is made nor when the value is copied. Slots
// only ever go from empty to a key, so readers on any thread need no lock.
class KeyPool {
 public:
  // The pooled text equal to [begin, end), or null when it is not pooled.
  const char* Find(const char* begin, const char* end) {
    const size_t length = static_cast<size_t>(end - begin);
    if (length > kMaxLength || std::memchr(begin, '\0', length)) return nullptr;
    uint32_t hash = 2166136261u;
    for (const char* p = begin; p != end; ++p) hash = (hash ^ static_cast<unsigned char>(*p)) * 16777619u;
    char* made = nullptr;
    for (size_t i = hash & (kSlots - 1);; i = (i + 1) & (kSlots - 1)) {
      const char* key = slots_[i].load(std::memory_order_acquire);
      if (!key) {
        if (!made) {
          // Full: the key is copied as usual.
          if (count_.load(std::memory_order_relaxed) >= kMaxKeys) return nullptr;
          if (count_.fetch_add(1, std::memory_order_relaxed) >= kMaxKeys) return nullptr;
          made = new char[length + 1];
          std::memcpy(made, begin, length);
          made[length] = '\0';
        }
        if (slots_[i].compare_exchange_strong(key, made, std::memory_order_acq_rel)) return made;
        // Another thread filled the slot first: `key` is what it put there.
      }
      // strncmp stops at the end of a shorter pooled key.
      if (std::strncmp(key, begin, length) == 0 && key[length] == '\0') {
        delete[] made;
        return key;
      }
    }
  }

 private:
  static constexpr size_t kMaxLength = 32;
  static constexpr int kMaxKeys = 1024;
  static constexpr size_t kSlots = 2048;  // twice the keys: a probe always ends
  std::atomic<const char*> slots_[kSlots] = {};
  std::atomic<int> count_{0};
};

KeyPool& Keys() {
  static KeyPool* pool = new KeyPool;  // never freed: values may outlive static destruction
  return *pool;
}

}  // namespace

bool CJsonReader::Parse(const char* begin, const char* end, Json::Value& out) {
  out = Json::Value();
  if (end - begin >= 3 && std::memcmp(begin, "\xEF\xBB\xBF", 3) == 0) begin += 3;
  p_ = begin;
  end_ = end;
  return ReadValue(out, 0);
}

void CJsonReader::SkipSpace() {
  while (p_ != end_ && IsSpace(*p_)) ++p_;
}

bool CJsonReader::SkipComment() {
  ++p_;  // '/'
  if (p_ == end_) return false;
  char kind = *p_++;
  if (kind == '*') {
    // As jsoncpp does, the last two bytes of the text may close a comment
    // that began right before them ("/*/").
    while (p_ + 1 < end_) {
      if (*p_++ == '*' && *p_ == '/') break;
    }
    return p_ != end_ && *p_++ == '/';
  }
  if (kind == '/') {
    while (p_ != end_) {
      char c = *p_++;
      if (c == '\n') break;
      if (c == '\r') {
        if (p_ != end_ && *p_ == '\n') ++p_;
        break;
      }
    }
    return true;
  }
  return false;
}

bool CJsonReader::SkipSpaceAndComments() {
  for (;;) {
    SkipSpace();
    if (p_ == end_ || *p_ != '/') return true;
    if (!SkipComment()) return false;
  }
}

void CJsonReader::SkipToken() {
  if (p_ == end_) return;
  char c = *p_++;
  switch (c) {
    case '"':
      for (const char* s = p_;;) {
        s = FindQuoteOrBackslash(s);
        if (s == end_ || (*s == '\\' && end_ - s < 2)) {
          p_ = end_;
          return;
        }
        if (*s == '"') {
          p_ = s + 1;
          return;
        }
        s += 2;
      }
    case 't':
      if (end_ - p_ >= 3 && std::memcmp(p_, "rue", 3) == 0) p_ += 3;
      return;
    case 'f':
      if (end_ - p_ >= 4 && std::memcmp(p_, "alse", 4) == 0) p_ += 4;
      return;
    case 'n':
      if (end_ - p_ >= 3 && std::memcmp(p_, "ull", 3) == 0) p_ += 3;
      return;
    case '-':
    case '+':
      if (p_ != end_ && *p_ == 'I') {
        ++p_;
        return;
      }
      SkipNumber();
      return;
    default:
      if (IsDigit(c)) SkipNumber();
      return;
  }
}

const char* CJsonReader::SkipNumber() {
  while (p_ != end_ && IsDigit(*p_)) ++p_;
  const char* integralEnd = p_;
  if (p_ != end_ && *p_ == '.') {
    ++p_;
    while (p_ != end_ && IsDigit(*p_)) ++p_;
  }
  if (p_ != end_ && (*p_ == 'e' || *p_ == 'E')) {
    ++p_;
    if (p_ != end_ && (*p_ == '+' || *p_ == '-')) ++p_;
    while (p_ != end_ && IsDigit(*p_)) ++p_;
  }
  return integralEnd;
}

bool CJsonReader::ReadValue(Json::Value& target, int depth) {
  if (depth >= kMaxDepth) return false;
  if (!SkipSpaceAndComments() || p_ == end_) return false;
  char c = *p_++;
  switch (c) {
    case '{':
      return ReadObject(target, depth);
    case '[':
      return ReadArray(target, depth);
    case '"': {
      const char* begin;
      const char* end;
      if (!ReadString(begin, end)) return false;
      Json::Value decoded(begin, end);
      target.swapPayload(decoded);
      return true;
    }
    case 't':
      return ReadLiteral("rue", 3, Json::Value(true), target);
    case 'f':
      return ReadLiteral("alse", 4, Json::Value(false), target);
    case 'n':
      return ReadLiteral("ull", 3, Json::Value(), target);
    default:
      if (IsDigit(c) || c == '-' || c == '+') return ReadNumber(target, c);
      return false;
  }
}

bool CJsonReader::ReadLiteral(const char* rest, size_t length, Json::Value&& value, Json::Value& target) {
  if (static_cast<size_t>(end_ - p_) < length || std::memcmp(p_, rest, length) != 0) return false;
  p_ += length;
  target.swapPayload(value);
  return true;
}

bool CJsonReader::ReadObject(Json::Value& target, int depth) {
  Json::Value object(Json::objectValue);
  target.swapPayload(object);
  for (;;) {
    if (!SkipSpaceAndComments() || p_ == end_) return false;
    char c = *p_++;
    if (c == '}') return true;  // empty, or after a trailing comma
    if (c != '"' || !ReadMember(target, depth)) return false;
    switch (MemberSeparator()) {
      case Separator::kNext: continue;
      case Separator::kClosed: return true;
      case Separator::kBroken: return false;
    }
  }
}

bool CJsonReader::ReadMember(Json::Value& target, int depth) {
  const char* begin;
  const char* end;
  if (!ReadString(begin, end)) return false;
  // No comment between a name and its colon.
  SkipSpace();
  if (p_ == end_ || *p_ != ':') return false;
  ++p_;
  // An equal key names the same member: the value read last stays.
  const char* pooled = Keys().Find(begin, end);
  Json::Value& member = pooled ? target[Json::StaticString(pooled)] : *target.demand(begin, end);
  return ReadValue(member, depth + 1);
}

CJsonReader::Separator CJsonReader::MemberSeparator() {
  SkipSpace();
  if (p_ != end_ && *p_ == '/') return CommentSeparator();
  if (p_ == end_) return Separator::kBroken;
  char c = *p_++;
  if (c == '}') return Separator::kClosed;
  return c == ',' ? Separator::kNext : Separator::kBroken;
}

// jsoncpp takes whatever token follows comments after a member for the
// comma, unless it closes the object; what it accepts is accepted.
CJsonReader::Separator CJsonReader::CommentSeparator() {
  if (!SkipComment()) return Separator::kBroken;
  for (;;) {
    SkipSpace();
    if (p_ == end_ || *p_ != '/') break;
    // A broken comment stands for the comma too.
    if (!SkipComment()) return Separator::kNext;
  }
  if (p_ != end_ && *p_ == '}') {
    ++p_;
    return Separator::kClosed;
  }
  SkipToken();
  return Separator::kNext;
}

bool CJsonReader::ReadArray(Json::Value& target, int depth) {
  Json::Value array(Json::arrayValue);
  target.swapPayload(array);
  for (;;) {
    // Only white space before a closing bracket: a comment there opens an
    // element, as in jsoncpp.
    SkipSpace();
    if (p_ != end_ && *p_ == ']') {
      ++p_;
      return true;
    }
    Json::Value& element = target.append(Json::Value());
    if (!ReadValue(element, depth + 1)) return false;
    if (!SkipSpaceAndComments() || p_ == end_) return false;
    char c = *p_++;
    if (c == ']') return true;
    if (c != ',') return false;
  }
}

const char* CJsonReader::FindQuoteOrBackslash(const char* s) const {
  while (end_ - s >= 8) {
    uint64_t word;
    std::memcpy(&word, s, sizeof word);
    if (HasQuoteOrBackslash(word)) break;
    s += 8;
  }
  while (s != end_ && *s != '"' && *s != '\\') ++s;
  return s;
}

bool CJsonReader::ReadString(const char*& begin, const char*& end) {
  const char* s = FindQuoteOrBackslash(p_);
  if (s == end_) return false;
  if (*s == '"') {
    begin = p_;
    end = s;
    p_ = s + 1;
    return true;
  }
  // Escapes: the text is decoded into scratch_ in the same pass that finds
  // its end. An escape cut by the closing quote fails as in jsoncpp, since
  // a quote is neither a hexadecimal digit nor the start of an escape.
  scratch_.clear();
  scratch_.append(p_, static_cast<size_t>(s - p_));
  for (;;) {
    if (*s == '"') break;
    if (end_ - s < 2) return false;
    char escape = s[1];
    s += 2;
    switch (escape) {
      case '"': scratch_ += '"'; break;
      case '/': scratch_ += '/'; break;
      case '\\': scratch_ += '\\'; break;
      case 'b': scratch_ += '\b'; break;
      case 'f': scratch_ += '\f'; break;
      case 'n': scratch_ += '\n'; break;
      case 'r': scratch_ += '\r'; break;
      case 't': scratch_ += '\t'; break;
      case 'u': {
        unsigned code;
        if (end_ - s < 4 || !ReadHex4(s, code)) return false;
        s += 4;
        if (code >= 0xD800 && code <= 0xDBFF) {
          // jsoncpp takes the low ten bits of whatever \u escape follows a
          // high surrogate; the text it yields is kept the same.
          unsigned low;
          if (end_ - s < 6 || s[0] != '\\' || s[1] != 'u' || !ReadHex4(s + 2, low)) return false;
          s += 6;
          code = 0x10000 + ((code & 0x3FF) << 10) + (low & 0x3FF);
        }
        AppendUtf8(code, scratch_);
        break;
      }
      default:
        return false;
    }
    const char* run = s;
    s = FindQuoteOrBackslash(s);
    if (s == end_) return false;
    scratch_.append(run, static_cast<size_t>(s - run));
  }
  begin = scratch_.data();
  end = begin + scratch_.size();
  p_ = s + 1;
  return true;
}

bool CJsonReader::ReadNumber(Json::Value& target, char first) {
  const char* begin = p_ - 1;
  // "-I" and "+I" begin jsoncpp's infinities, which it rejects here.
  if ((first == '-' || first == '+') && p_ != end_ && *p_ == 'I') return false;
  const char* integralEnd = SkipNumber();
  const char* end = p_;

  // A plain integer that fits 64 bits: signed when it can be, unsigned above
  // that; "-" alone is 0.
  if (first != '+' && integralEnd == end) {
    const bool negative = first == '-';
    const char* digit = negative ? begin + 1 : begin;
    const uint64_t limit = negative ? uint64_t(INT64_MAX) + 1 : UINT64_MAX;
    uint64_t value = 0;
    bool fits = true;
    for (; digit != end; ++digit) {
      uint64_t d = static_cast<uint64_t>(*digit - '0');
      if (value > (limit - d) / 10) {
        fits = false;
        break;
      }
      value = value * 10 + d;
    }
    if (fits) {
      Json::Value decoded;
      if (!negative && value > uint64_t(INT64_MAX)) {
        decoded = Json::Value(static_cast<Json::UInt64>(value));
      } else if (negative && value == uint64_t(INT64_MAX) + 1) {
        decoded = Json::Value(INT64_MIN);
      } else {
        const auto magnitude = static_cast<Json::Int64>(value);
        decoded = Json::Value(negative ? -magnitude : magnitude);
      }
      target.swapPayload(decoded);
      return true;
    }
  }

  // Anything else is a double when strtod takes all of it and it is finite.
  char small[64];
  std::string large;
  const size_t length = static_cast<size_t>(end - begin);
  char* text = small;
  if (length >= sizeof small) {
    large.assign(begin, end);
    text = &large[0];
  } else {
    std::memcpy(small, begin, length);
    small[length] = '\0';
  }
  char* stop = nullptr;
  double real = StrToDouble(text, &stop);
  if (stop != text + length || std::isinf(real)) return false;
  Json::Value decoded(real);
  target.swapPayload(decoded);
  return true;
}
