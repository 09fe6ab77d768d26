/*
 * Adds two text commands to a console and turns the state of the outside services into their
 * replies. One drains the analytics journal held by the world, so reading it changes it. The other
 * describes the ad service reached through GameService together with the local network given at
 * registration, or changes that network's settings.
 */
#include "services/ServicesConsole.h"

#include <string>
#include <vector>

#include "core/GameService.h"
#include "platform/console/console.h"
#include "platform/scene/world.h"
#include "platform/services/ads.h"
#include "platform/services/settings.h"
#include "services/Ads.h"
#include "services/OutsideServices.h"

namespace bf {

namespace {

std::string Names() {
  std::string s;
  for (const std::string& n : LocalAdSettingNames()) s += (s.empty() ? "" : ", ") + n;
  return s;
}

// "sdk initialised, interstitial ready, rewarded not ready, banner shown, cooldown 12.5 s"
std::string AdsState(const LocalAdNetwork* network) {
  const Ads* ads = GameService::Instance != nullptr ? GameService::Instance->Ads : nullptr;
  std::string s;
  if (network != nullptr) s += network->IsInitialized() ? "sdk initialised" : "sdk not initialised";
  // Without a service the reply still carries the network's part: "sdk initialised, no ad
  // service", or just "no ad service" when both are absent.
  if (ads == nullptr) return s + (s.empty() ? "" : ", ") + "no ad service";
  if (!s.empty()) s += ", ";
  s += ads->IsInterstitialAvailable() ? "interstitial ready" : "interstitial not ready";
  s += ads->IsVideoAvailable() ? ", rewarded ready" : ", rewarded not ready";
  if (network != nullptr) s += network->Banner().visible ? ", banner shown" : ", banner not shown";
  if (network != nullptr && network->Overlay().showing)
    s += std::string(", showing ") + AdKindName(network->Overlay().kind);
  s += ", cooldown " + FormatConsoleFloat(Ads::timeCounterForInterstitial) + " s";
  return s;
}

}  // namespace

// The handlers keep plain pointers to the world and the network, so both must outlive the
// registered commands.
void RegisterServiceCommands(Console& console, World& world, LocalAdNetwork* localAds) {
  World* w = &world;
  console.Register("events", "events: the analytics events raised since the last call, one JSON line each",
                   [w](const ConsoleArgs& a) {
                     if (a.count() != 0) return ConsoleResult::Error("takes no arguments");
                     OutsideServices* held = w->FindService<OutsideServices>();
                     if (held == nullptr) return ConsoleResult::Error("no analytics sink was set up");
                     std::size_t dropped = 0;
                     // Taking the lines empties the journal and resets its dropped count. After
                     // 300 events the reply opens with "(44 older events not kept)" and 256 lines
                     // follow; an immediate second call says "no events".
                     const std::vector<std::string> lines = held->journal.TakeLines(&dropped);
                     std::string out;
                     if (dropped > 0) out = "(" + std::to_string(dropped) + " older events not kept)";
                     for (const std::string& l : lines) out += (out.empty() ? "" : "\n") + l;
                     return ConsoleResult::Ok(out.empty() ? "no events" : out);
                   });

  console.Register(
      "ads", "ads [state | SETTING VALUE]: the ad service's state, or change the local ad network",
      [localAds](const ConsoleArgs& a) {
        // Answered before the check for a local network, so the state can be read without one.
        if (a.count() == 0 || (a.count() == 1 && a[0] == "state")) return ConsoleResult::Ok(AdsState(localAds));
        if (a.count() != 2) return ConsoleResult::Error("usage: ads state | ads SETTING VALUE, settings: " + Names());
        if (localAds == nullptr) return ConsoleResult::Error("the ad network here is not the local one");
        std::string error;
        // The setting names are added only when the error text begins with "unknown", so rewording
        // that error loses the list.
        if (!SetLocalAdSetting(localAds->Behaviour(), a[0], a[1], &error))
          return ConsoleResult::Error(error + (error.rfind("unknown", 0) == 0 ? "; settings: " + Names() : ""));
        // Reads the setting back from the network instead of echoing the argument.
        return ConsoleResult::Ok("ads " + a[0] + " " + LocalAdSettingText(localAds->Behaviour(), a[0]));
      });
}

}  // namespace bf
