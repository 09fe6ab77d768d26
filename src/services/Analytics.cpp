#include "services/Analytics.h"

#include "platform/scene/registry.h"

namespace bf {

BF_REGISTER_COMPONENT(Analytics) {}

void Analytics::LevelFinish(bool, int, const std::string&, int, bool) {}

void Analytics::VideoAdsAvailable(const std::string&, const std::string&, const std::string&) {}

void Analytics::VideoAdsStarted(const std::string&, const std::string&, const std::string&) {}

void Analytics::VideoAdsWatched(const std::string&, const std::string&, const std::string&) {}

int Analytics::GetLevelDuration() const { return 0; }

}  // namespace bf
