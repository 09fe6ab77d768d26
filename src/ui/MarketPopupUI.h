#pragma once

#include "platform/scene/object.h"

namespace bf {

// The market popup. So far only what the tutorial asks of it exists: the popup is not built yet,
// and the scene holds none.
class MarketPopupUI : public Component {
 public:
  // In the tutorial's market step the popup offers the sale alone.
  void ReadyTutorial(bool /*isTutorial*/) {}
};

}  // namespace bf
