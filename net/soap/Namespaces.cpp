// The process-wide namespace table: every context that soap_new or soap_init
// makes starts with it. It adds the two defect-report namespaces to the
// proxy's own table (entries 1 to 7, same order and URIs).
#include "stdsoap2.h"

SOAP_NMAC struct Namespace namespaces[] = {
    {"SOAP-ENV", "http://schemas.xmlsoap.org/soap/envelope/", "http://www.w3.org/*/soap-envelope", nullptr},
    {"SOAP-ENC", "http://schemas.xmlsoap.org/soap/encoding/", "http://www.w3.org/*/soap-encoding", nullptr},
    {"xsi", "http://www.w3.org/2001/XMLSchema-instance", "http://www.w3.org/*/XMLSchema-instance", nullptr},
    {"xsd", "http://www.w3.org/2001/XMLSchema", "http://www.w3.org/*/XMLSchema", nullptr},
    {"ns1", "http://passport.im.kwellan.com/", nullptr, nullptr},
    {"ns3", "http://impl.service.im.kwellan.com/", nullptr, nullptr},
    {"ns2", "http://network.im.kwellan.com/", nullptr, nullptr},
    {"SupportReport1", "http://impl.support.kwellan.com/", nullptr, nullptr},
    {"SupportReport2", "http://support.kwellan.com/", nullptr, nullptr},
    {nullptr, nullptr, nullptr, nullptr}};
