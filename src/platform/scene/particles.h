// Particle effects simulated on the CPU in a fixed-capacity buffer; the renderer draws each live
// particle as a camera-facing quad of its size and colour.
//
// A play is a cycle of `duration` seconds of effect time (scaled frame time × simulationSpeed).
// Each cycle opens with `burstCount` particles and emits `rateOverTime` a second through it. A
// looping system starts the next cycle; a non-looping one stops emitting at the cycle's end, and
// stays playing until its last particle dies. Stop() ends emission at once (isPlaying turns false
// then; the live particles still run out), Stop(true) or Clear() also removes them.
//
// Shapes emit in the object's space:
//   point   from the origin, in every direction
//   sphere  from inside a ball of shapeRadius, outward
//   cone    along the object's forward (+z), within coneAngle of it, from a disc of shapeRadius
// In local simulation space particles move with the object; in world space they stay behind.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "platform/base/math.h"
#include "platform/base/random.h"
#include "platform/scene/object.h"
#include "platform/scene/render_lists.h"

namespace bf {

// A value picked uniformly in [min, max] per particle. Scene data: a number, or [min, max].
struct FloatRange {
  float min = 0;
  float max = 0;
  FloatRange() = default;
  FloatRange(float v) : min(v), max(v) {}
  FloatRange(float lo, float hi) : min(lo), max(hi) {}
};

enum class ParticleShape { Point, Sphere, Cone };
enum class ParticleSpace { Local, World };

struct Particle {
  Vector3 position;  // in the system's simulation space
  Vector3 velocity;
  Color color;     // this frame's colour
  float size = 0;  // this frame's size (world units, quad side)
  float startSize = 0;
  float age = 0;
  float lifetime = 0;
};

class ParticleSystem : public Component {
 public:
  // Main.
  float duration = 5;
  bool loop = true;
  bool playOnAwake = true;    // plays each time it is enabled
  float simulationSpeed = 1;  // the playback speed: 0.5 runs the effect at half speed
  FloatRange startLifetime = 1;
  FloatRange startSpeed = 2;
  FloatRange startSize = 0.2f;
  Color startColor = Color::white();
  Color endColor = Color::white();  // colour at the end of a particle's life
  float endSizeScale = 1;           // size at the end of life, as a fraction of its start size
  float gravityModifier = 0;        // × 9.81 m/s² down, in world space
  ParticleSpace simulationSpace = ParticleSpace::Local;
  int maxParticles = 256;
  int seed = 0;  // 0: taken from the instance, so copies differ
  // Emission.
  float rateOverTime = 10;
  int burstCount = 0;  // at the start of every cycle
  // Shape.
  ParticleShape shape = ParticleShape::Cone;
  float shapeRadius = 0;
  float coneAngle = 25;  // degrees
  std::string material;  // empty: drawn unlit in the particles' colours

  void Play();
  void Stop(bool clear = false);
  void Clear();
  bool isPlaying() const { return run_->state == State::Emitting || run_->state == State::Finishing; }
  bool isEmitting() const { return run_->state == State::Emitting; }
  // Nothing to draw and nothing to come.
  bool isStopped() const { return run_->state == State::Stopped && run_->particles.empty(); }
  float time() const { return run_->time; }  // effect seconds into the current cycle
  int particleCount() const { return static_cast<int>(run_->particles.size()); }
  std::span<const Particle> particles() const { return {run_->particles.data(), run_->particles.size()}; }
  Vector3 WorldPosition(const Particle& p) const;
  // Advances the effect by dt effect seconds (the frame calls it with scaled time × simulationSpeed).
  void Simulate(float dt);

  void OnEnable() override;
  void Update() override;
  void OnDisable() override;
  ~ParticleSystem() override;

 private:
  enum class State : uint8_t { Stopped, Emitting, Finishing, StoppedEmitting };
  struct Run {
    State state = State::Stopped;
    float time = 0;
    float emitCarry = 0;     // fraction of a particle owed by the rate
    bool cycleOpen = false;  // the cycle's burst is still to come
    bool seeded = false;
    Random random;
    std::vector<Particle> particles;
  };
  void Reserve();
  void Emit(int count);
  void Age(float dt);
  LiveSlot<ParticleSystem> slot_;
  Fresh<Run> run_;
};

}  // namespace bf
