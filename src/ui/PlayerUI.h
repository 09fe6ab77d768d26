#pragma once

#include <string>
#include <vector>

#include "platform/scene/world.h"

namespace bf {

// Floating numbers over the world: bricks collected (merged over a short window), coins credited
// and damage dealt by the player's side. Each is a pooled copy of one template that pops up,
// rises a little and shrinks away.
class PlayerUI : public Component {
 public:
  enum class FloatingTextType { None = 0, Rock = 1, Coin = 2 };

  static constexpr float kRockMergeTime = 0.3f;
  static constexpr float kRaise = 3.0f;  // above the place the event names
  static constexpr float kPopTime = 0.25f;
  static constexpr float kRiseDelay = 0.2f;
  static constexpr float kRiseTime = 0.3f;
  static constexpr float kRiseHeight = 0.5f;
  static constexpr float kShrinkDelay = 0.6f;
  static constexpr float kShrinkTime = 0.2f;
  static constexpr float kSmallScale = 0.9f;
  // Texts showing at once, at most: past it the oldest still showing is taken for the new one. A big
  // battle's hits would otherwise keep adding copies, more than anyone could read apart.
  static constexpr int kMaxShown = 48;

  // Child 0 the label, child 1 a brick icon, child 2 a coin icon; hidden, only copies show.
  Ref<GameObject> floatingText;
  int _totalRock = 0;
  bool showPopup = false;

  void PlayerGetCoin(int amount, Vector3 position);
  void PlayerDamageDealCallback(int amount, Vector3 position);
  void BulkDepositRockCallback(int amount);
  // Returns the copy shown, or null without a template.
  GameObject* ShowText(const std::string& msg, Vector3 position, float endScale, FloatingTextType type);

  void Awake() override;
  void OnEnable() override;
  void OnDisable() override;

 private:
  // The last kMaxShown texts, a ring; a copy sits only in the slot of its latest showing.
  std::vector<Ref<GameObject>> shown_;
  size_t nextShown_ = 0;
};

}  // namespace bf
