#include "core/CameraFacingBillboard.h"

#include "platform/scene/camera.h"
#include "platform/scene/registry.h"

namespace bf {

BF_REGISTER_COMPONENT(CameraFacingBillboard) { r.Field("m_Camera", &CameraFacingBillboard::m_Camera); }

void CameraFacingBillboard::Awake() {
  if (!m_Camera) m_Camera = Camera::main();
}

void CameraFacingBillboard::LateUpdate() {
  if (!m_Camera) m_Camera = Camera::main();
  if (Camera* cam = m_Camera.get()) transform()->SetEulerAngles(cam->transform()->eulerAngles());
}

}  // namespace bf
