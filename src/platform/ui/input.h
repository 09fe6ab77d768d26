// Touch input. The front end reports fingers (and the mouse, as one more finger) in screen
// pixels, origin bottom-left, y up, as they go down, move and go up; the keyboard's steering
// keys and the console hold a virtual stick.
//
// Routing: a touch that goes down on the UI (the topmost raycast-target graphic or button of the
// screen-space canvases, see RaycastUI) belongs to the UI for its whole life. When that is a
// button that can be clicked (interactable, enabled, shown, every group above it interactable,
// opacity above 0), the button shows pressed while the finger is over it and clicks when the
// finger lifts over the same button; a touch on anything else of the UI does nothing. Only touches
// that land on no UI reach the floating joystick. Events are handled at once, on the game's
// thread, between frames.
#pragma once

#include <cstdint>
#include <string>

#include "platform/base/math.h"
#include "platform/scene/object.h"

namespace bf {

class Button;
class Console;
class FloatingJoystick;
class World;

enum class TouchTarget : uint8_t {
  None,     // nothing took it (no joystick free)
  Button,   // a button that can click
  Blocked,  // UI that is not a clickable button
  Joystick,
};

struct Touch {
  int id = 0;
  Vector2 position;
  Vector2 startPosition;
  TouchTarget target = TouchTarget::None;
  Ref<GameObject> object;  // the button, UI element or joystick object that took it
};

// Sees what the front end and the console hand to Input, as they hand it, before any routing: a
// recording of the run keeps these and a replay hands them back.
class InputListener {
 public:
  virtual void OnTouchDown(int id, Vector2 screen) = 0;
  virtual void OnTouchMove(int id, Vector2 screen) = 0;
  virtual void OnTouchUp(int id, Vector2 screen) = 0;
  virtual void OnCancelAll() = 0;
  virtual void OnVirtualStick(Vector2 direction, bool held) = 0;

 protected:
  ~InputListener() = default;
};

class Input {
 public:
  static constexpr int kMouseId = -1;
  static constexpr int kConsoleTouchId = -2;
  static constexpr int kMaxTouches = 10;  // further fingers are ignored

  // world defaults to the current one. A repeated down for a held id ends the old touch first,
  // without a click.
  static TouchTarget TouchDown(int id, Vector2 screen, World* world = nullptr);
  static void TouchMove(int id, Vector2 screen);
  // Returns true when the touch clicked a button.
  static bool TouchUp(int id, Vector2 screen);
  // Ends every touch without clicks (the window lost focus).
  static void CancelAll();

  // Keyboard steering and scripts: a direction (clamped to length 1) held like a finger on the
  // joystick. Releasing it is a finger lift. The front end calls it when the keys change.
  static void SetVirtualStick(Vector2 direction, bool held);
  static Vector2 virtualStick();
  static bool virtualStickHeld();
  // Arrows or WASD as a direction of length 0 or 1.
  static Vector2 KeyDirection(bool left, bool right, bool up, bool down);

  static int touchCount();
  static const Touch& GetTouch(int index);  // 0 <= index < touchCount()
  static const Touch* FindTouch(int id);

  // Forgets every touch and the virtual stick without telling anyone (a new game, tests).
  static void Reset();

  // One listener at a time (the recorder); null for none. It must outlive its use.
  static void SetListener(InputListener* listener);
};

// Why a tap on the button would not click it now (hidden, disabled, switched off by a group, or
// scaled to nothing), or empty when it would.
std::string WhyNotTappable(const Button& button);

// stick X Y, release, touch X Y, untouch, tap PATH, rect PATH (the corners bottom-left, top-left,
// top-right, bottom-right and the centre, in screen pixels), screen [W H].
void RegisterInputCommands(Console& console, World& world);

}  // namespace bf
