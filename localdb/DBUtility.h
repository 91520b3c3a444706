// Free helpers of the local database that the rest of the client uses for
// numbers and times in text form.
#pragma once

#include <string>

std::string IntToStr(int value);
// The current local time as "%Y-%m-%d %H:%M:%S".
std::string GetCurrentTimeStr();
