// The three vibration strengths the game uses, obeying the vibration switch ("IsHaptic"). While
// its component is enabled, the start of the wave countdown gives a light tap.
#pragma once

#include "core/GameTypes.h"
#include "platform/scene/object.h"
#include "platform/services/haptics.h"

namespace bf {

class HapticManager : public Component {
 public:
  static constexpr ToggleType kToggle = ToggleType::IsHaptic;  // stored under its name, "IsHaptic"

  // Through the haptics library of the current world's outside services.
  static void Light();
  static void Medium();
  static void Heavy();

  // The vibration switch reads on (0).
  static bool IsHapticOn();
  // The gate every pulse passes: asks `library` (null: none) for the impact when the switch is on.
  static void Impact(HapticImpact impact, Haptics* library);

  void OnEnable() override;
  void OnDisable() override;
};

}  // namespace bf
