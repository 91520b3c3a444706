// Deployment settings of the application core: hosts, keys and tokens that
// ship inside the program, with their built-in defaults.
//
// Every value can be replaced at run time by the settings file
// "Vantrel.settings" beside the executable (or the file that the environment
// variable VANTREL_SETTINGS names): UTF-8 lines "key=value", blanks around
// key and value ignored, lines starting with "#" and lines without "=" skipped,
// keys as in the table below, the last line for a key winning. The file is
// read once, on the first use of any setting.
//
// These values are secrets or addresses of the deployment: never log them.
#pragma once

#include <string>

// One line per setting: X(accessor name, built-in default).
#define VANTREL_APP_SETTINGS(X)                                                               \
  /* AES-256 key of AesEncrypt/AesDecrypt: 32 characters used as the key bytes. */           \
  X(StorageKey, "8E2A4D6F1B3C5E7A9D0F2B4C6E8A1D3F")                                            \
  /* AES-192 key of EncryptPassword: 48 hexadecimal digits. */                                 \
  X(PasswordKeyHex, "3A7E1C9B5D2F8A4E6C0B3D7F1A9E5C2B8D4F6A0E3C7B1D95")                        \
  /* Initialisation vector of EncryptPassword: 16 characters used as the IV bytes. */          \
  X(PasswordIv, "5179283746392817")                                                           \
  /* Chat host of the service endpoints, default of NetLayerConfig_host. */                    \
  X(DefaultChatHost, "chat.kwellan.com")                                                      \
  /* Four chat hosts joined by "|", default of ServerInfo/ServerHostList. */                   \
  X(DefaultServerHostList, "chat1.kwellan.com|chat2.kwellan.com|chat3.kwellan.com|chat4.kwellan.com") \
  /* Key of SharingData.db, the database file shared by every account. */                    \
  X(CommonDBKey, "Wm7#kR4!")                                                                  \
  /* Salt of the derived key of the per-user database files: 40 characters. */                \
  X(UserDBKeySalt, "Tq8&vB2@xL6%nH3*cF9!pK5^mD7#rG1~sJ4+wZ0=")                                \
  /* Mask byte of remembered passwords stored before data protection (C number text). */      \
  X(LoginPasswordMask, "0x5A")                                                                \
  /* Key of the oldest remembered-password scrambler: 86 characters. */                       \
  X(OldPasswordScramblerKey, "6TvbVZjIpY#q_KyQ9Q~dAQ~j0M?~eC?^f0KpR6?75B!C*n6zdKC5UjFk6Fp9U-^Q7mXXQrjUA*00Xt_6zYU9v+") \
  /* Domain of the chat servers named in login answers. */                                   \
  X(ServerDomain, "chat.kwellan.com")                                                         \
  /* Domain of the discussion-group servers. */                                               \
  X(GroupServerDomain, "group.kwellan.com")                                                   \
  /* Built-in object-storage host and its access keys, handed to Brixa.SDK. */                \
  X(StorageHostName, "http://storage.kwellan.com")                                            \
  X(StorageAccessKey, "5f0c9a3e7b21d84c6e90a1f3b57d2c8e4a6f1b09")                             \
  X(StorageSecretKey, "c3a81e6f29d04b75a8e1f6c2093b7d5e4f1a8c26")                             \
  /* Web hosts of the chat service: the shop site (ticket, feedback, plug-ins), the support    \
     site (sub-accounts) and the tracker of the network check. */                             \
  X(ShopWebHost, "shop.kwellan.com")                                                          \
  X(SupportWebHost, "support.kwellan.com")                                                    \
  X(TrackerHost, "support.kwellan.com")                                                       \
  /* Tokens of the server-list, feedback and tracker requests. */                             \
  X(ServerListToken, "7B1E4A9C2F5D8B3E6A0C1F7D4B9E2A5C")                                      \
  X(FeedbackToken, "3A7E1C9B5D2F8A4E6C0B3D7F1A9E5C2B8D4F6A0E3C7B1D95")                        \
  X(TrackerToken, "A4C7E1B9D3F6A2C8E5B0D7F1A3C9E6B2D8F4A0C5E7B1D9F3")                        \
  /* Host of the usage-statistics upload ("/client/receive.action") and its access token. */  \
  X(StatisticsHost, "stat.kwellan.com")                                                       \
  X(StatisticsToken, "6D2F9A4C1E7B3D8A5F0C2E9B4A7D1F6C3B8E0A5D2C9F4E71")                       \
  /* Main window, application buttons: the back-office pages they open, the ticket-login      \
     endpoint, the after-sales page of "contactus", the assistant's App Paths key (under      \
     HKEY_LOCAL_MACHINE) and the gateway page opened when the assistant is not installed. */  \
  X(AppChatRecordUrl, "https://chat.kwellan.com/waiter/chatRecord.action")                     \
  X(AppCommentUrl, "https://chat.kwellan.com/waiter/comment.action")                           \
  X(AppWaiterStatisticsUrl, "https://chat.kwellan.com/waiter/statistics.action")               \
  X(AppStaffStatisticsUrl, "https://chat.kwellan.com/staff/statistics.action")                 \
  X(AppShopBackOfficeUrl, "https://shop.kwellan.com/merchant/index.action")                    \
  X(AppOrderUrl, "https://shop.kwellan.com/merchant/order.action")                             \
  X(AppHelpUrl, "https://help.kwellan.com/waiter/index.html")                                  \
  X(TicketLoginUrl, "https://passport.kwellan.com/ticketLogin")                                \
  X(AfterSalesUrl, "https://support.kwellan.com/afterSales.html")                              \
  X(AssistantAppPathsKey, "SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\App Paths\\KwellanAssistant.exe") \
  X(AssistantGatewayUrl, "https://open.kwellan.com/assistant/index.html")                       \
  /* Main window's home menu: the account page ("chpwd") and the service help page. */     \
  X(MainAccountPage, "https://passport.kwellan.com/account/security.html")                   \
  X(MainHelpPage, "https://help.kwellan.com/im/index.html")                                     \
  /* Login window: the account-registration and password-recovery pages. */                  \
  X(RegisterPageUrl, "https://reg.kwellan.com/reg/person")                                     \
  X(FindPasswordPageUrl, "https://safe.kwellan.com/findPwd/index.action")                     \
  /* The most bytes a customer's head image and a plug-in package may bring. */               \
  X(AvatarMaxBytes, "8388608")                                                                \
  X(PluginPackageMaxBytes, "67108864")

namespace BuildSettings {

#define VANTREL_DECLARE_SETTING(name, value) const std::string& name();
VANTREL_APP_SETTINGS(VANTREL_DECLARE_SETTING)
#undef VANTREL_DECLARE_SETTING

// A setting that counts bytes as a number; `fallback` when it is not a
// positive decimal number.
unsigned long long ByteCount(const std::string& text, unsigned long long fallback);

// The value of a setting by its key, empty for an unknown key.
const std::string& Get(const std::string& key);

// Reads the settings file again (tests and start-up only: the strings handed
// out before are replaced).
void Reload();

}  // namespace BuildSettings
