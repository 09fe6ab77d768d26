// What UI rectangles show: images and text labels.
#pragma once

#include <string>

#include "platform/base/math.h"
#include "platform/scene/object.h"

namespace bf {

class Canvas;
class RectTransform;

// Shared by everything drawn on a canvas.
class Graphic : public Component {
 public:
  Color color = Color::white();
  // Whether the graphic catches touches: a touch on it goes to the button it belongs to, or,
  // when there is none, is taken by the UI and never reaches the joystick. Its own colour's
  // alpha does not matter (an invisible image still catches); a group's opacity of 0 does.
  bool raycastTarget = true;

  RectTransform* rectTransform() const;
  Canvas* canvas() const;
  // The colour's alpha times the groups' opacity: what the renderer draws with.
  float EffectiveAlpha() const;
};

enum class ImageType { Simple, Sliced, Filled };
enum class FillMethod { Horizontal, Vertical, Radial90, Radial180, Radial360 };

class Image : public Graphic {
 public:
  std::string sprite;  // a sprite by name; empty draws a plain rectangle of the colour
  ImageType type = ImageType::Simple;
  FillMethod fillMethod = FillMethod::Radial360;
  int fillOrigin = 0;  // the edge or corner the fill starts from, by method
  bool fillClockwise = true;
  float fillAmount = 1;  // 0..1, used when type is Filled
  bool preserveAspect = false;

  void SetFillAmount(float amount) { fillAmount = Mathf::Clamp01(amount); }
};

enum class TextAlignment {
  UpperLeft,
  UpperCenter,
  UpperRight,
  MiddleLeft,
  MiddleCenter,
  MiddleRight,
  LowerLeft,
  LowerCenter,
  LowerRight,
};

class Text : public Graphic {
 public:
  Text() { raycastTarget = false; }  // labels over the world should not eat joystick touches

  std::string text;
  std::string font;  // empty: the game's default font
  int fontSize = 24;
  TextAlignment alignment = TextAlignment::MiddleCenter;
  float lineSpacing = 1;
  bool wrap = true;  // false lets a long line run past the rectangle
};

}  // namespace bf
