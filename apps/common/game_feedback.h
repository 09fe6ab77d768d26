// The feedback both apps give the game: haptic pulses go to the platform's haptics service, sounds
// to audio sources that the audio back end plays. Nothing is gated yet: the sound and vibration
// switches come with the settings panel.
#pragma once

#include <map>
#include <string>
#include <string_view>

#include "platform/scene/feedback.h"
#include "platform/scene/object.h"

namespace bf {

class AudioSource;
class Haptics;
class World;

class GameFeedback : public Feedback {
 public:
  // haptics may be null (no pulses) and may be swapped later; it must outlive its use here.
  GameFeedback(World& world, Haptics* haptics) : world_(world), haptics_(haptics) {}

  void SetHaptics(Haptics* haptics) { haptics_ = haptics; }

  // A sound plays its clip of the same name in the clip table (assets/sounds/clips.json), on a
  // source of its own under the persistent "Sounds" object, so the back end hears it like any
  // other source. A sound whose clip the table lacks is skipped; the first one is logged.
  void PlaySound(std::string_view name) override;
  void StopSound(std::string_view name) override;
  void Haptic(HapticStrength strength) override;

  // For the console: what was asked for so far.
  int pulses(HapticStrength s) const { return pulses_[static_cast<int>(s)]; }
  int soundsPlayed() const { return played_; }
  int soundsSkipped() const { return skipped_; }

 private:
  AudioSource* SourceFor(std::string_view name);

  World& world_;
  Haptics* haptics_;
  Ref<GameObject> root_;
  std::map<std::string, Ref<AudioSource>, std::less<>> sources_;
  int pulses_[3] = {};
  int played_ = 0;
  int skipped_ = 0;
  bool toldMissing_ = false;
};

}  // namespace bf
