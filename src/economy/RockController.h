#pragma once

#include <string>
#include <vector>

#include "platform/scene/particles.h"
#include "platform/scene/physics_components.h"
#include "platform/scene/world.h"

namespace bf {

// One rock: a root carrying this component, whose first child holds the pieces. Each tool hit
// knocks a piece loose; it pops out, hangs for half a second, then flies into the player as one
// brick. Once enough of the rock is gone a new one is ordered from the spawner.
class RockController : public Component {
 public:
  // Every rock still standing, for the tutorial's nearest-rock search. A rock leaves the list when
  // it is destroyed or used up; worlds freed without lifecycle calls (tests) clear it themselves.
  static inline std::vector<Transform*> RockList;

  static constexpr float kFlightDelay = 0.5f;
  static constexpr float kShrinkTime = 0.2f;
  static constexpr float kPopImpulse = 4.0f;
  static constexpr Vector3 kFlightOffset{0, 0.8f, 0};

  std::string broken;      // material a loose piece takes
  Ref<ParticleSystem> ps;  // stopped at the first hit
  int stoneBroken = 0;     // pieces knocked loose
  int stoneCount = 0;      // pieces that reached the player
  bool spawnDone = false;  // the replacement is ordered

  // Knocks loose the piece owning this collider; at the threshold the rest of the rock follows.
  void HitByAxe(Collider* piece);

  Transform* pieceHolder() const;
  // Pieces in the holder now, minus 2; a piece destroyed this frame still counts.
  int PieceThreshold() const;

  void OnEnable() override;
  void OnDestroy() override;

 private:
  GameObject* PieceOf(Collider* c) const;
  // Steps 1 to 7 of a hit for one piece; true when the hit carries on to the rest of the rock.
  bool KnockLoose(GameObject* piece);
  GameObject* NextStandingPiece();
  void Fly(GameObject* piece, int layer);
  void Landed(GameObject* piece);
  void LeaveRockList();

  std::vector<Collider*> scratch_;
};

}  // namespace bf
