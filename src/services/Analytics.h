// The Analytics service component. Its behaviour arrives with the outside-services work; until
// then the reports the popups make go nowhere.
#pragma once

#include <string>

#include "platform/scene/object.h"

namespace bf {

class Analytics : public Component {
 public:
  void LevelFinish(bool win, int levelNumber, const std::string& levelName, int time, bool wasRevived);
  void VideoAdsAvailable(const std::string& adType, const std::string& placement, const std::string& result);
  void VideoAdsStarted(const std::string& adType, const std::string& placement, const std::string& result);
  void VideoAdsWatched(const std::string& adType, const std::string& placement, const std::string& result);
  // Whole seconds from the level's reported start to now.
  int GetLevelDuration() const;
};

}  // namespace bf
