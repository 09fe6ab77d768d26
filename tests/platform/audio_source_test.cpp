/*
 * Steps a world at 60 frames per second and checks which voices an audio source holds and how far
 * each has played. Clip lengths come from a process-wide table that the fixture fills first, since
 * a voice ends when its clock reaches the length listed there. The main clip and the one-shots
 * appear in one voice list, and serial numbers tell a resumed voice from a restarted one. The last
 * test loads such a table from a file and checks how bad entries are logged.
 */
#include "platform/scene/audio_source.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "platform/base/log.h"
#include "platform/scene/world.h"
#include "world_fixture.h"

using namespace bf;

namespace {

class AudioSourceTest : public test::WorldFixture {
 protected:
  // The object is built detached so that playOnAwake can be turned off before it is spawned;
  // otherwise the source could start a voice that the tests do not expect.
  void SetUp() override {
    AudioClips::Instance().SetLength("hit", 0.5f);
    AudioClips::Instance().SetLength("music", 2.0f);
    GameObject* go = world.CreateDetached("Speaker");
    src = go->AddComponent<AudioSource>();
    src->playOnAwake = false;
    world.Spawn(go);
    world.Step(dt);  // started
  }
  void Run(float seconds) {
    // Adding 0.5 rounds to the nearest step: 0.3 s should be 18 steps, and plain truncation could
    // give 17 when the division lands just below.
    for (int i = 0; i < static_cast<int>(seconds / dt + 0.5f); ++i) world.Step(dt);
  }
  std::vector<uint64_t> Serials() const {
    std::vector<uint64_t> s;
    for (int i = 0; i < src->voiceCount(); ++i) s.push_back(src->GetVoice(i).serial);
    return s;
  }

  AudioSource* src = nullptr;
  const float dt = 1.0f / 60.0f;
};

}  // namespace

TEST_F(AudioSourceTest, OneShotsOverlapAndEachEndsByTheClipTable) {
  src->volume = 0.8f;
  src->PlayOneShot("hit", 0.5f);
  src->PlayOneShot("hit");  // two hits in one frame: two voices
  ASSERT_EQ(src->voiceCount(), 2);
  const AudioVoice a = src->GetVoice(0), b = src->GetVoice(1);
  EXPECT_NE(a.serial, b.serial);
  EXPECT_EQ(a.clipName, "hit");
  EXPECT_TRUE(a.oneShot);
  // A one-shot's volume is the source's volume times the scale passed in: 0.8 * 0.5 = 0.4. With no
  // scale it plays at the full 0.8.
  EXPECT_FLOAT_EQ(a.volume, 0.4f);
  EXPECT_FLOAT_EQ(b.volume, 0.8f);
  EXPECT_EQ(a.startTime, world.time().unscaledTime);
  EXPECT_TRUE(src->isPlaying());

  Run(0.3f);
  src->PlayOneShot("hit");
  EXPECT_EQ(src->voiceCount(), 3);
  EXPECT_NEAR(src->GetVoice(0).time, 0.3f, 1e-4f);
  EXPECT_EQ(src->GetVoice(2).time, 0.0f);

  Run(0.25f);  // 0.55 s: the first two are over, the third is 0.25 s in
  ASSERT_EQ(src->voiceCount(), 1);
  EXPECT_NEAR(src->GetVoice(0).time, 0.25f, 1e-4f);
  Run(0.3f);
  EXPECT_EQ(src->voiceCount(), 0);
  EXPECT_FALSE(src->isPlaying());

  // A full source gives up its oldest voice.
  for (int i = 0; i < AudioSource::kMaxOneShots; ++i) src->PlayOneShot("hit");
  const std::vector<uint64_t> before = Serials();
  src->PlayOneShot("hit");
  const std::vector<uint64_t> after = Serials();
  ASSERT_EQ(after.size(), before.size());
  // Voices are listed from oldest to newest, so after the oldest is dropped the former second one
  // leads, and the new voice at the back has the highest serial.
  EXPECT_EQ(after.front(), before[1]);
  EXPECT_GT(after.back(), before.back());
}

