#include "platform/scene/render_lists.h"

#include <memory>
#include <utility>

namespace bf {

RenderLists& RenderListsOf(const World& world) {
  // Never freed: components of a world that dies at exit still leave their lists from destructors.
  static auto* table = new std::vector<std::pair<const World*, std::unique_ptr<RenderLists>>>();
  for (auto& [w, lists] : *table)
    if (w == &world) return *lists;
  table->emplace_back(&world, std::make_unique<RenderLists>());
  return *table->back().second;
}

}  // namespace bf
