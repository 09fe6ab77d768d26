// The swordsman: closes in on its order, and fights what it meets. Once an opponent is in its front
// box it stops walking its orders, stands (closing in only while the opponent is out of reach),
// keeps turning to face it and swings. Each swing hits one collider of the other side inside the
// front box, for 10.
#pragma once

#include <vector>

#include "battle/IAttack.h"

namespace bf {

class SwordAttack : public IAttack {
 public:
  static constexpr float kDamage = 10;
  // An opponent whose body comes this close to the swordsman's own is near enough to swing at:
  // well inside the swing's box at any heading.
  static constexpr float kReachGap = 0.4f;
  // The front box is this much wider and deeper when it looks for the foe to go on fighting, so
  // that one met at the box's very edge is not lost on the next frame.
  static constexpr float kFrontMargin = 0.3f;

  Ref<GameObject> swordPoint;
  Ref<GameObject> shieldPoint;
  Ref<NavmeshMovement> navmeshMovement;

  void Start() override;
  void Update() override;
  void DoAttack(Vector3 position) override;
  void DisableAttack() override;
  void CallTriggerEnter(Collider* other) override;
  void CallTriggerExit(Collider* other) override;
  void SwordAttackCallback();

 private:
  void ShowWeapons();
  bool Fightable(const Collider* c) const;
  // The opponent to go on fighting: the current one while it stays in the front box, else another
  // one there, soldiers before buildings; null when the box holds none.
  Collider* FoeInFront();
  // Stand when the foe is in reach, else walk at it.
  void Approach(Collider* foe);
  void TurnTowards(Vector3 position, float maxDegrees);

  static constexpr size_t kHitsRoom = 16;
  Ref<Collider> foe_;            // what it is fighting; null when not engaged
  std::vector<Collider*> hits_;  // reused by every query
};

}  // namespace bf
