// The spawner of one soldier kind of one army: it makes soldiers from its templates at its spawn
// point, sends them to their formation slots on the defend line, keeps the list of the soldiers it
// made and the stack of free slots. AISpawner decides when it spawns.
#pragma once

#include <span>
#include <vector>

#include "core/GameTypes.h"
#include "platform/base/math.h"
#include "platform/scene/object.h"
#include "platform/scene/registry.h"

namespace bf {

class BezierCurve;
class NPCController;
class RadialTimerUI;

class SoldierSpawnInfo : public Component {
 public:
  static constexpr int kSlotCount = 20;
  static constexpr float kDefaultSpawnTime = 3.0f;

  bool isEnemy = false;
  float spawnTime = kDefaultSpawnTime;             // seconds between two spawns of this kind
  BaseType baseType = BaseType::BarrackSwordsman;  // the barrack it belongs to; for the level author
  NPCType npcType = NPCType::Swordsman;
  TemplateRef soldierTemplate;
  TemplateRef eliteTemplate;  // its name contains "elite", so the soldiers made from it do too
  Ref<GameObject> spawnPoint;
  Ref<GameObject> defendLine;        // its first child carries the defence formation's path
  Ref<GameObject> attackLine;        // its first child carries the attack formation's path
  Ref<RadialTimerUI> radialTimerUI;  // the dial over the barrack; told the spawn time at start
  // The soldiers it made, dead ones included until the battle tick takes them out.
  std::vector<Ref<NPCController>> list;
  // Soldiers of this spawner that fell since the scene loaded; for the console's battle report.
  int fallen = 0;
  // Free formation slots, used as a stack: the back is the top. Filled with all twenty whenever a
  // spawn finds it empty, the first spawn included.
  std::vector<int> indices;

  // Makes one soldier of this kind and sends it to its slot on the defend line. Both counts are
  // only informative. Returns the soldier, or null when the template is missing.
  virtual NPCController* SpawnNPC(int count, int totalCount);
  // One ordinary soldier at pos, already in the fight: no slot, not in list.
  NPCController* SpawnReinforcement(Vector3 pos);
  // Takes a slot back; a negative slot (a soldier that never had one) is ignored.
  void ReturnIndex(int index);
  // Soldiers made but not yet in list (jets on their arrival flight); they count as present when
  // the army is topped up and when elite and ordinary are chosen, so a slow arrival never makes
  // more soldiers, or more elite ones, than are owned.
  virtual std::span<const Ref<NPCController>> Arriving() const { return {}; }
  int ArrivingCount() const;

  void Start() override;

  // The path on the first child of a formation line, or null.
  static BezierCurve* LinePath(GameObject* line);
  BezierCurve* DefendPath() const { return LinePath(defendLine.get()); }
  BezierCurve* AttackPath() const { return LinePath(attackLine.get()); }

 protected:
  // Pushes 19 down to 0, so slots are handed out 0, 1, 2, ... (the line fills from its middle).
  void RefillIndices();
  int PopIndex();
  // Elite first, until the list holds as many elite soldiers as the player owns; never for the enemy.
  const GameObject* ChooseTemplate() const;
  Vector3 SpawnPosition() const;
  // Copies the template at position with no rotation and no parent, facing yaw; its controller is
  // put together up to the slot (Awake, active, spawnInfo). Null when there is nothing to copy.
  NPCController* Make(const GameObject* templ, Vector3 position, float yaw);
};

}  // namespace bf
