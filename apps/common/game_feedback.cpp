/*
 * Passes the game's sounds and pulses on to the audio and haptic managers and tallies what came of
 * them. Both play calls look the audio manager up anew through Manager() and give its
 * known-or-unknown answer to Count(). A missing manager and an unknown name are each logged once,
 * while every skipped play is still counted.
 */
#include "common/game_feedback.h"

#include <string>

#include "audio/AudioManager.h"
#include "audio/HapticManager.h"
#include "platform/base/log.h"
#include "platform/scene/world.h"
#include "platform/services/haptics.h"

namespace bf {

namespace {

HapticImpact ImpactOf(HapticStrength s) {
  switch (s) {
    case HapticStrength::Light:
      return HapticImpact::Light;
    case HapticStrength::Medium:
      return HapticImpact::Medium;
    case HapticStrength::Heavy:
      return HapticImpact::Heavy;
  }
  return HapticImpact::Light;
}

}  // namespace

void GameFeedback::Haptic(HapticStrength strength) {
  // The strength's number is the index, so the three slots of pulses_ need strengths numbered 0 to
  // 2. Counting comes before the manager's gate.
  ++pulses_[static_cast<int>(strength)];
  HapticManager::Impact(ImpactOf(strength), haptics_);
}

AudioManager* GameFeedback::Manager() const {
  if (AudioManager::HasInstance()) {
    AudioManager* m = AudioManager::Instance();
    // The one instance may belong to another world; then this world is searched instead.
    if (m->world() == &world_) return m;
  }
  return world_.FindObjectOfType<AudioManager>();
}

void GameFeedback::Count(bool known, std::string_view name) {
  if (!known) {
    ++skipped_;
    if (!toldUnknown_)
      Log("audio: the audio manager has no sound \"" + std::string(name) +
          "\"; sounds it does not know are skipped, and this is the only word about it");
    toldUnknown_ = true;
    return;
  }
  // The manager itself drops an effect while the switch is off; the count says so too.
  ++(AudioManager::IsSoundOn() ? played_ : skipped_);
}

void GameFeedback::PlaySound(std::string_view name) {
  AudioManager* m = Manager();
  if (!m) {
    ++skipped_;
    if (!toldNoManager_)
      Log("audio: no audio manager in play for the sound \"" + std::string(name) +
          "\"; sounds are skipped until there is one, and this is the only word about it");
    toldNoManager_ = true;
    return;
  }
  Count(m->PlayNamed(name), name);
}

void GameFeedback::PlaySoundAt(std::string_view name, const Vector3& position) {
  AudioManager* m = Manager();
  // PlaySound() does the counting and the one-time log here.
  if (!m) return PlaySound(name);
  Count(m->PlayNamedAt(name, position), name);
}

void GameFeedback::StopSound(std::string_view name) {
  if (AudioManager* m = Manager()) m->StopNamed(name);
}

}  // namespace bf
