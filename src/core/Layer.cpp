/*
 * Translates between layer names and numbers by scanning one small table from the top.
 */
#include "core/Layer.h"

namespace bf {

namespace {
struct Named {
  const char* name;
  int layer;
};
// Layer 2 has two spellings: FromName accepts both, while Name returns the earlier row, "Ignore
// Raycast". Matching is exact, including case.
constexpr Named kLayers[] = {
    {"Default", 0}, {"TransparentFX", 1}, {"Ignore Raycast", 2}, {"IgnoreRaycast", 2}, {"Water", 4},   {"UI", 5},
    {"Player", 6},  {"Enemy", 7},         {"Objects", 8},        {"Ground", 9},        {"Disable", 10}};
}  // namespace

int Layer::FromName(std::string_view name) {
  for (const Named& n : kLayers)
    if (name == n.name) return n.layer;
  return -1;
}

const char* Layer::Name(int layer) {
  for (const Named& n : kLayers)
    if (n.layer == layer) return n.name;
  return "";
}

}  // namespace bf
