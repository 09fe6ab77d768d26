// A soldier: its state in the battle, its formation slot and spawner, its orders passed on to the
// attack behaviour, its answer to the player character's blows, its health from the upgrade
// levels, and its death. The battle director and its tick decide; this only carries out.
#pragma once

#include "core/GameTypes.h"
#include "platform/base/math.h"
#include "platform/scene/object.h"

namespace bf {

class ALife;
class Animator;
class BezierCurve;
class IAttack;
class NavmeshMovement;
class SoldierSpawnInfo;

class NPCController : public Component {
 public:
  static constexpr int kSlotCount = 20;
  static constexpr float kSlotStep = 0.05f;  // between neighbouring slots, as a fraction of the line
  // A formation slot's place along its line, as a fraction of the line's length: the middle
  // first, then alternately outwards towards the end and the start in steps of 0.05.
  static constexpr float points[kSlotCount] = {0.5f,  0.55f, 0.45f, 0.6f,  0.4f,  0.65f, 0.35f, 0.7f,  0.3f,  0.75f,
                                               0.25f, 0.8f,  0.2f,  0.85f, 0.15f, 0.9f,  0.1f,  0.95f, 0.05f, 1.0f};

  // Room kept between two bodies side by side in formation.
  static constexpr float kFormationGap = 0.3f;

  static constexpr float kAnswerFirstDelay = 0.1f;  // first strike back after the player's hit
  static constexpr float kAnswerPeriod = 0.2f;
  static constexpr float kAnswerWindow = 30.0f;  // from the last hit
  static constexpr float kCorpseTime = 10.0f;

  Ref<Animator> animator;  // the model's
  NPCType npcType = NPCType::Swordsman;
  Ref<ALife> life;
  Ref<NavmeshMovement> navmeshMovement;
  int posIndex = -1;  // formation slot, -1 without one
  // Soldiers of one spawner that hold the same slot at once (an army of more than twenty of a
  // kind) stand one behind the other: 0 for the first holder, 1 for the next, ...
  int slotRank = 0;
  NPCState state = NPCState::Awake;
  bool isAttackedByPlayer = false;
  Ref<SoldierSpawnInfo> spawnInfo;
  Ref<GameObject> playerT;  // the attacker it answers
  Vector3 lastPosition;     // where it stood when the player's attack began
  Ref<IAttack> attack;
  bool isDead = false;

  void DoAttack(Vector3 position);
  void DisableAttack();
  void AttackedByPlayer(Transform* player);
  void SetDestination(Vector3 position);
  void SetNavAgent(bool value);
  void DisableMovement();
  Animator* GetAnimator() const { return animator.get(); }
  // Walks to this soldier's slot on the path; a soldier without a slot stays where it is.
  void SetPositionOnPath(BezierCurve* path);
  // Where this soldier's slot lies for a path (posIndex must be a slot). A line long enough for its
  // soldiers' bodies at the slots' steps of 0.05 is used as the table says; on a shorter one the
  // bodies would stand on each other, so its soldiers form ranks instead: each rank as wide as the
  // line, bodies one width apart and filled from the middle outwards in the same alternating order,
  // the next rank one width behind (on the side away from the enemy). A soldier sharing its slot
  // (slotRank above 0) stands slotRank widths behind it, or past all the ranks of the first holders.
  Vector3 SlotOnPath(BezierCurve* path) const;

  void Awake() override;
  void OnEnable() override;
  void Start() override;
  void OnDisable() override;

 private:
  void PlayerAttacked();
  void ClearPlayeAttack();
  void OnHealthChange();
  void PlayerLevelUpEvent();
  void SetBowAttack(bool value);
  void LetThePlayerThrough();
};

}  // namespace bf
