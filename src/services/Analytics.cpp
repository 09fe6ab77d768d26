/*
 * Builds named events from game moments and sends them to the analytics sink, echoing each to the
 * debug log. Callers and hub handlers end up in Report, which logs the event and passes it to
 * ReportEvent; the social log has its own path. Awake settles whether this is a duplicate, and
 * OnEnable relies on that before it subscribes to the hub. The level handlers share
 * lastLEvelStartIndex, levelStartTime and playerRevived, so a level's start, length and revival
 * end up in the right events.
 */
#include "services/Analytics.h"

#include "core/EventsController.h"
#include "core/GameService.h"
#include "core/Helper.h"
#include "core/PPController.h"
#include "platform/base/kv_store.h"
#include "platform/base/log.h"
#include "platform/scene/registry.h"
#include "services/OutsideServices.h"
#include "services/Rate.h"

namespace bf {

BF_REGISTER_COMPONENT(Analytics) {
  r.Field("lastLEvelStartIndex", &Analytics::lastLEvelStartIndex);
  r.Field("playerRevived", &Analytics::playerRevived);
  r.Field("levelStartTime", &Analytics::levelStartTime);
  r.Callable("Tutorial", &Analytics::Tutorial);
  r.Callable("GetLevelDuration", &Analytics::GetLevelDuration);
}

namespace {

constexpr const char* kLevelCount = "level_count";
constexpr const char* kPlayedAtLeastOneGame = "played_at_least_one_game";

// The ad events' first four parameters, into p from its start.
void AdParams(AnalyticsParams& p, const std::string& adType, const std::string& placement, const std::string& result,
              bool connection) {
  // The list is reused between events, so it is emptied first; otherwise the parameters of the
  // previous ad event would be sent again.
  p.clear();
  p.emplace_back("ad_type", adType);
  p.emplace_back("placement", placement);
  p.emplace_back("result", result);
  p.emplace_back("connection", connection);
}

}  // namespace

std::string Analytics::LevelName(int levelNumber) { return kLevelNamePrefix + std::to_string(levelNumber); }

// ---------------------------------------------------------------- sinks

void Analytics::ReportEvent(std::string_view eventName, const AnalyticsParams& parameters) {
  const PlatformServices* services = ServicesOf(*this);
  AnalyticsSink* sink = services != nullptr ? services->analytics : nullptr;
  if (sink == nullptr) return;
  sink->ReportEvent(eventName, parameters);
  sink->Flush();
}

void Analytics::ReportToSocialLog(std::string_view eventName) {
  const PlatformServices* services = ServicesOf(*this);
  SocialLog* social = services != nullptr ? services->social : nullptr;
  if (social == nullptr || !social->IsInitialized()) return;
  social->LogEvent(eventName);
}

void Analytics::Report(std::string_view eventName, const AnalyticsParams& parameters) {
  // "Analytics: level_start level_number=3 level_name=等级 : 3 level_count=1", the debug log's echo.
  echo_ = "Analytics: ";
  AppendAnalyticsDescription(echo_, eventName, parameters);
  Log(echo_);
  // The echo is logged before this call, so the event shows in the log even when there is no sink
  // to receive it.
  ReportEvent(eventName, parameters);
}

// ---------------------------------------------------------------- events

void Analytics::Technical(const std::string& stepName) { Report("technical", {{"step_name", stepName}}); }

void Analytics::LevelStart(int levelNumber, const std::string& levelName, bool /*levelRandom*/) {
  Store().SetInt(kPlayedAtLeastOneGame, 1);
  // Counts starts, not different levels: a level begun again after a scene load adds one more. It
  // is raised before it is read, so with 4 stored this event sends 5, and the LevelFinish that
  // follows, which only reads it, sends 5 too.
  Store().SetInt(kLevelCount, Store().GetInt(kLevelCount) + 1);
  Report("level_start",
         {{"level_number", levelNumber}, {"level_name", levelName}, {"level_count", Store().GetInt(kLevelCount)}});
}

void Analytics::LevelFinish(bool win, int levelNumber, const std::string& levelName, int time, bool wasRevived) {
  Report("level_finish", {{"level_number", levelNumber},
                          {"level_name", levelName},
                          {"level_count", Store().GetInt(kLevelCount)},
                          {"result", win ? "win" : "lose"},
                          {"time", time},
                          {"continue", wasRevived ? 1 : 0}});
}

void Analytics::VideoAdsAvailable(const std::string& adType, const std::string& placement, const std::string& result) {
  AdParams(params_, adType, placement, result, Connection());
  Report("video_ads_available", params_);
}

void Analytics::VideoAdsStarted(const std::string& adType, const std::string& placement, const std::string& result) {
  AdParams(params_, adType, placement, result, Connection());
  Report("video_ads_started", params_);
}

void Analytics::VideoAdsWatched(const std::string& adType, const std::string& placement, const std::string& result) {
  // A player who never started a level is a new player, whatever the store says about levels.
  const bool played = Store().GetInt(kPlayedAtLeastOneGame) != 0;
  const int level = PPController::GetItem(PPKeys::LevelNo);
  const char* diff = played ? "normal" : "new_player";
  // The banner's impressions come every few seconds: the parameters reuse one list.
  AnalyticsParams& p = params_;
  AdParams(p, adType, placement, result, Connection());
  // For a player on level 7 these are 7, "level_7" and the stored count; for a new player they are
  // 0, "new_player" and 0. The name here is not the one LevelName builds for the level events.
  p.emplace_back("level_number", played ? level : 0);
  p.emplace_back("level_name", played ? "level_" + std::to_string(level) : std::string("new_player"));
  p.emplace_back("level_count", played ? Store().GetInt(kLevelCount) : 0);
  p.emplace_back("level_diff", diff);
  p.emplace_back("level_random", false);
  p.emplace_back("level_type", diff);
  Report("video_ads_watch", p);
}

void Analytics::RateUs(const std::string& reason, int rateResult) {
  Report("rate_us", {{"show_reason", reason}, {"rate_result", rateResult}});
}

void Analytics::Tutorial(int stepNo) {
  // A state past the table has no name; it is reported with the empty one rather than not at all.
  const bool named = stepNo >= 0 && stepNo < static_cast<int>(TutorialSteps.size());
  // State 2 gives "build_mine"; -1 and 10 both fall outside the ten entries and give the empty
  // name.
  Report("tutorial", {{"step", named ? TutorialSteps[static_cast<size_t>(stepNo)] : ""}});
}

int Analytics::GetLevelDuration() const {
  // Both times count from the scene load, so the difference holds only within one scene. The cast
  // drops the fraction: 75.9 becomes 75.
  return static_cast<int>(world()->time().timeSinceLevelLoad - levelStartTime);
}

bool Analytics::Connection() const {
  const PlatformServices* services = ServicesOf(*this);
  // With no device service to ask, the connection is taken to be up.
  return services == nullptr || services->device == nullptr || services->device->IsReachable();
}

// ---------------------------------------------------------------- hub handlers

void Analytics::EventsController_WaveStart() {
  const int n = PPController::GetItem(PPKeys::LevelNo);
  // The event comes with every wave, but only the first one of a level differs from the remembered
  // index. Three waves of level 3 give one level_start; once a level end or a scene load has put
  // the index back to -1, the same level is reported again.
  if (n != lastLEvelStartIndex) {
    levelStartTime = world()->time().timeSinceLevelLoad;
    LevelStart(n, LevelName(n), false);
  }
  lastLEvelStartIndex = n;
  PPController::AddItem(PPKeys::WaveCount, 1);
  GameService* services = GameService::Instance;
  // Checked on every wave start, not just on those that open a level.
  if (services != nullptr && services->Rate != nullptr && services->Rate->CheckForRating())
    services->Rate->ShowRatePopUp();
}

void Analytics::EventsController_LevelEnd() {
  // Cleared at once, not after the delay, so the next wave start is taken as a new level even if
  // it comes before the finish report.
  lastLEvelStartIndex = -1;
  Helper::Wait(this, kLevelFinishDelay, [self = Ref<Analytics>(this)] {
    Analytics* a = self.get();
    if (a == nullptr) return;
    // The level progression has already moved the stored level on to the next one.
    const int won = PPController::GetItem(PPKeys::LevelNo) - 1;
    // Read when the delay has passed, so the wait is included: a level started at 12.0 with home
    // reached at 72.8 is measured at about 73.3 and reported as 61 s. The stored level is then one
    // ahead, so 4 stands for a win on level 3.
    const int seconds = static_cast<int>(a->world()->time().timeSinceLevelLoad - a->levelStartTime);
    a->LevelFinish(true, won, LevelName(won), seconds, a->playerRevived);
    // Cleared only after the report has used it, so one revival marks a single level as continued.
    a->playerRevived = false;
  });
}

void Analytics::PlayerReviveEvent() { playerRevived = true; }

void Analytics::SceneLoaded() {
  lastLEvelStartIndex = -1;
  playerRevived = false;
}

// ---------------------------------------------------------------- lifecycle

void Analytics::Awake() {
  duplicate_ = IsDuplicateService(*this);
  if (duplicate_) return;
  // The world keeps its scene-load listeners for good; this one stays quiet while the service is
  // disabled and once it is gone.
  world()->AddSceneLoadedListener([self = Ref<Analytics>(this)](int) {
    if (Analytics* a = self.get(); a != nullptr && a->listening_) a->SceneLoaded();
  });
  const PlatformServices* services = ServicesOf(*this);
  SocialLog* social = services != nullptr ? services->social : nullptr;
  if (social == nullptr) return;
  // An SDK that is already running is only told that the app is active. The technical step and
  // "game_start" belong to the first initialisation and are sent from SocialSdkInitialized.
  if (social->IsInitialized()) {
    social->ActivateApp();
  } else {
    social->Initialize(
        [self = Ref<Analytics>(this)] {
          if (Analytics* a = self.get()) a->SocialSdkInitialized();
        },
        [](bool) {});
  }
}

void Analytics::SocialSdkInitialized() {
  const PlatformServices* services = ServicesOf(*this);
  SocialLog* social = services != nullptr ? services->social : nullptr;
  // Being called back does not prove success, so the state is asked for again before anything is
  // reported.
  if (social == nullptr || !social->IsInitialized()) {
    Log("Analytics: the social network SDK failed to initialise");
    return;
  }
  Technical(kSocialSdkStep);
  social->ActivateApp();
  ReportToSocialLog("game_start");
}

void Analytics::Start() {
  if (!duplicate_) Technical(kAttributionSdkStep);
}

void Analytics::OnEnable() {
  if (duplicate_) return;
  // OnDisable has to mirror these lines with the same object and methods. The flag does the same
  // job for the scene-load listener, which stays registered while the service is off.
  listening_ = true;
  EventsController::OnWaveStartEvent.Subscribe(this, &Analytics::EventsController_WaveStart);
  EventsController::OnReachHomeEvent.Subscribe(this, &Analytics::EventsController_LevelEnd);
  EventsController::OnPlayerReviveEvent.Subscribe(this, &Analytics::PlayerReviveEvent);
}

void Analytics::OnDisable() {
  listening_ = false;
  EventsController::OnWaveStartEvent.Unsubscribe(this, &Analytics::EventsController_WaveStart);
  EventsController::OnReachHomeEvent.Unsubscribe(this, &Analytics::EventsController_LevelEnd);
  EventsController::OnPlayerReviveEvent.Unsubscribe(this, &Analytics::PlayerReviveEvent);
}

}  // namespace bf
