// `marchlight --render-sounds DIR`: the bank's clips as the WAV files a reviewer opens, and a
// seeded level's sound through the real mixer.
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "app/SoundRender.h"
#include "content/Sounds.h"
#include "platform/audio.h"
#include "platform/headless/AudioRender.h"
#include "platform/mixer.h"

namespace ml::testing {
namespace {

struct Wav {
  uint16_t format = 0, channels = 0, bits = 0;
  uint32_t rate = 0;
  std::vector<int16_t> samples;
};

/// Reads the canonical 44-byte-header files the renderer writes; empty on anything else.
Wav Read(const std::filesystem::path& path) {
  std::ifstream f(path, std::ios::binary);
  std::string bytes((std::istreambuf_iterator<char>(f)), std::istreambuf_iterator<char>());
  Wav w;
  if (bytes.size() < 44 || bytes.compare(0, 4, "RIFF") != 0 ||
      bytes.compare(8, 8, "WAVEfmt ") != 0 || bytes.compare(36, 4, "data") != 0)
    return w;
  auto u16 = [&](size_t at) {
    return static_cast<uint16_t>(static_cast<uint8_t>(bytes[at]) |
                                 static_cast<uint8_t>(bytes[at + 1]) << 8);
  };
  auto u32 = [&](size_t at) { return static_cast<uint32_t>(u16(at) | u16(at + 2) << 16); };
  w.format = u16(20);
  w.channels = u16(22);
  w.rate = u32(24);
  w.bits = u16(34);
  const uint32_t data = u32(40);
  if (data != bytes.size() - 44 || u32(4) != 36 + data) return {};
  w.samples.resize(data / 2);
  for (size_t i = 0; i < w.samples.size(); ++i)
    w.samples[i] = static_cast<int16_t>(u16(44 + 2 * i));
  return w;
}

TEST(SoundRender, EveryClipAndTheLevelsMixAreWrittenAs16Bit44kWav) {
  const std::filesystem::path dir =
      std::filesystem::temp_directory_path() / ("ml-render-" + std::to_string(::getpid()));
  std::filesystem::remove_all(dir);
  std::ostringstream out, err;
  ASSERT_EQ(RenderSounds(dir.string(), GameOptions{}, out, err), 0) << err.str();
  EXPECT_EQ(Audio::backend(), nullptr) << "the renderer is taken down again";

  for (const content::SoundInfo& clip : content::SoundBank()) {
    SCOPED_TRACE(std::string(clip.name));
    const Wav w = Read(dir / (std::string(clip.name) + ".wav"));
    EXPECT_EQ(w.format, 1);
    EXPECT_EQ(w.channels, 1);
    EXPECT_EQ(w.bits, 16);
    EXPECT_EQ(w.rate, 44100u);
    EXPECT_EQ(w.samples, headless::ToPcm16(content::SynthesizeSound(clip.name, 44100)));
    EXPECT_NE(out.str().find(std::string(clip.name) + ".wav"), std::string::npos)
        << "the table names every file";
  }

  const Wav mix = Read(dir / "mix.wav");
  ASSERT_EQ(mix.rate, 44100u);
  // Start tap to the reward screen: the run, the battle and the gate take half a minute.
  EXPECT_GT(mix.samples.size(), 25u * 44100);
  const int ceiling = static_cast<int>(Mixer::kCeiling * 32767) + 1;
  int peak = 0;
  for (int16_t s : mix.samples) peak = std::max(peak, std::abs(static_cast<int>(s)));
  EXPECT_LE(peak, ceiling);
  EXPECT_GT(peak, ceiling / 4) << "the level sounded faint or not at all";
  // Every second of it sounds: the tune, the battle, the applause follow without a gap.
  for (size_t at = 0; at + 44100 <= mix.samples.size(); at += 44100) {
    int loudest = 0;
    for (size_t i = at; i < at + 44100; ++i)
      loudest = std::max(loudest, std::abs(static_cast<int>(mix.samples[i])));
    EXPECT_GT(loudest, 300) << "silent second at " << at / 44100 << " s";
  }
  std::filesystem::remove_all(dir);
}

TEST(SoundRender, AnUnwritableFolderIsAnErrorNotACrash) {
  std::ostringstream out, err;
  EXPECT_EQ(RenderSounds("/proc/no-such-place/x", GameOptions{}, out, err), 1);
  EXPECT_NE(err.str().find("cannot"), std::string::npos) << err.str();
}

}  // namespace
}  // namespace ml::testing
