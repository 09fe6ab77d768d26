#pragma once

#include <vector>

#include "platform/scene/world.h"

namespace bf {

// The brick stack on the player's back: one slot per owned brick up to the slots it has, kept in
// step with the "Rock" balance. Every deposit reaches the balance through here.
class PlayerRockDepositor : public Component {
 public:
  // The slots from the bottom of the stack up: the children of this object, found at creation.
  std::vector<Ref<GameObject>> brickList;
  // The bricks the stack holds, a mirror of "Rock"; -1 after a brick handed over with none held.
  int index = 0;

  int capacity() const { return static_cast<int>(brickList.size()); }

  // Shows or hides the bottom slots that stand for the bricks held (mining or battle mode).
  void SetDepositor(bool enable);
  // Hands one brick over to a building.
  void Take();

  void BulkDepositRockCallback(int amount);
  void UseRockCallback();
  void BulkUseRockEvent(int amount);

  void Awake() override;
  void Start() override;
  void OnEnable() override;
  void OnDisable() override;

 private:
  void ShowHeld();
};

}  // namespace bf
