/*
 * Renders the game's sounds into WAV files. Each clip of the bank is synthesized and written by
 * itself; then a driver plays a scripted level with a rendering audio backend installed, and what
 * that backend collected becomes the mix. The backend takes its time from the frame count at 60
 * frames a second, so the mix does not depend on how fast the machine runs. A failed write or a
 * level without its reward screen turns the exit status to 1, but the remaining files are still
 * attempted.
 */
#include "app/SoundRender.h"

#include <cstdio>
#include <filesystem>
#include <memory>
#include <ostream>
#include <vector>

#include "app/Driver.h"
#include "content/Sounds.h"
#include "platform/audio.h"
#include "platform/headless/AudioRender.h"
#include "platform/headless/HeadlessLoop.h"
#include "platform/loudness.h"
#include "platform/scene.h"

namespace ml {

namespace {

constexpr int kRate = headless::kRenderRate;

void Describe(std::ostream& out, const std::string& file, const std::vector<int16_t>& pcm) {
  std::vector<float> s(pcm.size());
  // Maps 16-bit samples to -1 up to just under 1: -32768 becomes exactly -1.
  for (size_t i = 0; i < pcm.size(); ++i) s[i] = pcm[i] / 32768.f;
  char line[160];
  std::snprintf(line, sizeof line, "%-24s %7.2f s  peak %6.2f dBFS  %6.1f LUFS", file.c_str(),
                static_cast<double>(s.size()) / kRate, loudness::PeakDb(s),
                loudness::IntegratedLoudness(s, kRate));
  out << line << "\n";
}

/// The level the mix plays: level 20 steered left and right as the replies scripts do, from
/// the start tap on, until the reward screen has been up a few seconds.
bool PlayLevel(Driver& driver, std::ostream& err) {
  for (const char* line : {"set play_level 20", "boot", "press closeHalloweenGiftBtn"})
    driver.Execute(line);
  driver.Execute("down 540 600");  // the start tap
  const int xs[4] = {540, 740, 940, 340};
  int shown = -1;
  // A step is 45 frames, or 0.75 s, so the level gets at most 90 s; the finger steers for the
  // first 40 steps, 30 s, and then lifts.
  for (int step = 0; step < 120; ++step) {
    if (step < 40) driver.Execute("move " + std::to_string(xs[step % 4]) + " 600");
    if (step == 40) driver.Execute("up");
    driver.Execute("frames 45");
    if (shown < 0 && driver.Execute("state").find("\"winPanel\"") != std::string::npos)
      shown = step;
    if (shown >= 0 && step - shown >= 4) return true;  // three seconds of the reward screen
  }
  err << "marchlight: the level never reached its reward screen; the mix stops there\n";
  return false;
}

}  // namespace

int RenderSounds(const std::string& dir, GameOptions options, std::ostream& out,
                 std::ostream& err) {
  std::error_code ec;
  std::filesystem::create_directories(dir, ec);
  if (ec) {
    err << "marchlight: cannot make " << dir << ": " << ec.message() << "\n";
    return 1;
  }
  int status = 0;
  auto write = [&](const std::string& name, const std::vector<int16_t>& pcm) {
    std::string error;
    const std::string path = (std::filesystem::path(dir) / (name + ".wav")).string();
    if (!headless::WriteWav(path, pcm, kRate, &error)) {
      err << "marchlight: " << error << "\n";
      status = 1;
      return;
    }
    Describe(out, name + ".wav", pcm);
  };
  for (const content::SoundInfo& clip : content::SoundBank())
    write(std::string(clip.name), headless::ToPcm16(content::SynthesizeSound(clip.name, kRate)));

  // Without a given seed, a fixed one makes the level repeatable from run to run.
  if (!options.seed) options.seed = 1;
  auto renderer =
      std::make_unique<headless::RenderedAudio>([] { return Time::frameCount() / 60.0; });
  // Ownership moves into Audio below; this reference stays usable until Install(nullptr) takes the
  // renderer out, so the samples are read before that.
  headless::RenderedAudio& mix = *renderer;
  Audio::Install(std::move(renderer));
  {
    // The inner block destroys the driver, and its game with it, while the renderer is still
    // installed.
    Driver driver(std::move(options));
    if (!PlayLevel(driver, err)) status = 1;
    mix.AdvanceTo(Time::frameCount() / 60.0);
    write("mix", mix.samples());
  }
  Audio::Install(nullptr);
  return status;
}

}  // namespace ml
