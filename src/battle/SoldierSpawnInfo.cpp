#include "battle/SoldierSpawnInfo.h"

#include "platform/registry.h"

namespace bf {

BF_REGISTER_COMPONENT(SoldierSpawnInfo) { r.Field("indices", &SoldierSpawnInfo::indices); }

void SoldierSpawnInfo::ReturnIndex(int index) {
  if (index >= 0) indices.push_back(index);
}

}  // namespace bf
