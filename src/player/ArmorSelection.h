#pragma once

#include <vector>

#include "platform/scene/object.h"

namespace bf {

// Shows the armour model of the armour level and pops it on a level-up: levels 1 to 3 wear
// armors[0], and every five levels after that the next model ((level + 1) / 5).
class ArmorSelection : public Component {
 public:
  static constexpr float kPopScale = 130;  // the models are authored at a scale of 100
  static constexpr float kPopTime = 0.15f;

  std::vector<Ref<GameObject>> armors;  // armour models
  int index = 0;                        // the one shown

  // Hides every model, then shows the one of the stored "ArmorLevel" (none at level 0).
  void SelectArmor(bool pop);
  void ArmorLevelUp() { SelectArmor(true); }

  void Awake() override;
  void OnEnable() override;
  void Start() override;
  void OnDisable() override;

 private:
  std::vector<Vector3> restScales_;  // each model's own scale, which a pop returns to
};

}  // namespace bf
