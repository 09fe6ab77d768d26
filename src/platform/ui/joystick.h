// The on-screen floating joystick: its base appears where the finger lands and the handle
// follows the finger inside the base's radius.
//
// Direction() is x to the right and y up, of length at most 1, and zero while untouched. Touches
// arrive from Input (those that no UI element took); the front end's keyboard and the console's
// `stick` command hold the virtual stick, which the joystick treats as one more finger.
//
// Lifting the finger hides the base and zeroes the input, then, when disableOnPointerUp is set,
// calls DisableInput. DisableInput zeroes the input, centres the handle, disables the component
// (it ignores touches until enabled again) and, when zoomCallback is set, raises
// OnInputDisableEvent with true. Enabling the joystick clears disableOnPointerUp.
#pragma once

#include <type_traits>

#include "platform/base/event.h"
#include "platform/base/math.h"
#include "platform/scene/object.h"

namespace bf {

class RectTransform;
class World;

class FloatingJoystick : public Component {
 public:
  static constexpr int kNoPointer = -1000;

  // How far, in canvas units, the finger moves from the base for a full push.
  float radius = 80;
  // How far the handle travels, as a fraction of the radius, at a full push (looks only).
  float handleRange = 1;
  // Pushes shorter than this (0..1) read as zero.
  float deadZone = 0;
  // Beyond this push (in radii) the base is dragged after the finger; 0 keeps it where it landed.
  float followThreshold = 0;
  // The drawn base and handle (the handle a child of the base, anchored at its centre); optional.
  Ref<RectTransform> background;
  Ref<RectTransform> handle;

  bool disableOnPointerUp = false;
  bool zoomCallback = false;

  static Event<bool> OnInputDisableEvent;

  Vector2 Direction() const { return input_; }
  float Horizontal() const { return input_.x; }
  float Vertical() const { return input_.y; }

  void DisableInput();

  // State for the renderer and tests, in screen pixels.
  bool isHeld() const { return pointer_ != kNoPointer; }
  bool baseShown() const { return shown_; }
  Vector2 basePosition() const { return base_; }
  Vector2 handlePosition() const;

  // Pointer events. A joystick takes one finger at a time; OnPointerDown answers whether it took
  // this one.
  bool OnPointerDown(int pointerId, Vector2 screen);
  void OnDrag(int pointerId, Vector2 screen);
  void OnPointerUp(int pointerId, Vector2 screen);
  // The virtual stick changed (Input calls every enabled joystick).
  void OnVirtualStick(Vector2 direction, bool held);

  // Whether a touch here belongs to this joystick: inside its own rectangle when its object has
  // one, anywhere otherwise.
  bool ContainsScreenPoint(Vector2 screen) const;
  // The first enabled joystick of world that is free and covers the point.
  static FloatingJoystick* FindForTouch(const World& world, Vector2 screen);
  // Calls fn(FloatingJoystick*) for every enabled joystick (every world when null).
  template <class F>
  static void ForEachEnabled(const World* world, F&& fn);

  void OnEnable() override;
  void OnDisable() override;

 private:
  static constexpr int kVirtualPointer = -1001;

  float PixelsPerUnit() const;
  void Press(int pointer, Vector2 screen);
  void MoveTo(Vector2 screen);
  void SetInput(Vector2 raw);
  void PointerUp();
  void PlaceVisuals();
  void ShowBase(bool shown);
  Vector2 RestPosition() const;
  static void EachEnabled(const World* world, void (*fn)(FloatingJoystick*, void*), void* ctx);

  Vector2 input_;
  Vector2 base_;
  int pointer_ = kNoPointer;
  bool shown_ = false;
};

template <class F>
void FloatingJoystick::ForEachEnabled(const World* world, F&& fn) {
  using Fn = std::remove_reference_t<F>;
  EachEnabled(
      world, [](FloatingJoystick* j, void* ctx) { (*static_cast<Fn*>(ctx))(j); },
      const_cast<void*>(static_cast<const void*>(&fn)));
}

}  // namespace bf
