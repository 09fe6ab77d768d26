/*
 * Tracks the active touches and the virtual stick in one process-wide state, and routes each touch
 * to the UI or a joystick. TouchDown picks the target once, UI before joystick, and later moves
 * and the release go to that target wherever the finger is. Every way a touch ends, apart from
 * Reset, runs through EndTouch, which releases the button or joystick and clicks only on a real
 * TouchUp. The listener hears each call first, with the raw arguments, even for touches that are
 * then ignored.
 */
#include "platform/ui/input.h"

#include <cmath>

#include "platform/scene/world.h"
#include "platform/ui/joystick.h"
#include "platform/ui/ui.h"

namespace bf {

namespace {

// The first count entries of touches are the live ones, packed without gaps in the order they
// began.
struct InputState {
  Touch touches[Input::kMaxTouches];
  int count = 0;
  Vector2 stick;
  bool stickHeld = false;
  InputListener* listener = nullptr;
};

InputState& State() {
  static InputState s;
  return s;
}

int IndexOf(int id) {
  InputState& s = State();
  for (int i = 0; i < s.count; ++i)
    if (s.touches[i].id == id) return i;
  return -1;
}

void RemoveAt(int index) {
  InputState& s = State();
  for (int i = index; i + 1 < s.count; ++i) s.touches[i] = s.touches[i + 1];
  --s.count;
  // Clears the freed slot, so no stale id or object reference stays behind the live range.
  s.touches[s.count] = Touch{};
}

Button* ButtonOf(const Touch& t) {
  GameObject* go = t.object.get();
  return go ? go->GetComponent<Button>() : nullptr;
}

FloatingJoystick* JoystickOf(const Touch& t) {
  GameObject* go = t.object.get();
  return go ? go->GetComponent<FloatingJoystick>() : nullptr;
}

bool OverButton(const Button* b, Vector2 screen) {
  const auto* rt = b->GetComponent<RectTransform>();
  return rt && rt->ContainsScreenPoint(screen);
}

// Whether a click on b can land now: what the press tested, again at release.
bool Clickable(Button* b) {
  return b->IsInteractable() && UIGroup::EffectiveAlpha(b->gameObject()) > 0 &&
         UIGroup::BlocksRaycasts(b->gameObject());
}

// Sets clicked to true when a click is made and otherwise leaves it alone, so callers start it at
// false.
void EndTouch(int index, Vector2 screen, bool allowClick, bool& clicked) {
  // Copied and removed before anything is notified: a click handler that looks up or cancels
  // touches no longer finds this one, and it cannot end twice.
  Touch t = State().touches[index];
  RemoveAt(index);
  t.position = screen;
  switch (t.target) {
    case TouchTarget::Button:
      if (Button* b = ButtonOf(t)) {
        b->SetPressed(false);
        if (allowClick && Clickable(b) && b->world()) {
          UIHit hit;
          // Being inside the rectangle is not enough: something that now covers the button, such
          // as a popup opened during the press, takes the hit and prevents the click.
          if (RaycastUI(*b->world(), screen, hit) && hit.button == b) {
            clicked = true;
            b->Click();
          }
        }
      }
      break;
    case TouchTarget::Joystick:
      if (FloatingJoystick* j = JoystickOf(t)) j->OnPointerUp(t.id, screen);
      break;
    default:
      break;
  }
}

}  // namespace

TouchTarget Input::TouchDown(int id, Vector2 screen, World* world) {
  InputState& s = State();
  if (s.listener) s.listener->OnTouchDown(id, screen);
  // An id that is already down has missed its release, so the old touch ends without a click
  // before the new one takes a slot.
  if (int i = IndexOf(id); i >= 0) {
    bool clicked = false;
    EndTouch(i, s.touches[i].position, false, clicked);
  }
  if (s.count >= kMaxTouches) return TouchTarget::None;
  if (!world) world = World::CurrentOrNull();

  Touch& t = s.touches[s.count++];
  t = Touch{};
  t.id = id;
  t.position = t.startPosition = screen;
  if (!world) return t.target;

  UIHit hit;
  if (RaycastUI(*world, screen, hit)) {
    if (hit.button && Clickable(hit.button)) {
      t.target = TouchTarget::Button;
      t.object = hit.button->gameObject();
      hit.button->SetPressed(true);
    } else {
      // A graphic without a clickable button still claims the touch, which keeps it from reaching
      // the joystick below.
      t.target = TouchTarget::Blocked;
      t.object = hit.object;
    }
    return t.target;
  }
  // A touch that no joystick accepts keeps its slot and default target, so it can still be found
  // and counted until it ends.
  if (FloatingJoystick* j = FloatingJoystick::FindForTouch(*world, screen); j && j->OnPointerDown(id, screen)) {
    t.target = TouchTarget::Joystick;
    t.object = j->gameObject();
  }
  return t.target;
}

void Input::TouchMove(int id, Vector2 screen) {
  if (InputListener* l = State().listener) l->OnTouchMove(id, screen);
  int i = IndexOf(id);
  if (i < 0) return;
  Touch& t = State().touches[i];
  t.position = screen;
  switch (t.target) {
    case TouchTarget::Button:
      // Sliding off lifts the pressed look and sliding back restores it; the touch stays with this
      // button throughout.
      if (Button* b = ButtonOf(t)) b->SetPressed(OverButton(b, screen));
      break;
    case TouchTarget::Joystick:
      if (FloatingJoystick* j = JoystickOf(t)) j->OnDrag(id, screen);
      break;
    default:
      break;
  }
}

bool Input::TouchUp(int id, Vector2 screen) {
  if (InputListener* l = State().listener) l->OnTouchUp(id, screen);
  int i = IndexOf(id);
  if (i < 0) return false;
  bool clicked = false;
  EndTouch(i, screen, true, clicked);
  return clicked;
}

void Input::CancelAll() {
  if (InputListener* l = State().listener) l->OnCancelAll();
  // Ends the last touch first, so no removal has to shift the others.
  bool clicked = false;
  while (State().count > 0) EndTouch(State().count - 1, State().touches[State().count - 1].position, false, clicked);
}

void Input::SetVirtualStick(Vector2 direction, bool held) {
  InputState& s = State();
  if (s.listener) s.listener->OnVirtualStick(direction, held);
  float len = direction.Magnitude();
  // Only shortens: (3, 4) has length 5 and becomes (0.6, 0.8), while (0.3, 0.4) keeps its half
  // strength.
  if (len > 1) direction = direction / len;
  s.stick = held ? direction : Vector2();
  s.stickHeld = held;
  FloatingJoystick::ForEachEnabled(nullptr, [&](FloatingJoystick* j) { j->OnVirtualStick(s.stick, held); });
}

Vector2 Input::virtualStick() { return State().stick; }
bool Input::virtualStickHeld() { return State().stickHeld; }

Vector2 Input::KeyDirection(bool left, bool right, bool up, bool down) {
  Vector2 d{(right ? 1.0f : 0.0f) - (left ? 1.0f : 0.0f), (up ? 1.0f : 0.0f) - (down ? 1.0f : 0.0f)};
  float len = d.Magnitude();
  // Right and up give (1, 1), scaled to about (0.71, 0.71) so diagonals are no faster; opposite
  // keys cancel to zero, which is returned undivided.
  return len > 0 ? d / len : d;
}

int Input::touchCount() { return State().count; }
// The index is not checked; it must lie in 0..touchCount() - 1 to name a live touch.
const Touch& Input::GetTouch(int index) { return State().touches[index]; }

const Touch* Input::FindTouch(int id) {
  int i = IndexOf(id);
  // Points into the packed array, so once a touch ends the same pointer may show a different one.
  return i >= 0 ? &State().touches[i] : nullptr;
}

// Forgets touches and stick without telling buttons or joysticks, unlike CancelAll, and keeps the
// listener.
void Input::Reset() {
  InputState& s = State();
  for (Touch& t : s.touches) t = Touch{};
  s.count = 0;
  s.stick = {};
  s.stickHeld = false;
}

void Input::SetListener(InputListener* listener) { State().listener = listener; }

}  // namespace bf
