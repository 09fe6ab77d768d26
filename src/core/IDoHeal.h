#pragma once

namespace bf {

// Marks what can be healed.
class IDoHeal {
 public:
  virtual ~IDoHeal() = default;
  virtual void Heal(int amount) = 0;
};

}  // namespace bf
