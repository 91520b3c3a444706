// The UI library: include this one header.
#pragma once

#include "trostel/DuiString.h"
#include "trostel/Render.h"
#include "trostel/Control.h"
#include "trostel/Container.h"
#include "trostel/Label.h"
#include "trostel/List.h"
#include "trostel/RichEdit.h"
#include "trostel/WebBrowser.h"
#include "trostel/ShowHtml.h"
#include "trostel/DialogBuilder.h"
#include "trostel/PaintManager.h"
#include "trostel/WindowWnd.h"
#include "trostel/MenuWnd.h"
#include "trostel/ComboWnd.h"
#include "trostel/Receiver.h"
