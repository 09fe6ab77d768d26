// What the game asks for beside the picture: sounds by name and haptic pulses. The World holds
// one (World::feedback()); a front end sets its own, a test sets a recorder, and a world left
// alone answers with this quiet base, so game code just asks and never checks who listens.
//
// Names are the game's own ("battleStart", "axeHitClip"); what a name plays, whether the sound
// and vibration switches allow it, and any delay are the implementation's business.
#pragma once

#include <string_view>

#include "platform/base/math.h"

namespace bf {

enum class HapticStrength { Light, Medium, Heavy };

inline const char* HapticStrengthName(HapticStrength s) {
  switch (s) {
    case HapticStrength::Light:
      return "light";
    case HapticStrength::Medium:
      return "medium";
    case HapticStrength::Heavy:
      return "heavy";
  }
  return "";
}

class Feedback {
 public:
  virtual ~Feedback() = default;
  // Starts the named sound from its beginning.
  virtual void PlaySound(std::string_view /*name*/) {}
  // As PlaySound, from a place in the world (a cannon ball landing); one that is heard flat
  // anyway may ignore the place, as this default does.
  virtual void PlaySoundAt(std::string_view name, const Vector3& /*position*/) { PlaySound(name); }
  // Stops the named sound at once, if it is playing.
  virtual void StopSound(std::string_view /*name*/) {}
  virtual void Haptic(HapticStrength /*strength*/) {}
};

}  // namespace bf
