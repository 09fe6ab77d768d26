// One side's orders for a pass of the battle tick: whom it may fight, which building it assaults
// when no soldier can be fought, and where its soldiers fall back to.
#pragma once

#include <span>

#include "platform/scene/object.h"

namespace bf {

class ALife;
class BezierCurve;
class NPCController;

struct AINeededInfo {
  std::span<const Ref<NPCController>> opponentList;  // the other side's attackers of this pass
  ALife* opponentTownHall = nullptr;
  BezierCurve* retreatPath = nullptr;  // the defence formation of the spawner being steered
};

}  // namespace bf
