// Characters posed from their animator, drawn only: the game's transforms are never changed.
//
// A model with an Animator is a character. Below it, objects are posed by their names:
//   Leg* (LegL, Leg_R, LeftLeg...)   swing with "Velocity", one against the other
//   Arm* / Hand*                     swing against the legs; the right arm swings the tool and
//                                    both arms draw the bow
//   Tool, Axe, Pickaxe, Sword, Hammer, Weapon...  the swing while "SwordAttack" or "AxeAttack"
//                                    is on (when not already under a posed arm)
// and the character itself bobs while walking, falls back when "IsDead" turns on, and, when its
// object or the one above is named Jet, Fighter or Plane, hovers and banks into turns.
// Place a limb's object origin at its joint (hip, shoulder, grip) so it swings about it.
// When a layer plays a state whose clip is named for the action (attack, mine, bow, die...), the
// action follows that clip's time, so the swing meets the clip's hit event.
#pragma once

#include <cstdint>
#include <string_view>
#include <vector>

#include "platform/base/math.h"

namespace bf {

class Animator;
class GameObject;

enum class PoseRole : uint8_t { None, LegL, LegR, ArmL, ArmR, Tool, Bow };

// The role an object's name gives it below a character.
PoseRole PoseRoleOf(std::string_view name);
// Whether a character of this name flies (hovers and banks).
bool IsFlyerName(std::string_view name);

// What a character does this frame, read from its animator.
struct PoseState {
  float walk = 0;       // 0..1, smoothed "Velocity"
  float walkPhase = 0;  // radians
  float swing = 0;      // tool pitch, degrees (negative raises it back)
  bool swinging = false;
  float bowDraw = 0;  // 0..1
  float fall = 0;     // degrees fallen backward
  float bob = 0;      // metres up
  float bank = 0;     // degrees of roll (flyers)
  bool flyer = false;
};

// The swing of a tool over one pass of its clip (t in 0..1): wind up, strike, recover.
float SwingAngle(float t);

// The local rotation a role adds on top of the object's own for a pose.
Quaternion PoseRotation(PoseRole role, const PoseState& pose, bool underPosedArm);

// Per-character memory kept between frames (smoothing, the moment of death, the last heading),
// by animator instance. Entries unseen for a while are dropped when the table grows.
class PoseMemory {
 public:
  struct Entry {
    uint64_t key = 0;
    int64_t lastFrame = 0;
    float walk = 0;
    float deathTime = -1;  // when "IsDead" turned on (scaled time)
    bool dead = false;
    float lastYaw = 0;
    bool hasYaw = false;
    float bank = 0;
    // Parameter ids of the controller last seen (Velocity, SwordAttack, AxeAttack, BowAttack, IsDead).
    const void* controller = nullptr;
    int params[5] = {-1, -1, -1, -1, -1};
  };
  Entry& Get(uint64_t key, int64_t frame);
  size_t size() const { return count_; }

 private:
  void Grow(int64_t frame);
  std::vector<Entry> slots_;
  size_t count_ = 0;
};

// Reads the animator into a pose; flyer and heading come from the caller.
void ComputePose(const Animator& animator, PoseMemory::Entry& memory, float time, float dt, uint64_t seed, bool flyer,
                 float yawDegrees, PoseState& out);

}  // namespace bf
