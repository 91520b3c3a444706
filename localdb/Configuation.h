// Per-user settings of UserData.db as key/value rows: the welcome message and
// the automatic-reply choice that the server sends after login.
#pragma once

#include <string>

// Keys the client stores.
constexpr char CONFIG_WELCOME_CONTENT[] = "WelcomeContent";
constexpr char CONFIG_WELCOME_FLAG[] = "WelcomeFlag";
constexpr char CONFIG_AUTO_REPLY_FLAG[] = "AutoReplyFlag";
constexpr char CONFIG_AUTO_REPLY_INDEX[] = "AutoReplyIndex";

// Kinds of value in the type column.
constexpr int CONFIG_TYPE_NUMBER = 0;
constexpr int CONFIG_TYPE_TEXT = 2;

// One settings row; key and value are UTF-8 and stored unchanged.
struct CConfiguationRecord {
  int id = 0;  // never read or written
  std::string key;
  std::string value;
  int type = 0;
};

namespace LocalDAL {

// The table has no unique key; the writers keep one row per key.
class CConfiguation {
 public:
  // Updates value and type of the key's rows, or inserts the first one.
  // Returns 0, the SQLite code of a failure or DAL_ERROR_EXCEPTION.
  static int SetConfiguation(const CConfiguationRecord& record);
  // Stores the value as decimal text with type 0.
  static int SetConfiguationInt(const std::string& key, int value);
  // Stores the text, then the flag as "1" or "0"; always 0: a failed flag
  // write keeps the text.
  static int SetWelcomeConfig(const std::string& text, bool enabled);

  // Fills key, value and type from the key's first row; leaves the record
  // alone when there is none or the read fails. Always 0.
  static int GetConfiguation(const std::string& key, CConfiguationRecord& record);
  // The value read as a leading decimal integer; 0 when missing or not a number.
  static int GetConfiguationInt(const std::string& key);
  // The stored value, or `defaultText` when the key has no row.
  static std::string GetConfiguationStr(const std::string& key, const std::string& defaultText = std::string());
};

}  // namespace LocalDAL
