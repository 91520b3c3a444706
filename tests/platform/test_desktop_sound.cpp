// PlaySoundW through ALSA, into ALSA's own file plugin, so the test hears
// exactly the samples that were played.
#include <windows.h>

#include <mmsystem.h>

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <thread>

#include "DesktopXvfb.h"
#include "TestSupport.h"

namespace {

// Builds WAV files byte by byte, plays them with PlaySoundW and compares what ALSA received with
// what was put in. Le writes a number lowest byte first, so Le(3, 4) is 3, 0, 0, 0, and Wave joins
// such fields into a RIFF file. Device has to come before the play it should affect, since it
// works by changing the environment; Write stores the bytes and returns the path in Windows form.
std::string Le(uint32_t value, int bytes) {
  std::string out;
  for (int i = 0; i < bytes; ++i) out += char(value >> (8 * i));
  return out;
}

std::string Wave(uint16_t tag, uint16_t channels, uint32_t rate, uint16_t bits, const std::string& samples) {
  // The derived fields are bytes per second and bytes per frame: 2 channels of 16 bits at 44100 Hz
  // give 176400 and 4.
  std::string format = Le(tag, 2) + Le(channels, 2) + Le(rate, 4) + Le(rate * channels * bits / 8, 4) +
                       Le(channels * bits / 8, 2) + Le(bits, 2);
  // The LIST chunk has an odd size on purpose. RIFF pads it to an even length without counting the
  // pad, so a reader that skips 3 bytes instead of 4 misses "data".
  std::string body = "WAVE" + std::string("fmt ") + Le(uint32_t(format.size()), 4) + format + "LIST" + Le(3, 4) +
                     "abc" + std::string(1, '\0') + "data" + Le(uint32_t(samples.size()), 4) + samples;
  return "RIFF" + Le(uint32_t(body.size()), 4) + body;
}

class Sound : public ::testing::Test {
 protected:
  void SetUp() override {
    std::string reason;
    if (!testsupport::UseDesktopXvfb(&reason)) GTEST_SKIP() << reason;
  }
  // Points ALSA's default device at a file (or at a device that is not there).
  void Device(const std::string& definition) {
    // Each call gets its own file, asound1.conf and then asound2.conf.
    std::string config = dir_.file("asound" + std::to_string(++configs_) + ".conf");
    testsupport::WriteFile(config, "pcm.null { type null }\npcm.!default " + definition + "\n");
    // This path replaces ALSA's usual configuration, which is why the text above has to define
    // pcm.null itself.
    setenv("ALSA_CONFIG_PATH", config.c_str(), 1);
  }
  std::wstring Write(const std::string& name, const std::string& bytes) {
    testsupport::WriteFile(dir_.file(name), bytes);
    return platform::WindowsPath(dir_.file(name));
  }
  testsupport::TempDir dir_;
  int configs_ = 0;
};

TEST_F(Sound, PlaysTheFilesSamplesAndRefusesWhatIsNoSound) {
  const std::string heard = dir_.file("heard.raw");
  Device("{ type file slave.pcm \"null\" file \"" + heard + "\" format \"raw\" }");
  std::string samples;
  // A tenth of a second in stereo. The channels run in opposite directions, so swapped ones would
  // show, and the largest value, 4409 * 7 = 30863, still fits 16 bits.
  for (int i = 0; i < 4410; ++i) samples += Le(uint32_t(int16_t(i * 7)), 2) + Le(uint32_t(int16_t(-i)), 2);
  const std::string good = Wave(1, 2, 44100, 16, samples);
  EXPECT_TRUE(PlaySoundW(Write("bell.wav", good).c_str(), nullptr, SND_FILENAME | SND_NODEFAULT));
  EXPECT_EQ(testsupport::ReadFile(heard), samples);

  // Each entry spoils one thing. The truncated file still announces 17640 bytes of samples but
  // lacks the last 100.
  const struct {
    const char* name;
    std::string bytes;
  } bad[] = {
      {"empty", ""},
      {"not RIFF", "RIFX" + good.substr(4)},
      {"truncated data", good.substr(0, good.size() - 100)},
      {"compressed", Wave(2, 1, 8000, 4, samples)},
      {"no channels", Wave(1, 0, 8000, 16, samples)},
      {"12 bits", Wave(1, 1, 8000, 12, samples)},
      {"header only", good.substr(0, 12)},
  };
  for (const auto& b : bad) EXPECT_FALSE(PlaySoundW(Write("bad.wav", b.bytes).c_str(), nullptr, SND_FILENAME | SND_NODEFAULT)) << b.name;
  // Even with SND_ASYNC a missing file is reported by the call itself.
  EXPECT_FALSE(PlaySoundW(L"Sound\\missing.wav", nullptr, SND_FILENAME | SND_ASYNC | SND_NODEFAULT));
  EXPECT_FALSE(PlaySoundW(L"SystemAsterisk", nullptr, SND_ALIAS));
}

TEST_F(Sound, AsyncReturnsAtOnceAndStopsOnRequest) {
  const std::string heard = dir_.file("heard.raw");
  Device("{ type file slave.pcm \"null\" file \"" + heard + "\" format \"raw\" }");
  // Ten seconds of 8-bit mono: the null device takes it in real time.
  std::wstring path = Write("long.wav", Wave(1, 1, 8000, 8, std::string(80000, '\x80')));
  // Drops earlier requests, so the count of three below covers this test alone.
  platform::ClearSoundRequests();
  auto start = std::chrono::steady_clock::now();
  EXPECT_TRUE(PlaySoundW(path.c_str(), nullptr, SND_FILENAME | SND_ASYNC | SND_NODEFAULT));
  EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(500));
  std::this_thread::sleep_for(std::chrono::milliseconds(300));
  // A null sound name stops what is playing.
  EXPECT_TRUE(PlaySoundW(nullptr, nullptr, 0));
  // A sound played synchronously now waits for the stopped one to let go of the device only.
  std::wstring shortSound = Write("short.wav", Wave(1, 1, 8000, 8, std::string(800, '\x10')));
  start = std::chrono::steady_clock::now();
  EXPECT_TRUE(PlaySoundW(shortSound.c_str(), nullptr, SND_FILENAME));
  // 800 bytes at 8000 Hz last 0.1 s. Waiting out the rest of the long sound would take over nine
  // seconds and break this limit.
  EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(2));
  // Nothing of the stopped sound is left in the file.
  EXPECT_EQ(testsupport::ReadFile(heard), std::string(800, '\x10'));
  auto requests = platform::SoundRequests();
  ASSERT_EQ(requests.size(), 3u);
  EXPECT_EQ(requests[0].sound, path);
  EXPECT_TRUE(requests[0].played);
  EXPECT_EQ(requests[1].sound, L"");
}

TEST_F(Sound, WithoutADeviceNothingIsHeard) {
  Device("{ type hw card 7 }");
  std::wstring path = Write("bell.wav", Wave(1, 1, 8000, 16, std::string(1600, '\0')));
  // The file is good, so the asynchronous call succeeds although the device cannot be opened; only
  // the synchronous call below can report that.
  EXPECT_TRUE(PlaySoundW(path.c_str(), nullptr, SND_FILENAME | SND_ASYNC | SND_NODEFAULT));
  EXPECT_FALSE(PlaySoundW(path.c_str(), nullptr, SND_FILENAME | SND_NODEFAULT));
}

}  // namespace
