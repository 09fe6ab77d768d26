/*
 * Keeps one GameService alive across scenes and caches the service components found among its
 * children.
 */
#include "core/GameService.h"

#include "platform/scene/registry.h"
#include "services/Ads.h"
#include "services/Analytics.h"
#include "services/Rate.h"

namespace bf {

BF_REGISTER_COMPONENT(GameService) {}

void GameService::Awake() {
  if (Instance && Instance != this) {
    World::Current().Destroy(gameObject());
    // Leaving here keeps a duplicate from taking over Instance or looking up services.
    return;
  }
  Instance = this;
  World::Current().DontDestroyOnLoad(gameObject());
  Ads = gameObject()->GetComponentInChildren<bf::Ads>(true);
  Analytics = gameObject()->GetComponentInChildren<bf::Analytics>(true);
  Rate = gameObject()->GetComponentInChildren<bf::Rate>(true);
}

void GameService::OnDestroy() {
  // A destroyed duplicate must not clear the survivor's pointer.
  if (Instance == this) Instance = nullptr;
}

}  // namespace bf
