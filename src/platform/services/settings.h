// Run-time settings of the outside services: the ad SDK key, the ad unit ids, page addresses, the
// application id and how the local ad network behaves. They come from assets/settings.json and
// each can be overridden by an environment variable, so no key or id lives in code.
//
// A missing or broken file never stops the game: every problem is written as one log line naming
// the file, the JSON path and what was expected, and the value keeps its default.
#pragma once

#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace bf {

// How the local ad network behaves, so every outcome an ad can have is reachable in a test or a run.
struct LocalAdBehaviour {
  double initDelaySeconds = 0.5;  // Initialize() to the initialised notification
  double loadDelaySeconds = 1.0;  // a load (and a banner refresh) to its outcome
  bool loadFails = false;         // every load of an interstitial or rewarded video fails
  int failNextLoads = 0;          // the next N loads fail, then loads work again
  int loadErrorCode = -1;
  std::string loadErrorMessage = "local network: load failed";
  bool noFill = false;            // loads end with "no fill" (a load failure with code 204)
  bool displayFails = false;      // a ready ad fails to display when shown
  bool videoClosedEarly = false;  // the viewer closes a rewarded video halfway, before the reward
  bool autoClose = false;         // the overlay closes itself as soon as it may (headless runs)
  double interstitialCountdownSeconds = 5.0;
  double rewardedCountdownSeconds = 15.0;
  bool bannerFails = false;          // banner loads fail
  double bannerRefreshSeconds = 30;  // a shown banner reloads itself this often; 0 = never
};

struct Settings {
  std::string adSdkKey;
  std::string interstitialAdUnitId;
  std::string rewardedAdUnitId;
  std::string bannerAdUnitId;
  std::string privacyPolicyAddress;
  std::string termsOfServiceAddress;
  std::string applicationId = "com.brickfront.game";
  LocalAdBehaviour localAds;
};

// Reads one environment variable; tests pass their own table.
using EnvLookup = std::function<std::optional<std::string>(const char* name)>;
std::optional<std::string> ProcessEnv(const char* name);

// One setting as the file and the environment know it: its JSON path and its variable name.
struct SettingName {
  std::string jsonPath;  // e.g. "/ads/sdk_key"
  std::string envName;   // e.g. "BRICKFRONT_AD_SDK_KEY"
};
// Every setting that can be read, in file order.
std::vector<SettingName> SettingNames();

// Reads the JSON text, then applies the environment. `source` names the text in log lines.
Settings ParseSettings(std::string_view json, std::string_view source, const EnvLookup& env = ProcessEnv);

// The local ad network's settings by their names in the file's "ads/local" group ("no_fill",
// "load_delay_seconds", ...), so a console can change how the network behaves mid-run.
std::vector<std::string> LocalAdSettingNames();
// Sets one from text, read as its environment variable would be; false with the reason in error.
bool SetLocalAdSetting(LocalAdBehaviour& behaviour, std::string_view name, const std::string& value,
                       std::string* error);
// Its current value as text ("true", "1.5", "-1"); empty for an unknown name.
std::string LocalAdSettingText(const LocalAdBehaviour& behaviour, std::string_view name);

// Reads the file at `path` (a missing file is one log line and the defaults), then the environment.
Settings LoadSettings(const std::string& path, const EnvLookup& env = ProcessEnv);

}  // namespace bf
