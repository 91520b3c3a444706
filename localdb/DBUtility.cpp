/*
 * Turns an int or the current local time into text, formatting in local buffers so that calls
 * share none.
 */
#include "DBUtility.h"

#include <ctime>
#include <sstream>

std::string IntToStr(int value) {
  std::ostringstream out;
  out << value;
  return out.str();
}

std::string GetCurrentTimeStr() {
  std::time_t now = std::time(nullptr);
  std::tm local{};
  localtime_r(&now, &local);
  char buffer[64] = {0};
  std::strftime(buffer, sizeof buffer, "%Y-%m-%d %H:%M:%S", &local);
  return buffer;
}
