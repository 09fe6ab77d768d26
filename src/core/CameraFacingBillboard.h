#pragma once

#include "platform/scene/world.h"

namespace bf {

class Camera;

// Keeps flat labels and bars turned like the camera, so they always face the screen.
class CameraFacingBillboard : public Component {
 public:
  Ref<Camera> m_Camera;

  void Awake() override;
  void LateUpdate() override;
};

}  // namespace bf
