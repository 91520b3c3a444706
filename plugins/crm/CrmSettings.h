// Deployment settings of the CRM plug-in: the CRM service's host and port and
// the token every request is signed with, with their built-in defaults.
//
// Every value can be replaced at run time by the settings file
// "Tolvane.settings" beside the executable (or the file that the environment
// variable VANTREL_CRM_SETTINGS names): UTF-8 lines "key=value", blanks
// around key and value ignored, lines starting with "#" and lines without "="
// skipped, keys as below, the last line for a key winning. The file is read
// on the first use of any setting.
//
// The token is a secret and the host an address of the deployment: never log
// them.
#pragma once

#include <string>

namespace CrmSettings {

// Host name of the CRM service ("CrmServiceHost"), plain HTTP.
std::string ServiceHost();
// Its port ("CrmServicePort"), 80.
int ServicePort();
// The sign token, 13 printable characters ("CrmSignToken").
std::string SignToken();
// The longest answer kept ("CrmMaxAnswerBytes", 8 MiB): a longer one is
// dropped as a failed request.
size_t MaxAnswerBytes();
// How long one request may take in all ("CrmRequestDeadlineSeconds", 120):
// then it is closed as timed out, however slowly bytes still arrive.
unsigned long long RequestDeadlineMs();

// Reads the settings file again (tests only).
void Reload();

}  // namespace CrmSettings
