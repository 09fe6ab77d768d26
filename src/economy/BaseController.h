#pragma once

#include <array>
#include <string>
#include <vector>

#include "core/GameTypes.h"
#include "platform/animation/tween.h"
#include "platform/scene/physics_components.h"
#include "platform/scene/registry.h"
#include "platform/scene/world.h"
#include "platform/ui/graphic.h"

namespace bf {

class BaseUpgradePopup;
class ParticleSystem;

// One building slot of a base. While something of the player's side stands in it, bricks leave
// the carried stack one at a time and fly in; the model rises through its stages and the finished
// building drops into place. Progress is stored after every brick, so it survives a restart.
class BaseController : public Component {
 public:
  static constexpr int kDefaultNeed = 30;
  static constexpr float kFeedDelay = 0.1f;
  static constexpr float kFeedPeriod = 0.22f;
  static constexpr float kFlightTime = 0.16f;
  static constexpr Vector3 kFlightLift{0, 1, 0};
  static constexpr float kDropDelay = 0.5f;
  static constexpr float kDropHeight = 0.3f;
  static constexpr float kDropTime = 0.02f;
  static constexpr float kEffectLife = 2.0f;
  static constexpr int kRebuilt = 100;  // the "_2nd" value of a slot reset once
  static constexpr const char* kFeed = "Feed";

  // Scene data.
  bool isEnemy = false;
  BaseType baseType = BaseType::PlayerTownHall;
  int brickToUpgrade = kDefaultNeed;
  Ref<Text> label;                          // "12/30"
  std::vector<Ref<GameObject>> steps;       // 0 first, 1 at 33 %, 2 at 66 %, 3 finished
  std::vector<TemplateRef> brickTemplates;  // looks of a flying brick
  int baseIndex = -1;                       // position in the tutorial's slot list; -1: unlisted

  // State.
  int brickUsed = 0;
  Ref<GameObject> playerTarget;  // bricks start from the last player-side object that came in
  bool baseComplete = false;
  Ref<BaseUpgradePopup> baseUpgradePopup;

  bool IsEnemy() const { return isEnemy; }

  // Re-reads the poured bricks and puts the slot on Objects while unfinished, on Player once
  // finished (a slot needing nothing stays on Objects, the town hall excepted).
  void SetLayer();
  // Turns a finished slot back into an empty one; the caller applies SetLayer afterwards.
  void ResetBase();
  // Shows the stage that brickUsed has reached, with its tap, effect and sounds when asked.
  void SetCurrentStep(bool showParticle);
  // Fields the first soldiers of a finished barrack; other kinds do nothing.
  void SpawnNPC();

  // The soldiers a finished barrack of this kind fields; false for kinds that are not barracks.
  static bool BarrackSoldiers(BaseType type, NPCType& kind, int& count);

  void Awake() override;
  void Start() override;
  void OnTriggerEnter(Collider* other) override;
  void OnTriggerExit(Collider* other) override;

 private:
  GameObject* Step(int i) const;
  bool StepShown(int i) const;
  void ShowStep(int i, bool on) const;
  void HideSteps() const;
  void UpdateLabel();
  void ShowLabel(bool on) const;
  void ShowUpgradeZone(bool on) const;
  void SetWalls(bool standing) const;
  void PlayEffect(ParticleSystem* effect) const;
  void FeedStep();
  void StopFeed();
  void BrickLanded(GameObject* brick);
  void Finish();
  void DropIn();

  std::string key_;        // "Marketplace"
  std::string secondKey_;  // "Marketplace_2nd"
  Tween flight_;           // the brick in the air, if any
  RoutineHandle dropIn_;   // the finished model's pending drop-in
};

}  // namespace bf
