// The primitive meshes every model is made of, unit sized as render_data.h describes them.
// Positions only: the shaders shade each face flat from the screen-space slope of its position,
// so vertices can be shared between faces and scaled models keep correct normals.
#pragma once

#include <cstdint>
#include <vector>

#include "platform/base/math.h"
#include "platform/scene/render_data.h"

namespace bf {

// The meshes the renderer holds: the six model primitives.
inline constexpr int kPrimitiveKindCount = 6;

struct MeshData {
  std::vector<Vector3> positions;
  std::vector<uint16_t> indices;  // triangles, wound counter-clockwise seen from outside

  Vector3 BoundsMin() const;
  Vector3 BoundsMax() const;
};

MeshData BuildPrimitive(PrimitiveKind kind);

}  // namespace bf
