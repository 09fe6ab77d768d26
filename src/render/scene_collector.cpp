/*
 * Turns the state of a World into the instance lists and quad streams of a FrameData. Collect sets
 * the order: the camera first, because the later passes cull, sort and face quads with the camera
 * values it caches, then the object walk, effects, canvases, joystick, ads and a final sort. Model
 * parts become mesh instances, while sprites, particles, ribbons, UI and text become quads in a
 * world or a screen stream. Quads are appended in painting order, so a later pass lies over an
 * earlier one in the same stream. Callers that run the passes themselves have to keep that order.
 */
#include "render/scene_collector.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

#include "platform/scene/animator_component.h"
#include "platform/scene/camera.h"
#include "platform/scene/particles.h"
#include "platform/scene/render_data.h"
#include "platform/scene/world.h"
#include "platform/ui/joystick.h"
#include "platform/ui/sprite.h"
#include "platform/ui/ui.h"
#include "render/ad_overlay.h"
#include "render/font_atlas.h"
#include "render/sprite_shapes.h"

namespace bf {

namespace {

// Exact class tests by the registered type: much cheaper than dynamic_cast over every component
// of every object each frame.
template <class T>
T* As(Component* c) {
  // The type's address is looked up once per T and afterwards the test is a single pointer
  // comparison. The static_cast is valid only because that test comes first.
  static const ComponentType* type = &ComponentTypeOf<T>();
  return c->type() == type ? static_cast<T*>(c) : nullptr;
}

Affine LocalAffine(const Transform* t) { return Affine::TRS(t->localPosition(), t->localRotation(), t->localScale()); }

// Climbs to the root, multiplying each parent in from the left. It serves effects and canvases,
// which are reached outside the object walk. Only the stored transforms count, so the pose turns
// that VisitObject mixes in are not part of the result.
Affine WorldAffine(const Transform* t) {
  Affine a = LocalAffine(t);
  for (const Transform* p = t->parent(); p; p = p->parent()) a = LocalAffine(p) * a;
  return a;
}

// Row by row, three rows of four, which puts the translation at indices 3, 7 and 11. Finish reads
// the position back from those places, so the two must change together.
void StoreRows(const Affine& a, float rows[12]) {
  for (int r = 0; r < 3; ++r)
    for (int c = 0; c < 4; ++c) rows[r * 4 + c] = a.r[r][c];
}

Color Mul(const Color& a, const Color& b) { return {a.r * b.r, a.g * b.g, a.b * b.b, a.a * b.a}; }

// Bounding sphere radius of each unit primitive, by PrimitiveKind.
constexpr float kUnitRadius[kPrimitiveKindCount] = {0.8661f, 0.5f, 0.7072f, 1.0f, 0.7072f, 0.7072f};

// The length of a column is the scale along that axis. Comparing squares leaves one square root:
// scales 1, 2 and 3 give 1, 4 and 9, so the result is 3.
float MaxScale(const Affine& a) {
  float m = 0;
  for (int c = 0; c < 3; ++c) m = std::max(m, a.Column(c).SqrMagnitude());
  return std::sqrt(m);
}

// Column 2 is the object's z axis in the world, so facing +z gives 0 degrees and facing +x gives
// 90.
float YawOf(const Affine& a) {
  Vector3 f = a.Column(2);
  return std::atan2(f.x, f.z) * Mathf::Rad2Deg;
}

HAlign HOf(TextAlignment a) {
  switch (a) {
    case TextAlignment::UpperLeft:
    case TextAlignment::MiddleLeft:
    case TextAlignment::LowerLeft:
      return HAlign::Left;
    case TextAlignment::UpperRight:
    case TextAlignment::MiddleRight:
    case TextAlignment::LowerRight:
      return HAlign::Right;
    default:
      return HAlign::Center;
  }
}

VAlign VOf(TextAlignment a) {
  switch (a) {
    case TextAlignment::UpperLeft:
    case TextAlignment::UpperCenter:
    case TextAlignment::UpperRight:
      return VAlign::Top;
    case TextAlignment::LowerLeft:
    case TextAlignment::LowerCenter:
    case TextAlignment::LowerRight:
      return VAlign::Bottom;
    default:
      return VAlign::Middle;
  }
}

// A quad over a local rectangle of an object, in the shape its sprite names.
void AddShape(QuadStream& stream, const Affine& world, float x0, float y0, float x1, float y1, SpriteShape shape,
              const Color& color, float fill = 1, float fillStart = 0) {
  // The corners go (x0,y0), (x0,y1), (x1,y1), (x1,y0). The uv array below follows the same order,
  // and a change to one needs the same change to the other.
  const Vector3 corners[4] = {world.Point({x0, y0, 0}), world.Point({x0, y1, 0}), world.Point({x1, y1, 0}),
                              world.Point({x1, y0, 0})};
  QuadParams p;
  Vector2 uv[4] = {{-1, -1}, {-1, 1}, {1, 1}, {1, -1}};
  switch (shape) {
    case SpriteShape::Rect:
      p.mode = QuadMode::Solid;
      break;
    case SpriteShape::RoundRect: {
      // The smaller of two limits wins. A 100 x 40 panel has halves 50 and 20, so min(20 * 0.4, 50
      // * 0.12) = min(8, 6) = 6. A 200 x 20 strip gives min(4, 12) = 4. Flipped sprites arrive
      // with negative extents, hence the fabs.
      float hw = (x1 - x0) * 0.5f, hh = (y1 - y0) * 0.5f;
      p.mode = QuadMode::RoundRect;
      // Gently rounded: a pill for a small button, a soft corner for a big panel.
      p.p0 = std::min(std::min(std::fabs(hw), std::fabs(hh)) * 0.4f, std::max(std::fabs(hw), std::fabs(hh)) * 0.12f);
      p.p1 = std::fabs(hw);
      p.p2 = std::fabs(hh);
      // Here uv runs in the rectangle's own units instead of -1 to 1, so it can be measured
      // against the radius and half sizes in p0 to p2 without stretching the corners.
      uv[0] = {-hw, -hh};
      uv[1] = {-hw, hh};
      uv[2] = {hw, hh};
      uv[3] = {hw, -hh};
      break;
    }
    case SpriteShape::Disc:
    case SpriteShape::Ring:
      p.mode = QuadMode::Disc;
      p.p0 = shape == SpriteShape::Ring ? 0.7f : 0;
      // Only discs and rings receive fill and fillStart; the other shapes ignore them, so callers
      // switch shape before asking for an arc. The sign of fill carries the direction, negative
      // being anticlockwise.
      p.p1 = fill;
      p.p2 = fillStart;
      break;
    case SpriteShape::Triangle:
      p.mode = QuadMode::Triangle;
      break;
    case SpriteShape::Soft:
      p.mode = QuadMode::Soft;
      break;
  }
  stream.Add(corners, uv, color, p);
}

}  // namespace

// What a subtree inherits from the objects above it. The pose pointer refers to a local variable
// of the VisitObject call that found the character, so it is valid only while that call is still
// walking its children.
struct SceneCollector::Visit {
  const Animator* animator = nullptr;  // the character this object belongs to
  const PoseState* pose = nullptr;
  bool underArm = false;
};

// ---------------------------------------------------------------- frame

void SceneCollector::Collect(World& world, int width, int height, FrameData& out, const AdNetwork* ads) {
  // Clearing comes first because the passes only append. Without a valid camera the world and
  // effects are skipped, but screen UI, joystick and ads are still drawn.
  out.Clear();
  out.width = width;
  out.height = height;
  stats_ = {};
  time_ = world.time().time;
  dt_ = world.time().deltaTime;
  frame_ = world.time().frameCount;
  CollectCamera(world, out);
  if (out.camera.valid) {
    CollectWorld(world, out);
    CollectEffects(world, out);
  }
  CollectUI(world, out);
  CollectJoystick(world, out);
  if (ads) CollectAds(*ads, out);
  Finish(out);
}

void SceneCollector::CollectCamera(World& world, FrameData& out) {
  Camera* cam = Camera::main(world);
  // With no main camera, out.camera is left alone and the cached camera values keep their last
  // contents, which is why Collect checks camera.valid before the passes that need them.
  if (!cam) return;
  FrameCamera& c = out.camera;
  c.valid = true;
  c.position = cam->transform()->position();
  c.rotation = cam->transform()->rotation();
  c.fieldOfView = cam->fieldOfView;
  c.nearClip = cam->nearClipPlane;
  c.farClip = cam->farClipPlane;
  // A height of zero, as a minimised window may have, is replaced by 1 to avoid dividing by zero.
  c.aspect = static_cast<float>(out.width) / static_cast<float>(out.height > 0 ? out.height : 1);
  c.background = cam->backgroundColor;
  cam->ViewMatrix(c.view.m);
  // The projection for the frame's own shape (the camera reads the platform's screen size).
  cam->ProjectionMatrix(c.projection.m);
  {
    // Only the horizontal term is replaced; the vertical one stays as the camera made it. With a
    // field of view of 60 degrees f is about 1.732, and a 1080 x 1920 frame with aspect 0.5625
    // gets about 3.079.
    float f = 1.0f / std::tan(c.fieldOfView * 0.5f * Mathf::Deg2Rad);
    c.projection.at(0, 0) = f / c.aspect;
  }
  // Must follow the correction above, since culling uses this product and would otherwise test
  // against a different shape of view than the one drawn.
  viewProj_ = c.projection * c.view;
  // Reads out.light and out.shadowMapSize, so both must hold their values for the frame before
  // this point.
  out.lightViewProjection = ComputeLightViewProjection(c, out.light, out.shadowMapSize);
  cameraPos_ = c.position;
  cameraRot_ = c.rotation;
  cameraForward_ = c.rotation * Vector3::forward();
}

void SceneCollector::CollectWorld(World& world, FrameData& out) {
  const Affine identity;
  const Visit none;
  for (GameObject* root : world.roots()) VisitObject(root, identity, none, out);
}

// Draws one object and then its children. An inactive or destroyed object returns at once, which
// drops its whole subtree. The animator is looked for in a pass of its own, so the pose is ready
// before any mesh is stored, whatever the order of the components.
void SceneCollector::VisitObject(GameObject* go, const Affine& parent, const Visit& ctx, FrameData& out) {
  if (!go->activeInHierarchy() || go->destroyRequested()) return;
  const Transform* t = go->transform();
  Affine local = LocalAffine(t);

  Visit here = ctx;
  PoseState pose;
  bool isCharacter = false;
  for (const auto& c : go->components()) {
    if (!c->enabled()) continue;
    if (Animator* a = As<Animator>(c.get())) {
      isCharacter = true;
      Affine w = parent * local;
      bool flyer = IsFlyerName(go->name) || (t->parent() && IsFlyerName(t->parent()->gameObject()->name));
      // The pose memory is found by the animator's instance id, so what carries over between
      // frames belongs to one character. The yaw passed on is that of the transform before any
      // pose is applied.
      PoseMemory::Entry& mem = poses_.Get(a->instanceId(), frame_);
      ComputePose(*a, mem, time_, dt_, a->instanceId(), flyer, YawOf(w), pose);
      here.animator = a;
      here.pose = &pose;
      here.underArm = false;
      ++stats_.characters;
    }
  }

  if (isCharacter) {
    // The whole character: walking bob, the fall about its feet, a flyer's roll.
    Affine adj = Affine::TRS({0, pose.bob, 0}, Quaternion::Euler(-pose.fall, 0, pose.bank), Vector3::one());
    // Multiplied on the right, so bob, fall and bank act in the character's own space about its
    // origin and then pass down to its body parts.
    local = local * adj;
  } else if (ctx.pose) {
    // Below a character the object's name picks the body part. Names without a role keep their
    // stored transform, but their children can still be posed, because the context is handed on.
    PoseRole role = PoseRoleOf(go->name);
    if (role != PoseRole::None) {
      Quaternion q = PoseRotation(role, *ctx.pose, ctx.underArm);
      local = local * Affine::TRS(Vector3::zero(), q, Vector3::one());
      // Set on the copy for the children, after the arm's own rotation was computed from ctx. The
      // arm itself is therefore not treated as lying under an arm.
      if (role == PoseRole::ArmL || role == PoseRole::ArmR) here.underArm = true;
    }
  }
  const Affine world = parent * local;

  for (const auto& c : go->components()) {
    if (!c->enabled()) continue;
    if (MeshRenderer* mr = As<MeshRenderer>(c.get())) {
      const int n = mr->partCount();
      for (int i = 0; i < n; ++i) {
        const MeshPart& part = mr->parts[static_cast<size_t>(i)];
        const Material& mat = mr->PartMaterial(i);
        Color color = mr->PartColor(i);
        InstanceData d;
        const Affine a = world * Affine::TRS(part.position, part.rotation, part.scale);
        StoreRows(a, d.rows);
        const int kind = static_cast<int>(part.kind);
        // The table is indexed by PrimitiveKind and must keep its order. A part of kind 0 whose
        // largest axis is scaled by 2 gets 0.8661 * 2 = 1.7322. Using the largest scale keeps the
        // sphere around a stretched part.
        const float radius = kUnitRadius[kind] * MaxScale(a);
        const Vector3 centre = a.Translation();
        const bool visible = SphereInClip(viewProj_, centre, radius);
        const bool transparent = mat.transparent || color.a < 0.999f;
        // Tested against the light's volume apart from the camera's, because a part outside the
        // view can still throw its shadow into it. Transparent parts cast none.
        const bool shadow = mr->shadowCaster && !transparent && SphereInClip(out.lightViewProjection, centre, radius);
        if (!visible && !shadow) continue;
        PackColor(color, d.color);
        PackColor({mat.emissive.r, mat.emissive.g, mat.emissive.b, 0}, d.emissive);
        // The flags are bytes, with 255 for yes: the first marks unlit shading, the second says
        // that shadows fall on the part.
        d.flags[0] = mat.shading == Shading::Unlit ? 255 : 0;
        d.flags[1] = mr->receiveShadows ? 255 : 0;
        d.flags[2] = d.flags[3] = 0;
        // A transparent part that gets this far is visible, since it cannot be a caster. Opaque
        // parts split three ways: seen only by the light, seen by both, or seen only by the
        // camera. Each part thus lands in exactly one list.
        if (transparent)
          out.transparent[kind].others.push_back(d);
        else if (!visible)
          out.opaque[kind].shadowOnly.push_back(d);
        else if (shadow)
          out.opaque[kind].casters.push_back(d);
        else
          out.opaque[kind].others.push_back(d);
      }
      // Counts all parts of the renderer, including those culled above.
      stats_.meshParts += n;
    } else if (SpriteRenderer* sr = As<SpriteRenderer>(c.get())) {
      // The pivot is the fraction of the size lying before the origin: size 2 with pivot 0.5 spans
      // -1 to 1, and with pivot 0 spans 0 to 2.
      float x0 = -sr->size.x * sr->pivot.x, x1 = sr->size.x * (1 - sr->pivot.x);
      float y0 = -sr->size.y * sr->pivot.y, y1 = sr->size.y * (1 - sr->pivot.y);
      // Swapping the ends leaves the rectangle in place and mirrors the shape inside it.
      if (sr->flipX) std::swap(x0, x1);
      if (sr->flipY) std::swap(y0, y1);
      SpriteShape shape = ShapeForSprite(sr->sprite);
      float fill = 1;
      if (sr->properties.HasFloat("_Arc2")) {
        // The dial's arc: _Arc2 degrees of the turn are cut away, so 360 shows none of it.
        fill = Mathf::Clamp01(1 - sr->properties.GetFloat("_Arc2") / 360.0f);
        if (shape == SpriteShape::Rect || shape == SpriteShape::RoundRect) shape = SpriteShape::Ring;
        if (fill <= 0) continue;
      }
      AddShape(out.world, world, x0, y0, x1, y1, shape, sr->color, fill, 0);
    }
  }

  for (const Transform* child : t->children()) VisitObject(child->gameObject(), world, here, out);
}

// ---------------------------------------------------------------- effects

void SceneCollector::CollectEffects(World& world, FrameData& out) {
  // Effects come from registered lists instead of the object walk, so emitters and lines that work
  // in local space need WorldAffine.
  const RenderLists& lists = RenderListsOf(world);
  const Vector3 right = cameraRot_ * Vector3::right();
  const Vector3 up = cameraRot_ * Vector3::up();
  const Vector2 quadUV[4] = {{-1, -1}, {-1, 1}, {1, 1}, {1, -1}};

  for (ParticleSystem* ps : lists.particles) {
    if (ps->particleCount() == 0) continue;
    const bool worldSpace = ps->simulationSpace == ParticleSpace::World;
    const Affine a = worldSpace ? Affine() : WorldAffine(ps->transform());
    const Material* mat = ps->material.empty() ? nullptr : &MaterialLibrary::Instance().Find(ps->material);
    // A lit, solid material makes the particles small tumbling blocks (debris, bricks);
    // everything else is a soft camera-facing spot.
    const bool blocks = mat && mat->shading == Shading::Flat && !mat->transparent;
    int index = 0;
    for (const Particle& p : ps->particles()) {
      Vector3 pos = worldSpace ? p.position : a.Point(p.position);
      if (blocks) {
        // The particle's size serves as a generous radius, as a cube with that edge reaches only
        // about 0.87 of it from its centre. The index still advances for a culled block, or the
        // spin of those after it would jump.
        if (!SphereInClip(viewProj_, pos, p.size)) {
          ++index;
          continue;
        }
        InstanceData d;
        // 240 degrees per unit of age plus 53 per place in the list, so blocks born together do
        // not turn in step. Age 0.5 at index 2 gives 120 + 106 = 226.
        float spin = p.age * 240.0f + static_cast<float>(index * 53);
        StoreRows(Affine::TRS(pos, Quaternion::Euler(spin, spin * 0.7f, 0), Vector3::one() * p.size), d.rows);
        PackColor(Mul(mat->baseColor, p.color), d.color);
        PackColor(Color::clear(), d.emissive);
        d.flags[0] = 0;
        d.flags[1] = 255;
        d.flags[2] = d.flags[3] = 0;
        // Goes to the list of instances that cast no shadow, while flag 1 above still lets shadows
        // fall on the block.
        out.opaque[static_cast<int>(PrimitiveKind::Box)].others.push_back(d);
      } else {
        Color col = mat ? Mul(mat->baseColor, p.color) : p.color;
        float h = p.size * 0.5f;
        const Vector3 corners[4] = {pos - right * h - up * h, pos - right * h + up * h, pos + right * h + up * h,
                                    pos + right * h - up * h};
        out.world.Add(corners, quadUV, col, {QuadMode::Soft, 0, 0, 0});
      }
      ++index;
    }
    stats_.particles += index;
  }

  // Draws one segment as a flat strip turned about its own length towards the eye. The cross
  // product is perpendicular to both the segment and the view, and a segment shorter than about
  // 0.00001 is dropped because it has no usable direction. The colours follow the corner order a,
  // b, b, a.
  auto ribbon = [&](const Vector3& a, const Vector3& b, float wa, float wb, const Color& ca, const Color& cb) {
    Vector3 dir = b - a;
    if (dir.SqrMagnitude() < 1e-10f) return;
    Vector3 toEye = cameraPos_ - (a + b) * 0.5f;
    Vector3 side = Vector3::Cross(dir, toEye).Normalized();
    const Vector3 corners[4] = {a - side * (wa * 0.5f), b - side * (wb * 0.5f), b + side * (wb * 0.5f),
                                a + side * (wa * 0.5f)};
    const Color cols[4] = {ca, cb, cb, ca};
    out.world.Add(corners, quadUV, cols, {QuadMode::Solid, 0, 0, 0});
  };

  for (TrailRenderer* tr : lists.trails) {
    const int n = tr->pointCount();
    // Neighbouring points form one segment, so a trail of none or one draws nothing. Width and
    // colour are blended at both ends by the age of each point, which makes adjoining segments
    // agree where they meet.
    for (int i = 0; i + 1 < n; ++i) {
      float ta = tr->PointAge01(i), tb = tr->PointAge01(i + 1);
      ribbon(tr->GetPoint(i).position, tr->GetPoint(i + 1).position, Mathf::Lerp(tr->width, tr->endWidth, ta),
             Mathf::Lerp(tr->width, tr->endWidth, tb), Color::Lerp(tr->color, tr->endColor, ta),
             Color::Lerp(tr->color, tr->endColor, tb));
    }
  }

  for (LineRenderer* lr : lists.lines) {
    const int n = lr->positionCount();
    if (n < 2) continue;
    const Affine a = lr->useWorldSpace ? Affine() : WorldAffine(lr->transform());
    auto at = [&](int i) {
      const Vector3& p = lr->positions[static_cast<size_t>(i)];
      return lr->useWorldSpace ? p : a.Point(p);
    };
    for (int i = 0; i + 1 < n; ++i) ribbon(at(i), at(i + 1), lr->width, lr->width, lr->color, lr->color);
    // Closing a line of two points would only draw the same segment again.
    if (lr->loop && n > 2) ribbon(at(n - 1), at(0), lr->width, lr->width, lr->color, lr->color);
  }
}

// ---------------------------------------------------------------- UI

void SceneCollector::CollectUI(World& world, FrameData& out) {
  Canvas::Collect(world, canvases_);
  // World-space canvases far to near, so nearer labels blend over farther ones.
  worldCanvases_.clear();
  for (Canvas* c : canvases_) {
    if (c->renderMode != RenderMode::WorldSpace) continue;
    if (!out.camera.valid) continue;
    // Depth is measured along the view direction, not as distance to the eye. Zero or less means
    // the canvas's origin is not in front of the camera, and it is skipped below.
    Vector3 d = c->transform()->position() - cameraPos_;
    worldCanvases_.emplace_back(Vector3::Dot(d, cameraForward_), c);
  }
  std::sort(worldCanvases_.begin(), worldCanvases_.end(),
            [](const auto& a, const auto& b) { return a.first > b.first; });
  for (auto& [depth, c] : worldCanvases_) {
    if (depth > 0) DrawCanvas(c, out);
  }
  for (Canvas* c : canvases_)
    if (c->renderMode == RenderMode::ScreenSpaceOverlay) DrawCanvas(c, out);
}

void SceneCollector::DrawCanvas(Canvas* canvas, FrameData& out) {
  const bool worldSpace = canvas->renderMode == RenderMode::WorldSpace;
  const Transform* t = canvas->transform();
  Affine parent = t->parent() ? WorldAffine(t->parent()) : Affine();
  // Starts from the groups above the canvas only. DrawUITree applies the canvas object's own group
  // itself, so asking for the canvas here would fade it twice. A root canvas starts at 1.
  float alpha = UIGroup::EffectiveAlpha(canvas->gameObject()->transform()->parent()
                                            ? canvas->gameObject()->transform()->parent()->gameObject()
                                            : nullptr);
  if (!canvas->gameObject()->transform()->parent()) alpha = 1;
  DrawUITree(canvas->gameObject(), parent, alpha, worldSpace, worldSpace ? out.world : out.screen);
}

// Draws an object's image, then its text, then its children in order, so children cover their
// parent and later siblings cover earlier ones. Group alpha and button scale pass down the tree,
// while a button's tint stays with its own graphic.
void SceneCollector::DrawUITree(GameObject* go, const Affine& parent, float alpha, bool worldSpace,
                                QuadStream& stream) {
  // The object's own switch is enough below the canvas, because an inactive parent has already
  // ended the walk.
  if (!go->activeSelf() || go->destroyRequested()) return;
  const Transform* t = go->transform();
  Affine world = parent * LocalAffine(t);

  RectTransform* rt = nullptr;
  Image* image = nullptr;
  Text* text = nullptr;
  Button* button = nullptr;
  for (const auto& c : go->components()) {
    Component* k = c.get();
    if (auto* r = As<RectTransform>(k))
      rt = r;
    else if (auto* i = As<Image>(k))
      image = i->enabled() ? i : nullptr;
    else if (auto* x = As<Text>(k))
      text = x->enabled() ? x : nullptr;
    else if (auto* b = As<Button>(k))
      button = b->enabled() ? b : nullptr;
    else if (auto* g = As<UIGroup>(k); g && g->enabled())
      alpha = g->ignoreParentGroups ? g->alpha : alpha * g->alpha;
  }
  // Ends the whole branch. The test comes after all components were read, since a group may stand
  // anywhere among them.
  if (alpha <= 0.002f) return;

  Color tint = Color::white();
  if (button) {
    float s = button->CurrentScale();
    // Scales about the object's origin, and since world is handed to the children, a label inside
    // the button grows and shrinks with it.
    if (s != 1) world = world * Affine::TRS(Vector3::zero(), Quaternion::identity(), {s, s, 1});
    tint = button->CurrentTint();
  }

  if (rt && (image || text)) {
    Rect r = rt->rect();
    if (image) {
      Color col = image->color;
      if (button && button->graphic() == image) col = Mul(col, tint);
      col.a *= alpha;
      float x0 = r.x, y0 = r.y, x1 = r.x + r.width, y1 = r.y + r.height;
      SpriteShape shape = ShapeForSprite(image->sprite);
      float fill = 1, start = 0;
      // A 100 x 40 rectangle starting at x = 0 gives a side of 40 and spans x from 30 to 70.
      if (image->preserveAspect) {
        // Square in the middle of the rectangle (no sprite here has another shape).
        float side = std::min(r.width, r.height), cx = r.x + r.width * 0.5f, cy = r.y + r.height * 0.5f;
        x0 = cx - side * 0.5f;
        x1 = cx + side * 0.5f;
        y0 = cy - side * 0.5f;
        y1 = cy + side * 0.5f;
      }
      if (image->type == ImageType::Filled) {
        float f = Mathf::Clamp01(image->fillAmount);
        switch (image->fillMethod) {
          case FillMethod::Horizontal:
            // The shape is rebuilt at its shorter length, not clipped. With x from 0 to 200 and f
            // = 0.25, origin 1 leaves 150 to 200 and the others leave 0 to 50.
            if (image->fillOrigin == 1)
              x0 = x1 - (x1 - x0) * f;
            else
              x1 = x0 + (x1 - x0) * f;
            break;
          case FillMethod::Vertical:
            if (image->fillOrigin == 1)
              y0 = y1 - (y1 - y0) * f;
            else
              y1 = y0 + (y1 - y0) * f;
            break;
          default: {
            // Origins bottom, right, top, left, as fractions of the turn clockwise from the top.
            static const float kStart[4] = {0.5f, 0.25f, 0.0f, 0.75f};
            // The mask keeps the index within the four entries whatever origin is stored.
            start = kStart[image->fillOrigin & 3];
            fill = image->fillClockwise ? f : -f;
            // Plain and rounded rectangles cannot show a part of a turn in AddShape, so they
            // become discs here.
            if (shape == SpriteShape::Rect || shape == SpriteShape::RoundRect) shape = SpriteShape::Disc;
            break;
          }
        }
      }
      // An empty bar fails the size tests and an empty dial fails the fill test. The fabs keeps
      // anticlockwise dials, whose fill is negative.
      if (col.a > 0.002f && x1 > x0 && y1 > y0 && std::fabs(fill) > 0) {
        AddShape(stream, world, x0, y0, x1, y1, shape, col, fill, start);
        ++stats_.graphics;
      }
    }
    if (text && !text->text.empty()) {
      Color col = text->color;
      if (button && button->graphic() == text) col = Mul(col, tint);
      col.a *= alpha;
      if (col.a > 0.002f) {
        TextStyle style;
        style.fontSize = static_cast<float>(text->fontSize);
        style.h = HOf(text->alignment);
        style.v = VOf(text->alignment);
        style.lineSpacing = text->lineSpacing;
        style.wrap = text->wrap;
        DrawText(stream, world, r.x, r.y, r.width, r.height, text->text, style, col, worldSpace);
      }
    }
  }

  for (const Transform* child : t->children()) DrawUITree(child->gameObject(), world, alpha, worldSpace, stream);
}

// Text is skipped until a loaded font is set. The layout yields glyph boxes relative to the
// rectangle, so x and y are added before the world transform is applied.
void SceneCollector::DrawText(QuadStream& stream, const Affine& world, float x, float y, float w, float h,
                              std::string_view text, const TextStyle& style, const Color& color, bool worldSpace) {
  if (!font_ || !font_->loaded()) return;
  // Light text gets a dark rim so it reads over the world; dark text on panels stays clean.
  const float luma = color.r * 0.3f + color.g * 0.59f + color.b * 0.11f;
  // World text gets the rim whatever its colour. On screen it depends on luma: white is 1.0 and
  // gets it, a grey of 0.1 does not.
  const float outline = (worldSpace || luma > 0.6f) ? 0.16f : 0.0f;
  const QuadParams params{QuadMode::Text, outline, 0, 0};
  LayoutText(*font_, text, w, h, style, [&](const GlyphQuad& q) {
    const Glyph* g = q.glyph;
    const float gx0 = x + q.x0, gy0 = y + q.y0, gx1 = x + q.x1, gy1 = y + q.y1;
    const Vector3 c[4] = {world.Point({gx0, gy0, 0}), world.Point({gx0, gy1, 0}), world.Point({gx1, gy1, 0}),
                          world.Point({gx1, gy0, 0})};
    // The corner at gy0 takes v1 and the one at gy1 takes v0, which turns the atlas image over to
    // suit a y axis that runs upwards.
    const Vector2 uv[4] = {{g->u0, g->v1}, {g->u0, g->v0}, {g->u1, g->v0}, {g->u1, g->v1}};
    stream.Add(c, uv, color, params);
    ++stats_.glyphs;
  });
}

// ---------------------------------------------------------------- joystick

void SceneCollector::CollectJoystick(World& world, FrameData& out) {
  FloatingJoystick::ForEachEnabled(&world, [&](FloatingJoystick* j) {
    if (!j->baseShown()) return;
    // A joystick whose base and handle are drawn images is drawn with its canvas.
    RectTransform* bg = j->background.get();
    if (bg && bg->GetComponent<Image>()) return;
    float scale = 1;
    if (Canvas* c = j->gameObject()->GetComponentInParent<Canvas>(true)) scale = c->scaleFactor();
    // The canvas factor scales the radius only; the base and handle positions are used as they
    // come. A radius of 100 with factor 1.5 gives 150, and a handle of 63.
    float r = j->radius * scale;
    Vector2 b = j->basePosition(), h = j->handlePosition();
    Affine id;
    AddShape(out.screen, id, b.x - r, b.y - r, b.x + r, b.y + r, SpriteShape::Disc, {0.05f, 0.08f, 0.12f, 0.28f});
    AddShape(out.screen, id, b.x - r, b.y - r, b.x + r, b.y + r, SpriteShape::Ring, {1, 1, 1, 0.55f});
    float hr = r * 0.42f;
    AddShape(out.screen, id, h.x - hr, h.y - hr, h.x + hr, h.y + hr, SpriteShape::Disc, {1, 1, 1, 0.85f});
  });
}

// ---------------------------------------------------------------- ads

void SceneCollector::CollectAds(const AdNetwork& ads, FrameData& out) {
  AdLayout l = ComputeAdLayout(ads, out.width, out.height);
  const Affine id;
  // A unit that is one pixel on a 360 x 640 frame. The smaller ratio wins so that sizes fit both
  // ways: 1080 x 1920 gives 3, and 1920 x 1080 gives 1.6875.
  const float dp = std::min(static_cast<float>(out.width) / 360.0f, static_cast<float>(out.height) / 640.0f);
  auto label = [&](const char* s, float x, float y, float w, float h, float size, const Color& c, TextAlignment al) {
    TextStyle style;
    style.fontSize = size;
    style.h = HOf(al);
    style.v = VOf(al);
    style.wrap = false;
    DrawText(out.screen, id, x, y, w, h, s, style, c, false);
  };
  if (l.bannerShown) {
    AdBannerView b = ads.Banner();
    const Rect& r = l.banner;
    Color bg = b.background;
    // Forced opaque so the game does not show through the banner.
    bg.a = 1;
    AddShape(out.screen, id, r.x, r.y, r.x + r.width, r.y + r.height, SpriteShape::Rect, bg);
    AddShape(out.screen, id, r.x, r.y + r.height - 1.5f * dp, r.x + r.width, r.y + r.height, SpriteShape::Rect,
             {1, 1, 1, 0.25f});
    float badge = 18 * dp;
    AddShape(out.screen, id, r.x + 8 * dp, r.y + (r.height - badge) * 0.5f, r.x + 8 * dp + badge * 1.6f,
             r.y + (r.height + badge) * 0.5f, SpriteShape::RoundRect, {0.98f, 0.78f, 0.18f, 1});
    label("AD", r.x + 8 * dp, r.y, badge * 1.6f, r.height, 11 * dp, {0.1f, 0.1f, 0.1f, 1}, TextAlignment::MiddleCenter);
    label("Brickfront Local Ads - banner", r.x, r.y, r.width, r.height, 14 * dp, {1, 1, 1, 0.9f},
          TextAlignment::MiddleCenter);
  }
  if (l.overlayShown) {
    AdOverlay o = ads.Overlay();
    const float w = static_cast<float>(out.width), h = static_cast<float>(out.height);
    // Added after the banner, so the dimming covers that as well as the whole UI.
    AddShape(out.screen, id, 0, 0, w, h, SpriteShape::Rect, {0.02f, 0.03f, 0.05f, 0.92f});
    const Rect& c = l.card;
    const bool rewarded = o.kind == AdKind::Rewarded;
    Color accent = rewarded ? Color{0.30f, 0.78f, 0.42f, 1} : Color{0.32f, 0.56f, 0.95f, 1};
    AddShape(out.screen, id, c.x, c.y, c.x + c.width, c.y + c.height, SpriteShape::RoundRect, {0.14f, 0.16f, 0.21f, 1});
    // A big play mark: the "video".
    float pr = c.width * 0.16f, cx = c.x + c.width * 0.5f, cy = c.y + c.height * 0.58f;
    AddShape(out.screen, id, cx - pr, cy - pr, cx + pr, cy + pr, SpriteShape::Disc, accent);
    // The triangle is laid out around zero and placed by this transform, which makes the quarter
    // turn pivot on its own centre. The shift of 8% of the disc's radius moves it a little to the
    // right.
    Affine rot = Affine::TRS({cx + pr * 0.08f, cy, 0}, Quaternion::Euler(0, 0, -90), Vector3::one());
    AddShape(out.screen, rot, -pr * 0.45f, -pr * 0.45f, pr * 0.45f, pr * 0.45f, SpriteShape::Triangle, Color::white());
    label(rewarded ? "Rewarded video" : "Advertisement", c.x, c.y + c.height * 0.80f, c.width, c.height * 0.14f,
          22 * dp, Color::white(), TextAlignment::MiddleCenter);
    char line[64];
    // Rounded up, so 0.2 seconds still reads as 1 and the closing text appears only when nothing
    // is left.
    int secs = static_cast<int>(std::ceil(o.secondsLeft));
    if (secs > 0) {
      std::snprintf(line, sizeof(line), rewarded ? "Reward in %d s" : "Ad ends in %d s", secs);
    } else {
      std::snprintf(line, sizeof(line), "%s", rewarded && o.rewardGranted ? "Reward granted" : "Ad finished");
    }
    label(line, c.x, c.y + c.height * 0.20f, c.width, c.height * 0.12f, 18 * dp, {0.85f, 0.88f, 0.95f, 1},
          TextAlignment::MiddleCenter);
    // The countdown's progress bar.
    float bx0 = c.x + c.width * 0.1f, bx1 = c.x + c.width * 0.9f, by = c.y + c.height * 0.12f, bh = 6 * dp;
    AddShape(out.screen, id, bx0, by, bx1, by + bh, SpriteShape::Rect, {1, 1, 1, 0.15f});
    // The longest countdown seen for this ad is its length.
    if (o.secondsLeft > adCountdown_) adCountdown_ = o.secondsLeft;
    // With a longest countdown of 30 and 12 seconds left, 1 - 12 / 30 = 0.6 of the bar is filled.
    // If no countdown was ever seen the bar is full, which also avoids dividing by zero.
    float done = adCountdown_ > 0 ? static_cast<float>(1 - o.secondsLeft / adCountdown_) : 1;
    AddShape(out.screen, id, bx0, by, bx0 + (bx1 - bx0) * Mathf::Clamp01(done), by + bh, SpriteShape::Rect, accent);
    if (l.closeShown) {
      const Rect& x = l.close;
      AddShape(out.screen, id, x.x, x.y, x.x + x.width, x.y + x.height, SpriteShape::Disc, {1, 1, 1, 0.9f});
      // These are half sizes, so each bar of the cross is 52% of the button's width long and 10%
      // thick.
      float ccx = x.x + x.width * 0.5f, ccy = x.y + x.height * 0.5f, len = x.width * 0.26f, th = x.width * 0.05f;
      for (float a : {45.0f, -45.0f}) {
        Affine bar = Affine::TRS({ccx, ccy, 0}, Quaternion::Euler(0, 0, a), Vector3::one());
        AddShape(out.screen, bar, -len, -th, len, th, SpriteShape::Rect, {0.1f, 0.1f, 0.12f, 1});
      }
    }
  } else {
    // Forgotten while no overlay is shown, so the next ad measures its own length instead of
    // inheriting a longer one.
    adCountdown_ = 0;
  }
}

// ---------------------------------------------------------------- finish

void SceneCollector::Finish(FrameData& out) {
  // Sorts each primitive kind by itself, as the kinds are kept in separate batches. Squared
  // distances give the same order as true ones without the square root.
  for (MeshBatch& b : out.transparent) {
    auto& v = b.others;
    if (v.size() < 2) continue;
    sortScratch_.clear();
    for (size_t i = 0; i < v.size(); ++i) {
      Vector3 p{v[i].rows[3], v[i].rows[7], v[i].rows[11]};
      sortScratch_.emplace_back((p - cameraPos_).SqrMagnitude(), i);
    }
    std::sort(sortScratch_.begin(), sortScratch_.end(), [](const auto& a, const auto& b) { return a.first > b.first; });
    // The instances are picked from a copy, because reordering in place would overwrite entries
    // still to be read.
    sortTmp_.assign(v.begin(), v.end());
    for (size_t i = 0; i < v.size(); ++i) v[i] = sortTmp_[sortScratch_[i].second];
  }
}

}  // namespace bf
