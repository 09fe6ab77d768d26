/*
 * Carries out actions bound in scene data. Run looks up the target once and branches on the kind:
 * object actions use the target, events go to EventsController by name, and fades go to the shared
 * cover. Bad event or fade data is logged, and a missing target is skipped.
 */
#include "core/SceneAction.h"

#include "core/EventsController.h"
#include "core/Fade.h"
#include "platform/base/log.h"
#include "platform/console/console.h"
#include "platform/scene/particles.h"

namespace bf {

void SceneAction::Run(World& world) const {
  GameObject* go = target.get();
  switch (action) {
    case SceneActionKind::Show:
      if (go) go->SetActive(true);
      break;
    case SceneActionKind::Hide:
      if (go) go->SetActive(false);
      break;
    case SceneActionKind::PlayParticle:
    case SceneActionKind::StopParticle:
      if (go) {
        if (auto* ps = go->GetComponent<ParticleSystem>()) {
          if (action == SceneActionKind::PlayParticle)
            ps->Play();
          else
            ps->Stop();
        }
      }
      break;
    case SceneActionKind::RaiseEvent: {
      std::string error;
      if (!EventsController::RaiseByName(eventName, args, world, &error)) Log("scene action: " + error);
      break;
    }
    case SceneActionKind::FadeIn:
    case SceneActionKind::FadeOut: {
      Fade* cover = Fade::Instance;
      if (!cover) break;
      // With no argument the fade takes 0 seconds; a word that doesn't parse cancels it instead.
      float seconds = 0;
      if (!args.empty() && !ParseConsoleFloat(args[0], seconds)) {
        Log("scene action: fade time '" + args[0] + "' is not a number");
        break;
      }
      if (action == SceneActionKind::FadeIn)
        cover->FadeIn(seconds);
      else
        cover->FadeOut(seconds);
      break;
    }
  }
}

void RunSceneActions(const std::vector<SceneAction>& actions, World& world) {
  // Runs in list order; an action that fails does not stop the ones after it.
  for (const SceneAction& a : actions) a.Run(world);
}

}  // namespace bf
