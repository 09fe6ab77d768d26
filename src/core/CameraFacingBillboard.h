#pragma once

#include "platform/scene/camera.h"
#include "platform/scene/world.h"

namespace bf {

class RectTransform;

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
  void Place(const Camera& cam, const RectTransform& rt);
  // What the last placing worked from. Stamps only grow, so a copy of this component on another
  // transform never matches and places itself afresh.
  struct Placed {
    const Camera* camera = nullptr;
    uint64_t cameraStamp = 0, ownStamp = 0;
    float fieldOfView = 0, nearClipPlane = 0;
    int width = 0, height = 0;
    Rect rect;
    bool operator==(const Placed&) const;
  };
  Placed Inputs(const Camera& cam, const Rect& rect) const;
  Vector3 restLocal_;
  bool hasRest_ = false;
  Placed placed_;
  HeldRotation turn_;
};

}  // namespace bf
