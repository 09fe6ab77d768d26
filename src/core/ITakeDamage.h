#pragma once

namespace bf {

// Marks what can be hurt.
class ITakeDamage {
 public:
  virtual ~ITakeDamage() = default;
  virtual void TakeDamage(float damage) = 0;
};

}  // namespace bf
