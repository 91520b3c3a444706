#include "trostel/PaintManager.h"

namespace Trostel {

int CPaintManagerUI::GetImageFrame(const CControlUI*, const TImageInfo*) { return 0; }

}  // namespace Trostel
