#pragma once

#include <string>
#include <vector>

#include "core/GameTypes.h"
#include "platform/scene/registry.h"
#include "ui/IPopup.h"

namespace bf {

class NPCController;
class SoldierSpawnInfo;
class Text;

// The offer ten seconds before each wave: ten extra soldiers for a rewarded video (or, in the coin
// variant, 400 coins). The soldiers float down by parachute onto the drop points behind the defend
// lines (jets fly in), join their barracks' squads on landing and fight this wave; at the next
// countdown, or when the enemy town hall falls, hooks lift the survivors away and they die out of
// sight. One of the two exclusive popups: while it is up nothing else opens.
class FreeUnitPopupUI : public IPopup {
 public:
  static constexpr int CoinReward = 400;
  static constexpr const char* kUnitPlacement = "free_unit_video";
  static constexpr const char* kCoinPlacement = "free_coin_unit_video";
  static constexpr float kTakeScreenDelay = 0.5f;
  static constexpr float kTakeShowDelay = 0.3f;
  static constexpr float kNoThanksShowDelay = 2.0f;
  static constexpr float kCoinPayDelay = 0.5f;
  static constexpr int kCountLabelChild = 2;  // of each tile
  // One of each of the first kinds, then as many drawn at random (repeats allowed).
  static constexpr int kEachKind = 5;
  static constexpr int kRandomExtras = 5;
  // A drop starts this far above and behind its point (whole units, upper bounds exclusive).
  static constexpr int kDropHeightMin = 10;
  static constexpr int kDropHeightMax = 16;
  static constexpr int kDropBackMin = 10;
  static constexpr int kDropBackMax = 16;
  static constexpr float kFallSpeedMin = 4;
  static constexpr float kFallSpeedMax = 5;
  static constexpr float kTankChuteScale = 2;
  static constexpr float kTankExtraSpeed = 2;
  // Jets come in on their own wings: higher and further back, at a steady speed.
  static constexpr float kJetExtraHeight = 8;
  static constexpr float kJetExtraBack = 8;
  static constexpr float kJetSpeed = 4;
  static constexpr float kLiftHeight = 20;
  static constexpr float kJetLiftSpeed = 6;
  static constexpr float kTankLiftSpeed = 4;
  static constexpr float kSoldierLiftSpeed = 5;
  static constexpr float kTankLiftAfterHook = 2;
  static constexpr float kSoldierLiftAfterHook = 1;
  static constexpr float kFarAway = 10000;
  static constexpr float kFarAwayDamage = 10000;

  TemplateRef parachuteTemplate;  // its root carries a Parachute
  TemplateRef soldierHook;        // roots carry a Hook
  TemplateRef tankHook;
  // The player's barracks; the offer draws its soldiers from them by index.
  std::vector<Ref<SoldierSpawnInfo>> soliderSpawnInfos;
  // Parents whose children are the drop points: foot soldiers and horsemen, tanks, jets.
  Ref<GameObject> spawnPoint;
  Ref<GameObject> tankSpawnPoint;
  Ref<GameObject> planeSpawnPoint;
  // One tile per spawn info, in the same order; the label on child 2 shows how many of it come.
  std::vector<Ref<GameObject>> buttons;
  Ref<GameObject> upgradeAd;  // takes the offer
  Ref<Text> noThanks;         // declines it
  Ref<GameObject> freeCoinButton;
  int upgradeType = 0;  // the level's variant: 0 soldiers, anything else coins
  // The ten spawn infos of the current offer.
  std::vector<int> indices;
  // The reinforcements in the level, in the order they were made.
  std::vector<Ref<NPCController>> soldiers;

  void ShowFreeUnitPopup();
  void OnTakeRewardPressed();
  void OnNoThanksPressed();
  void CallReinforcement();
  void RemoveSoldiers();

  void OnPopupOpen() override;
  void OnPopupClose() override;
  // 0 calls in the reinforcements, anything else pays the coins; the popup then closes.
  void DoUpgrade(int index) override;

  void Start() override;
  void OnEnable() override;
  void OnDisable() override;

 private:
  // The drop point for a kind: the next child of its group's parent (origin for another kind).
  Vector3 NextDropPoint(NPCType kind, int& foot, int& tank, int& jet) const;
  void Drop(SoldierSpawnInfo* info, Vector3 point);
  void Lift(NPCController* soldier);
};

}  // namespace bf
