#pragma once

#include "platform/scene/world.h"

namespace bf {

class Camera;

// Keeps flat labels and bars turned like the camera, so they always face the screen.
class CameraFacingBillboard : public Component {
 public:
  static constexpr float kScreenMargin = 4;  // pixels kept clear at the screen's edges

  Ref<Camera> m_Camera;
  // A label whose place is on screen is slid along the screen until all of it shows (a slot's
  // label near the edge of the view would be cut off otherwise). Needs a rectangle on the object.
  bool keepOnScreen = false;

  void Awake() override;
  void LateUpdate() override;

 private:
  void KeepOnScreen(const Camera& cam);
  Vector3 restLocal_;
  bool hasRest_ = false;
};

}  // namespace bf
