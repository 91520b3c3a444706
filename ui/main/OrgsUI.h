// The organisation tree of departments and members with presence icons, and
// the main window's search-result list built the same way.
#pragma once

#include "ui/main/ListNode.h"

namespace Trostel {

class COrgsUI : public CNodeListUI {
 public:
  explicit COrgsUI(CPaintManagerUI* manager);
};

class CKWSearchPanelUI : public CNodeListUI {
 public:
  explicit CKWSearchPanelUI(CPaintManagerUI* manager);
};

}  // namespace Trostel
