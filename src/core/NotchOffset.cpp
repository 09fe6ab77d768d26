/*
 * Shifts a UI element once, at Awake, on tall screens.
 */
#include "core/NotchOffset.h"

#include "platform/scene/camera.h"
#include "platform/scene/registry.h"
#include "platform/ui/rect.h"

namespace bf {

BF_REGISTER_COMPONENT(NotchOffset) {}

void NotchOffset::Awake() {
  int w = Screen::width();
  // Integer division: 1080x2160 gives 2 and shifts, 1080x2159 gives 1 and does not.
  if (w <= 0 || Screen::height() / w < 2) return;
  if (auto* rect = GetComponent<RectTransform>()) {
    Vector2 p = rect->anchoredPosition();
    rect->SetAnchoredPosition({p.x, p.y - kOffset});
  }
}

}  // namespace bf
