// The spawner of fighter jets: a new jet first flies the arrival path from its spawn point, and
// only when it has landed walks to its slot and joins the list.
#pragma once

#include <vector>

#include "battle/SoldierSpawnInfo.h"

namespace bf {

class FighterSpawnInfo : public SoldierSpawnInfo {
 public:
  static constexpr float kArrivalTime = 6.0f;
  static constexpr float kLookAhead = 0.1f;
  static constexpr int kPathResolution = 10;

  Ref<BezierCurve> spawnPath;   // the arrival flight
  std::vector<Vector3> points;  // the vertices of spawnPath, copied at start
  // Jets made and still in the air.
  std::vector<Ref<NPCController>> arriving;

  NPCController* SpawnNPC(int count, int totalCount) override;
  std::span<const Ref<NPCController>> Arriving() const override { return arriving; }

  void Start() override;

 private:
  void Land(NPCController* jet);
};

}  // namespace bf
