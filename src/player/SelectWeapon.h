#pragma once

#include <vector>

#include "platform/scene/object.h"

namespace bf {

// Shows the weapon model of the damage level, for one band of levels: inside
// minRange <= level < maxRange it shows guns[level mod 5], outside the band none of its models.
// Several sit on the character, each covering its own band.
class SelectWeapon : public Component {
 public:
  std::vector<Ref<GameObject>> guns;  // weapon models
  int minRange = 0;
  int maxRange = 0;

  // Hides every model, then shows the one of the stored "DamageLevel" when it is in the band.
  void UpdateWeapon();

  void OnEnable() override;
  void Start() override;
  void OnDisable() override;
};

}  // namespace bf
