#pragma once

#include <string_view>
#include <vector>

#include "platform/animation/tween.h"
#include "platform/scene/registry.h"
#include "platform/scene/world.h"
#include "platform/ui/graphic.h"

namespace bf {

class Collider;

// The auto miner: counts bricks up at its rate until it is full and hands them all to the
// character that walks into its trigger. A trolley shuttles to the far end of its track and back
// for ever, and unloads what it carries into a visible store beside the building; while the miner
// is full it waits at home, loaded, until the bricks are collected. The count is saved at both
// ends of every trip, when the miner fills and on collection.
class AutoMiner : public Component {
 public:
  static constexpr int kCapacityBase = 200;
  static constexpr int kCapacityPerLevel = 10;
  static constexpr int kRateBase = 250;  // bricks per minute
  static constexpr int kRatePerLevel = 15;
  static constexpr float kTrolleyReach = 5;  // the far end of a trip, on the trolley's local x
  static constexpr float kTripPause = 1;     // before setting out
  static constexpr float kTripTime = 1;      // each way
  static constexpr float kUnloadPause = 1.5f;
  static constexpr float kJumpPower = 3;
  static constexpr float kJumpTime = 0.5f;
  static constexpr float kJumpSpread = 2 * 0.8f;  // the jumps of one unload start over this share of 2 s
  static constexpr float kCollectDelay = 0.3f;    // no collection right after start
  static constexpr float kFullNoticeDelay = 1;    // a miner that was full at start says so this much later
  static constexpr const char* kBrickKey = "AutoMinerBrick";
  static constexpr const char* kFullText = "FULL";

  // Scene data.
  Ref<GameObject> trolley;                // runs along its local x axis
  Ref<GameObject> trolleyBricksRoot;      // each child is one brick on the trolley
  Ref<GameObject> trolleyBrickSendPoint;  // where unloaded bricks jump to
  Ref<GameObject> storeBricksRoot;        // each child is one brick of the store, shown in child order
  Ref<Text> brickCountText;               // "57/210" or "FULL"

  // State.
  int autoMinerCapacity = 0;
  int brickCreateRate = 0;
  std::vector<Vector3> trolleyBrickPos;  // the trolley bricks' local positions, taken at start
  int brickId = 0;                       // store bricks shown
  int currentBrickCount = 0;             // counted and not yet collected
  float delay = 0;                       // seconds since the last brick was counted
  Sequence seq;                          // the trolley loop
  bool enableCollision = false;

  static int CapacityForLevel(int level) { return kCapacityPerLevel * (level + 1) + kCapacityBase; }
  static int RateForLevel(int level) { return kRatePerLevel * (level + 1) + kRateBase; }

  // Re-reads "AutoMineLevel": the miner's level rose.
  void AutoMinerLevelUP();

  void Awake() override;
  void Start() override;
  void OnEnable() override;
  void OnDisable() override;
  void Update() override;
  void OnTriggerEnter(Collider* other) override;

 private:
  void SetCapacity();
  void BuildTrolleyLoop();
  void LoadTrolley();
  void TrolleyArrived();
  void Unload();
  void BrickUnloaded(GameObject* brick);
  void Collect();
  void ResumeTrolley();
  void ShowCount() const;
  void SetLabel(std::string_view text) const;
  void SaveCount() const;
  int StoreSlots() const;
  void ShowStore(int count) const;

  float trolleyHome_ = 0;  // the trolley's local x at start
};

}  // namespace bf
