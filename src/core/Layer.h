// Physics layers and their bit masks. There is no layer 3.
#pragma once

#include <string_view>

namespace bf {

struct Layer {
  static constexpr int Default = 0;
  static constexpr int TransparentFX = 1;
  static constexpr int IgnoreRaycast = 2;
  static constexpr int Water = 4;
  static constexpr int UI = 5;
  static constexpr int Player = 6;   // the player character and the player's side
  static constexpr int Enemy = 7;    // the enemy side
  static constexpr int Objects = 8;  // building slots still under construction, rock pieces
  static constexpr int Ground = 9;
  static constexpr int Disable = 10;  // out of play: the dead, loose rock pieces

  struct Mask {
    static constexpr int Default = 1 << Layer::Default;
    static constexpr int TransparentFX = 1 << Layer::TransparentFX;
    static constexpr int IgnoreRaycast = 1 << Layer::IgnoreRaycast;
    static constexpr int Water = 1 << Layer::Water;
    static constexpr int UI = 1 << Layer::UI;
    static constexpr int Player = 1 << Layer::Player;
    static constexpr int Enemy = 1 << Layer::Enemy;
    static constexpr int Objects = 1 << Layer::Objects;
    static constexpr int Ground = 1 << Layer::Ground;
    static constexpr int Disable = 1 << Layer::Disable;
  };

  // The layer of a name ("Enemy" -> 7), or -1.
  static int FromName(std::string_view name);
  static const char* Name(int layer);  // "" for unnamed layers
  static int MaskOf(int layer) { return layer >= 0 && layer < 32 ? 1 << layer : 0; }
};

}  // namespace bf
