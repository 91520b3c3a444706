#include "model/ModelSettings.h"

#include "app/BuildSettings.h"

namespace ModelSettings {
namespace {

std::string Setting(const char* key, const char* fallback) {
  const std::string& configured = BuildSettings::Get(key);
  return configured.empty() ? fallback : configured;
}

}  // namespace

#define MODEL_SETTING(name, fallback)                           \
  const std::string& name() {                                    \
    static const std::string value = Setting(#name, fallback);   \
    return value;                                                \
  }

MODEL_SETTING(ServerDomain, "chat.kwellan.com")
MODEL_SETTING(GroupServerDomain, "group.kwellan.com")
MODEL_SETTING(StorageHostName, "http://storage.kwellan.com")
MODEL_SETTING(StorageAccessKey, "5f0c9a3e7b21d84c6e90a1f3b57d2c8e4a6f1b09")
MODEL_SETTING(StorageSecretKey, "c3a81e6f29d04b75a8e1f6c2093b7d5e4f1a8c26")

#undef MODEL_SETTING

}  // namespace ModelSettings
