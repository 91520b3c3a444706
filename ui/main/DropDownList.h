// The skin the search drop-downs share: a window one pixel high at the given
// width with its fonts, a slim vertical scroll bar and the list "UserList".
#pragma once

#include <string>

#include <trostel/UIlib.h>

// The list's name in that skin.
constexpr wchar_t kDropDownListName[] = L"UserList";

std::wstring DropDownListSkinXml(int width);

// Builds that skin into the window's paint manager and registers `notifier`;
// false when the skin could not be built.
bool BuildDropDownListSkin(Trostel::CPaintManagerUI& manager, Trostel::INotifyUI* notifier, int width);

// Height of a drop-down holding `rows` rows of 22 pixels: the rows and the
// 9-pixel insets, at most 240. With no rows 0 (`firstShow`: 1, the size a
// window is first made with).
int DropDownHeight(int rows, bool firstShow);
