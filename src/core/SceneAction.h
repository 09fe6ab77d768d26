// An action bound in scene data to a moment of an object's life: show or hide an object, play or
// stop its particle effect, raise a hub event by name, or fade the screen's black cover (the
// cover lives in the start-up scene and outlasts every load of the level, so it is reached
// through Fade::Instance rather than a reference; with no cover the fade does nothing).
#pragma once

#include <string>
#include <vector>

#include "platform/scene/registry.h"
#include "platform/scene/world.h"

namespace bf {

enum class SceneActionKind { Show, Hide, PlayParticle, StopParticle, RaiseEvent, FadeIn, FadeOut };

struct SceneAction {
  Ref<GameObject> target;  // the object shown, hidden or whose particles play
  SceneActionKind action = SceneActionKind::Show;
  std::string eventName;          // RaiseEvent: the listener list's name
  std::vector<std::string> args;  // RaiseEvent: its arguments, as console words; fades: the seconds

  void Run(World& world) const;
};

void RunSceneActions(const std::vector<SceneAction>& actions, World& world);

}  // namespace bf

BF_ENUM_NAMES(bf::SceneActionKind, {{"Show", 0},
                                    {"Hide", 1},
                                    {"PlayParticle", 2},
                                    {"StopParticle", 3},
                                    {"RaiseEvent", 4},
                                    {"FadeIn", 5},
                                    {"FadeOut", 6}});

template <>
struct bf::StructFields<bf::SceneAction> {
  static void Describe(StructTable<SceneAction>& t) {
    t.Field("target", &SceneAction::target);
    t.Field("action", &SceneAction::action);
    t.Field("eventName", &SceneAction::eventName);
    t.Field("args", &SceneAction::args);
  }
};
