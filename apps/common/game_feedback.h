// The feedback both apps give the game (and the web build can give it the same way): sounds go
// to the audio manager's operations and pulses to the haptic manager's gate, so the sound and
// vibration switches rule both. The audio back end plays what the manager's sources say.
#pragma once

#include <string_view>

#include "platform/scene/feedback.h"

namespace bf {

class AudioManager;
class Haptics;
class World;

class GameFeedback : public Feedback {
 public:
  // haptics may be null (no pulses) and may be swapped later; it must outlive its use here.
  GameFeedback(World& world, Haptics* haptics) : world_(world), haptics_(haptics) {}

  void SetHaptics(Haptics* haptics) { haptics_ = haptics; }

  // A name of core/Sound.h plays through the world's audio manager. With no manager in play, or
  // a name it has no operation for, the sound is skipped and the log told once.
  void PlaySound(std::string_view name) override;
  void PlaySoundAt(std::string_view name, const Vector3& position) override;
  void StopSound(std::string_view name) override;
  void Haptic(HapticStrength strength) override;

  // For the console: pulses asked for; sounds that went to the manager with the sound switch on,
  // and the rest (switched off, no manager, no such sound).
  int pulses(HapticStrength s) const { return pulses_[static_cast<int>(s)]; }
  int soundsPlayed() const { return played_; }
  int soundsSkipped() const { return skipped_; }

 private:
  // The world's live audio manager, without making one where the level has none.
  AudioManager* Manager() const;
  void Count(bool known, std::string_view name);

  World& world_;
  Haptics* haptics_;
  int pulses_[3] = {};
  int played_ = 0;
  int skipped_ = 0;
  bool toldNoManager_ = false;
  bool toldUnknown_ = false;
};

}  // namespace bf
