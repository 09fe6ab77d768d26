/*
 * Animates models by code, from the names of their parts and the state of their Animator.
 * PoseRoleOf sorts a part by its name, ComputePose reduces parameters and playing clips to a
 * PoseState, and PoseRotation turns role and state into a joint rotation. What must last between
 * frames, such as the eased walk or the time of death, sits in a PoseMemory entry, which the
 * caller gets by key and hands to ComputePose.
 */
#include "render/pose.h"

#include <cctype>
#include <cmath>

#include "platform/scene/animator_component.h"

namespace bf {

namespace {

// Only hay is lowered, so needle must be given in lower case.
bool ContainsNoCase(std::string_view hay, std::string_view needle) {
  if (needle.size() > hay.size()) return false;
  for (size_t i = 0; i + needle.size() <= hay.size(); ++i) {
    size_t k = 0;
    while (k < needle.size() &&
           std::tolower(static_cast<unsigned char>(hay[i + k])) == static_cast<unsigned char>(needle[k]))
      ++k;
    if (k == needle.size()) return true;
  }
  return false;
}

// Left or right from a limb's name: "left"/"right" anywhere, or an L/R standing apart at either end.
int SideOf(std::string_view name) {
  if (ContainsNoCase(name, "left")) return -1;
  if (ContainsNoCase(name, "right")) return 1;
  auto side = [](char c) { return c == 'L' || c == 'l' ? -1 : (c == 'R' || c == 'r' ? 1 : 0); };
  if (!name.empty()) {
    char last = name.back();
    // "LegL", "Leg_L", "leg.l": a capital end, or a small one after a separator.
    if (name.size() >= 2) {
      char before = name[name.size() - 2];
      // The test keeps ordinary words from counting as a side: "armor" ends in a small r after an
      // o, so it has none, while "arm_r" is right.
      bool apart = std::isupper(static_cast<unsigned char>(last)) || before == '_' || before == '.' || before == ' ';
      if (apart && side(last) != 0) return side(last);
    }
    // The prefix form, such as "L_Arm" or "r.leg".
    if (name.size() >= 2 && (name[1] == '_' || name[1] == '.') && side(name[0]) != 0) return side(name[0]);
  }
  return 0;
}

float Frac(float v) { return v - std::floor(v); }

// Exponential easing, so the speed does not depend on the frame rate: at rate 12 and dt 1/60, k is
// about 0.18 of the remaining gap.
float Approach(float current, float target, float rate, float dt) {
  float k = 1 - std::exp(-rate * dt);
  return current + (target - current) * k;
}

// Folds the high bits into the low ones, since the table's mask looks only at the low bits.
uint64_t Mix(uint64_t k) {
  k ^= k >> 33;
  k *= 0xff51afd7ed558ccdULL;
  k ^= k >> 33;
  return k;
}

enum class ClipHint { None, Walk, Swing, Bow, Die };

// The order of the tests decides names with several hints: "RunAttack" is a Swing because attacks
// are tested before walking.
ClipHint HintOf(std::string_view clip) {
  if (clip.empty()) return ClipHint::None;
  if (ContainsNoCase(clip, "die") || ContainsNoCase(clip, "death") || ContainsNoCase(clip, "dead"))
    return ClipHint::Die;
  if ((ContainsNoCase(clip, "bow") && !ContainsNoCase(clip, "elbow")) || ContainsNoCase(clip, "shoot") ||
      ContainsNoCase(clip, "aim") || ContainsNoCase(clip, "draw"))
    return ClipHint::Bow;
  if (ContainsNoCase(clip, "attack") || ContainsNoCase(clip, "swing") || ContainsNoCase(clip, "mine") ||
      ContainsNoCase(clip, "mining") || ContainsNoCase(clip, "axe") || ContainsNoCase(clip, "slash") ||
      ContainsNoCase(clip, "chop") || ContainsNoCase(clip, "sword"))
    return ClipHint::Swing;
  if (ContainsNoCase(clip, "run") || ContainsNoCase(clip, "walk")) return ClipHint::Walk;
  return ClipHint::None;
}

}  // namespace

// Limbs are tested before held things, so "RightHandSword" is ArmR. A limb without a side returns
// None at once and stays still.
PoseRole PoseRoleOf(std::string_view name) {
  if (name.empty()) return PoseRole::None;
  if (ContainsNoCase(name, "leg") || ContainsNoCase(name, "foot")) {
    int s = SideOf(name);
    return s < 0 ? PoseRole::LegL : (s > 0 ? PoseRole::LegR : PoseRole::None);
  }
  if (ContainsNoCase(name, "arm") || ContainsNoCase(name, "hand")) {
    int s = SideOf(name);
    return s < 0 ? PoseRole::ArmL : (s > 0 ? PoseRole::ArmR : PoseRole::None);
  }
  if (ContainsNoCase(name, "bow") && !ContainsNoCase(name, "elbow")) return PoseRole::Bow;
  for (std::string_view t : {"tool", "axe", "sword", "hammer", "weapon", "blade", "mace", "club", "spear"})
    if (ContainsNoCase(name, t)) return PoseRole::Tool;
  return PoseRole::None;
}

bool IsFlyerName(std::string_view name) {
  return ContainsNoCase(name, "jet") || ContainsNoCase(name, "fighter") || ContainsNoCase(name, "plane");
}

// The three pieces meet, so the angle never jumps: 0 at t = 0, -55 at 0.35, 85 at 0.52 and back to
// 0 at 1, where the next swing starts.
float SwingAngle(float t) {
  t = Frac(t);
  // Back over the first third, down hard to the hit at about half way, then home.
  if (t < 0.35f) {
    float k = t / 0.35f;
    return -55.0f * (1 - (1 - k) * (1 - k));
  }
  if (t < 0.52f) {
    float k = (t - 0.35f) / 0.17f;
    return -55.0f + 140.0f * k * k;
  }
  float k = (t - 0.52f) / 0.48f;
  return 85.0f * (1 - k) * (1 - k);
}

Quaternion PoseRotation(PoseRole role, const PoseState& p, bool underPosedArm) {
  // Each arm goes against the leg on its own side: at stride 1 the left leg is at 32 degrees and
  // the left arm at -24.
  const float stride = std::sin(p.walkPhase) * p.walk;
  switch (role) {
    case PoseRole::LegL:
      return Quaternion::Euler(stride * 32.0f * (1 - p.fall / 90.0f), 0, 0);
    case PoseRole::LegR:
      return Quaternion::Euler(-stride * 32.0f * (1 - p.fall / 90.0f), 0, 0);
    case PoseRole::ArmL: {
      float pitch = -stride * 24.0f;
      if (p.bowDraw > 0) pitch = Mathf::LerpUnclamped(pitch, -85.0f, p.bowDraw);
      return Quaternion::Euler(pitch, 0, 0);
    }
    case PoseRole::ArmR: {
      float pitch = stride * 24.0f;
      // A swing replaces the walking pitch, while a bow draw below blends from whichever of the
      // two is set.
      if (p.swinging) pitch = p.swing;
      if (p.bowDraw > 0)
        return Quaternion::Euler(Mathf::LerpUnclamped(pitch, -80.0f, p.bowDraw), 0, 0) *
               Quaternion::Euler(0, -20.0f * p.bowDraw, 0);
      return Quaternion::Euler(pitch, 0, 0);
    }
    case PoseRole::Tool:
      // A tool under a posed arm already turns with it; adding the swing again would double the
      // angle, 85 becoming 170.
      if (p.swinging && !underPosedArm) return Quaternion::Euler(p.swing, 0, 0);
      return Quaternion::identity();
    case PoseRole::Bow:
      return Quaternion::identity();
    case PoseRole::None:
      break;
  }
  return Quaternion::identity();
}

// Open addressing with linear probing. Key 0 marks a free slot, so callers must pass non-zero
// keys. Growing at half full guarantees a free slot, without which the probe for a new key would
// never end. The returned reference dies when a later call grows the table.
PoseMemory::Entry& PoseMemory::Get(uint64_t key, int64_t frame) {
  if (slots_.empty() || (count_ + 1) * 2 > slots_.size()) Grow(frame);
  size_t mask = slots_.size() - 1;
  for (size_t i = Mix(key) & mask;; i = (i + 1) & mask) {
    Entry& e = slots_[i];
    if (e.key == key) {
      e.lastFrame = frame;
      return e;
    }
    if (e.key == 0) {
      e = Entry{};
      e.key = key;
      e.lastFrame = frame;
      ++count_;
      return e;
    }
  }
}

void PoseMemory::Grow(int64_t frame) {
  std::vector<Entry> old;
  old.swap(slots_);
  // Keep what was seen in the last few seconds; size for twice that plus room.
  size_t keep = 0;
  for (const Entry& e : old)
    if (e.key && frame - e.lastFrame < 300) ++keep;
  // A power of two, as the mask needs. It leaves the table under a quarter full: 32 kept entries
  // give 256 slots. With few kept, the table can also shrink.
  size_t n = 64;
  while (n < (keep + 1) * 4) n *= 2;
  slots_.assign(n, Entry{});
  count_ = 0;
  for (const Entry& e : old) {
    // Entries unseen for 300 frames are dropped and start from defaults if their key returns. The
    // others are placed anew because their slot depends on the mask.
    if (!e.key || frame - e.lastFrame >= 300) continue;
    size_t mask = n - 1;
    for (size_t i = Mix(e.key) & mask;; i = (i + 1) & mask) {
      if (slots_[i].key == 0) {
        slots_[i] = e;
        ++count_;
        break;
      }
    }
  }
}

// Reads the animator first, then lets later blocks override earlier ones: death cancels walking
// and attacks, and a flyer sets its own bob after that. Without a playback the parameters stay at
// rest, so the walk eases out.
void ComputePose(const Animator& animator, PoseMemory::Entry& m, float time, float dt, uint64_t seed, bool flyer,
                 float yaw, PoseState& out) {
  out = PoseState{};
  out.flyer = flyer;
  const AnimatorPlayback* pb = animator.playback();
  float velocity = 0;
  bool swordOn = false, axeOn = false, bowOn = false, dead = false;
  float swingT = -1, bowT = -1, dieT = -1, walkT = -1;
  if (pb) {
    // Parameter indices belong to a controller, so the names are looked up again only when it
    // changes.
    if (m.controller != &pb->controller()) {
      m.controller = &pb->controller();
      const char* names[5] = {"Velocity", "SwordAttack", "AxeAttack", "BowAttack", "IsDead"};
      for (int i = 0; i < 5; ++i) m.params[i] = pb->ParameterId(names[i]).index;
    }
    auto id = [&](int i) { return AnimParamId{m.params[i]}; };
    velocity = pb->GetFloat(id(0));
    swordOn = pb->GetBool(id(1));
    axeOn = pb->GetBool(id(2));
    bowOn = pb->GetBool(id(3));
    dead = pb->GetBool(id(4));
    for (int l = 0; l < pb->layerCount(); ++l) {
      // Layer 0 counts whatever its weight. If two layers give the same hint, the later one wins.
      if (l > 0 && pb->GetLayerWeight(l) <= 0.01f) continue;
      AnimStateInfo s = pb->GetCurrentStateInfo(l);
      if (!s.valid()) continue;
      switch (HintOf(s.clip.empty() ? s.name : s.clip)) {
        case ClipHint::Swing:
          swingT = Frac(s.normalizedTime);
          break;
        case ClipHint::Bow:
          bowT = Frac(s.normalizedTime);
          break;
        case ClipHint::Die:
          // Not wrapped with Frac, which would send a finished clip from 1 back to 0 and stand the
          // body up. A clip without length counts as finished.
          dieT = s.length > 0 ? s.clipTime / s.length : 1;
          break;
        case ClipHint::Walk:
          walkT = Frac(s.normalizedTime);
          break;
        case ClipHint::None:
          break;
      }
    }
  }
  // A fixed shift of 0 to 0.999 per seed, so units without clip times do not move in step.
  const float offset = static_cast<float>(Mix(seed) % 1000) * 0.001f;

  // Walking.
  m.walk = Approach(m.walk, Mathf::Clamp01(velocity), 12.0f, dt);
  out.walk = m.walk;
  out.walkPhase = walkT >= 0 ? walkT * 2 * Mathf::PI : (time * 1.7f + offset) * 2 * Mathf::PI;
  // The absolute sine peaks twice per cycle, once for each step.
  out.bob = std::fabs(std::sin(out.walkPhase)) * 0.07f * out.walk;

  // Attacks and mining: the clip's own time when a layer plays one, else a steady beat.
  if (swordOn || axeOn || swingT >= 0) {
    out.swinging = true;
    out.swing = SwingAngle(swingT >= 0 ? swingT : time * 1.5f + offset);
  }
  if (bowOn || bowT >= 0) {
    // The draw runs from 0.55 at t = 0 to 1 at 0.8 and back to 0.55 at 1, so it repeats without a
    // jump.
    float t = bowT >= 0 ? bowT : Frac(time * 0.8f + offset);
    // Draw over most of the pass, release near the end.
    out.bowDraw = t < 0.8f ? 0.55f + 0.45f * (t / 0.8f) : 1.0f - (t - 0.8f) / 0.2f * 0.45f;
  }

  // Death: fall back over 0.6 s from the moment the flag turned on.
  if (dead && !m.dead) m.deathTime = time;
  // Updated after the comparison, so deathTime is stamped only on the change from alive to dead.
  m.dead = dead;
  if (dead || dieT >= 0) {
    // With a clip the fall ends 40% of the way through it. The easing is fast at first: k = 0.5
    // already gives 67.5 degrees.
    float k = dieT >= 0 ? Mathf::Clamp01(dieT * 2.5f) : Mathf::Clamp01((time - m.deathTime) / 0.6f);
    out.fall = 90.0f * (1 - (1 - k) * (1 - k));
    out.swinging = false;
    out.bowDraw = 0;
    out.walk = 0;
    out.bob = 0;
  }

  if (flyer) {
    out.walk = 0;
    out.bob = 0.18f * std::sin((time * 0.9f + offset) * 2 * Mathf::PI) + 0.05f;
    float rate = 0;
    // The first call has no earlier yaw to compare with, and a zero dt would divide by zero.
    if (m.hasYaw && dt > 0) rate = Mathf::DeltaAngle(m.lastYaw, yaw) / dt;
    m.lastYaw = yaw;
    m.hasYaw = true;
    // Banks against the turn: 50 degrees per second aims at -20, and the limit of 40 is reached at
    // 100.
    m.bank = Approach(m.bank, Mathf::Clamp(-rate * 0.4f, -40.0f, 40.0f), 4.0f, dt);
    out.bank = m.bank;
  }
}

}  // namespace bf
