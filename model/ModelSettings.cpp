/*
 * Hands the model code the server domains and storage settings that BuildSettings holds; the
 * CBrixa_Config constructor takes its host name and both keys from here.
 */
#include "model/ModelSettings.h"

#include "app/BuildSettings.h"

namespace ModelSettings {

const std::string& ServerDomain() { return BuildSettings::ServerDomain(); }
const std::string& GroupServerDomain() { return BuildSettings::GroupServerDomain(); }
const std::string& StorageHostName() { return BuildSettings::StorageHostName(); }
const std::string& StorageAccessKey() { return BuildSettings::StorageAccessKey(); }
const std::string& StorageSecretKey() { return BuildSettings::StorageSecretKey(); }

}  // namespace ModelSettings
