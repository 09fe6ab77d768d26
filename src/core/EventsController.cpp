/*
 * Lets text raise the hub's events. A table built from BF_EVENTS maps each listener list's name to
 * a raiser that converts console words to the event's parameter types and then calls the static
 * raise operation. RaiseByName and the console's raise command both go through this table, so they
 * accept the same names and arguments.
 */
#include "core/EventsController.h"

#include <functional>
#include <map>

#include "platform/console/bind.h"
#include "platform/console/console.h"
#include "platform/scene/world.h"

namespace bf {

BF_REGISTER_COMPONENT(EventsController) {}

// Popups by the path of their object, through the popup code's lookup; "none" is no popup.
template <>
struct ConsoleWord<IPopup*> {
  // A null result is valid for "none", so callers must judge by the return value and not by the
  // pointer.
  static bool Read(const std::string& word, IPopup*& out, World* world, std::string& error) {
    if (word == "none") {
      out = nullptr;
      return true;
    }
    GameObject* go = world ? world->FindByPath(word) : nullptr;
    out = go && EventsController::popupFromObject ? EventsController::popupFromObject(go) : nullptr;
    if (out) return true;
    error = "no popup at '" + word + "'";
    return false;
  }
};

namespace {

using Raiser = std::function<ConsoleResult(const std::vector<std::string>&, World&)>;

// Args is deduced from the raise function's own signature, so a changed parameter list in the
// event table needs no edit here.
template <class... Args>
Raiser MakeRaiser(void (*raise)(Args...)) {
  return [raise](const std::vector<std::string>& words, World& world) {
    World* context = &world;
    ConsoleResult r = CallWithConsoleWords<Args...>(words, context, raise);
    if (r.ok) r.text = "raised";
    return r;
  };
}

const std::map<std::string, Raiser, std::less<>>& Raisers() {
  using E = EventsController;
// The key is the listener list's name, not the raise operation's: "OnEnemyTowerFallEvent" leads to
// RaiseEnemyTownHallFallEvent.
#define BF_EVENT_ROW(on, raise, params, args) {#on, MakeRaiser(&E::raise)},
  // Built on the first call; std::less<> allows lookup by string_view without making a string.
  static const std::map<std::string, Raiser, std::less<>> table = {BF_EVENTS(BF_EVENT_ROW)};
#undef BF_EVENT_ROW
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
  // The command keeps a reference to the world, which must outlive its registration.
  console.Register("raise", "raise EventName [ARGS...]", [&world](const ConsoleArgs& a) {
    if (a.count() < 1) return ConsoleResult::Error("expected an event name");
    auto it = Raisers().find(a[0]);
    if (it == Raisers().end()) return ConsoleResult::Error("no event named '" + a[0] + "'");
    std::vector<std::string> words;
    std::string error;
    // Splitting the rest of the line again keeps a quoted message with spaces as one argument.
    if (!SplitQuotedWords(a.Rest(1), words, error)) return ConsoleResult::Error(error);
    ConsoleResult r = it->second(words, world);
    if (r.ok)
      r.text = "raised " + a[0];
    else
      r.text = a[0] + ": " + r.text;
    return r;
  });
}

}  // namespace bf
