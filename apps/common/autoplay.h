// A bot that plays the game as a player would: it moves the stick and taps buttons through the
// console, and only reads the world (positions, stored numbers, open popups) to decide what to do.
// It mines, builds what the tutorial unlocks, empties the miner, sells, upgrades, buys soldiers,
// answers every popup, fights when the wave starts, walks home and takes or declines the reward.
#pragma once

#include <array>
#include <functional>
#include <string>
#include <vector>

#include "platform/base/math.h"
#include "platform/scene/object.h"

namespace bf {

class Console;
class World;
class IPopup;
class GameObject;

// What one level took, from its first frame to the walk home (or to the defeat).
struct AutoplayLevel {
  int level = 0;
  bool won = false;
  float gameTime = 0;               // game seconds the level took
  float clock = 0;                  // game seconds since the bot started
  int coins = 0;                    // at the end
  int bricks = 0;                   // carried at the end
  int coinsEarned = 0;              // coins gained during the level (sales, rewards)
  int bricksEarned = 0;             // bricks gained during the level (rocks and the miner)
  int towerHealth = 0;              // the enemy town hall's health when the level began
  std::array<int, 5> enemyArmy{};   // enemy soldiers by kind, as the level table gives them
  std::array<int, 5> playerArmy{};  // the player's soldiers by kind at the wave's start
  int playerLost = 0, enemyLost = 0;
  int waves = 0;     // waves started before the enemy's town hall fell
  std::string army;  // the player's army, as `state` prints it
};

struct AutoplayOptions {
  int levels = 10;           // stop once this many levels are won (the stored level passes it)
  float stuckAfter = 420;    // game seconds without progress before giving up
  bool takeRewards = false;  // claim the level-end reward (a video) instead of declining it
  int maxDefeats = 20;       // give up after this many defeats in a row on one level (what it bought stays)
  // When above 0: stop once this many levels ended, won or lost, and never give up on defeats (a
  // lost level is played again with what was bought), so play goes on past the levels it can win.
  int levelsPlayed = 0;
};

class Autoplay {
 public:
  Autoplay(World& world, Console& console, AutoplayOptions options);

  using LevelDone = std::function<void(const AutoplayLevel&)>;
  using Progress = std::function<void(const std::string&)>;
  // Plays until the goal; false, with failure() saying why, when it made no progress for
  // stuckAfter game seconds or lost one level maxDefeats times running. levelDone hears every
  // level that ended, won or lost; progress gets a status line once a game second.
  bool Run(const LevelDone& levelDone, const Progress& progress);
  const std::string& failure() const { return failure_; }
  float clock() const { return clock_; }

 private:
  enum class Goal { None, Build, Mine, Collect, Sell, Shop, Fight, Home, Wait };

  // One decision: answer popups, pick a goal, steer, then let the game run a few frames.
  void Decide();
  bool HandlePopups();
  void PickGoal();
  void Steer(const Vector3& target, float arriveWithin, bool push);
  void StandStill();
  void Advance(int frames);  // lets the game run, through the console's frame stepping
  std::string Exec(const std::string& line);

  // Reads.
  GameObject* Player() const;
  Vector3 PlayerPos() const;
  int Bricks() const;
  int Coins() const;
  int Level() const;
  int HealReserve() const;
  bool PlanPath(const Vector3& from, const Vector3& to);

  void LevelStarted();
  void LevelEnded(bool won);
  std::string ProgressLine() const;

  World& world_;
  Console& console_;
  AutoplayOptions opt_;
  std::string failure_;

  float clock_ = 0;
  int frames_ = 0;

  // Goal state.
  Goal goal_ = Goal::None;
  int shopKind_ = -1;        // BaseType of the slot being shopped at
  float shopDone_[12] = {};  // when each shop was last left, so trips do not repeat at once
  float sellDone_ = -100;
  float noticeAt_ = -100;
  float popupSince_ = -1;  // a popup has been open since, with nothing tapped
  bool bought_ = false;
  bool healing_ = false;   // on the way to the hospital for a heal
  bool hidden_ = false;    // hid hurt long enough: fights on until healed or the level ends
  float hideSince_ = 0;    // hiding hurt at home since
  bool zoneExit_ = false;  // step out of the zone before walking into it
  float zoneSince_ = 0;    // standing in the zone since
  bool padExit_ = false;   // step off the miner's pad to collect again
  float padSince_ = 0;
  Ref<GameObject> rock_;
  float rockSince_ = 0;

  // Steering.
  std::vector<Vector3> path_;
  Vector3 pathGoal_;
  float pathAt_ = -100;
  bool stickHeld_ = false;
  Vector2 stick_;
  Vector3 headwayGoal_;  // the target the headway is measured to
  float bestDist_ = 0;   // the nearest the character came to it
  float bestAt_ = 0;     // and when
  float dodgeUntil_ = -1;
  Vector2 dodge_;
  int dodges_ = 0;

  // Progress and the level record.
  float lastProgress_ = 0;
  int bestLevel_ = 0, bestState_ = 0, bestBuilt_ = 0;
  AutoplayLevel cur_;
  float levelStart_ = 0;
  int lastCoins_ = 0, lastBricks_ = 0;
  bool waveSeen_ = false;
  bool attacking_ = false;  // a countdown ran at the last decision
  int defeats_ = 0;         // in a row, on the current level
  bool hallDown_ = false;
  int hallLow_ = 1 << 30;  // the enemy town hall's lowest health this level
  bool defeated_ = false;
  int levelNo_ = 0;
  int ended_ = 0;  // levels that ended, won or lost
  LevelDone levelDone_;
};

}  // namespace bf
