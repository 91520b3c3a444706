// Skin files read from a zip archive (the program's "skinRes.zip").
#pragma once

#include <string>

namespace Trostel {
namespace reszip {
// The archive, resolved against the resource folder, then the program's
// folder; an empty name leaves skins on disk only.
void SetArchive(const std::wstring& name);
std::wstring Archive();
// The entry's bytes; false when no archive is set, it does not open, or it
// has no such entry (names match without regard to "\\" or letter case,
// also below the archive's "skin/" folder).
bool Read(const std::wstring& name, std::string& data);
}  // namespace reszip
}  // namespace Trostel
