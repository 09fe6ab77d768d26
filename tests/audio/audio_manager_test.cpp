// The audio manager on a small world: which source each operation plays and when, the pitch it
// leaves behind, the sound switch read at the call, the music switch, and the manager outliving
// scene loads.
#include "audio/AudioManager.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "audio/GameClips.h"
#include "audio/ToggleButton.h"
#include "core/EventsController.h"
#include "platform/base/kv_store.h"
#include "platform/scene/audio_source.h"
#include "platform/scene/world.h"

using namespace bf;

namespace {

constexpr float kDt = 1.0f / 60.0f;

// SetUp installs the store and the world as globals before it builds the manager. TearDown takes
// both out while the members are still alive, so no global is left pointing into a destroyed
// fixture.
class AudioManagerTest : public ::testing::Test {
 protected:
  void SetUp() override {
    SetStore(&store);
    World::SetCurrent(&world);
    manager = Build();
  }
  void TearDown() override {
    EventsController::OnToggleButtonPressed.Clear();  // a world that goes away disables nothing
    World::SetCurrent(nullptr);
    SetStore(nullptr);
  }

  // Makes a source that stays silent by itself: with playOnAwake off, a voice can come only from
  // what a test calls. The object is a child of parent and enters the world when that parent is
  // spawned.
  AudioSource* Source(GameObject* parent, const char* name, const char* clip, bool loop = false) {
    GameObject* go = world.CreateDetached(name, parent);
    auto* s = go->AddComponent<AudioSource>();
    s->clip = clip;
    s->loop = loop;
    s->playOnAwake = false;
    return s;
  }
  // The manager as the main scene has it, with the game's clips.
  AudioManager* Build() {
    GameObject* go = world.CreateDetached("AudioManager");
    auto* m = go->AddComponent<AudioManager>();
    m->axeHitClip = {"axeHit1", "axeHit2", "axeHit3"};
    m->swordHitClip = {"swordHit1", "swordHit2"};
    m->playerDeadClip = {"playerDead"};
    m->playerPistolClip = {"pistolShot1", "pistolShot2"};
    m->playerSMGClip = {"smgShot1", "smgShot2"};
    m->bgMusic = Source(go, "bgMusic", "bgMusic", true);
    m->buttonAS = Source(go, "buttonAS", "buttonClick");
    m->coinCollect = Source(go, "coinCollect", "coinCollect");
    m->playerAS = Source(go, "playerAS", "");
    m->baseComplete = Source(go, "baseComplete", "baseComplete");
    m->baseConstructing = Source(go, "baseConstructing", "baseConstructing", true);
    m->enemyTowerFall = Source(go, "enemyTowerFall", "enemyTowerFall");
    m->playerTowerFall = Source(go, "playerTowerFall", "playerTowerFall");
    m->upgrade = Source(go, "upgrade", "upgrade");
    m->battleStart = Source(go, "battleStart", "battleStart");
    m->canonHit = Source(go, "canonHit", "canonHit");
    m->playerGun = Source(go, "playerGun", "");
    // Spawned only after the sources and clip lists are assigned, so the manager starts with its
    // references in place.
    world.Spawn(go);
    return m;
  }
  void Frames(int n) {
    for (int i = 0; i < n; ++i) world.Step(kDt);
  }
  // One entry per voice sounding now, so two overlapping plays of the same clip give two entries.
  // The names are copied and outlast the voices.
  std::vector<std::string> Clips(const AudioSource* s) const {
    std::vector<std::string> out;
    for (int i = 0; i < s->voiceCount(); ++i) out.emplace_back(s->GetVoice(i).clipName);
    return out;
  }
  static bool In(const std::string& clip, const std::vector<std::string>& list) {
    return std::find(list.begin(), list.end(), clip) != list.end();
  }

