/*
 * Condenses the tutorial's progress into one line of text for a console command. The command looks
 * up the manager in the world, and the line is put together from its step, slots, arrows and
 * markers, with two helpers deciding how a marker reads. The manager is only read through const
 * access.
 */
#include "tutorial/TutorialConsole.h"

#include "core/PPController.h"
#include "economy/BaseController.h"
#include "platform/console/console.h"
#include "platform/ui/rect.h"
#include "tutorial/TutorialManager.h"
#include "ui/ReturnHomeMarker.h"

namespace bf {

namespace {

// On and drawn: a marker starts on with its icon hidden until it is switched on.
bool Shows(const ReturnHomeMarker* m) {
  const RectTransform* icon = m ? m->homeIcon.get() : nullptr;
  // Checks the whole hierarchy, so an icon under a switched-off parent counts as hidden even when
  // the marker is active.
  return icon && m->isActive && icon->gameObject()->activeInHierarchy();
}

// A marker that shows but has no target reads "on>-"; a null one reads "off".
std::string MarkerText(const ReturnHomeMarker* m) {
  if (!Shows(m)) return "off";
  const GameObject* target = m->target.get();
  return "on>" + (target ? target->name : std::string("-"));
}

}  // namespace

std::string TutorialStateLine(const TutorialManager& t) {
  std::string slots;
  for (const Ref<BaseController>& s : t.baseList)
    if (const BaseController* slot = s.get(); slot && slot->gameObject()->activeSelf())
      slots += (slots.empty() ? "" : ",") + slot->gameObject()->name;
  std::string arrows;
  // Unlike the single markers, an arrow that is off is still listed with its target, as in
  // "2>Gate:off"; only null ones are skipped.
  for (const auto& [key, arrow] : t.arrowMarker) {
    const ReturnHomeMarker* m = t.Arrow(key);
    if (!m) continue;
    const GameObject* target = m->target.get();
    arrows += (arrows.empty() ? "" : " ") + std::to_string(key) + ">" + (target ? target->name : std::string("-")) +
              ":" + (Shows(m) ? "on" : "off");
  }
  const Collider* home = t.returnHomeCollider.get();
  const GameObject* fence = t.bridgeFence.get();
  // Empty lists print "-" so that no label stands without a value. Home is "on" only when its
  // collider is active in the hierarchy and its marker shows.
  return "step " + std::to_string(t.tutorialState) + " unlocked " +
         std::to_string(PPController::GetCompleteBaseCount()) + " slots " + (slots.empty() ? "-" : slots) + " arrows " +
         (arrows.empty() ? "-" : arrows) + " rock " + MarkerText(t.tutorialMarker.get()) + " enemyBase " +
         MarkerText(t.enemyBaseMarker.get()) + " chest " + MarkerText(t.chestMarker.get()) + " home " +
         (home && home->gameObject()->activeInHierarchy() && Shows(t.returnHomeMarker.get()) ? "on" : "off") +
         " fence " + (fence && fence->activeSelf() ? "on" : "off");
}

void RegisterTutorialCommands(Console& console, World& world) {
  // The manager is searched for at each call, so none has to exist at registration, but the world
  // must outlive the command.
  console.Register("tutorial", "tutorial", [&world](const ConsoleArgs&) {
    const TutorialManager* t = world.FindObjectOfType<TutorialManager>();
    if (!t) return ConsoleResult::Error("no tutorial manager in the scene");
    return ConsoleResult::Ok(TutorialStateLine(*t));
  });
}

}  // namespace bf
