// The analytics service: game moments become named events with ordered parameters for the
// analytics SDK, and two plain events for the social network's log. It reports the level start
// (at a level's first wave countdown) and the won level by itself from the event hub; the popups,
// the ad service, the rate prompt and the tutorial call the other operations.
#pragma once

#include <array>
#include <string>
#include <string_view>

#include "platform/scene/object.h"
#include "platform/services/analytics.h"

namespace bf {

class Analytics : public Component {
 public:
  static constexpr const char* kLevelNamePrefix = "等级 : ";
  // The won level is reported this long after home is reached, when the level number has moved on.
  static constexpr float kLevelFinishDelay = 0.5f;
  static constexpr const char* kSocialSdkStep = "social_sdk_initialized";
  static constexpr const char* kAttributionSdkStep = "attribution_sdk_loaded";

  // Step names by tutorial state; 0 has none.
  static constexpr std::array<const char*, 10> TutorialSteps = {"",
                                                                "build_townhall",
                                                                "build_mine",
                                                                "build_market",
                                                                "build_blacksmith",
                                                                "collect_mine_rock",
                                                                "get_market_gold",
                                                                "upgrade_at_blacksmith",
                                                                "build_hospital",
                                                                "build_first_barrack"};

  // State.
  int lastLEvelStartIndex = -1;  // the level already reported as started
  bool playerRevived = false;
  float levelStartTime = 0;  // seconds since the scene load when the level was reported as started

  // "等级 : 3"
  static std::string LevelName(int levelNumber);

  // The analytics SDK: the event with its parameters, then the buffer sent at once.
  void ReportEvent(std::string_view eventName, const AnalyticsParams& parameters);
  // The social network's event log; dropped while that SDK is not initialised.
  void ReportToSocialLog(std::string_view eventName);

  void Technical(const std::string& stepName);
  void LevelStart(int levelNumber, const std::string& levelName, bool levelRandom);
  void LevelFinish(bool win, int levelNumber, const std::string& levelName, int time, bool wasRevived);
  void VideoAdsAvailable(const std::string& adType, const std::string& placement, const std::string& result);
  void VideoAdsStarted(const std::string& adType, const std::string& placement, const std::string& result);
  void VideoAdsWatched(const std::string& adType, const std::string& placement, const std::string& result);
  void RateUs(const std::string& reason, int rateResult);
  void Tutorial(int stepNo);

  // Whole seconds from the level's reported start to now.
  int GetLevelDuration() const;

  void Awake() override;
  void Start() override;
  void OnEnable() override;
  void OnDisable() override;

 private:
  void EventsController_WaveStart();
  void EventsController_LevelEnd();
  void PlayerReviveEvent();
  void SceneLoaded();
  void SocialSdkInitialized();
  bool Connection() const;
  void Report(std::string_view eventName, const AnalyticsParams& parameters);

  bool duplicate_ = false;
  bool listening_ = false;  // subscribed to the hub and the scene loads
  // Reused by every report, so a frequent event does not allocate once they have grown.
  AnalyticsParams params_;
  std::string echo_;
};

}  // namespace bf
