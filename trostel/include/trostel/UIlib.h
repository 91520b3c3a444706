// The UI library: include this one header.
//
// Threads: the library is single-threaded, as its windows are: every window,
// manager and control is made and used on one UI thread, and other threads
// reach it only through PostMessageW or SendMessageW. Each header says what
// else is safe from other threads (a few process-wide settings, which are
// locked or set once at start-up).
#pragma once

#include "trostel/DuiString.h"
#include "trostel/Render.h"
#include "trostel/Control.h"
#include "trostel/Container.h"
#include "trostel/ScrollBar.h"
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
#include "trostel/MessageMap.h"
