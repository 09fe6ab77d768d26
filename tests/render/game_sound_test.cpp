// The shipped level's sounds as a player hears them: the main scene's audio manager plays a mine
// hit, a stretch of building, a coin and a shot, then the music comes on and is paused, all
// recorded through OpenAL Soft's wave back end and told apart with sox (length, loudness and
// brightness of each stretch), so the sound is heard, not assumed.
#include <gtest/gtest.h>

#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <string>
#include <thread>

#include "audio/AudioManager.h"
#include "core/EventsController.h"
#include "platform/base/kv_store.h"
#include "platform/scene/scene_loader.h"
#include "platform/scene/world.h"
#include "render/audio_openal.h"
#include "wave_recording.h"

using namespace bf;
namespace fs = std::filesystem;

namespace {

using wave_recording::kConfigured;
using wave_recording::kDir;
using wave_recording::kWav;

std::string Run(const std::string& command) {
  std::string out;
  FILE* p = popen((command + " 2>&1").c_str(), "r");
  if (!p) return out;
  char buf[4096];
  size_t n;
  while ((n = fread(buf, 1, sizeof buf, p)) > 0) out.append(buf, n);
  pclose(p);
  return out;
}

// What sox says of a stretch of the recording, mixed to mono: "rms" and "rough" (its rough
// frequency) from stat; "crest" and "peakdB" from stats; "low", "mid" and "high", the RMS below
// 300 Hz, between 300 Hz and 2 kHz and above; and "sounding", the time between its first and last
// sample above -45 dB.
std::map<std::string, double> Sox(double from, double to) {
  std::map<std::string, double> out;
  const std::string file =
      "sox '" + kWav.string() + "' -n trim " + std::to_string(from) + " =" + std::to_string(to) + " remix -";
  auto read = [&out](const std::string& text, const std::string& key, const std::string& as) {
    const size_t at = text.find(key);
    if (at == std::string::npos) return;
    size_t v = text.find_first_of("-0123456789", at + key.size());
    if (v != std::string::npos) out[as] = std::atof(text.c_str() + v);
  };
  const std::string stat = Run(file + " stat");
  read(stat, "RMS     amplitude:", "rms");
  read(stat, "Rough   frequency:", "rough");
  const std::string stats = Run(file + " stats");
  read(stats, "Crest factor", "crest");
  read(stats, "Pk lev dB", "peakdB");
  read(Run(file + " sinc -300 stat"), "RMS     amplitude:", "low");
  read(Run(file + " sinc 300-2000 stat"), "RMS     amplitude:", "mid");
  read(Run(file + " sinc 2000 stat"), "RMS     amplitude:", "high");
  out["sounding"] = 0;
  read(Run(file + " silence 1 0.002 -45d reverse silence 1 0.002 -45d reverse stat"), "Length (seconds):", "sounding");
  return out;
}

class GameSoundTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(kConfigured);
    if (std::system("command -v sox >/dev/null 2>&1") != 0) GTEST_SKIP() << "sox is not installed";
    SetStore(&store);
    store.SetInt("IsMusic", 1);  // the effects first, each on its own
    World::SetCurrent(&world);
    loader = std::make_unique<SceneLoader>(world, BF_SOURCE_DIR "/assets");
    loader->Install();
    world.LoadSceneNow(1);
    ASSERT_TRUE(loader->lastErrors().empty()) << loader->lastErrors().front();
    if (!audio.Init(BF_SOURCE_DIR "/assets")) GTEST_SKIP() << "OpenAL Soft's wave back end is not available";
    start = std::chrono::steady_clock::now();
  }
  void TearDown() override {
    audio.Shutdown();
    world.SetFeedback(nullptr);
    World::SetCurrent(nullptr);
    SetStore(nullptr);
  }
  // Frames in real time up to `t` seconds after the device opened: the wave back end records at
  // the pace of a sound card.
  void Until(double t) {
    while (std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count() < t) {
      world.Step(1.0f / 60);
      audio.Update(world);
      std::this_thread::sleep_for(std::chrono::milliseconds(16));
    }
  }

  MemoryKeyValueStore store;
  World world;
  std::unique_ptr<SceneLoader> loader;
  OpenALAudio audio;
  std::chrono::steady_clock::time_point start;
};

TEST_F(GameSoundTest, AMineHitABuildACoinAndAShotSoundApartAndTheMusicPausesWhenSwitchedOff) {
  AudioManager* am = AudioManager::Instance();
  Until(0.3);
  am->PlayAxeHitAudio();
  Until(1.0);
  am->PlayBaseConstructingAudio();
  Until(2.5);
  am->StopBaseConstructingAudio();
  Until(3.0);
  am->PlayGetCoinAudio();
  Until(4.0);
  am->PlayPistolShot();
  Until(4.8);
  store.SetInt("IsMusic", 0);
  am->ToggleMusic();
  Until(6.3);
  store.SetInt("IsMusic", 1);
  am->ToggleMusic();
  Until(7.0);
  audio.Shutdown();  // closes the recording

  auto hit = Sox(0.25, 0.95), build = Sox(1.0, 2.75), coin = Sox(2.95, 3.95), shot = Sox(3.95, 4.75);
  auto music = Sox(4.9, 6.25), stopped = Sox(2.65, 2.95), paused = Sox(6.45, 6.95);
  auto report = [](const char* what, std::map<std::string, double>& m) {
    std::printf(
        "%-6s sounding %.3f s  rms %.4f  peak %5.1f dB  crest %4.1f  rough %4.0f Hz  low %.4f mid %.4f high %.4f\n",
        what, m["sounding"], m["rms"], m["peakdB"], m["crest"], m["rough"], m["low"], m["mid"], m["high"]);
  };
  report("hit", hit);
  report("build", build);
  report("coin", coin);
  report("shot", shot);
  report("music", music);

  // Lengths (above -45 dB): the hit and the shot short and sharp, the coin's ring, the loop for as
  // long as the building went on (its last tap ends a little before the stop).
  EXPECT_GT(hit["sounding"], 0.08);
  EXPECT_LT(hit["sounding"], 0.3);
  EXPECT_GT(shot["sounding"], 0.06);
  EXPECT_LT(shot["sounding"], 0.3);
  EXPECT_GT(coin["sounding"], 0.4);
  EXPECT_LT(coin["sounding"], 0.8);
  EXPECT_GT(build["sounding"], 1.2);
  EXPECT_LT(build["sounding"], 1.6);
  // Nearly the whole 1.35 s stretch: the device clock under a loaded machine may start a little late.
  EXPECT_GT(music["sounding"], 1.2) << "the music plays on";
  // Loudness: every one is heard; the loop stops when told, the music when switched off.
  for (auto* m : {&hit, &build, &coin, &shot, &music}) EXPECT_GT((*m)["rms"], 0.01);
  EXPECT_LT(stopped["rms"], 0.001);
  EXPECT_LT(paused["rms"], 0.001);
  // Spectrum: the stone knock sits in the middle band, the shot's punch and crack at both ends,
  // the coin has no bass at all, the building taps are mid-band taps with silence between, and the
  // music rests on its bass.
  EXPECT_GT(hit["mid"], hit["low"]);
  EXPECT_GT(shot["low"], shot["mid"]);
  EXPECT_GT(shot["high"], shot["mid"]);
  EXPECT_LT(coin["low"], coin["mid"] / 20);
  EXPECT_GT(build["mid"], 2 * build["low"]);
  EXPECT_GT(build["crest"], coin["crest"] * 1.5);
  EXPECT_GT(music["low"], music["mid"]);
}

}  // namespace