  MemoryKeyValueStore store;
  World world;
  AudioManager* manager = nullptr;
};

// One row per operation. The source and clip list are pointers to members, so a row is applied to
// whichever manager the test holds. A row with a clip list expects a one-shot of one of its
// variants. Equal pitch bounds, as 1 and 1, demand exactly that pitch.
struct Operation {
  const char* name;
  void (*call)(AudioManager&);
  Ref<AudioSource> AudioManager::*source;
  std::vector<std::string> AudioManager::*clips;  // null: the source's own clip
  float pitchLow, pitchHigh;                      // 0: the pitch is left alone
};

const Operation kOperations[] = {
    {"PlayPistolShot", [](AudioManager& m) { m.PlayPistolShot(); }, &AudioManager::playerGun,
     &AudioManager::playerPistolClip, 0.9f, 1.1f},
    {"PlaySMGShot", [](AudioManager& m) { m.PlaySMGShot(); }, &AudioManager::playerGun, &AudioManager::playerSMGClip,
     0.9f, 1.1f},
    {"PlayDeadAudio", [](AudioManager& m) { m.PlayDeadAudio(); }, &AudioManager::playerAS,
     &AudioManager::playerDeadClip, 1, 1},
    {"PlaySwordHitAudio", [](AudioManager& m) { m.PlaySwordHitAudio(); }, &AudioManager::playerAS,
     &AudioManager::swordHitClip, 1, 1},
    {"PlayAxeHitAudio", [](AudioManager& m) { m.PlayAxeHitAudio(); }, &AudioManager::playerAS,
     &AudioManager::axeHitClip, 0.8f, 1.2f},
    {"PlayBaseCompleteAudio", [](AudioManager& m) { m.PlayBaseCompleteAudio(); }, &AudioManager::baseComplete, nullptr,
     0, 0},
    {"PlayBaseConstructingAudio", [](AudioManager& m) { m.PlayBaseConstructingAudio(); },
     &AudioManager::baseConstructing, nullptr, 0, 0},
    {"PlayGetCoinAudio", [](AudioManager& m) { m.PlayGetCoinAudio(); }, &AudioManager::coinCollect, nullptr, 0, 0},
    {"PlayEnemyTowerFallAudio", [](AudioManager& m) { m.PlayEnemyTowerFallAudio(); }, &AudioManager::enemyTowerFall,
     nullptr, 0, 0},
    {"PlayPlayerTowerFallAudio", [](AudioManager& m) { m.PlayPlayerTowerFallAudio(); }, &AudioManager::playerTowerFall,
     nullptr, 0, 0},
    {"PlayUpgradeAudio", [](AudioManager& m) { m.PlayUpgradeAudio(); }, &AudioManager::upgrade, nullptr, 0, 0},
    {"PlayBattleStartAudio", [](AudioManager& m) { m.PlayBattleStartAudio(); }, &AudioManager::battleStart, nullptr, 0,
     0},
    {"PlayCanonHitAudio",
     [](AudioManager& m) {
       // The landing point; the first test expects the canonHit object at exactly this position
       // afterwards.
       m.PlayCanonHitAudio({12, 0, 30});
     },
     &AudioManager::canonHit, nullptr, 0, 0},
};

TEST_F(AudioManagerTest, EveryOperationPlaysItsSourceOnTheNextFrameWithThePitchItWrote) {
  // Paused game time changes nothing: the manager's waits are in real time.
  world.SetTimeScale(0);
  for (const Operation& op : kOperations) {
    SCOPED_TRACE(op.name);
    AudioSource* s = (manager->*op.source).get();
    // 0.5 lies outside the pitch ranges in the table, the widest being 0.8 to 1.2, so a pitch
    // written by the call can be told from one left alone.
    s->pitch = 0.5f;
    op.call(*manager);
    EXPECT_EQ(s->voiceCount(), 0) << "never inside the call";
    if (op.pitchLow == 0) {
      EXPECT_EQ(s->pitch, 0.5f);
    } else {
      EXPECT_GE(s->pitch, op.pitchLow);
      EXPECT_LE(s->pitch, op.pitchHigh);
    }
    Frames(1);
    const std::vector<std::string> clips = Clips(s);
    // Asserted rather than expected, because clips[0] is read next and an empty list has none.
    ASSERT_EQ(clips.size(), 1u);
    if (op.clips) {
      EXPECT_TRUE(In(clips[0], manager->*op.clips)) << clips[0];
      EXPECT_TRUE(s->GetVoice(0).oneShot);
    } else {
      EXPECT_EQ(clips[0], s->clip);
    }
    // Some rows share playerGun or playerAS, so a voice left sounding would break the next row's
    // check that nothing plays inside the call.
    s->Stop();
  }
  EXPECT_EQ(manager->canonHit->transform()->position(), Vector3(12, 0, 30)) << "moved to where the ball landed";
}

TEST_F(AudioManagerTest, WithTheSoundSwitchOffNothingPlaysButThePitchStillChanges) {
  // In the store 1 means off and 0 means on; with no key at all the sound is on, which the test
  // above relies on.
  store.SetInt("IsSound", 1);
  for (const Operation& op : kOperations) {
    SCOPED_TRACE(op.name);
    AudioSource* s = (manager->*op.source).get();
    s->pitch = 0.5f;
    op.call(*manager);
    if (op.pitchLow != 0) {
      // No frame has been stepped yet, so the new pitch has to come from the call itself and not
      // from the play that would follow it.
      EXPECT_NE(s->pitch, 0.5f);
    }
  }
  store.SetInt("IsSound", 0);  // switching back on does not replay what was dropped
  Frames(3);
  for (const Operation& op : kOperations) EXPECT_EQ((manager->*op.source)->voiceCount(), 0) << op.name;
}

TEST_F(AudioManagerTest, TwoAxeHitsInOneFrameOverlap) {
  manager->PlayAxeHitAudio();
  manager->PlayAxeHitAudio();
  Frames(1);
  // Both hits go to playerAS, and the second must add a voice instead of replacing the first.
  EXPECT_EQ(manager->playerAS->voiceCount(), 2);
}

TEST_F(AudioManagerTest, TheBuildingLoopStopsAtOnceWhateverTheSwitchAndAStopInTheSameFrameCallsOffItsStart) {
  AudioSource* loop = manager->baseConstructing.get();
  manager->PlayBaseConstructingAudio();
  // 80 frames at 1/60 s are about 1.33 s, so a source that did not loop would be silent by now.
  Frames(80);  // longer than the 1 s loop
  EXPECT_TRUE(loop->isPlaying());
  // The switch goes off before the stop: if stopping obeyed the switch as playing does, the loop
  // would sound on.
  store.SetInt("IsSound", 1);
  manager->StopBaseConstructingAudio();
  EXPECT_FALSE(loop->isPlaying());

  store.SetInt("IsSound", 0);
  manager->PlayBaseConstructingAudio();
  // The start is still waiting for the next frame here, so silencing the source is not enough; the
  // waiting start itself has to be cancelled. The three frames after it give a start that slipped
  // through time to show.
  manager->StopBaseConstructingAudio();
  Frames(3);
  EXPECT_FALSE(loop->isPlaying()) << "a loop started after its stop would run on with nobody to end it";
}

TEST_F(AudioManagerTest, ToggleMusicPausesAndResumesWhereItWas) {
  AudioSource* music = manager->bgMusic.get();
  manager->ToggleMusic();
  EXPECT_TRUE(music->isPlaying());
  Frames(60);
  const float at = music->time();
  EXPECT_GT(at, 0.9f);
  manager->ToggleMusic();  // on and playing: nothing
  Frames(1);
  EXPECT_GT(music->time(), at);

  store.SetInt("IsMusic", 1);
  manager->ToggleMusic();
  EXPECT_TRUE(music->isPaused());
  const float pausedAt = music->time();
  Frames(30);
  EXPECT_EQ(music->time(), pausedAt);

  store.SetInt("IsMusic", 0);
  manager->ToggleMusic();
  EXPECT_TRUE(music->isPlaying());
  // Read in the same frame as the resume, so exact equality holds. A restart would give 0, while
  // pausedAt is above 0.9.
  EXPECT_EQ(music->time(), pausedAt) << "resumed, not restarted";
}

TEST_F(AudioManagerTest, TheMusicSwitchDrivesTheMusicThroughItsToggleEvent) {
  GameObject* go = world.CreateDetached("MusicRow");
  auto* toggle = go->AddComponent<ToggleButton>();
  toggle->toggleType = ToggleType::IsMusic;
  world.Spawn(go);  // enabled: announces itself on, so the music starts
  // No frame is stepped in this test, so the manager has to react inside the toggle's event. The
  // row holds no reference to the manager.
  AudioSource* music = manager->bgMusic.get();
  EXPECT_TRUE(music->isPlaying());
  toggle->Toggle();
  EXPECT_TRUE(music->isPaused());
  toggle->Toggle();
  EXPECT_TRUE(music->isPlaying());
}

TEST_F(AudioManagerTest, TheFirstManagerOutlivesEveryLoadAndASoundAskedForAsOneBeginsStillPlays) {
  world.SetSceneBuilder([this](World&, int) {
    // The newcomer's pointer is dropped, so the member manager goes on naming the first one.
    Build();  // every load of the main scene brings a newcomer
    return true;
  });
  // Asked for just before the load, the sound is still waiting when the scene changes. It can play
  // only if the manager and its wait both survive.
  manager->PlayGetCoinAudio();
  world.LoadScene(1);
  Frames(2);
  world.LoadScene(1);
  Frames(2);
  ASSERT_TRUE(AudioManager::HasInstance());
  EXPECT_EQ(AudioManager::Instance(), manager);
  int managers = 0;
  // Adds 1 for each root object that carries a manager, so a newcomer that stayed would make the
  // sum 2 or more.
  for (GameObject* root : world.roots()) managers += root->GetComponent<AudioManager>() != nullptr;
  EXPECT_EQ(managers, 1);
  EXPECT_TRUE(manager->coinCollect->isPlaying());
}

// Ties two tables together: each clip listed by GameClips must be found by name in AudioClips,
// with exactly the same length. Adding a clip to the first alone fails here.
TEST_F(AudioManagerTest, TheClipTableKnowsEveryGameClipsLength) {
  for (const GameClip& c : GameClips()) {
    const int id = AudioClips::Instance().Find(c.name);
    ASSERT_GE(id, 0) << c.name;
    EXPECT_EQ(AudioClips::Instance().Length(id), c.seconds) << c.name;
  }
}

TEST_F(AudioManagerTest, TheFeedbackNamesReachTheirOperations) {
  // For the player's sounds the name is that of a clip list, not of a source: "axeHitClip" has to
  // sound on playerAS, which it shares with two other names.
  struct Case {
    const char* name;
    Ref<AudioSource> AudioManager::*source;
  };
  const Case cases[] = {
      {"axeHitClip", &AudioManager::playerAS},
      {"swordHitClip", &AudioManager::playerAS},
      {"playerDeadClip", &AudioManager::playerAS},
      {"playerPistolClip", &AudioManager::playerGun},
      {"playerSMGClip", &AudioManager::playerGun},
      {"baseComplete", &AudioManager::baseComplete},
      {"baseConstructing", &AudioManager::baseConstructing},
      {"enemyTowerFall", &AudioManager::enemyTowerFall},
      {"playerTowerFall", &AudioManager::playerTowerFall},
      {"battleStart", &AudioManager::battleStart},
      {"coinCollect", &AudioManager::coinCollect},
      {"upgrade", &AudioManager::upgrade},
      {"canonHit", &AudioManager::canonHit},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_TRUE(manager->PlayNamedAt(c.name, {1, 2, 3}));
    Frames(1);
    EXPECT_EQ((manager->*c.source)->voiceCount(), 1);
    (manager->*c.source)->Stop();
  }
  EXPECT_EQ(manager->canonHit->transform()->position(), Vector3(1, 2, 3));
  EXPECT_FALSE(manager->PlayNamed("fanfare"));
  // Played and stopped by name within one frame, so StopNamed has to cancel the waiting start just
  // as StopBaseConstructingAudio does.
  manager->PlayNamed("baseConstructing");
  EXPECT_TRUE(manager->StopNamed("baseConstructing"));
  Frames(2);
  EXPECT_FALSE(manager->baseConstructing->isPlaying());
}

}  // namespace