TEST_F(AudioSourceTest, PlayPauseUnPauseStopKeepAndResetTime) {
  src->clip = "music";
  src->Play();
  Run(0.5f);
  EXPECT_TRUE(src->isPlaying());
  EXPECT_NEAR(src->time(), 0.5f, 1e-4f);
  // A serial stays with a voice for its whole life, so comparing it later shows whether Play
  // resumed this voice or made a new one.
  const uint64_t serial = src->GetVoice(0).serial;

  src->Pause();
  EXPECT_FALSE(src->isPlaying());
  EXPECT_TRUE(src->isPaused());
  Run(1.0f);
  EXPECT_NEAR(src->time(), 0.5f, 1e-4f) << "pause holds the place";
  src->UnPause();
  Run(0.25f);
  EXPECT_NEAR(src->time(), 0.75f, 1e-4f);

  src->Pause();
  src->Play();  // the music toggle's way back: resumes, does not restart
  EXPECT_TRUE(src->isPlaying());
  EXPECT_NEAR(src->time(), 0.75f, 1e-4f);
  EXPECT_EQ(src->GetVoice(0).serial, serial);

  src->Play();  // playing already: starts over
  EXPECT_EQ(src->time(), 0.0f);
  EXPECT_NE(src->GetVoice(0).serial, serial);

  Run(1.9f);
  EXPECT_TRUE(src->isPlaying());
  Run(0.2f);
  EXPECT_FALSE(src->isPlaying()) << "a 2 s clip ends at 2 s";
  EXPECT_EQ(src->voiceCount(), 0);

  src->loop = true;
  src->Play();
  Run(2.5f);
  EXPECT_TRUE(src->isPlaying());
  // 2.5 s into a 2 s loop is 0.5 s into the second pass.
  EXPECT_NEAR(src->time(), 0.5f, 1e-3f) << "a looping clip wraps";
  src->PlayOneShot("hit");
  src->Stop();
  EXPECT_FALSE(src->isPlaying());
  EXPECT_EQ(src->voiceCount(), 0) << "Stop ends every voice";
  EXPECT_EQ(src->time(), 0.0f);
}

TEST_F(AudioSourceTest, RealTimeAndPitchDriveTheClock) {
  src->clip = "music";
  world.SetTimeScale(0);  // a paused game still sounds
  src->pitch = 2;
  src->Play();
  Run(0.5f);
  EXPECT_NEAR(src->time(), 1.0f, 1e-4f);
  // Adds 0.55 * 2 = 1.1 s to the 1.0 s already played, past the clip's 2 s.
  Run(0.55f);
  EXPECT_FALSE(src->isPlaying()) << "twice the pitch, half the length";
}

TEST_F(AudioSourceTest, EnableDisableAndUnknownClips) {
  src->clip = "music";
  src->playOnAwake = true;
  // Switching the object off and on is what enables the source again, so the changed playOnAwake
  // gets its chance to act.
  src->gameObject()->SetActive(false);
  src->gameObject()->SetActive(true);
  EXPECT_TRUE(src->isPlaying()) << "playOnAwake plays on enable";
  src->SetEnabled(false);
  EXPECT_FALSE(src->isPlaying());
  EXPECT_EQ(src->voiceCount(), 0);

  std::vector<std::string> lines;
  LogSink prev = SetLogSink([&](std::string_view l) { lines.emplace_back(l); });
  // playOnAwake is still set, so enabling starts the music again; that is the one voice left at
  // the end.
  src->SetEnabled(true);
  src->PlayOneShot("never_made");
  src->PlayOneShot("never_made");
  SetLogSink(prev);
  ASSERT_EQ(lines.size(), 1u);
  EXPECT_NE(lines[0].find("unknown clip \"never_made\""), std::string::npos) << lines[0];
  world.Step(dt);
  EXPECT_EQ(src->voiceCount(), 1) << "an unknown clip lasts 0 s; only the main voice is left";
}

TEST(AudioClipsTest, TableLoadsLengthsAndNamesBadEntries) {
  const std::filesystem::path path = std::filesystem::temp_directory_path() / "bf_rdata_clips.json";
  // The temporary stream closes at the end of this statement, so the text is on disk before Load
  // reads it.
  std::ofstream(path) << R"({"load_a": 1.5, "load_b": "long", "load_c": -1})";
  std::vector<std::string> lines;
  LogSink prev = SetLogSink([&](std::string_view l) { lines.emplace_back(l); });
  AudioClips& clips = AudioClips::Instance();
  // Bad entries are logged and skipped without failing the load; only the missing file makes Load
  // return false.
  EXPECT_TRUE(clips.Load(path.string()));
  EXPECT_FALSE(clips.Load(path.string() + ".missing"));
  SetLogSink(prev);
  std::filesystem::remove(path);
  EXPECT_FLOAT_EQ(clips.Length(clips.Find("load_a")), 1.5f);
  EXPECT_EQ(clips.Find("load_b"), -1);
  EXPECT_EQ(clips.Find("load_c"), -1);
  // One line each for load_b, load_c and the missing file.
  ASSERT_EQ(lines.size(), 3u);
  EXPECT_NE(lines[0].find("load_b: found the text \"long\", expected a length in seconds"), std::string::npos)
      << lines[0];
  EXPECT_TRUE(clips.Load(BF_SOURCE_DIR "/assets/sounds/clips.json"));
}
