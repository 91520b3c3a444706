#include "ui/main/AvatarCache.h"

bool GetHeadImagePath(const std::wstring& pin, std::wstring& path, bool offline) {
  GetDefaultHeadImage(pin, offline, path);
  return false;
}

void GetDefaultHeadImage(const std::wstring&, bool offline, std::wstring& name) {
  name = offline ? L"offlinehead.png" : L"head_male.png";
}

void MakeGreyAvatar(const std::wstring&, std::wstring&) {}

bool RequestAvatarIfMissing(const std::wstring& pin) { return !pin.empty(); }
