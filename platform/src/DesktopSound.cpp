// Sounds: WAV files read by the layer and played through ALSA on the desktop.
#include "DisplayInternal.h"
#include "WindowsInternal.h"
#include "mmsystem.h"
#include "win/file.h"
#include "win/utf8.h"

#include <alsa/asoundlib.h>

#include <algorithm>
#include <condition_variable>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <memory>
#include <mutex>
#include <thread>

using namespace platform::detail;

namespace {

struct Wave {
  snd_pcm_format_t format = SND_PCM_FORMAT_UNKNOWN;
  unsigned channels = 0;
  unsigned rate = 0;
  unsigned frameBytes = 0;
  std::string samples;
};

uint32_t Le32(const char* p) {
  auto* b = reinterpret_cast<const unsigned char*>(p);
  return uint32_t(b[0]) | uint32_t(b[1]) << 8 | uint32_t(b[2]) << 16 | uint32_t(b[3]) << 24;
}
uint16_t Le16(const char* p) {
  auto* b = reinterpret_cast<const unsigned char*>(p);
  return uint16_t(b[0] | b[1] << 8);
}

constexpr size_t kMaxWaveBytes = size_t(64) << 20;

// The sample formats a wave's format tag (1 integer, 3 float) and bits name.
struct WaveFormat {
  unsigned tag;
  unsigned bits;
  snd_pcm_format_t format;
};
constexpr WaveFormat kWaveFormats[] = {
    {1, 8, SND_PCM_FORMAT_U8},       {1, 16, SND_PCM_FORMAT_S16_LE},  {1, 24, SND_PCM_FORMAT_S24_3LE},
    {1, 32, SND_PCM_FORMAT_S32_LE},  {3, 32, SND_PCM_FORMAT_FLOAT_LE},
};

// The "fmt " chunk; false for a format not played.
bool ParseWaveFormat(const char* f, uint64_t size, Wave* wave) {
  uint16_t tag = Le16(f);
  if (tag == 0xFFFE && size >= 26) tag = Le16(f + 24);  // the extensible form names its format inside
  wave->channels = Le16(f + 2);
  wave->rate = Le32(f + 4);
  const unsigned bits = Le16(f + 14);
  const auto known = std::find_if(std::begin(kWaveFormats), std::end(kWaveFormats),
                                  [&](const WaveFormat& w) { return w.tag == tag && w.bits == bits; });
  if (known == std::end(kWaveFormats)) return false;
  wave->format = known->format;
  if (wave->channels < 1 || wave->channels > 8 || wave->rate < 1000 || wave->rate > 384000) return false;
  wave->frameBytes = wave->channels * bits / 8;
  return true;
}

// A RIFF WAVE file of plain samples; false for anything else.
bool ParseWave(const std::string& file, Wave* wave) {
  if (file.size() < 12 || file.compare(0, 4, "RIFF") != 0 || file.compare(8, 4, "WAVE") != 0) return false;
  bool haveFormat = false;
  size_t at = 12;
  while (at + 8 <= file.size()) {
    const uint64_t size = Le32(file.data() + at + 4);
    const size_t body = at + 8;
    if (body + size > file.size()) return false;  // a chunk longer than the file
    if (file.compare(at, 4, "fmt ") == 0 && size >= 16) {
      if (!ParseWaveFormat(file.data() + body, size, wave)) return false;
      haveFormat = true;
    } else if (file.compare(at, 4, "data") == 0) {
      if (!haveFormat) return false;
      wave->samples = file.substr(body, size_t(size) - size_t(size) % wave->frameBytes);
      return true;
    }
    at = body + size_t(size) + (size & 1);
  }
  return false;
}

bool ReadWave(const std::wstring& path, Wave* wave) {
  std::ifstream in(platform::NativePath(path), std::ios::binary);
  if (!in) return false;
  in.seekg(0, std::ios::end);
  std::streamoff length = in.tellg();
  if (length <= 0 || size_t(length) > kMaxWaveBytes) return false;
  std::string file(size_t(length), '\0');
  in.seekg(0);
  if (!in.read(file.data(), length)) return false;
  return ParseWave(file, wave);
}

void Silent(const char*, int, const char*, int, const char*, ...) {}

struct Player {
  std::mutex lock;
  unsigned generation = 0;  // a new sound or a stop ends the one playing
  bool playing = false;
  std::vector<platform::SoundRequest> requests;
};

Player& ThePlayer() {
  static auto* player = new Player;  // leaked: a sound may still play during exit
  return *player;
}

// Plays the wave unless a newer request comes; false when no device would take it.
bool Play(const Wave& wave, unsigned generation) {
  static std::once_flag quiet;
  std::call_once(quiet, [] { snd_lib_error_set_handler(Silent); });
  // One sound at a time on the device: the one stopped lets go of it first.
  static std::mutex device;
  std::lock_guard<std::mutex> deviceGuard(device);
  snd_pcm_t* pcm = nullptr;
  int rc = snd_pcm_open(&pcm, "default", SND_PCM_STREAM_PLAYBACK, 0);
  if (rc == 0) rc = snd_pcm_set_params(pcm, wave.format, SND_PCM_ACCESS_RW_INTERLEAVED, wave.channels, wave.rate, 1, 100000);
  if (rc < 0) {
    static std::once_flag logged;
    std::call_once(logged, [rc] { std::fprintf(stderr, "vantrel: no sound device (%s): sounds are silent\n", snd_strerror(rc)); });
    if (pcm) snd_pcm_close(pcm);
    return false;
  }
  const size_t frames = wave.samples.size() / wave.frameBytes;
  const size_t step = std::max<size_t>(wave.rate / 20, 1);  // 50 ms, to hear a stop soon
  bool stopped = false;
  for (size_t at = 0; at < frames;) {
    {
      std::lock_guard<std::mutex> guard(ThePlayer().lock);
      stopped = ThePlayer().generation != generation;
    }
    if (stopped) break;
    snd_pcm_sframes_t n = snd_pcm_writei(pcm, wave.samples.data() + at * wave.frameBytes, std::min(step, frames - at));
    if (n < 0) n = snd_pcm_recover(pcm, int(n), 1);
    if (n < 0) break;
    at += size_t(n);
  }
  if (stopped) {
    snd_pcm_drop(pcm);
  } else {
    snd_pcm_drain(pcm);
  }
  snd_pcm_close(pcm);
  return true;
}

void Record(LPCWSTR sound, DWORD flags, bool played) {
  std::lock_guard<std::mutex> guard(ThePlayer().lock);
  ThePlayer().requests.push_back({sound ? sound : L"", flags, played});
}

}  // namespace

