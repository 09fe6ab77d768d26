/*
 * Gives mesh, trail and line renderers their run-time behaviour and registers their fields and
 * console operations with the component registry. Enabling a renderer adds it to its world's list
 * for that kind, and the slot kept from that call takes it out again on disable or destruction.
 * Mesh parts find their material by name through a cache, while a trail samples its transform each
 * LateUpdate into a ring of timed points. Line positions are plain data, turned into world space
 * when asked for.
 */
#include "platform/scene/render_data.h"

#include "platform/scene/registry.h"
#include "platform/scene/world.h"

// Scene data holds the names, and the codec casts the numbers straight to the enumeration, so they
// must stay equal to its values.
BF_ENUM_NAMES(bf::PrimitiveKind,
              {{"box", 0}, {"sphere", 1}, {"cylinder", 2}, {"capsule", 3}, {"cone", 4}, {"plane", 5}});

namespace bf {

template <>
struct StructFields<MeshPart> {
  // Lets the nested struct codec read each entry of parts; a key not listed here is reported as an
  // unknown field.
  static void Describe(StructTable<MeshPart>& t) {
    t.Field("kind", &MeshPart::kind)
        .Field("position", &MeshPart::position)
        .Field("rotation", &MeshPart::rotation)
        .Field("scale", &MeshPart::scale)
        .Field("color", &MeshPart::color)
        .Field("material", &MeshPart::material);
  }
};

// ---------------------------------------------------------------- MeshRenderer

void MeshRenderer::OnEnable() { RenderListsOf(*world()).meshes.Add(this, slot_); }
void MeshRenderer::OnDisable() { LiveList<MeshRenderer>::Remove(slot_); }
// Removal needs only the slot, not the world, so it can also be done during destruction.
MeshRenderer::~MeshRenderer() { LiveList<MeshRenderer>::Remove(slot_); }

void MeshRenderer::SetMaterial(std::string_view name) {
  material.assign(name);
  // A part's own name wins over the shared one, so it is emptied for the new material to show on
  // every part.
  for (MeshPart& p : parts) p.material.clear();
}

void MeshRenderer::SetPartMaterial(int part, std::string_view name) {
  if (part >= 0 && part < partCount()) parts[static_cast<size_t>(part)].material.assign(name);
}

void MeshRenderer::SetColor(const Color& color) {
  for (MeshPart& p : parts) p.color = color;
}

void MeshRenderer::SetPartColor(int part, const Color& color) {
  if (part >= 0 && part < partCount()) parts[static_cast<size_t>(part)].color = color;
}

const Material& MeshRenderer::PartMaterial(int part) const {
  MaterialLibrary& lib = MaterialLibrary::Instance();
  if (part < 0 || part >= partCount()) return lib.Default();
  const MeshPart& p = parts[static_cast<size_t>(part)];
  const std::string& name = p.material.empty() ? material : p.material;
  std::vector<const Material*>& cache = *resolved_;
  // A change in the number of parts drops every cached pointer, since entries match parts by
  // index.
  if (cache.size() != parts.size()) cache.assign(parts.size(), nullptr);  // only when the parts change
  const Material*& m = cache[static_cast<size_t>(part)];
  // Names are compared each call, so a swap by any route (scene data, console, SetMaterial) shows.
  const bool hit = m && (name.empty() ? m == &lib.Default() : m->name == name);
  // If Find answers with a material of another name, the test above misses again and the lookup is
  // repeated on the next call.
  if (!hit) m = &lib.Find(name);
  return *m;
}

Color MeshRenderer::PartColor(int part) const {
  const Color base = PartMaterial(part).baseColor;
  if (part < 0 || part >= partCount()) return base;
  const Color& c = parts[static_cast<size_t>(part)].color;
  // The part's colour tints the material's, channel by channel: 0.5 over a base of 0.8 gives 0.4.
  return {c.r * base.r, c.g * base.g, c.b * base.b, c.a * base.a};
}

BF_REGISTER_COMPONENT(MeshRenderer) {
  r.Field("parts", &MeshRenderer::parts);
  r.Field("material", &MeshRenderer::material);
  r.Field("shadowCaster", &MeshRenderer::shadowCaster);
  r.Field("receiveShadows", &MeshRenderer::receiveShadows);
  r.Callable("SetMaterial", [](MeshRenderer& m, std::string_view name) {
    m.SetMaterial(name);
    return m.material;
  });
}

// ---------------------------------------------------------------- TrailRenderer

void TrailRenderer::EnsureRing() {
  // At least two slots are kept whatever maxPoints says, so the modulo by ring size never divides
  // by zero.
  const size_t want = static_cast<size_t>(maxPoints < 2 ? 2 : maxPoints);
  if (run_->ring.size() == want) return;
  // A new size discards the whole trail, because old indices would not fit the new ring.
  run_->ring.assign(want, TrailPoint{});
  run_->head = 0;
  run_->count = 0;
}

void TrailRenderer::Awake() { EnsureRing(); }

void TrailRenderer::OnEnable() {
  EnsureRing();
  RenderListsOf(*world()).trails.Add(this, slot_);
}

void TrailRenderer::OnDisable() {
  LiveList<TrailRenderer>::Remove(slot_);
  Clear();  // a pooled object taken again elsewhere must not streak from its old place
}

TrailRenderer::~TrailRenderer() { LiveList<TrailRenderer>::Remove(slot_); }

void TrailRenderer::Clear() {
  run_->head = 0;
  run_->count = 0;
}

// Index 0 is the oldest point. With 4 slots and head 3, point 2 sits in slot (3 + 2) % 4 = 1. The
// index is not checked, and the ring must already be sized.
const TrailPoint& TrailRenderer::GetPoint(int i) const {
  const Run& r = *run_;
  return r.ring[static_cast<size_t>((r.head + i) % static_cast<int>(r.ring.size()))];
}

float TrailRenderer::PointAge01(int i) const {
  if (time <= 0) return 1;
  // Age is measured from the last Sample, not the current clock: a lifetime of 2, now 5 and a
  // point from 4.5 give 0.25.
  return Mathf::Clamp01((run_->now - GetPoint(i).time) / time);
}

void TrailRenderer::Sample(float now) {
  EnsureRing();
  Run& r = *run_;
  r.now = now;
  const int cap = static_cast<int>(r.ring.size());
  // Points lie in time order from head, so expiry stops at the first one still young enough.
  while (r.count > 0 && now - r.ring[static_cast<size_t>(r.head)].time >= time) {
    r.head = (r.head + 1) % cap;
    --r.count;
  }
  // Tested after expiry, so a trail that stops emitting still fades out.
  if (!emitting) return;
  const Vector3 pos = transform()->position();
  if (r.count > 0) {
    const TrailPoint& newest = GetPoint(r.count - 1);
    // Squared lengths spare a square root. An empty trail skips this test and takes a point at
    // once.
    if ((pos - newest.position).SqrMagnitude() < minVertexDistance * minVertexDistance) return;
  }
  if (r.count == cap) {  // full: the oldest point gives way
    r.head = (r.head + 1) % cap;
    --r.count;
  }
  // Writes just past the newest point. With 4 full slots and head 0, the drop above leaves head 1
  // and count 3, so slot (1 + 3) % 4 = 0 is reused.
  r.ring[static_cast<size_t>((r.head + r.count) % cap)] = {pos, now};
  ++r.count;
}

void TrailRenderer::LateUpdate() { Sample(world()->time().time); }

BF_REGISTER_COMPONENT(TrailRenderer) {
  r.Field("emitting", &TrailRenderer::emitting);
  r.Field("time", &TrailRenderer::time);
  r.Field("width", &TrailRenderer::width);
  r.Field("endWidth", &TrailRenderer::endWidth);
  r.Field("color", &TrailRenderer::color);
  r.Field("endColor", &TrailRenderer::endColor);
  r.Field("minVertexDistance", &TrailRenderer::minVertexDistance);
  r.Field("maxPoints", &TrailRenderer::maxPoints);
  r.Field("material", &TrailRenderer::material);
  r.Validate([](const TrailRenderer& t, std::vector<std::string>& errors) {
    if (t.maxPoints < 2 || t.maxPoints > 4096) errors.push_back("maxPoints must be 2..4096");
  });
  r.Callable("Clear", [](TrailRenderer& t) {
    t.Clear();
    return "cleared";
  });
}

// ---------------------------------------------------------------- LineRenderer

void LineRenderer::OnEnable() { RenderListsOf(*world()).lines.Add(this, slot_); }
void LineRenderer::OnDisable() { LiveList<LineRenderer>::Remove(slot_); }
LineRenderer::~LineRenderer() { LiveList<LineRenderer>::Remove(slot_); }

// Growing or shrinking keeps the positions that still fit; a negative count empties the line.
void LineRenderer::SetPositionCount(int n) { positions.resize(static_cast<size_t>(n < 0 ? 0 : n)); }

void LineRenderer::SetPosition(int i, const Vector3& p) {
  // An index past the end is ignored and does not grow the list, so SetPositionCount comes first.
  if (i >= 0 && i < positionCount()) positions[static_cast<size_t>(i)] = p;
}

Vector3 LineRenderer::GetPosition(int i) const {
  return i >= 0 && i < positionCount() ? positions[static_cast<size_t>(i)] : Vector3::zero();
}

Vector3 LineRenderer::WorldPosition(int i) const {
  const Vector3 p = GetPosition(i);
  // In local space an index out of range yields the transformed zero point, not the world's
  // origin.
  return useWorldSpace ? p : transform()->TransformPoint(p);
}

BF_REGISTER_COMPONENT(LineRenderer) {
  r.Field("positions", &LineRenderer::positions);
  r.Field("useWorldSpace", &LineRenderer::useWorldSpace);
  r.Field("loop", &LineRenderer::loop);
  r.Field("width", &LineRenderer::width);
  r.Field("color", &LineRenderer::color);
  r.Field("material", &LineRenderer::material);
}

}  // namespace bf
