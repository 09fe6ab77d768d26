#pragma once

namespace bf {

class Collider;

// Answers the contacts a child's trigger relays upward.
class ITrigger3dChild {
 public:
  virtual ~ITrigger3dChild() = default;
  virtual void OnTriggerEnterFromChild(Collider* other) = 0;
  virtual void OnTriggerExitFromChild(Collider* other) = 0;
};

}  // namespace bf