namespace platform {

std::vector<SoundRequest> SoundRequests() {
  std::lock_guard<std::mutex> guard(ThePlayer().lock);
  return ThePlayer().requests;
}

void ClearSoundRequests() {
  std::lock_guard<std::mutex> guard(ThePlayer().lock);
  ThePlayer().requests.clear();
}

}  // namespace platform

BOOL WINAPI PlaySoundW(LPCWSTR sound, HMODULE, DWORD flags) {
  Player& player = ThePlayer();
  if (!sound || (flags & SND_PURGE)) {
    Record(nullptr, flags, false);
    std::lock_guard<std::mutex> guard(player.lock);
    ++player.generation;
    return TRUE;
  }
  auto wave = std::make_shared<Wave>();
  // Only files: there are no system sounds, resources or sounds in memory here.
  bool readable = !(flags & (SND_ALIAS | SND_MEMORY)) && (flags & SND_RESOURCE) != SND_RESOURCE && ReadWave(sound, wave.get());
  Record(sound, flags, readable);
  if (!readable) return FALSE;
  unsigned generation;
  {
    std::lock_guard<std::mutex> guard(player.lock);
    if ((flags & SND_NOSTOP) && player.playing) return FALSE;
    generation = ++player.generation;
  }
  if (!HasDisplay()) return TRUE;
  auto play = [wave, generation] {
    {
      std::lock_guard<std::mutex> guard(ThePlayer().lock);
      ThePlayer().playing = true;
    }
    bool heard = Play(*wave, generation);
    std::lock_guard<std::mutex> guard(ThePlayer().lock);
    if (ThePlayer().generation == generation) ThePlayer().playing = false;
    return heard;
  };
  if (flags & SND_ASYNC) {
    std::thread(play).detach();
    return TRUE;
  }
  return play() ? TRUE : FALSE;
}
