#pragma once

#include "core/GameTypes.h"
#include "platform/base/math.h"
#include "platform/scene/registry.h"

namespace bf {

// One row of the enemy army table: how many soldiers of a kind the enemy fields, from a level on.
struct LevelDataInfo {
  NPCType nPCType = NPCType::Swordsman;
  int startLevel = 0;     // zero-based level index from which the kind appears
  Vector2Int countRange;  // soldiers at startLevel (x) and at maxLevel (y)
};

template <>
struct StructFields<LevelDataInfo> {
  static void Describe(StructTable<LevelDataInfo>& t) {
    t.Field("nPCType", &LevelDataInfo::nPCType);
    t.Field("startLevel", &LevelDataInfo::startLevel);
    t.Field("countRange", &LevelDataInfo::countRange);
  }
};

}  // namespace bf
