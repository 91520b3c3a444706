// Deployment settings of the updater. Read once from the settings file
// beside the executable ("Vantrel.settings", or the file VANTREL_SETTINGS
// names): UTF-8 lines "key=value", blanks around both ignored, "#" lines and
// lines without "=" skipped, the last line for a key winning.
#pragma once

#include <string>

namespace UpdaterSettings {

// The public key installers are signed with: the Base64 text of a PEM
// "PUBLIC KEY" (RSA or EC), on one line. Empty: no installer is accepted.
const std::string& InstallerPublicKey();
// The product's download page, opened from the failure link.
const std::string& DownloadPageUrl();
// The most bytes an installer download may bring ("InstallerMaxBytes",
// default 512 MiB): a larger one stops and is not kept.
unsigned long long InstallerMaxBytes();

}  // namespace UpdaterSettings
