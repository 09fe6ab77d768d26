#include "core/EventsController.h"

#include <functional>
#include <map>
#include <tuple>

#include "platform/console/console.h"
#include "platform/scene/world.h"

namespace bf {

BF_REGISTER_COMPONENT(EventsController) {}

namespace {

// Words of a raise: plain words, or texts in double quotes with JSON escapes.
bool SplitArgs(const std::string& text, std::vector<std::string>& out, std::string& error) {
  size_t i = 0;
  while (i < text.size()) {
    while (i < text.size() && (text[i] == ' ' || text[i] == '\t')) ++i;
    if (i >= text.size()) break;
    if (text[i] == '"') {
      size_t j = i + 1;
      bool escaped = false;
      for (; j < text.size(); ++j) {
        if (escaped) escaped = false;
        else if (text[j] == '\\') escaped = true;
        else if (text[j] == '"') break;
      }
      if (j >= text.size()) {
        error = "a quoted text is not closed";
        return false;
      }
      Json parsed = Json::parse(text.substr(i, j - i + 1), nullptr, false);
      if (!parsed.is_string()) {
        error = "bad quoted text";
        return false;
      }
      out.push_back(parsed.get<std::string>());
      i = j + 1;
    } else {
      size_t j = i;
      while (j < text.size() && text[j] != ' ' && text[j] != '\t') ++j;
      out.push_back(text.substr(i, j - i));
      i = j;
    }
  }
  return true;
}

struct ParseCtx {
  World& world;
  std::string error;
};

bool Parse(const std::string& s, int& v, ParseCtx& c) {
  if (ParseConsoleInt(s, v)) return true;
  c.error = "'" + s + "' is not an integer";
  return false;
}
bool Parse(const std::string& s, float& v, ParseCtx& c) {
  if (ParseConsoleFloat(s, v)) return true;
  c.error = "'" + s + "' is not a number";
  return false;
}
bool Parse(const std::string& s, bool& v, ParseCtx& c) {
  if (s == "1" || s == "true") v = true;
  else if (s == "0" || s == "false") v = false;
  else {
    c.error = "'" + s + "' is not a boolean (0, 1, true, false)";
    return false;
  }
  return true;
}
bool Parse(const std::string& s, std::string& v, ParseCtx&) {
  v = s;
  return true;
}
bool Parse(const std::string& s, Vector3& v, ParseCtx& c) {
  float f[3];
  size_t start = 0;
  for (int k = 0; k < 3; ++k) {
    size_t comma = s.find(',', start);
    std::string part = s.substr(start, comma == std::string::npos ? std::string::npos : comma - start);
    if (!ParseConsoleFloat(part, f[k]) || (k < 2 && comma == std::string::npos) || (k == 2 && comma != std::string::npos)) {
      c.error = "'" + s + "' is not a position X,Y,Z";
      return false;
    }
    start = comma + 1;
  }
  v = {f[0], f[1], f[2]};
  return true;
}
bool Parse(const std::string& s, Transform*& v, ParseCtx& c) {
  if (s == "none") {
    v = nullptr;
    return true;
  }
  GameObject* go = c.world.FindByPath(s);
  if (!go) {
    c.error = "no object at '" + s + "'";
    return false;
  }
  v = go->transform();
  return true;
}
bool Parse(const std::string& s, IPopup*& v, ParseCtx& c) {
  if (s == "none") {
    v = nullptr;
    return true;
  }
  GameObject* go = c.world.FindByPath(s);
  IPopup* popup = go && EventsController::popupFromObject ? EventsController::popupFromObject(go) : nullptr;
  if (!popup) {
    c.error = "no popup at '" + s + "'";
    return false;
  }
  v = popup;
  return true;
}
template <class E>
requires std::is_enum_v<E>
bool Parse(const std::string& s, E& v, ParseCtx& c) {
  for (const auto& [name, value] : EnumNames<E>::Get()) {
    if (s == name || s == std::to_string(value)) {
      v = static_cast<E>(value);
      return true;
    }
  }
  c.error = "'" + s + "' is not " + Codec<E>::Expected();
  return false;
}

using Raiser = std::function<ConsoleResult(const std::vector<std::string>&, World&)>;

template <class... Args>
Raiser MakeRaiser(void (*raise)(Args...)) {
  return [raise](const std::vector<std::string>& words, World& world) {
    constexpr size_t n = sizeof...(Args);
    if (words.size() != n)
      return ConsoleResult::Error("expected " + std::to_string(n) + " argument" + (n == 1 ? "" : "s") + ", got " +
                                  std::to_string(words.size()));
    std::tuple<std::decay_t<Args>...> values;
    ParseCtx ctx{world, {}};
    bool ok = true;
    size_t i = 0;
    std::apply([&](auto&... v) { ((ok = ok && Parse(words[i++], v, ctx)), ...); }, values);
    if (!ok) return ConsoleResult::Error(ctx.error);
    std::apply(raise, values);
    return ConsoleResult::Ok("raised");
  };
}

const std::map<std::string, Raiser, std::less<>>& Raisers() {
  using E = EventsController;
  static const std::map<std::string, Raiser, std::less<>> table = {
      {"OnReachHomeEvent", MakeRaiser(&E::RaiseReachHomeEvent)},
      {"OnWaveStartEvent", MakeRaiser(&E::RaiseWaveStartEvent)},
      {"OnBulkDepositRockEvent", MakeRaiser(&E::RaiseBulkDepositRockEvent)},
      {"OnPlayerDamageDealEvent", MakeRaiser(&E::RaisePlayerDamageDealEvent)},
      {"OnUseRockEvent", MakeRaiser(&E::RaiseUseRockEvent)},
      {"OnBulkUseRockEvent", MakeRaiser(&E::RaiseBulkUseRockEvent)},
      {"OnBaseCreateEvent", MakeRaiser(&E::RaiseBaseCreateEvent)},
      {"OnUpgradeShowEvent", MakeRaiser(&E::RaiseUpgradeShowEvent)},
      {"OnUpgradeCloseEvent", MakeRaiser(&E::RaiseUpgradeCloseEvent)},
      {"OnEnemyTowerFallEvent", MakeRaiser(&E::RaiseEnemyTownHallFallEvent)},
      {"OnPlayerTowerFallEvent", MakeRaiser(&E::RaisePlayerTowerFallEvent)},
      {"OnSendMsgEvent", MakeRaiser(&E::RaiseSendMsgEvent)},
      {"OnPlayerHealEvent", MakeRaiser(&E::RaisePlayerHealEvent)},
      {"OnPlayerLevelUpEvent", MakeRaiser(&E::RaisePlayerLevelUpEvent)},
      {"OnTownHallLevelUpEvent", MakeRaiser(&E::RaiseTownHallLevelUpEvent)},
      {"OnMinerLevelUpEvent", MakeRaiser(&E::RaiseMinerLevelUpEvent)},
      {"OnWatchTowerLevelUpEvent", MakeRaiser(&E::RaiseWatchTowerLevelUpEvent)},
      {"OnDamageLevelUpEvent", MakeRaiser(&E::RaiseDamageLevelUpEvent)},
      {"OnArmorLevelUpEvent", MakeRaiser(&E::RaiseArmorLevelUpEvent)},
      {"OnShowArrowEvent", MakeRaiser(&E::RaiseShowArrowEvent)},
      {"OnPlayerAttackTownhallEvent", MakeRaiser(&E::RaisePlayerAttackTownhallEvent)},
      {"OnSoldierSpawnStart", MakeRaiser(&E::RaiseSoldierSpawnStart)},
      {"OnBarrackUpdateEvent", MakeRaiser(&E::RaiseBarrackUpdateEvent)},
      {"OnPlayerGetCoinEvent", MakeRaiser(&E::RaisePlayerGetCoinEvent)},
      {"OnToggleButtonPressed", MakeRaiser(&E::RaiseToggleButtonPressed)},
      {"OnRewardUnitPopupCloseEvent", MakeRaiser(&E::RaiseRewardUnitPopupCloseEvent)},
      {"OnRewardCoinPopupEvent", MakeRaiser(&E::RaiseRewardCoinPopupEvent)},
      {"OnPlayerReviveEvent", MakeRaiser(&E::RaisePlayerReviveEvent)},
      {"OnCameraZoomEvent", MakeRaiser(&E::RaiseCameraZoomEvent)},
      {"OnRewardUnitPopupEvent", MakeRaiser(&E::RaiseRewardUnitPopupEvent)},
      {"OnCloseOtherPopupEvent", MakeRaiser(&E::RaiseCloseOtherPopupEvent)},
      {"OnAutoGunStateExit", MakeRaiser(&E::RaiseAutoGunStateExit)},
      {"OnEnemyAttackTownhallEvent", MakeRaiser(&E::RaiseEnemyAttackTownhallEvent)},
      {"OnAutoMinerFullEvent", MakeRaiser(&E::RaiseAutoMinerFullEvent)},
  };
  return table;
}

}  // namespace

bool EventsController::HasEvent(std::string_view eventName) { return Raisers().count(eventName) > 0; }

bool EventsController::RaiseByName(std::string_view eventName, const std::vector<std::string>& args, World& world,
                                   std::string* error) {
  auto it = Raisers().find(eventName);
  if (it == Raisers().end()) {
    if (error) *error = "no event named '" + std::string(eventName) + "'";
    return false;
  }
  ConsoleResult r = it->second(args, world);
  if (!r.ok && error) *error = r.text;
  return r.ok;
}

void EventsController::RegisterCommands(Console& console, World& world) {
  console.Register("raise", "raise EventName [ARGS...]", [&world](const ConsoleArgs& a) {
    if (a.count() < 1) return ConsoleResult::Error("expected an event name");
    auto it = Raisers().find(a[0]);
    if (it == Raisers().end()) return ConsoleResult::Error("no event named '" + a[0] + "'");
    std::vector<std::string> words;
    std::string error;
    if (!SplitArgs(a.Rest(1), words, error)) return ConsoleResult::Error(error);
    ConsoleResult r = it->second(words, world);
    if (r.ok) r.text = "raised " + a[0];
    else r.text = a[0] + ": " + r.text;
    return r;
  });
}

}  // namespace bf
