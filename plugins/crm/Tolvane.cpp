// The plug-in's exports: plain C names the host finds by name.
#include <trostel/UIlib.h>

#include "plugins/crm/CRMFrame.h"

// C linkage keeps the names unmangled, and default visibility keeps them exported even when the
// library is built with hidden symbols.
#define TOLVANE_EXPORT extern "C" __attribute__((visibility("default")))

TOLVANE_EXPORT Trostel::CControlUI* CreatePlugin(const wchar_t* /*kind*/, Trostel::CPaintManagerUI* manager) {
  return CCRMFrame::Instance(manager);
}

TOLVANE_EXPORT bool OnPluginNotify(Trostel::TNotifyUI& msg) {
  CCRMFrame* frame = CCRMFrame::Instance(nullptr);
  if (msg.sType != DUI_MSGTYPE_CLICK) return false;
  return frame->OnClick(msg);
}

TOLVANE_EXPORT int PutParam(PluginParamMap* params) {
  CCRMFrame* frame = CCRMFrame::Instance(nullptr);
  // A null map is ignored, and the result is 0 either way.
  if (params) frame->ApplyParams(*params);
  return 0;
}
