// UTF-8 <-> wide (UTF-32) conversion used inside the layer (paths, INI files,
// the code-page functions). Malformed input becomes U+FFFD, never an error.
#pragma once

#include <string>
#include <string_view>

namespace platform {

std::wstring Utf8ToWide(std::string_view text);
std::string WideToUtf8(std::wstring_view text);

}  // namespace platform
