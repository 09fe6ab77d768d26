// The game's sounds, for World::feedback().PlaySound. Each name is the audio manager's own: the
// source that plays it (battleStart) or, for a sound picked from several clips, the clip list
// (axeHitClip).
#pragma once

namespace bf {

struct Sound {
  static constexpr const char* AxeHit = "axeHitClip";
  static constexpr const char* SwordHit = "swordHitClip";
  static constexpr const char* PlayerDead = "playerDeadClip";
  static constexpr const char* PistolShot = "playerPistolClip";
  static constexpr const char* SMGShot = "playerSMGClip";
  static constexpr const char* BaseComplete = "baseComplete";
  static constexpr const char* BaseConstructing = "baseConstructing";
  static constexpr const char* EnemyTowerFall = "enemyTowerFall";
  static constexpr const char* PlayerTowerFall = "playerTowerFall";
  static constexpr const char* BattleStart = "battleStart";
  static constexpr const char* CoinCollect = "coinCollect";
  static constexpr const char* Upgrade = "upgrade";
  static constexpr const char* CanonHit = "canonHit";  // with a position: PlaySoundAt
};

}  // namespace bf
