// Object tags; each value equals its name.
#pragma once

namespace bf {

// Holds the object tags as compile-time C strings, so that code can name a constant instead of
// repeating a literal. They are plain char pointers: == between two of them compares addresses, so
// compare the text instead. A changed value no longer matches objects still tagged with the old
// text.
struct Tag {
  static constexpr const char* Untagged = "Untagged";
  static constexpr const char* Respawn = "Respawn";
  static constexpr const char* Finish = "Finish";
  static constexpr const char* EditorOnly = "EditorOnly";
  static constexpr const char* MainCamera = "MainCamera";
  static constexpr const char* Player = "Player";
  static constexpr const char* GameController = "GameController";
  static constexpr const char* RockStatic = "RockStatic";
  static constexpr const char* RockDynamic = "RockDynamic";
  static constexpr const char* Enemy = "Enemy";
  static constexpr const char* Base = "Base";
  static constexpr const char* Command = "Command";
  static constexpr const char* Command2 = "Command2";
  static constexpr const char* ShowEnemyUI = "ShowEnemyUI";
  static constexpr const char* EnemyBase = "EnemyBase";
  static constexpr const char* Chest = "Chest";
};

}  // namespace bf
