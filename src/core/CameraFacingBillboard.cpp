#include "core/CameraFacingBillboard.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "platform/scene/camera.h"
#include "platform/scene/registry.h"
#include "platform/ui/rect.h"

namespace bf {

BF_REGISTER_COMPONENT(CameraFacingBillboard) {
  r.Field("m_Camera", &CameraFacingBillboard::m_Camera);
  r.Field("keepOnScreen", &CameraFacingBillboard::keepOnScreen);
}

void CameraFacingBillboard::Awake() {
  if (!m_Camera) m_Camera = Camera::main();
}

namespace {

// The turn a billboard takes from a camera's rotation: every label of the level asks with the
// same rotation in a frame, so the angles are worked out once for it.
Quaternion FacingOf(const Quaternion& cameraRotation) {
  static Quaternion lastCamera{0, 0, 0, 0}, facing;
  if (!(cameraRotation == lastCamera)) {
    lastCamera = cameraRotation;
    facing = Quaternion::Euler(cameraRotation.EulerAngles());
  }
  return facing;
}

}  // namespace

void CameraFacingBillboard::LateUpdate() {
  if (!m_Camera) m_Camera = Camera::main();
  Camera* cam = m_Camera.get();
  if (!cam) return;
  turn_.Apply(*transform(), FacingOf(cam->transform()->rotation()));
  if (keepOnScreen) KeepOnScreen(*cam);
}

bool CameraFacingBillboard::Placed::operator==(const Placed& o) const {
  // Bits, not values: the same bits give the same place again.
  auto same = [](float a, float b) { return std::memcmp(&a, &b, sizeof a) == 0; };
  return camera == o.camera && cameraStamp == o.cameraStamp && ownStamp == o.ownStamp &&
         same(fieldOfView, o.fieldOfView) && same(nearClipPlane, o.nearClipPlane) && width == o.width &&
         height == o.height && same(rect.x, o.rect.x) && same(rect.y, o.rect.y) && same(rect.width, o.rect.width) &&
         same(rect.height, o.rect.height);
}

CameraFacingBillboard::Placed CameraFacingBillboard::Inputs(const Camera& cam, const Rect& rect) const {
  Placed p;
  p.camera = &cam;
  p.cameraStamp = cam.transform()->ChainStamp();
  p.ownStamp = transform()->ChainStamp();
  p.fieldOfView = cam.fieldOfView;
  p.nearClipPlane = cam.nearClipPlane;
  p.width = Screen::width();
  p.height = Screen::height();
  p.rect = rect;
  return p;
}

void CameraFacingBillboard::KeepOnScreen(const Camera& cam) {
  const RectTransform* rt = GetComponent<RectTransform>();
  if (!rt) return;
  Transform* t = transform();
  if (!hasRest_) {
    restLocal_ = t->localPosition();
    hasRest_ = true;
  }
  // Most labels and the camera stand still: when nothing the place depends on moved since the
  // last placing, the label is still where that placing put it.
  if (Inputs(cam, rt->rect()) == placed_) return;
  Place(cam, *rt);
  placed_ = Inputs(cam, rt->rect());
}

void CameraFacingBillboard::Place(const Camera& cam, const RectTransform& rt) {
  Transform* t = transform();
  t->SetLocalPosition(restLocal_);
  const Vector3 anchor = cam.WorldToScreenPoint(t->position());
  const float w = static_cast<float>(Screen::width()), h = static_cast<float>(Screen::height());
  // Only a place in view is kept in view; one off screen or behind the camera is left alone.
  if (anchor.z <= cam.nearClipPlane || anchor.x < 0 || anchor.x > w || anchor.y < 0 || anchor.y > h) return;

  Vector3 corners[4];
  rt.GetWorldCorners(corners);
  float x0 = w, x1 = 0, y0 = h, y1 = 0;
  for (const Vector3& c : corners) {
    const Vector3 s = cam.WorldToScreenPoint(c);
    if (s.z <= cam.nearClipPlane) return;
    x0 = std::min(x0, s.x), x1 = std::max(x1, s.x);
    y0 = std::min(y0, s.y), y1 = std::max(y1, s.y);
  }
  auto shift = [](float lo, float hi, float size) {
    const float min = kScreenMargin, max = size - kScreenMargin;
    if (hi - lo > max - min) return (min + max) * 0.5f - (lo + hi) * 0.5f;  // wider than the screen: centred
    if (lo < min) return min - lo;
    if (hi > max) return max - hi;
    return 0.0f;
  };
  const float dx = shift(x0, x1, w), dy = shift(y0, y1, h);
  if (dx == 0 && dy == 0) return;
  // Pixels to world units at the label's depth, along the camera's own right and up.
  const float unitsPerPixel = 2 * anchor.z * std::tan(cam.fieldOfView * 0.5f * Mathf::Deg2Rad) / h;
  const Quaternion r = cam.transform()->rotation();
  t->SetPosition(t->position() + (r * Vector3::right()) * (dx * unitsPerPixel) +
                 (r * Vector3::up()) * (dy * unitsPerPixel));
}

}  // namespace bf
