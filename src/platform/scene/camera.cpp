/*
 * Holds the screen size and safe area and converts points between world, viewport and pixel
 * coordinates for perspective cameras. Enabling a camera puts it on a shared list, which the
 * search for the main camera walks. The pixel conversions only scale the input or result of the
 * viewport ones, and these share one cached tangent with the projection matrix. The aspect is read
 * from the screen size on each call, so a resize takes effect at the next projection.
 */
#include "platform/scene/camera.h"

#include <cmath>
#include <cstring>

#include "platform/scene/enabled_list.h"
#include "platform/scene/registry.h"
#include "platform/scene/world.h"

namespace bf {

namespace {

int g_width = 540;
int g_height = 960;
Rect g_safeArea{0, 0, 540, 960};

EnabledList<Camera>& Cameras() {
  static EnabledList<Camera> list;
  return list;
}

}  // namespace

// ---------------------------------------------------------------- plane

Plane::Plane(const Vector3& inNormal, const Vector3& point)
    : normal(inNormal.Normalized()), distance(-Vector3::Dot(normal, point)) {}

// Solves Dot(origin + direction * enter, normal) + distance = 0 for enter. With normal (0, 1, 0),
// distance 0 and a ray pointing straight down from y = 10, along is -1, toPlane is -10 and enter
// is 10. From y = -10 enter becomes -10 and the result is false.
bool Plane::Raycast(const Ray& ray, float& enter) const {
  float along = Vector3::Dot(ray.direction, normal);
  float toPlane = -Vector3::Dot(ray.origin, normal) - distance;
  if (std::fabs(along) < 1e-7f) {
    enter = 0;
    return false;
  }
  enter = toPlane / along;
  return enter > 0;
}

// ---------------------------------------------------------------- screen

int Screen::width() { return g_width; }
int Screen::height() { return g_height; }

void Screen::SetSize(int width, int height) {
  // At least one pixel each way keeps aspect() and the divisions by width and height off zero.
  g_width = width > 1 ? width : 1;
  g_height = height > 1 ? height : 1;
  g_safeArea = Rect(0, 0, static_cast<float>(g_width), static_cast<float>(g_height));
}

Rect Screen::safeArea() { return g_safeArea; }
void Screen::SetSafeArea(const Rect& area) { g_safeArea = area; }

// ---------------------------------------------------------------- camera

Camera* Camera::main() {
  World* w = World::CurrentOrNull();
  return w ? main(*w) : nullptr;
}

// The list is in enable order, so a camera that is disabled and enabled again goes behind the
// others.
Camera* Camera::main(const World& world) {
  Camera* first = nullptr;
  Camera* tagged = nullptr;
  Cameras().ForEach(&world, [&](Camera* c) {
    if (!c->isActiveAndEnabled()) return true;
    if (!first) first = c;
    if (c->gameObject()->CompareTag("MainCamera")) {
      tagged = c;
      return false;
    }
    return true;
  });
  return tagged ? tagged : first;
}

void Camera::OnEnable() { Cameras().Add(this); }
void Camera::OnDisable() { Cameras().Remove(this); }

float Camera::aspect() const { return static_cast<float>(Screen::width()) / static_cast<float>(Screen::height()); }

// Every projection asks for it (labels project several points a frame); the tangent is worked
// out again only when the field of view changes.
float Camera::TanHalfFov() const {
  // Bytes are compared, so the NAN that tanOfFov_ starts with differs from an ordinary angle and
  // the first call works out the tangent. A direct write to fieldOfView needs no setter for the
  // same reason.
  if (std::memcmp(&fieldOfView, &tanOfFov_, sizeof fieldOfView) != 0) {
    tanHalfFov_ = std::tan(fieldOfView * 0.5f * Mathf::Deg2Rad);
    tanOfFov_ = fieldOfView;
  }
  return tanHalfFov_;
}

Vector3 Camera::WorldToViewportPoint(const Vector3& world) const {
  const Transform* t = transform();
  Vector3 v = Quaternion::Inverse(t->rotation()) * (world - t->position());
  float depth = v.z;
  // A point exactly in the camera's plane has no projection; keep the numbers finite.
  float w = std::fabs(depth) < 1e-6f ? (depth < 0 ? -1e-6f : 1e-6f) : depth;
  float tanHalf = TanHalfFov();
  float nx = v.x / (w * tanHalf * aspect());
  float ny = v.y / (w * tanHalf);
  // With a 90 degree field of view and an aspect of 0.5625, the camera-space point (5.625, 5, 10)
  // gives nx = 1 and ny = 0.5, so the result is (1, 0.75, 10). The true depth is returned, not the
  // substitute divisor.
  return {0.5f + 0.5f * nx, 0.5f + 0.5f * ny, depth};
}

Vector3 Camera::WorldToScreenPoint(const Vector3& world) const {
  Vector3 vp = WorldToViewportPoint(world);
  return {vp.x * static_cast<float>(Screen::width()), vp.y * static_cast<float>(Screen::height()), vp.z};
}

Vector3 Camera::ViewportToWorldPoint(const Vector3& viewport) const {
  float tanHalf = TanHalfFov();
  float z = viewport.z;
  // Undoes WorldToViewportPoint: 0..1 becomes -1..1, then grows with depth. At z = 0 every
  // viewport point lands on the camera's position.
  Vector3 local{(viewport.x * 2 - 1) * tanHalf * aspect() * z, (viewport.y * 2 - 1) * tanHalf * z, z};
  const Transform* t = transform();
  return t->position() + t->rotation() * local;
}

Vector3 Camera::ScreenToWorldPoint(const Vector3& screen) const {
  return ViewportToWorldPoint(
      {screen.x / static_cast<float>(Screen::width()), screen.y / static_cast<float>(Screen::height()), screen.z});
}

Ray Camera::ViewportPointToRay(Vector2 viewport) const {
  float tanHalf = TanHalfFov();
  Vector3 local{(viewport.x * 2 - 1) * tanHalf * aspect(), (viewport.y * 2 - 1) * tanHalf, 1.0f};
  const Transform* t = transform();
  Quaternion rot = t->rotation();
  Ray ray;
  // local has z = 1, so scaling it by nearClipPlane lands exactly on the near plane. Scaling the
  // normalized direction instead would fall short of it away from the centre.
  ray.origin = t->position() + rot * (local * nearClipPlane);
  ray.direction = (rot * local).Normalized();
  return ray;
}

Ray Camera::ScreenPointToRay(Vector2 screen) const {
  return ViewportPointToRay(
      {screen.x / static_cast<float>(Screen::width()), screen.y / static_cast<float>(Screen::height())});
}

void Camera::ViewMatrix(float out[16]) const {
  const Transform* t = transform();
  Quaternion inv = Quaternion::Inverse(t->rotation());
  // Rows of the world-to-camera rotation are the images of the basis vectors' columns; the eye
  // space of the renderer looks down -z, so the third row is negated.
  Vector3 c0 = inv * Vector3::right();
  Vector3 c1 = inv * Vector3::up();
  Vector3 c2 = inv * Vector3::forward();
  const float flip[3] = {1, 1, -1};
  Vector3 pos = t->position();
  // The translation is the negated, rotated position, which sends the camera's own position to the
  // eye-space origin.
  Vector3 tr = inv * pos;
  for (int r = 0; r < 3; ++r) {
    out[0 * 4 + r] = c0[r] * flip[r];
    out[1 * 4 + r] = c1[r] * flip[r];
    out[2 * 4 + r] = c2[r] * flip[r];
    out[3 * 4 + r] = -tr[r] * flip[r];
  }
  out[3] = out[7] = out[11] = 0;
  out[15] = 1;
}

void Camera::ProjectionMatrix(float out[16]) const {
  for (int i = 0; i < 16; ++i) out[i] = 0;
  float f = 1.0f / TanHalfFov();
  float n = nearClipPlane, fa = farClipPlane;
  out[0] = f / aspect();
  out[5] = f;
  // Together with out[14] this maps eye z = -n to clip depth -1 and z = -fa to 1 after the divide.
  // The two planes must differ, or the divisor is zero.
  out[10] = (fa + n) / (n - fa);
  // Makes clip w equal to -z in eye space, the same forward depth that WorldToViewportPoint
  // divides by.
  out[11] = -1;
  out[14] = 2 * fa * n / (n - fa);
}

BF_REGISTER_COMPONENT(Camera) {
  r.Field("fieldOfView", &Camera::fieldOfView);
  r.Field("nearClipPlane", &Camera::nearClipPlane);
  r.Field("farClipPlane", &Camera::farClipPlane);
  r.Field("backgroundColor", &Camera::backgroundColor);
}

}  // namespace bf
