// The Rate service component. Its behaviour arrives with the outside-services work; until then
// no prompt is ever due.
#pragma once

#include "platform/scene/object.h"

namespace bf {

class Rate : public Component {
 public:
  bool CheckForRating();
  void ShowRatePopUp();
};

}  // namespace bf
