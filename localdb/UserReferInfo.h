// The panel texts the server sends about a customer session (orders,
// reworks, browsed products, ...), cached per session id and panel type in
// UserData.db so that web plug-ins are answered without a server round trip.
#pragma once

#include <string>

// Sessions whose rows the clean-up keeps.
constexpr int RECENT_REFER_KEEP = 200;

namespace LocalDAL {

// Each method returns 0, the SQLite code of a failure or DAL_ERROR_EXCEPTION.
// sid and content are UTF-8.
class CUserReferInfo {
 public:
  static int AddReferInfo(const std::string& sid, const std::string& content, int type);
  // On a hit fills `content` and sets `found`; otherwise leaves both alone.
  // Browsed products (2) and the consulted product (3) never expire; the
  // other panels count only on the day they were written.
  static int GetReferInfo(bool& found, const std::string& sid, int type, std::string& content);
  static int DeleteReferInfo(const std::string& sid);
  // Keeps the rows of the RECENT_REFER_KEEP most recently written sessions.
  static int DeleteRefer();
};

}  // namespace LocalDAL
