#include "ui/main/OrgsUI.h"

namespace Trostel {

COrgsUI::COrgsUI(CPaintManagerUI* manager) : CNodeListUI(manager) {}

CKWSearchPanelUI::CKWSearchPanelUI(CPaintManagerUI* manager) : CNodeListUI(manager) {}

}  // namespace Trostel
