/*
 * Turns requests from the game into sounds. Most operations choose a source, some set its pitch,
 * and one of three helpers reads the sound switch and queues the start through Helper::Wait.
 * Queued starts hold a Ref and look the source up again when they run, so one that has gone by
 * then is skipped. The construction loop queues its own start and keeps the handle, letting a stop
 * cancel it. Playing by name leads back to the same operations, and only the live singleton
 * listens to the music switch.
 */
#include "audio/AudioManager.h"

#include "audio/GameClips.h"
#include "core/EventsController.h"
#include "core/Helper.h"
#include "core/PPController.h"
#include "core/Sound.h"
#include "platform/base/kv_store.h"
#include "platform/scene/registry.h"

namespace bf {

// These strings are how scene data and console commands reach the members, so renaming one breaks
// whatever still uses the old name.
BF_REGISTER_COMPONENT(AudioManager) {
  r.Field("axeHitClip", &AudioManager::axeHitClip);
  r.Field("swordHitClip", &AudioManager::swordHitClip);
  r.Field("playerDeadClip", &AudioManager::playerDeadClip);
  r.Field("playerPistolClip", &AudioManager::playerPistolClip);
  r.Field("playerSMGClip", &AudioManager::playerSMGClip);
  r.Field("bgMusic", &AudioManager::bgMusic);
  r.Field("buttonAS", &AudioManager::buttonAS);
  r.Field("coinCollect", &AudioManager::coinCollect);
  r.Field("playerAS", &AudioManager::playerAS);
  r.Field("baseComplete", &AudioManager::baseComplete);
  r.Field("baseConstructing", &AudioManager::baseConstructing);
  r.Field("enemyTowerFall", &AudioManager::enemyTowerFall);
  r.Field("playerTowerFall", &AudioManager::playerTowerFall);
  r.Field("upgrade", &AudioManager::upgrade);
  r.Field("battleStart", &AudioManager::battleStart);
  r.Field("canonHit", &AudioManager::canonHit);
  r.Field("playerGun", &AudioManager::playerGun);
  r.Callable("PlayPistolShot", &AudioManager::PlayPistolShot);
  r.Callable("PlaySMGShot", &AudioManager::PlaySMGShot);
  r.Callable("PlayDeadAudio", &AudioManager::PlayDeadAudio);
  r.Callable("PlaySwordHitAudio", &AudioManager::PlaySwordHitAudio);
  r.Callable("PlayAxeHitAudio", &AudioManager::PlayAxeHitAudio);
  r.Callable("PlayBaseCompleteAudio", &AudioManager::PlayBaseCompleteAudio);
  r.Callable("PlayBaseConstructingAudio", &AudioManager::PlayBaseConstructingAudio);
  r.Callable("StopBaseConstructingAudio", &AudioManager::StopBaseConstructingAudio);
  r.Callable("PlayGetCoinAudio", &AudioManager::PlayGetCoinAudio);
  r.Callable("PlayEnemyTowerFallAudio", &AudioManager::PlayEnemyTowerFallAudio);
  r.Callable("PlayPlayerTowerFallAudio", &AudioManager::PlayPlayerTowerFallAudio);
  r.Callable("PlayUpgradeAudio", &AudioManager::PlayUpgradeAudio);
  r.Callable("PlayBattleStartAudio", &AudioManager::PlayBattleStartAudio);
  r.Callable("PlayCanonHitAudio", &AudioManager::PlayCanonHitAudio);
  r.Callable("ToggleMusic", &AudioManager::ToggleMusic);
  r.Callable("Playing", [](AudioManager& a) { return a.Playing(); });
}

namespace {

// The game's clips are made in code; the table learns their lengths here, so a source knows
// when one ends with or without a sound device. A length the table has (a recorded clip's,
// from sounds/clips.json) stays.
void RegisterGameClipLengths() {
  AudioClips& table = AudioClips::Instance();
  for (const GameClip& c : GameClips()) {
    const int id = table.Find(c.name);
    // A negative id means the table lacks the clip, and testing it first keeps Length from being
    // asked about it. A stored length of 1.2 stays whatever c.seconds says; a stored 0 is
    // replaced.
    if (id < 0 || table.Length(id) <= 0) table.SetLength(c.name, c.seconds);
  }
}

}  // namespace

// The stored value is inverted: 0 means on, anything else off.
bool AudioManager::IsSoundOn() { return Store().GetInt(PPController::ToggleKey(ToggleType::IsSound)) == 0; }

bool AudioManager::IsLive() const { return HasInstance() && Instance() == this; }

void AudioManager::Awake() {
  // The base goes first because IsLive depends on which instance the singleton holds.
  Singleton<AudioManager>::Awake();
  if (IsLive()) RegisterGameClipLengths();
}

// The newcomer a reload brings is on its way out and must not answer the music switch too.
void AudioManager::OnEnable() {
  if (IsLive()) EventsController::OnToggleButtonPressed.Subscribe(this, &AudioManager::ToggleButtonPressed);
}

// There is no IsLive test here, so an instance that subscribed is still removed if it has stopped
// being the live one.
void AudioManager::OnDisable() {
  EventsController::OnToggleButtonPressed.Unsubscribe(this, &AudioManager::ToggleButtonPressed);
}

// The sound switch needs no handling, since IsSoundOn reads the store at each request; effects
// already sounding play on.
void AudioManager::ToggleButtonPressed(ToggleType type) {
  if (type == ToggleType::IsMusic) ToggleMusic();
}

// ---------------------------------------------------------------- the three ways of playing

void AudioManager::PlayAudio(AudioSource* source, float delay) {
  // The switch counts at the request only: turning sound off during the wait does not cancel the
  // start.
  if (!IsSoundOn() || !source) return;
  Helper::Wait(
      this, delay,
      [s = Ref<AudioSource>(source)] {
        if (AudioSource* a = s.get()) a->Play();
      },
      true);
}

void AudioManager::PlayAudioAt(AudioSource* source, const Vector3& position, float delay) {
  if (!IsSoundOn() || !source) return;
  Helper::Wait(
      this, delay,
      [s = Ref<AudioSource>(source), position] {
        if (AudioSource* a = s.get()) {
          // The shared source itself is moved, only when the sound starts, and it stays there
          // afterwards.
          a->transform()->SetPosition(position);
          a->Play();
        }
      },
      true);
}

void AudioManager::PlayRandomClipsAS(AudioSource* source, const std::vector<std::string>& clips, float delay) {
  if (!IsSoundOn() || !source || clips.empty()) return;
  // The index relies on the integer Range leaving out its upper bound: three clips give Range(0,
  // 3), so 0, 1 or 2. The empty check above keeps it from drawing from nothing. The name is copied
  // now, so later changes to the list do not affect the queued start.
  std::string clip = clips[static_cast<size_t>(random_.Range(0, static_cast<int>(clips.size())))];
  Helper::Wait(
      this, delay,
      [s = Ref<AudioSource>(source), clip = std::move(clip)] {
        if (AudioSource* a = s.get()) a->PlayOneShot(clip);
      },
      true);
}

void AudioManager::SetPitch(AudioSource* source, float pitch) {
  // Takes effect at once while the clip starts later: two shots requested before either starts
  // both begin with the second pitch. Callers pass the source unchecked, hence the test.
  if (source) source->pitch = pitch;
}

// Advances random_ even for a muted or missing source, because callers draw the pitch before those
// checks.
float AudioManager::RandomPitch(float low, float high) { return random_.Range(low, high); }

// ---------------------------------------------------------------- the operations

// The pitch is written before the switch is read: a muted call still leaves its pitch behind.
void AudioManager::PlayPistolShot() {
  SetPitch(playerGun.get(), RandomPitch(0.9f, 1.1f));
  PlayRandomClipsAS(playerGun.get(), playerPistolClip, 0);
}

void AudioManager::PlaySMGShot() {
  SetPitch(playerGun.get(), RandomPitch(0.9f, 1.1f));
  PlayRandomClipsAS(playerGun.get(), playerSMGClip, 0);
}

void AudioManager::PlayDeadAudio() {
  // Axe hits leave a random pitch on this same source, so it has to be set back to 1.
  SetPitch(playerAS.get(), 1);
  PlayRandomClipsAS(playerAS.get(), playerDeadClip, 0);
}

void AudioManager::PlaySwordHitAudio() {
  SetPitch(playerAS.get(), 1);
  PlayRandomClipsAS(playerAS.get(), swordHitClip, 0);
}

void AudioManager::PlayAxeHitAudio() {
  SetPitch(playerAS.get(), RandomPitch(0.8f, 1.2f));
  PlayRandomClipsAS(playerAS.get(), axeHitClip, 0);
}

void AudioManager::PlayBaseCompleteAudio() { PlayAudio(baseComplete.get(), 0); }

void AudioManager::PlayBaseConstructingAudio() {
  AudioSource* source = baseConstructing.get();
  if (!IsSoundOn() || !source) return;
  // Kept, so a stop in the same frame also calls off the start still waiting for the next one:
  // otherwise the loop would begin after its stop and run on with nobody left to end it.
  world()->StopRoutine(pendingConstruction_);
  // Replacing the handle after stopping the old routine leaves at most one start pending, however
  // often this is called.
  pendingConstruction_ = Helper::Wait(
      this, 0,
      [s = Ref<AudioSource>(source)] {
        if (AudioSource* a = s.get()) a->Play();
      },
      true);
}

void AudioManager::StopBaseConstructingAudio() {
  // Two cases need covering: a start still queued is cancelled here, and a loop already sounding
  // is stopped below.
  if (World* w = world()) w->StopRoutine(pendingConstruction_);
  pendingConstruction_ = {};
  if (AudioSource* s = baseConstructing.get()) s->Stop();
}

void AudioManager::PlayGetCoinAudio() { PlayAudio(coinCollect.get(), 0); }
void AudioManager::PlayEnemyTowerFallAudio() { PlayAudio(enemyTowerFall.get(), 0); }
void AudioManager::PlayPlayerTowerFallAudio() { PlayAudio(playerTowerFall.get(), 0); }
void AudioManager::PlayUpgradeAudio() { PlayAudio(upgrade.get(), 0); }
void AudioManager::PlayBattleStartAudio() { PlayAudio(battleStart.get(), 0); }
void AudioManager::PlayCanonHitAudio(Vector3 position) { PlayAudioAt(canonHit.get(), position, 0); }

// Flips nothing itself: it brings the music in line with the stored switch, so repeated calls are
// harmless, but the new value must be stored before the toggle event fires.
void AudioManager::ToggleMusic() {
  AudioSource* music = bgMusic.get();
  if (!music) return;
  if (Store().GetInt(PPController::ToggleKey(ToggleType::IsMusic)) != 0) {
    music->Pause();
  } else if (!music->isPlaying()) {
    music->Play();
  }
}

// Sources are listed in table order, skipping missing and silent ones. Paused music with a voice
// "theme" and a coin sound with a voice "coin" give "bgMusic theme (paused), coinCollect coin".
std::string AudioManager::Playing() const {
  const std::pair<const char*, const Ref<AudioSource>*> sources[] = {
      {"bgMusic", &bgMusic},
      {"buttonAS", &buttonAS},
      {"coinCollect", &coinCollect},
      {"playerAS", &playerAS},
      {"baseComplete", &baseComplete},
      {"baseConstructing", &baseConstructing},
      {"enemyTowerFall", &enemyTowerFall},
      {"playerTowerFall", &playerTowerFall},
      {"upgrade", &upgrade},
      {"battleStart", &battleStart},
      {"canonHit", &canonHit},
      {"playerGun", &playerGun},
  };
  std::string out;
  for (const auto& [name, ref] : sources) {
    const AudioSource* s = ref->get();
    if (!s || (!s->isPlaying() && !s->isPaused())) continue;
    if (!out.empty()) out += ", ";
    out += name;
    for (int i = 0; i < s->voiceCount(); ++i) out += " " + std::string(s->GetVoice(i).clipName);
    if (s->isPaused()) out += " (paused)";
  }
  return out.empty() ? "nothing" : out;
}

// ---------------------------------------------------------------- by name

namespace {

// Holds only operations without parameters, which is why the cannon hit, needing a position, is
// handled apart from the table.
struct Named {
  std::string_view name;
  void (AudioManager::*play)();
};

const Named kNamed[] = {
    {Sound::AxeHit, &AudioManager::PlayAxeHitAudio},
    {Sound::SwordHit, &AudioManager::PlaySwordHitAudio},
    {Sound::PlayerDead, &AudioManager::PlayDeadAudio},
    {Sound::PistolShot, &AudioManager::PlayPistolShot},
    {Sound::SMGShot, &AudioManager::PlaySMGShot},
    {Sound::BaseComplete, &AudioManager::PlayBaseCompleteAudio},
    {Sound::BaseConstructing, &AudioManager::PlayBaseConstructingAudio},
    {Sound::EnemyTowerFall, &AudioManager::PlayEnemyTowerFallAudio},
    {Sound::PlayerTowerFall, &AudioManager::PlayPlayerTowerFallAudio},
    {Sound::BattleStart, &AudioManager::PlayBattleStartAudio},
    {Sound::CoinCollect, &AudioManager::PlayGetCoinAudio},
    {Sound::Upgrade, &AudioManager::PlayUpgradeAudio},
};

}  // namespace

bool AudioManager::PlayNamed(std::string_view name) {
  if (name == Sound::CanonHit) {
    // With no position given, the source sounds from wherever it was last placed.
    PlayAudio(canonHit.get(), 0);
    return true;
  }
  for (const Named& n : kNamed) {
    if (n.name != name) continue;
    (this->*n.play)();
    // True means the name was recognised, not that anything is heard: the sound may be switched
    // off or the source missing.
    return true;
  }
  return false;
}

bool AudioManager::PlayNamedAt(std::string_view name, const Vector3& position) {
  if (name != Sound::CanonHit) return PlayNamed(name);
  PlayCanonHitAudio(position);
  return true;
}

// Only the construction loop can be stopped by name; other names give false, even those PlayNamed
// accepts.
bool AudioManager::StopNamed(std::string_view name) {
  if (name == Sound::BaseConstructing) {
    StopBaseConstructingAudio();
    return true;
  }
  return false;
}

}  // namespace bf
