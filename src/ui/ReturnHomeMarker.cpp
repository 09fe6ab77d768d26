#include "ui/ReturnHomeMarker.h"

#include <cmath>

#include "platform/scene/camera.h"
#include "platform/scene/registry.h"
#include "platform/ui/graphic.h"
#include "platform/ui/rect.h"

namespace bf {

BF_REGISTER_COMPONENT(ReturnHomeMarker) {
  r.Field("homeIcon", &ReturnHomeMarker::homeIcon);
  r.Field("arrow", &ReturnHomeMarker::arrow);
  r.Field("target", &ReturnHomeMarker::target);
  r.Field("isActive", &ReturnHomeMarker::isActive);
  r.Callable("SetMarkerTo", [](ReturnHomeMarker& m, bool isEnabled) {
    m.SetMarkerTo(isEnabled);
    return m.isActive ? "on" : "off";
  });
  r.Callable("SetHomeIcon", [](ReturnHomeMarker& m, const std::string& sprite) {
    m.SetHomeIcon(sprite);
    return sprite;
  });
}

void ReturnHomeMarker::Awake() {
  mainCamera = Camera::main();
  isActive = true;
  if (RectTransform* icon = homeIcon.get()) {
    icon->gameObject()->SetActive(false);
    home = icon->GetComponent<Image>();
  }
}

void ReturnHomeMarker::SetMarkerTo(bool isEnabled) {
  if (RectTransform* icon = homeIcon.get()) icon->gameObject()->SetActive(isEnabled);
  isActive = isEnabled;
}

void ReturnHomeMarker::SetHomeIcon(const std::string& sprite) {
  if (Image* image = home.get()) image->sprite = sprite;
  // Icons are drawn from shapes, so an icon may carry a picture for each sprite it can take: the
  // children named after them. The one of this sprite shows; the arrow is no picture.
  RectTransform* icon = homeIcon.get();
  if (!icon) return;
  const Transform* pointer = arrow ? arrow->transform() : nullptr;
  for (Transform* child : icon->transform()->children())
    if (child != pointer) child->gameObject()->SetActive(child->gameObject()->name == sprite);
}

void ReturnHomeMarker::OnDisable() { isActive = false; }

void ReturnHomeMarker::Update() {
  if (!isActive || !target) return;
  // The camera may come alive after the marker does.
  if (!mainCamera) mainCamera = Camera::main();
  PlaceIcon();
}

void ReturnHomeMarker::PlaceIcon() {
  Camera* cam = mainCamera.get();
  RectTransform* icon = homeIcon.get();
  if (!cam || !icon) return;

  Vector3 c, scale;
  Quaternion camRot;
  cam->transform()->GetWorldPose(c, camRot, scale);
  const Vector3 goal = target->transform()->position();
  Placed now{c, goal, icon->transform()->localPosition(), camRot, Screen::width(), Screen::height(), true};
  if (now == placed_) return;
  const Vector3 f = camRot * Vector3::forward();

  // Far behind the camera a straight projection would land mirrored through the centre; project
  // the point opposite the target on a plane turned a quarter about x instead, and mirror back.
  const bool behind = goal.z < c.z - kBehindDepth;
  Plane plane;
  Ray ray;
  float sign = 1.0f;
  if (behind) {
    const Vector3 n = Quaternion::Euler(90, 0, 0) * f;
    plane = Plane(n, c - n * kPlaneDistance);
    ray = {c, (c - goal).Normalized()};
    sign = -1.0f;
  } else {
    plane = Plane(f, c + f * kPlaneDistance);
    ray = {c, (goal - c).Normalized()};
  }
  float enter = 0;
  placed_.valid = false;
  if (!plane.Raycast(ray, enter)) return;

  const Vector3 p = cam->WorldToScreenPoint(ray.GetPoint(enter));
  const float w = static_cast<float>(Screen::width());
  const float h = static_cast<float>(Screen::height());
  float x = Mathf::Clamp(p.x, kBoxMin * w, kBoxMax * w);
  float y = Mathf::Clamp(p.y, kBoxMin * h, kBoxMax * h);
  if (behind) {
    x = w - x;
    y = h - y;
  }
  icon->SetPosition({x, y, kIconDepth});

  const Vector3 d = Vector3(p.x - x, p.y - y, 0).Normalized() * sign;
  Image* image = home.get();
  if (d != Vector3::zero()) {
    if (RectTransform* a = arrow.get()) {
      // A turn about the screen's z that brings the arrow's up onto d.
      a->transform()->SetRotation(Quaternion::Euler(0, 0, std::atan2(-d.x, d.y) * Mathf::Rad2Deg));
      a->gameObject()->SetActive(true);
    }
    if (image) image->color = Color::white();
  } else {
    if (RectTransform* a = arrow.get()) a->gameObject()->SetActive(false);
    if (image) image->color.a = kInsideAlpha;
  }
  now.icon = icon->transform()->localPosition();
  placed_ = now;
}

}  // namespace bf
