/*
 * Runs a particle effect from emission to the last particle's death and registers its fields and
 * calls for scene data. Each frame Update scales the frame time and hands it to Simulate, which
 * first ages the live particles, then walks the step cycle by cycle and emits new ones. All of
 * this works on one Run, which holds the state, the cycle clock, the random stream and the
 * particle buffer. Play opens a cycle, while Stop and Clear end emission or empty the buffer, and
 * the state returns to Stopped only once no particle is left.
 */
#include "platform/scene/particles.h"

#include <cmath>

#include "platform/scene/registry.h"
#include "platform/scene/world.h"

// The numbers must match the enumerators' order in the header, where Point is 0, Sphere 1 and Cone
// 2.
BF_ENUM_NAMES(bf::ParticleShape, {{"point", 0}, {"sphere", 1}, {"cone", 2}});
BF_ENUM_NAMES(bf::ParticleSpace, {{"local", 0}, {"world", 1}});

namespace bf {

template <>
struct Codec<FloatRange> {
  static const char* Expected() { return "a number or a list [min, max]"; }
  static void Read(const Json& j, FloatRange& v, FieldContext& c) {
    if (j.is_number()) {
      float f = 0;
      Codec<float>::Read(j, f, c);
      v = FloatRange(f);
      return;
    }
    // Only two finite numbers in ascending order pass; [3, 1] reports an error and leaves v as it
    // was.
    if (j.is_array() && j.size() == 2 && j[0].is_number() && j[1].is_number()) {
      const float a = j[0].get<float>(), b = j[1].get<float>();
      if (std::isfinite(a) && std::isfinite(b) && a <= b) {
        v = FloatRange(a, b);
        return;
      }
    }
    c.Error(DescribeJson(j), Expected());
  }
  // A range with equal ends is written as one number, which Read turns back into the same range.
  static Json Write(const FloatRange& v) { return v.min == v.max ? Json(v.min) : Json::array({v.min, v.max}); }
};

namespace {
constexpr float kGravity = 9.81f;
constexpr float kMinDuration = 1e-3f;
constexpr int kMaxCyclesPerStep = 64;  // a huge step with a tiny duration must still end
}  // namespace

void ParticleSystem::OnEnable() {
  RenderListsOf(*world()).particles.Add(this, slot_);
  if (playOnAwake) Play();
}

void ParticleSystem::OnDisable() {
  LiveList<ParticleSystem>::Remove(slot_);
  // Clearing also brings the state to Stopped, so the Play of the next enable opens a new cycle
  // instead of returning early.
  Stop(true);
}

ParticleSystem::~ParticleSystem() { LiveList<ParticleSystem>::Remove(slot_); }

void ParticleSystem::Reserve() {
  Run& r = *run_;
  const size_t cap = static_cast<size_t>(maxParticles > 0 ? maxParticles : 0);
  if (r.particles.capacity() < cap) r.particles.reserve(cap);
  // Seeding happens once per run, so a replay continues the random stream rather than repeating
  // it, and a seed changed later has no effect. The mask keeps the id within a non-negative int.
  if (!r.seeded) {
    r.random.InitState(seed != 0 ? seed : static_cast<int>(instanceId() & 0x7fffffff));
    r.seeded = true;
  }
}

void ParticleSystem::Play() {
  Reserve();
  Run& r = *run_;
  // Play during emission does not restart the cycle. From any other state it does, and particles
  // still alive are kept.
  if (r.state == State::Emitting) return;
  r.state = State::Emitting;
  r.time = 0;
  r.emitCarry = 0;
  r.cycleOpen = true;
}

void ParticleSystem::Stop(bool clear) {
  Run& r = *run_;
  if (r.state == State::Emitting || r.state == State::Finishing) r.state = State::StoppedEmitting;
  if (clear) r.particles.clear();
  // With particles still alive the state stays StoppedEmitting until Simulate finds the buffer
  // empty.
  if (r.state == State::StoppedEmitting && r.particles.empty()) r.state = State::Stopped;
}

void ParticleSystem::Clear() {
  Run& r = *run_;
  r.particles.clear();
  // An emitting system keeps emitting after a Clear; only one that was waiting for its last
  // particles is done.
  if (r.state == State::Finishing || r.state == State::StoppedEmitting) r.state = State::Stopped;
}

Vector3 ParticleSystem::WorldPosition(const Particle& p) const {
  return simulationSpace == ParticleSpace::World ? p.position : transform()->TransformPoint(p.position);
}

void ParticleSystem::Emit(int count) {
  Run& r = *run_;
  const size_t cap = static_cast<size_t>(maxParticles > 0 ? maxParticles : 0);
  // Particles beyond the cap are dropped, not owed to a later step.
  if (count <= 0 || r.particles.size() >= cap) return;
  if (r.particles.capacity() < cap) Reserve();
  const bool world = simulationSpace == ParticleSpace::World;
  Vector3 origin, scale = Vector3::one();
  Quaternion rotation;
  if (world) {
    origin = transform()->position();
    rotation = transform()->rotation();
    scale = transform()->lossyScale();
  }
  Random& rnd = r.random;
  const float cosMax = std::cos(Mathf::Clamp(coneAngle, 0.0f, 180.0f) * Mathf::Deg2Rad);
  for (int i = 0; i < count && r.particles.size() < cap; ++i) {
    Vector3 pos, dir;
    switch (shape) {
      case ParticleShape::Point:
        dir = rnd.OnUnitSphere();
        break;
      case ParticleShape::Sphere:
        dir = rnd.OnUnitSphere();
        // Volume grows with the cube of the radius, so the cube root spreads the points evenly: a
        // draw of 0.125 lands at half the radius.
        pos = dir * (shapeRadius * std::cbrt(rnd.Value()));
        break;
      case ParticleShape::Cone: {
        // Uniform over the cone's solid angle.
        const float cosT = rnd.Range(cosMax, 1.0f);
        // Rounding could push the difference just below zero, and the root would then be NaN.
        const float sinT = std::sqrt(Mathf::Max(0.0f, 1 - cosT * cosT));
        const float phi = rnd.Range(0.0f, 2 * Mathf::PI);
        dir = {sinT * std::cos(phi), sinT * std::sin(phi), cosT};
        // The square root does the same for a disc's area: a draw of 0.25 lands at half the
        // radius.
        const float rad = shapeRadius * std::sqrt(rnd.Value());
        const float psi = rnd.Range(0.0f, 2 * Mathf::PI);
        pos = {rad * std::cos(psi), rad * std::sin(psi), 0};
        break;
      }
    }
    Particle p;
    const float speed = rnd.Range(startSpeed.min, startSpeed.max);
    if (world) {
      p.position = origin + rotation * Vector3::Scale(pos, scale);
      // The object's scale moves the spawn point but leaves the speed alone.
      p.velocity = rotation * dir * speed;
    } else {
      p.position = pos;
      p.velocity = dir * speed;
    }
    p.lifetime = rnd.Range(startLifetime.min, startLifetime.max);
    p.startSize = rnd.Range(startSize.min, startSize.max);
    p.size = p.startSize;
    p.color = startColor;
    // A zero lifetime uses up its share of count but is not stored; it would otherwise be drawn
    // until the next Age.
    if (p.lifetime > 0) r.particles.push_back(p);
  }
}

void ParticleSystem::Age(float dt) {
  std::vector<Particle>& ps = run_->particles;
  if (ps.empty()) return;
  Vector3 g = Vector3::down() * (kGravity * gravityModifier);
  // Gravity points down in the world, so local particles need it turned into the object's space,
  // or a tilted object would make them fall sideways.
  if (simulationSpace == ParticleSpace::Local && gravityModifier != 0) g = transform()->InverseTransformDirection(g);
  const Vector3 dv = g * dt;
  for (size_t i = 0; i < ps.size();) {
    Particle& p = ps[i];
    p.age += dt;
    if (p.age >= p.lifetime) {
      p = ps.back();  // order means nothing to billboards
      ps.pop_back();
      // The index stays put because the particle moved into this place has not been aged yet.
      continue;
    }
    p.velocity += dv;
    p.position += p.velocity * dt;
    const float t = p.age / p.lifetime;
    p.color = Color::Lerp(startColor, endColor, t);
    // With startSize 0.2 and endSizeScale 0.5, a particle halfway through its life measures 0.2 ×
    // 0.75 = 0.15.
    p.size = p.startSize * Mathf::LerpUnclamped(1, endSizeScale, t);
    ++i;
  }
}

void ParticleSystem::Simulate(float dt) {
  if (!(dt > 0)) return;
  Run& r = *run_;
  // Ageing comes before emission, so dead particles free their places and new ones start at age 0,
  // unmoved until the next step.
  Age(dt);
  if (r.state == State::Emitting) {
    const float dur = Mathf::Max(duration, kMinDuration);
    float remaining = dt;
    for (int guard = 0; remaining > 0 && guard < kMaxCyclesPerStep; ++guard) {
      if (r.cycleOpen) {
        Emit(burstCount);
        r.cycleOpen = false;
      }
      // The step is cut at the cycle's end: with duration 5, time 4.9 and dt 0.3, 0.1 closes this
      // cycle and 0.2 goes to the next, after its burst.
      const float step = Mathf::Min(remaining, dur - r.time);
      // The carry makes the rate hold at any frame length: at 10 a second and steps of 0.016, each
      // adds 0.16, the seventh reaches 1.12, one particle is emitted and 0.12 remains.
      r.emitCarry += Mathf::Max(0.0f, rateOverTime) * step;
      const int n = static_cast<int>(r.emitCarry);
      r.emitCarry -= static_cast<float>(n);
      Emit(n);
      r.time += step;
      remaining -= step;
      if (r.time >= dur) {
        if (!loop) {
          r.time = dur;
          r.state = State::Finishing;
          break;
        }
        r.time = 0;
        r.cycleOpen = true;
      }
    }
  }
  if ((r.state == State::Finishing || r.state == State::StoppedEmitting) && r.particles.empty())
    r.state = State::Stopped;
}

// A negative speed counts as 0, and Simulate then returns at once, freezing the effect.
void ParticleSystem::Update() { Simulate(world()->time().deltaTime * Mathf::Max(0.0f, simulationSpeed)); }

BF_REGISTER_COMPONENT(ParticleSystem) {
  r.Field("duration", &ParticleSystem::duration);
  r.Field("loop", &ParticleSystem::loop);
  r.Field("playOnAwake", &ParticleSystem::playOnAwake);
  r.Field("simulationSpeed", &ParticleSystem::simulationSpeed);
  r.Field("startLifetime", &ParticleSystem::startLifetime);
  r.Field("startSpeed", &ParticleSystem::startSpeed);
  r.Field("startSize", &ParticleSystem::startSize);
  r.Field("startColor", &ParticleSystem::startColor);
  r.Field("endColor", &ParticleSystem::endColor);
  r.Field("endSizeScale", &ParticleSystem::endSizeScale);
  r.Field("gravityModifier", &ParticleSystem::gravityModifier);
  r.Field("simulationSpace", &ParticleSystem::simulationSpace);
  r.Field("maxParticles", &ParticleSystem::maxParticles);
  r.Field("seed", &ParticleSystem::seed);
  r.Field("rateOverTime", &ParticleSystem::rateOverTime);
  r.Field("burstCount", &ParticleSystem::burstCount);
  r.Field("shape", &ParticleSystem::shape);
  r.Field("shapeRadius", &ParticleSystem::shapeRadius);
  r.Field("coneAngle", &ParticleSystem::coneAngle);
  r.Field("material", &ParticleSystem::material);
  r.Validate([](const ParticleSystem& p, std::vector<std::string>& errors) {
    // Written as a negation so that NaN fails too.
    if (!(p.duration > 0)) errors.push_back("duration must be above 0");
    if (p.maxParticles < 1 || p.maxParticles > 100000) errors.push_back("maxParticles must be 1..100000");
    if (p.simulationSpeed < 0) errors.push_back("simulationSpeed must not be negative");
    // Checking min is enough, as the codec refuses a list whose max is below its min.
    if (p.startLifetime.min < 0) errors.push_back("startLifetime must not be negative");
  });
  r.Callable("Play", [](ParticleSystem& p) {
    p.Play();
    return "playing";
  });
  r.Callable("Stop", [](ParticleSystem& p) {
    // Live particles run out by themselves here; Clear is the call that removes them.
    p.Stop();
    return "stopped";
  });
  r.Callable("Clear", [](ParticleSystem& p) {
    p.Clear();
    return "cleared";
  });
  r.Callable("IsPlaying", [](ParticleSystem& p) { return p.isPlaying() ? "true" : "false"; });
}

}  // namespace bf
