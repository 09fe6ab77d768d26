// The base of every soldier's attack behaviour. The soldier controller forwards the battle's
// orders to it; each member decides how to carry them out (walk up and swing, shoot, lob a shell).
// The base counts opponents in the soldier's front trigger and holds what the ranged members share:
// the aim, the far-target test and the advance.
#pragma once

#include <string>

#include "platform/base/math.h"
#include "platform/scene/object.h"

namespace bf {

class Animator;
class BaseGun;
class BoxCollider;
class Collider;
class NPCController;
class NavmeshMovement;

class IAttack : public Component {
 public:
  int attackMask = 0;              // the one physics layer of the opposing side, as a mask
  std::string attackTag;           // the tag opposing targets carry
  Ref<BoxCollider> frontCollider;  // the front trigger box, which relays its contacts upward
  Ref<NPCController> controller;   // on the same object, found at start
  int colFound = 0;                // opponents counted inside the front trigger; may go below 0
  Ref<Animator> animator;          // the controller's model animator, taken at start
  int attackLayer = -1;            // the layer number of attackMask; -1 for an empty mask

  // Attack the given position: a soldier's, a point on a building, or the player.
  virtual void DoAttack(Vector3 position) = 0;
  // Stop the attack loop running now, before a new order.
  virtual void DisableAttack() = 0;
  // A counted opponent entered the front trigger / the last counted one left it.
  virtual void CallTriggerEnter(Collider* /*other*/) {}
  virtual void CallTriggerExit(Collider* /*other*/) {}

  void Start() override;

  // The highest layer in a mask (its only one for a one-layer mask), -1 for an empty mask.
  static int LayerOfMask(int mask);

  void OnTriggerEnterFromChild(Collider* other);
  void OnTriggerExitFromChild(Collider* other);

 protected:
  bool GetBool(const char* name) const;
  void SetBool(const char* name, bool value);
  // Turns the soldier to face a point: about the vertical axis only, or along the full direction.
  // The agent owns the soldier's heading, so it is told of the turn.
  void FaceFlat(Vector3 position);
  void Face(Vector3 position);
  // Turns one part of the soldier (a rider on its horse) about the vertical axis.
  static void TurnFlat(Transform* t, Vector3 position);
  void SyncHeading();
  // A soldier whose movement is switched off (dead, or still dropping in) cannot walk.
  bool CanWalk(const NavmeshMovement* movement) const;
  // Beyond stopDistance a soldier that cannot walk does not shoot into the distance.
  bool OutOfReach(Vector3 position, float stopDistance, const NavmeshMovement* movement) const;
  // The ranged loop for a shooter that turns at the start of a volley only.
  void AimOnNewVolley(Vector3 position, float stopDistance, const NavmeshMovement* movement);
  // The ranged loop for a shooter that keeps turning to the target on every order.
  void AimEveryOrder(Vector3 position, float stopDistance, const NavmeshMovement* movement);
  // Walks step units towards a target farther than range from `from`.
  static void Advance(NavmeshMovement* movement, Vector3 from, Vector3 position, float range, float step);
  // A gun shot of the soldier's side at the gun's own forward, with the recipe's damage.
  void FireGun(BaseGun* gun);
};

}  // namespace bf
