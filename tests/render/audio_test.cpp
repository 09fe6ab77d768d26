// Sound through OpenAL Soft's wave back end: what the world's sources play is recorded to a WAV
// file and measured, so the test hears it without a sound card.
#include "render/audio_openal.h"
#include "wave_recording.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <thread>

#include <unistd.h>

#include "platform/scene/audio_source.h"
#include "platform/scene/camera.h"
#include "platform/scene/world.h"
#include "world_fixture.h"

using namespace bf;
namespace fs = std::filesystem;

namespace {

using wave_recording::kConfigured;
using wave_recording::kDir;
using wave_recording::kWav;

struct Loudness {
  double left = 0, right = 0;
  double both() const { return std::sqrt((left * left + right * right) / 2); }
};

// RMS of each channel over [from, to) seconds of the recording, full scale 1.
Loudness Measure(double from, double to) {
  std::vector<int16_t> s;
  int channels = 0, rate = 0;
  EXPECT_TRUE(ReadWav(kWav.string(), s, channels, rate));
  EXPECT_EQ(channels, 2);
  Loudness l;
  // Samples are interleaved left, right. The time is cut to a whole frame before doubling, so the
  // start index is even and the channels cannot swap. The end is clamped to the recording's
  // length.
  size_t a = static_cast<size_t>(from * rate) * 2, b = std::min(s.size(), static_cast<size_t>(to * rate) * 2);
  double n = 0;
  for (size_t i = a; i + 1 < b; i += 2) {
    l.left += (s[i] / 32768.0) * (s[i] / 32768.0);
    l.right += (s[i + 1] / 32768.0) * (s[i + 1] / 32768.0);
    ++n;
  }
  // A window without frames leaves both channels at 0 and avoids dividing by zero.
  if (n > 0) {
    l.left = std::sqrt(l.left / n);
    l.right = std::sqrt(l.right / n);
  }
  return l;
}

class AudioTest : public test::WorldFixture {
 protected:
  void SetUp() override {
    ASSERT_TRUE(kConfigured);
    // The one-shot test depends on this length: its 0.8 second wait must outlast the 0.6 second
    // clip.
    AudioClips::Instance().SetLength("axe_hit", 0.6f);
    AudioClips::Instance().SetLength("bg_music", 4.0f);
    GameObject* cam = world.CreateObject("Main Camera");
    cam->AddComponent<Camera>();
    if (!audio.Init((kDir / "no_assets").string())) GTEST_SKIP() << "OpenAL Soft's wave back end is not available";
  }
  void TearDown() override {
    // Some tests have already shut the audio down to measure the file, so this can be the second
    // call. The recording is then deleted so that the next test does not find it.
    audio.Shutdown();
    std::error_code ec;
    fs::remove(kWav, ec);
  }
  // Plays real time: the wave back end records at the pace of a sound card.
  void Play(double seconds) {
    auto end = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
    while (std::chrono::steady_clock::now() < end) {
      // The world advances a fixed 1/60 second per turn while the sleep takes at least 16 ms, so
      // world time follows the clock only roughly. The tests measure well inside their windows for
      // that reason.
      world.Step(1.0f / 60);
      audio.Update(world);
      std::this_thread::sleep_for(std::chrono::milliseconds(16));
    }
  }
  AudioSource* Source(const char* clip, Vector3 at, bool spatial, bool loop = false) {
    GameObject* go = world.CreateObject(clip);
    go->transform()->SetLocalPosition(at);
    auto* s = go->AddComponent<AudioSource>();
    s->playOnAwake = false;
    s->clip = clip;
    s->spatial = spatial;
    s->loop = loop;
    return s;
  }

  OpenALAudio audio;
};

// The music plays for the first half second and is paused for the second. Both measured windows
// stay clear of the moments of starting and pausing. Shutdown comes before Measure, which reads
// the file.
TEST_F(AudioTest, APlayedClipIsHeardAndAPausedOneFallsSilent) {
  AudioSource* music = Source("bg_music", {}, false, true);
  music->Play();
  Play(0.5);
  music->Pause();
  Play(0.5);
  audio.Shutdown();
  EXPECT_GT(Measure(0.1, 0.4).both(), 0.02) << "the music plays";
  EXPECT_LT(Measure(0.7, 0.95).both(), 0.002) << "paused, it is quiet";
}

TEST_F(AudioTest, ASpatialSourceOnTheRightIsLouderOnTheRight) {
  // The camera sits unturned at the origin, so x 4 is to its right. The floor of 0.005 shows there
  // is sound before the channels are compared.
  AudioSource* hit = Source("axe_hit", {4, 0, 1}, true);
  hit->Play();
  Play(0.4);
  audio.Shutdown();
  Loudness l = Measure(0.0, 0.4);
  EXPECT_GT(l.right, 0.005);
  EXPECT_GT(l.right, l.left * 1.5);
}

TEST_F(AudioTest, OneShotsOverlapEachOnItsOwnVoice) {
  AudioSource* s = Source("axe_hit", {}, false);
  s->PlayOneShot("axe_hit");
  s->PlayOneShot("axe_hit");
  world.Step(1.0f / 60);
  audio.Update(world);
  EXPECT_EQ(audio.playingVoices(), 2);
  Play(0.8);
  EXPECT_EQ(audio.playingVoices(), 0) << "both ended with their clip";
}

TEST(SynthesisedClip, LastsItsTableLengthAndIsNotSilent) {
  std::vector<int16_t> s = SynthesiseClip("coin_collect", 0.5f, 22050);
  // Half a second at 22050 samples a second is 11025 samples.
  EXPECT_EQ(s.size(), 11025u);
  int loud = 0;
  for (int16_t v : s) loud += std::abs(v) > 2000;
  EXPECT_GT(loud, 500);
  EXPECT_EQ(s.front(), 0) << "fades in, so it does not click";
}

}  // namespace
