#pragma once

#include <string>

#include "core/GameTypes.h"
#include "platform/scene/world.h"

namespace bf {

class IPopup;

// Ties a building kind to its popup (the popup on the same object) and to the heading and text the
// info card shows when a building of that kind is completed for the first time.
class PopupInfo : public Component {
 public:
  BaseType baseType = BaseType::PlayerTownHall;
  std::string title;
  std::string desc;
  Ref<IPopup> popup;  // found at creation

  void Awake() override;
};

}  // namespace bf
