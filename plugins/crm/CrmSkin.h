// The panel's skin, compiled into the library: zero-terminated UTF-8 XML.
#pragma once

const char* CrmSkinText();
