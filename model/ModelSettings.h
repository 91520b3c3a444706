// Deployment settings of the message model: the two server domains and the
// built-in storage-service configuration. Each can be replaced through the
// application's settings file under the key named beside it; these are
// addresses and secrets of the deployment: never log them.
#pragma once

#include <string>

namespace ModelSettings {

const std::string& ServerDomain();       // "ServerDomain"
const std::string& GroupServerDomain();  // "GroupServerDomain"
const std::string& StorageHostName();    // "StorageHostName", an "http://" URL
const std::string& StorageAccessKey();   // "StorageAccessKey", 40 lower-case hexadecimal digits
const std::string& StorageSecretKey();   // "StorageSecretKey", 40 lower-case hexadecimal digits

}  // namespace ModelSettings
