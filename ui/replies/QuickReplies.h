// The quick-reply windows the workbench hosts: the settings page and the
// pop-up, made for the workbench's neighbour seams. The pop-up searches the
// page made last before it (its workbench's).
#pragma once

#include "ui/chat/WorkbenchNeighbours.h"

class CQuickReplySettingPage;
class CFastReplyListWnd;

IQuickReplyPage* MakeQuickReplySettingPage();
IQuickReplyPopup* MakeQuickReplyPopupWindow();

// The page and the window behind the workbench's seams, for tests.
CQuickReplySettingPage* PageOf(IQuickReplyPage* page);
CFastReplyListWnd* WindowOf(IQuickReplyPopup* popup);
