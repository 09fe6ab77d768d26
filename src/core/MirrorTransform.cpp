/*
 * Registers the settings for scene data and applies the copy in LateUpdate.
 */
#include "core/MirrorTransform.h"

#include "platform/scene/registry.h"

namespace bf {

BF_REGISTER_COMPONENT(MirrorTransform) {
  r.Field("copyFrom", &MirrorTransform::copyFrom);
  r.Field("mirrorPosition", &MirrorTransform::mirrorPosition);
  r.Field("mirrorRotation", &MirrorTransform::mirrorRotation);
  r.Field("offset", &MirrorTransform::offset);
  r.Field("rotationOffset", &MirrorTransform::rotationOffset);
}

void MirrorTransform::LateUpdate() {
  // Looked up anew on each call; with no source the object stays where it is.
  GameObject* from = copyFrom.get();
  if (mirrorRotation && from) transform()->SetEulerAngles(from->transform()->eulerAngles() + rotationOffset);
  // The offset is added along world axes and does not turn with the source.
  if (mirrorPosition && from) transform()->SetPosition(from->transform()->position() + offset);
}

}  // namespace bf
