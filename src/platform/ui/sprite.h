// Sprites drawn in the world, with per-renderer material values (the barrack dial's "_Arc2"
// arc angle is one), so one dial changes without touching the others that share its material.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "platform/base/math.h"
#include "platform/scene/object.h"

namespace bf {

struct MaterialFloat {
  std::string name;
  float value = 0;
};

// Named float values; setting a known name never allocates.
class PropertyBlock {
 public:
  void SetFloat(std::string_view name, float value);
  float GetFloat(std::string_view name) const;  // 0 when unset
  bool HasFloat(std::string_view name) const;
  void Clear() { floats.clear(); }
  bool empty() const { return floats.empty(); }

  std::vector<MaterialFloat> floats;
};

class SpriteRenderer : public Component {
 public:
  std::string sprite;    // by name
  std::string material;  // empty: the plain sprite material
  Color color = Color::white();
  int sortingOrder = 0;  // higher draws above
  Vector2 size{1, 1};    // world units
  // The point of the sprite at the object's origin, as fractions of its size: (0, 0.5) is the
  // middle of its left edge, so a bar scaled on x shrinks toward that edge.
  Vector2 pivot{0.5f, 0.5f};
  bool flipX = false;
  bool flipY = false;
  // The renderer's own material values, over the material's defaults.
  PropertyBlock properties;

  void SetFloat(std::string_view name, float value) { properties.SetFloat(name, value); }
  float GetFloat(std::string_view name) const { return properties.GetFloat(name); }
  void SetPropertyBlock(const PropertyBlock& block) { properties.floats = block.floats; }
  void GetPropertyBlock(PropertyBlock& out) const { out.floats = properties.floats; }
};

}  // namespace bf
