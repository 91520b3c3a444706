/*
 * Checks both directions of the login exchange. Going out, the password is replaced by its
 * AES-192-CBC cipher in upper-case hex, which is compared with the output of the openssl command
 * run on the same key and IV. Coming in, FillAuthResult turns the type and level names of the
 * reply body into numbers and copies the envelope's ids. A null body stops that copying too.
 */
#include <gtest/gtest.h>

#include "PythonJson.h"
#include "app/BuildSettings.h"
#include "model/GroupMessages.h"

using modeltest::J;

namespace {

// The caller's digit string decides the case: lower for the IV argument, upper for the token. The
// loop variable is unsigned so that bytes from 0x80 up give an index of 8 to 15, not a negative
// one.
std::string Hex(const std::string& bytes, const char* digits) {
  std::string hex;
  for (unsigned char c : bytes) {
    hex += digits[c >> 4];
    hex += digits[c & 15];
  }
  return hex;
}

// The password cipher as the openssl command computes it.
std::string OpensslToken(const std::string& password) {
  std::string cipher;
  // The password goes in on standard input and the raw cipher comes back in `cipher`; openssl adds
  // the block padding itself.
  int status = testsupport::RunCommand({"openssl", "enc", "-e", "-aes-192-cbc", "-K", BuildSettings::PasswordKeyHex(), "-iv",
                                        Hex(BuildSettings::PasswordIv(), "0123456789abcdef")},
                                       &cipher, password);
  EXPECT_EQ(status, 0);
  return Hex(cipher, "0123456789ABCDEF");
}

}  // namespace

TEST(AuthMessage, TokenIsThePasswordCipherAndTheRestIsPlain) {
  // 15 and 16 bytes: the padding block is partial, then whole.
  for (const std::string password : {"a", "fifteen-bytes-x", "sixteen-bytes-xx", "密码 with spaces"}) {
    CAuthMessage auth;
    auth.token = password;
    auth.clientVersion = "1.3.21100";
    auth.clientType = "pc";
    auth.clientKind = "waiter";
    auth.presence = "chat";
    Json::Value object;
    auth.ToJson(object);
    EXPECT_EQ(object["token"].asString(), OpensslToken(password)) << password;
    EXPECT_EQ(JsonRule::Write(object), "{\"clientKind\":\"waiter\",\"clientType\":\"pc\",\"clientVersion\":\"1.3.21100\","
                                       "\"presence\":\"chat\",\"token\":\"" + OpensslToken(password) + "\"}\n");
    EXPECT_EQ(auth.token, password);  // the record keeps the plain text for a reconnect
  }
}

TEST(AuthResult, WaiterTypeAndLevelComeFromTheirTables) {
  struct Case {
    const char* type;
    const char* level;
    int waiterType;
    int waiterLevel;
  };
  // Names match exactly, including case: "KW" and "KW_ADMIN" give 0, as do unknown and empty
  // names. Type and level are looked up independently, so an unknown type can still come with
  // level 3.
  const Case cases[] = {
      {"qel", "non_kw_primary_pin", 1, 1}, {"brand", "non_kw_leader", 2, 2}, {"kw", "kw_admin", 3, 4},
      {"qel_assistance", "kw_leader", 4, 3}, {"home_group", "", 5, 0},     {"home_vender", "KW_ADMIN", 6, 0},
      {"virtual", "admin", 7, 0},          {"KW", "kw_leader", 0, 3},      {"", "", 0, 0},
  };
  for (const Case& c : cases) {
    CSInteractiveData envelope;
    envelope.aid = "aid-1";
    envelope.to = "waiter01";
    envelope.body = J(std::string("{\"datatime\":\"2026-12-17\",\"waiterType\":\"") + c.type + "\",\"waiterLevel\":\"" +
                      c.level + "\"}");
    CAuthResult result;
    FillAuthResult(envelope, result);
    EXPECT_EQ(result.waiterType, c.waiterType) << c.type;
    EXPECT_EQ(result.waiterLevel, c.waiterLevel) << c.level;
    EXPECT_EQ(result.envAid, "aid-1");
    EXPECT_EQ(result.envTo, "waiter01");
    EXPECT_EQ(result.datatime, "2026-12-17");
  }
}

TEST(AuthResult, NullBodyLeavesTheSessionUnknown) {
  CSInteractiveData envelope;
  envelope.aid = "aid-1";
  envelope.to = "waiter01";
  CAuthResult result;
  // The body was never set, so even the aid and to that the envelope does carry are not copied.
  FillAuthResult(envelope, result);
  EXPECT_EQ(result.envAid, "");
  EXPECT_EQ(result.envTo, "");
  EXPECT_EQ(result.waiterType, 0);
}
