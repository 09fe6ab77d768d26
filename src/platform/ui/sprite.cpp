/*
 * Describes the sprite's fields and its material values by name for the registry, and implements
 * the block that holds those values. The block is a plain list searched from the front: SetFloat
 * overwrites a matching entry or appends one, so names set through it stay unique, and both
 * readers stop at the first match.
 */
#include "platform/ui/sprite.h"

#include "platform/scene/registry.h"

namespace bf {

template <>
struct StructFields<MaterialFloat> {
  static void Describe(StructTable<MaterialFloat>& t) {
    t.Field("name", &MaterialFloat::name).Field("value", &MaterialFloat::value);
  }
};

template <>
struct StructFields<PropertyBlock> {
  static void Describe(StructTable<PropertyBlock>& t) { t.Field("floats", &PropertyBlock::floats); }
};

void PropertyBlock::SetFloat(std::string_view name, float value) {
  for (MaterialFloat& f : floats)
    if (f.name == name) {
      f.value = value;
      return;
    }
  floats.push_back({std::string(name), value});
}

float PropertyBlock::GetFloat(std::string_view name) const {
  for (const MaterialFloat& f : floats)
    if (f.name == name) return f.value;
  // A name set to 0 reads the same as one never set; HasFloat tells them apart.
  return 0;
}

bool PropertyBlock::HasFloat(std::string_view name) const {
  for (const MaterialFloat& f : floats)
    if (f.name == name) return true;
  return false;
}

BF_REGISTER_COMPONENT(SpriteRenderer) {
  r.Field("sprite", &SpriteRenderer::sprite);
  r.Field("material", &SpriteRenderer::material);
  r.Field("color", &SpriteRenderer::color);
  r.Field("sortingOrder", &SpriteRenderer::sortingOrder);
  r.Field("size", &SpriteRenderer::size);
  r.Field("pivot", &SpriteRenderer::pivot);
  r.Field("flipX", &SpriteRenderer::flipX);
  r.Field("flipY", &SpriteRenderer::flipY);
  r.Field("properties", &SpriteRenderer::properties);
}

}  // namespace bf
