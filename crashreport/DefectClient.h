// The defect service's one operation, saveErrorInforFromClient; the SOAP
// runtime stays behind this header.
#pragma once

#include <string>

// "http://" + the chat service's web host + "/services/defectService".
std::string DefectServiceEndpoint();

// The service's target namespace, declared as "ns2".
extern const char kDefectServiceNamespace[];

// Sends the report as arg0 and closes the connection; false on any failure
// (connection, time-out, fault), which the reporter ignores.
bool SaveErrorInforFromClient(const std::string& endpoint, const std::string& report);
