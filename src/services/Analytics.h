// The Analytics service component. Its behaviour arrives with the outside-services work; for now it is
// the child component GameService finds and hands out.
#pragma once

#include "platform/scene/object.h"

namespace bf {

class Analytics : public Component {
 public:
  // Reports the tutorial step just entered, under the step's name.
  void Tutorial(int stepNo);
};

}  // namespace bf
