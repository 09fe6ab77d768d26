// Buttons: a rectangle that clicks when a touch that started on it ends on it.
//
// Clicks call the scene's bound calls first (messages by name to an object's components, so a
// close button can call its popup's ClosePopup), then the handlers added at run time. Run-time
// handlers belong to one button: a copy of the button starts without them.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "platform/base/event.h"
#include "platform/base/math.h"
#include "platform/scene/object.h"

namespace bf {

class Graphic;
class Image;

class ClickEvent : public Event<> {
 public:
  ClickEvent() = default;
  ClickEvent(const ClickEvent&) : Event<>() {}
  ClickEvent& operator=(const ClickEvent&) { return *this; }

  // A handler without a target; the returned id removes it.
  std::uintptr_t AddListener(std::function<void()> handler) {
    std::uintptr_t id = ++nextId_;
    Subscribe(this, id, std::move(handler));
    return id;
  }
  void RemoveListener(std::uintptr_t id) { Unsubscribe(this, id); }
  void RemoveAllListeners() { Clear(); }
  void Invoke() const { Raise(); }

 private:
  std::uintptr_t nextId_ = 0;
};

enum class MessageArgType { None, Int, Float, String, Object };

// A click bound in scene data: the message by name and its argument.
struct ButtonCall {
  Ref<GameObject> target;
  std::string message;
  MessageArgType argType = MessageArgType::None;
  int intArg = 0;
  float floatArg = 0;
  std::string stringArg;
  Ref<GameObject> objectArg;
};

enum class ButtonTransition { None, ColorTint, Scale };

class Button : public Component {
 public:
  bool interactable = true;
  std::vector<ButtonCall> onClickCalls;
  ClickEvent onClick;

  // How the button shows its state; the renderer reads CurrentTint and CurrentScale.
  ButtonTransition transition = ButtonTransition::ColorTint;
  Ref<Graphic> targetGraphic;  // empty: the image on the button's own object
  Color normalColor = Color::white();
  Color pressedColor{0.78f, 0.78f, 0.78f, 1};
  Color disabledColor{0.78f, 0.78f, 0.78f, 0.5f};
  float pressedScale = 0.92f;

  // Whether a touch can click it now: its own switch, the component enabled, its object shown
  // and every UI group above it interactable.
  bool IsInteractable() const;
  // Calls the bound calls and the handlers, whatever the state (the game's own code may click).
  void Click();

  bool isPressed() const { return pressed_; }
  void SetPressed(bool pressed) { pressed_ = pressed; }
  Graphic* graphic() const;
  Image* image() const;
  Color CurrentTint() const;
  float CurrentScale() const;

  void OnDisable() override { pressed_ = false; }

 private:
  bool pressed_ = false;
};

}  // namespace bf
