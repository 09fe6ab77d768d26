#pragma once

#include "core/GameTypes.h"
#include "platform/scene/physics_components.h"
#include "platform/scene/world.h"

namespace bf {

// The upgrade zone of a finished building: a trigger on a child of its slot. Stepping on it asks
// the popup manager for the building's popup; stepping off closes it.
class BaseUpgradePopup : public Component {
 public:
  BaseType baseType = BaseType::PlayerTownHall;  // copied from the slot whenever the zone shows

  void OnEnable() override;
  void OnTriggerEnter(Collider* other) override;
  void OnTriggerExit(Collider* other) override;

 private:
  static bool Opens(const Collider* other);
};

}  // namespace bf
