#include "common/game_feedback.h"

#include "platform/base/log.h"
#include "platform/scene/audio_source.h"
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
  ++pulses_[static_cast<int>(strength)];
  if (haptics_) haptics_->Impact(ImpactOf(strength));
}

AudioSource* GameFeedback::SourceFor(std::string_view name) {
  auto it = sources_.find(name);
  if (it != sources_.end() && it->second) return it->second.get();
  // The sources survive scene loads, as a sound asked for as a level ends still has to finish.
  if (!root_) {
    root_ = world_.CreateObject("Sounds");
    world_.DontDestroyOnLoad(root_.get());
  }
  GameObject* go = world_.CreateDetached(std::string(name));
  auto* source = go->AddComponent<AudioSource>();
  source->clip = std::string(name);
  source->playOnAwake = false;
  world_.Spawn(go, root_->transform());
  sources_.insert_or_assign(std::string(name), Ref<AudioSource>(source));
  return source;
}

void GameFeedback::PlaySound(std::string_view name) {
  if (AudioClips::Instance().Find(name) < 0) {
    ++skipped_;
    if (!toldMissing_)
      Log("audio: no clip for the sound \"" + std::string(name) +
          "\" in sounds/clips.json; sounds without a clip are skipped, and this is the only word about it");
    toldMissing_ = true;
    return;
  }
  SourceFor(name)->Play();
  ++played_;
}

void GameFeedback::StopSound(std::string_view name) {
  auto it = sources_.find(name);
  if (it == sources_.end()) return;
  if (AudioSource* source = it->second.get()) source->Stop();
}

}  // namespace bf
