// PlaySoundW of our Win32 layer: WAV files (PCM of 8, 16, 24 or 32 bits and
// 32-bit float), played through ALSA with a display; without one, and on a
// machine without a sound device, nothing is heard (the latter is logged
// once) and the calls answer as they would after playing. A new sound stops
// the one playing; a null sound stops it. There are no system sounds: a
// missing or unreadable file plays nothing and fails, SND_NODEFAULT or not.
// Every request is kept for tests (platform::SoundRequests).
#pragma once

#include "win/types.h"

#include <string>
#include <vector>

#define SND_SYNC 0x00000000
#define SND_ASYNC 0x00000001
#define SND_NODEFAULT 0x00000002
#define SND_MEMORY 0x00000004
#define SND_LOOP 0x00000008
#define SND_NOSTOP 0x00000010
#define SND_PURGE 0x00000040
#define SND_NOWAIT 0x00002000
#define SND_ALIAS 0x00010000
#define SND_FILENAME 0x00020000
#define SND_RESOURCE 0x00040004

BOOL WINAPI PlaySoundW(LPCWSTR sound, HMODULE module, DWORD flags);
#define PlaySound PlaySoundW

namespace platform {

struct SoundRequest {
  std::wstring sound;  // as given; empty for a stop
  DWORD flags;
  bool played;  // the file was a sound this layer plays
};
std::vector<SoundRequest> SoundRequests();
void ClearSoundRequests();

}  // namespace platform
