/*
 * Turns the position of one pointer into a steering direction and moves the drawn base and handle
 * to match. A press puts the base under the finger, each move measures the finger's offset from
 * the base in radii, and SetInput applies the dead zone and the length limit. pointer_ records who
 * holds the stick: a finger's id, kVirtualPointer or kNoPointer; drags and lifts with any other id
 * are dropped. Enabling adds the joystick to a shared list, where FindForTouch looks for one to
 * take a new touch, and disabling removes it.
 */
#include "platform/ui/joystick.h"

#include "platform/scene/camera.h"
#include "platform/scene/enabled_list.h"
#include "platform/scene/registry.h"
#include "platform/scene/world.h"
#include "platform/ui/canvas.h"
#include "platform/ui/input.h"
#include "platform/ui/rect.h"

namespace bf {

Event<bool> FloatingJoystick::OnInputDisableEvent;

namespace {

// Built on the first call, so it does not depend on the order in which static objects of different
// files are set up.
EnabledList<FloatingJoystick>& Joysticks() {
  static EnabledList<FloatingJoystick> list;
  return list;
}

}  // namespace

void FloatingJoystick::EachEnabled(const World* world, void (*fn)(FloatingJoystick*, void*), void* ctx) {
  Joysticks().ForEach(world, [fn, ctx](FloatingJoystick* j) {
    fn(j, ctx);
    return true;
  });
}

FloatingJoystick* FloatingJoystick::FindForTouch(const World& world, Vector2 screen) {
  FloatingJoystick* found = nullptr;
  Joysticks().ForEach(&world, [&](FloatingJoystick* j) {
    // A joystick held only by the virtual stick still counts as free, because OnPointerDown lets a
    // finger take it over.
    bool fingerOn = j->pointer_ != kNoPointer && j->pointer_ != kVirtualPointer;
    if (!j->isActiveAndEnabled() || fingerOn || !j->ContainsScreenPoint(screen)) return true;
    found = j;
    return false;
  });
  return found;
}

bool FloatingJoystick::ContainsScreenPoint(Vector2 screen) const {
  const auto* rt = GetComponent<RectTransform>();
  return !rt || rt->ContainsScreenPoint(screen);
}

float FloatingJoystick::PixelsPerUnit() const {
  const auto* c = gameObject()->GetComponentInParent<Canvas>(true);
  return c ? c->scaleFactor() : 1.0f;
}

// Where the base goes when keys steer, as they have no landing point: the drawn base, else the
// middle of the joystick's own rectangle, else low on the screen, at (960, 270) for 1920 x 1080.
Vector2 FloatingJoystick::RestPosition() const {
  if (const RectTransform* b = background.get()) {
    Vector3 p = b->transform()->position();
    return {p.x, p.y};
  }
  if (const auto* rt = GetComponent<RectTransform>()) {
    Vector3 p = rt->transform()->TransformPoint({rt->rect().center().x, rt->rect().center().y, 0});
    return {p.x, p.y};
  }
  return {static_cast<float>(Screen::width()) * 0.5f, static_cast<float>(Screen::height()) * 0.25f};
}

Vector2 FloatingJoystick::handlePosition() const { return base_ + input_ * (radius * handleRange * PixelsPerUnit()); }

void FloatingJoystick::SetInput(Vector2 raw) {
  float len = raw.Magnitude();
  // The dead zone cuts without rescaling: with 0.2, a push of 0.2 reads as zero and one of 0.3
  // stays 0.3.
  if (len <= deadZone || len == 0) {
    input_ = {};
    return;
  }
  if (len > 1) raw = raw / len;
  // Rounding can leave a normalised vector a hair over 1; the contract is "at most 1".
  while (raw.SqrMagnitude() > 1.0f) raw = raw * 0.9999999f;
  input_ = raw;
}

void FloatingJoystick::ShowBase(bool shown) {
  shown_ = shown;
  // A background on the joystick's own object is left active, since hiding it would switch off the
  // joystick as well.
  if (RectTransform* b = background.get(); b && b->gameObject() != gameObject()) b->gameObject()->SetActive(shown);
}

void FloatingJoystick::PlaceVisuals() {
  if (RectTransform* b = background.get(); b && shown_) {
    Vector3 at = b->transform()->position();
    b->SetPosition({base_.x, base_.y, at.z});
  }
  // In canvas units, so without PixelsPerUnit, unlike handlePosition, which answers in pixels.
  if (RectTransform* h = handle.get()) h->SetAnchoredPosition(input_ * (radius * handleRange));
}

void FloatingJoystick::MoveTo(Vector2 screen) {
  float unit = radius * PixelsPerUnit();
  // With no radius or scale there is nothing to divide by, so the push reads as zero.
  if (unit <= 0) {
    input_ = {};
    return;
  }
  Vector2 offset = (screen - base_) / unit;
  float len = offset.Magnitude();
  // The base moves just far enough to leave the finger at the threshold. With a unit of 160 pixels
  // and a threshold of 1, a finger 240 pixels away is at 1.5, so the base moves 80 and the offset
  // becomes 1.
  if (followThreshold > 0 && len > followThreshold) {
    base_ += offset / len * ((len - followThreshold) * unit);
    offset = (screen - base_) / unit;
  }
  SetInput(offset);
  PlaceVisuals();
}

void FloatingJoystick::Press(int pointer, Vector2 screen) {
  pointer_ = pointer;
  base_ = screen;
  input_ = {};
  // Must come before MoveTo, because PlaceVisuals moves the base only while it is shown.
  ShowBase(true);
  MoveTo(screen);
}

void FloatingJoystick::PointerUp() {
  pointer_ = kNoPointer;
  ShowBase(false);
  input_ = {};
  PlaceVisuals();
  if (disableOnPointerUp) DisableInput();
}

bool FloatingJoystick::OnPointerDown(int pointerId, Vector2 screen) {
  if (!isActiveAndEnabled()) return false;
  if (pointer_ != kNoPointer && pointer_ != kVirtualPointer) return false;
  // A finger takes over from the virtual stick without a lift in between.
  Press(pointerId, screen);
  return true;
}

void FloatingJoystick::OnDrag(int pointerId, Vector2 screen) {
  if (pointerId != pointer_ || !isActiveAndEnabled()) return;
  MoveTo(screen);
}

void FloatingJoystick::OnPointerUp(int pointerId, Vector2 /*screen*/) {
  if (pointerId != pointer_ || !isActiveAndEnabled()) return;
  PointerUp();
}

void FloatingJoystick::OnVirtualStick(Vector2 direction, bool held) {
  if (!isActiveAndEnabled()) return;
  if (pointer_ != kNoPointer && pointer_ != kVirtualPointer) return;  // a finger wins
  if (!held) {
    if (pointer_ == kVirtualPointer) PointerUp();
    return;
  }
  // The base is placed only when the keys first take hold; later changes of direction leave it
  // there.
  if (pointer_ == kNoPointer) {
    pointer_ = kVirtualPointer;
    base_ = RestPosition();
    ShowBase(true);
  }
  // The direction is already in radii, so it skips MoveTo and never drags the base.
  SetInput(direction);
  PlaceVisuals();
}

void FloatingJoystick::DisableInput() {
  input_ = {};
  PlaceVisuals();
  SetEnabled(false);
  // Raised last, so listeners find the input at zero and the component already disabled.
  if (zoomCallback) OnInputDisableEvent.Raise(true);
}

void FloatingJoystick::OnEnable() {
  // A caller that wants the stick to switch off at the next lift must set this after enabling it.
  disableOnPointerUp = false;
  Joysticks().Add(this);
  pointer_ = kNoPointer;
  input_ = {};
  ShowBase(false);
  PlaceVisuals();
  // Keys still held when the stick comes back steer at once.
  if (Input::virtualStickHeld()) OnVirtualStick(Input::virtualStick(), true);
}

void FloatingJoystick::OnDisable() {
  Joysticks().Remove(this);
  // A finger still down is forgotten here, so its later drags and lift no longer match, even if
  // the joystick is enabled again meanwhile.
  pointer_ = kNoPointer;
  input_ = {};
  shown_ = false;
  // Only a disabled component hides its base; a deactivated object hides it with itself.
  if (gameObject()->activeInHierarchy()) ShowBase(false);
}

BF_REGISTER_COMPONENT(FloatingJoystick) {
  r.Field("radius", &FloatingJoystick::radius);
  r.Field("handleRange", &FloatingJoystick::handleRange);
  r.Field("deadZone", &FloatingJoystick::deadZone);
  r.Field("followThreshold", &FloatingJoystick::followThreshold);
  r.Field("background", &FloatingJoystick::background);
  r.Field("handle", &FloatingJoystick::handle);
  r.Field("disableOnPointerUp", &FloatingJoystick::disableOnPointerUp);
  r.Field("zoomCallback", &FloatingJoystick::zoomCallback);
  r.Callable("DisableInput", [](FloatingJoystick& j) {
    j.DisableInput();
    return "input disabled";
  });
}

}  // namespace bf
