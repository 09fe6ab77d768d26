#pragma once

#include "platform/scene/object.h"

namespace bf {

// The blacksmith popup. So far only what the tutorial asks of it exists: the popup is not built
// yet, and the scene holds none.
class BlackSmithPopupUI : public Component {
 public:
  // In the tutorial's blacksmith step the popup leads to the first upgrade.
  void ReadyTutorial(bool /*isTutorial*/) {}
};

}  // namespace bf
