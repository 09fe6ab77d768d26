// The persistent holder of the outside services; the first instance survives every scene load
// and a newcomer destroys itself.
#pragma once

#include "platform/scene/world.h"

namespace bf {

class Ads;
class Analytics;
class Rate;

class GameService : public Component {
 public:
  static inline GameService* Instance = nullptr;

  // Named after their classes, as callers write GameService::Instance->Ads.
  bf::Ads* Ads = nullptr;
  bf::Analytics* Analytics = nullptr;
  bf::Rate* Rate = nullptr;

  void Awake() override;
  void OnDestroy() override;
};

}  // namespace bf
