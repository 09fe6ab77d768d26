#include "common/autoplay.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdio>
#include <sstream>

#include "battle/AIManager.h"
#include "battle/NPCController.h"
#include "battle/SoldierSpawnInfo.h"
#include "core/ALife.h"
#include "core/DataManager.h"
#include "core/PPController.h"
#include "economy/AutoMiner.h"
#include "economy/BaseController.h"
#include "economy/BaseUpgradePopup.h"
#include "economy/RockController.h"
#include "platform/console/console.h"
#include "platform/scene/navigation_components.h"
#include "platform/scene/physics_components.h"
#include "platform/scene/registry.h"
#include "platform/scene/world.h"
#include "player/PlayerController.h"
#include "tutorial/TutorialManager.h"
#include "ui/HospitalPopupUI.h"
#include "ui/IPopup.h"
#include "ui/MarketPopupUI.h"

namespace bf {

namespace {

constexpr int kFramesPerDecision = 6;  // a decision every 0.1 s of game time
constexpr float kFrame = 1.0f / 60.0f;
constexpr float kRepath = 0.5f;          // seconds between path plans towards one goal
constexpr float kNoHeadway = 1.5f;       // seconds getting no nearer before stepping aside
constexpr float kDodgeTime = 0.8f;       // seconds of a step aside
constexpr float kMineReach = 1.7f;       // stand this far from a rock's centre to swing at it
constexpr int kMinSale = 40;             // bricks kept back for the next slot
constexpr int kSellAt = 300;             // bricks worth a trip to the market
constexpr int kMinHaul = 30;             // miner content worth a trip
constexpr float kStandOff = 14;          // metres from a building the character shoots it from
constexpr float kDefendReach = 30;       // metres from its town hall at which enemies are met first
constexpr float kRetreatHealth = 0.35f;  // share of its health at which the character leaves a fight
constexpr int kShopCoins = 12;           // the cheapest upgrade there is
constexpr float kUnknownPopup = 5;       // seconds a popup with no known control is left open
constexpr float kHideLimit = 60;         // seconds hurt at home, with nothing to heal with, before fighting on
// Bricks that sell for a heal.
constexpr int kHealSale = static_cast<int>(HospitalPopupUI::kHealPrice / MarketPopupUI::kBricksToCoins);

float Flat(const Vector3& a, const Vector3& b) {
  const float dx = a.x - b.x, dz = a.z - b.z;
  return std::sqrt(dx * dx + dz * dz);
}

std::string Leaf(const std::string& path) { return path.substr(path.rfind('/') + 1); }

std::string Lower(std::string s) {
  for (char& c : s) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return s;
}

bool StartsWith(const std::string& s, const std::string& prefix) { return s.rfind(prefix, 0) == 0; }

// A slot's trigger box on the ground: its centre and half extents in world axes (the slots stand
// unrotated or turned by right angles, so the box's bounds are close enough to walk into).
bool TriggerBox(const GameObject* go, Vector3& center, Vector2& half) {
  const BoxCollider* box = go ? go->GetComponent<BoxCollider>() : nullptr;
  if (!box) return false;
  const Transform* t = go->transform();
  center = t->TransformPoint(box->center);
  const Vector3 s = t->lossyScale();
  const Vector3 ax = t->TransformDirection({box->size.x * 0.5f * s.x, 0, 0});
  const Vector3 az = t->TransformDirection({0, 0, box->size.z * 0.5f * s.z});
  half = {std::fabs(ax.x) + std::fabs(az.x), std::fabs(ax.z) + std::fabs(az.z)};
  return true;
}

// The point of a trigger box nearest to `from`, pulled `inset` metres inside it.
Vector3 IntoBox(const Vector3& center, Vector2 half, const Vector3& from, float inset) {
  const float hx = std::max(0.0f, half.x - inset), hz = std::max(0.0f, half.y - inset);
  return {std::clamp(from.x, center.x - hx, center.x + hx), center.y, std::clamp(from.z, center.z - hz, center.z + hz)};
}

bool InBox(const Vector3& center, Vector2 half, const Vector3& p, float inset) {
  return std::fabs(p.x - center.x) < half.x - inset && std::fabs(p.z - center.z) < half.y - inset;
}

int ArmyCount(const std::vector<Ref<SoldierSpawnInfo>>& spawners, std::array<int, 5>* byKind) {
  int n = 0;
  for (const Ref<SoldierSpawnInfo>& s : spawners) {
    if (!s) continue;
    for (const Ref<NPCController>& c : s->list) {
      const NPCController* npc = c.get();
      if (!npc || npc->isDead) continue;
      ++n;
      const int kind = static_cast<int>(npc->npcType);
      if (byKind && kind >= 0 && kind < 5) ++(*byKind)[static_cast<size_t>(kind)];
    }
  }
  return n;
}

int Fallen(const std::vector<Ref<SoldierSpawnInfo>>& spawners) {
  int n = 0;
  for (const Ref<SoldierSpawnInfo>& s : spawners)
    if (s) n += s->fallen;
  return n;
}

}  // namespace

Autoplay::Autoplay(World& world, Console& console, AutoplayOptions options)
    : world_(world), console_(console), opt_(options) {}

std::string Autoplay::Exec(const std::string& line) {
  ConsoleResult r = console_.Execute(line);
  return r.ok ? r.text : "error: " + r.text;
}

void Autoplay::Advance(int frames) {
  Exec("frames " + std::to_string(frames));
  frames_ += frames;
  clock_ = static_cast<float>(frames_) * kFrame;
}

GameObject* Autoplay::Player() const {
  const PlayerController* p = world_.FindObjectOfType<PlayerController>();
  return p ? p->gameObject() : nullptr;
}

Vector3 Autoplay::PlayerPos() const {
  const GameObject* p = Player();
  return p ? p->transform()->position() : Vector3::zero();
}

int Autoplay::Bricks() const { return PPController::GetRockCount(); }
int Autoplay::Coins() const { return PPController::GetItem(PPKeys::Coin); }
int Autoplay::Level() const { return PPController::GetItem(PPKeys::LevelNo); }
// Three heals once the fights get rough; none while the first levels teach the shops.
int Autoplay::HealReserve() const { return Level() >= 3 ? 3 * HospitalPopupUI::kHealPrice : 0; }

bool Autoplay::Run(const LevelDone& levelDone, const Progress& progress) {
  levelDone_ = levelDone;
  lastProgress_ = 0;
  float lastReport = -100;
  // A headless run has nobody to close a video's overlay: the local ad network's viewer does,
  // once its countdown allows (a watched video). The bot waits out every video it sees.
  Exec("ads auto_close 1");
  Advance(3);  // the start-up scene hands over to the level
  while (opt_.levelsPlayed > 0 ? ended_ < opt_.levelsPlayed : Level() <= opt_.levels) {
    if (levelNo_ != Level()) LevelStarted();
    Decide();
    // Progress: a higher level, tutorial step or unlocked slot, or a fall of the enemy hall.
    const int level = Level(), state = TutorialManager::StoredState(), built = PPController::GetCompleteBaseCount();
    if (level > bestLevel_ || state > bestState_ || built > bestBuilt_) {
      bestLevel_ = std::max(bestLevel_, level);
      bestState_ = std::max(bestState_, state);
      bestBuilt_ = std::max(bestBuilt_, built);
      lastProgress_ = clock_;
    }
    if (opt_.levelsPlayed == 0 && opt_.maxDefeats > 0 && defeats_ >= opt_.maxDefeats) {
      failure_ = "lost level " + std::to_string(level) + " " + std::to_string(defeats_) + " times in a row";
      StandStill();
      return false;
    }
    if (clock_ - lastProgress_ > opt_.stuckAfter) {
      char why[256];
      std::snprintf(why, sizeof why, "no progress for %.0f game seconds at level %d (%s)", clock_ - lastProgress_,
                    level, ProgressLine().c_str());
      // What the fight looks like, for whoever reads why it stopped.
      failure_ = std::string(why) + "\n" + Exec("state") + "\nenemy:\n" + Exec("army enemy") + "\nplayer:\n" +
                 Exec("army player");
      StandStill();
      return false;
    }
    if (progress && clock_ - lastReport >= 1.0f) {
      lastReport = clock_;
      progress(ProgressLine());
    }
  }
  StandStill();
  return true;
}

std::string Autoplay::ProgressLine() const {
  static const char* kGoals[] = {"-", "build", "mine", "collect", "sell", "shop", "fight", "home", "wait"};
  const AIManager* d = AIManager::Instance;
  const Vector3 at = PlayerPos();
  char line[256];
  std::snprintf(line, sizeof line, "level %d t %.0fs (level %.0fs) %s at %.0f,%.0f coins %d bricks %d army %d%s",
                Level(), clock_, clock_ - levelStart_, kGoals[static_cast<int>(goal_)], at.x, at.z, Coins(), Bricks(),
                d ? ArmyCount(d->npcDataList, nullptr) : 0, d && d->startAttacking ? " fight" : "");
  return line;
}

void Autoplay::LevelStarted() {
  levelNo_ = Level();
  cur_ = AutoplayLevel{};
  cur_.level = levelNo_;
  levelStart_ = clock_;
  lastCoins_ = Coins();
  lastBricks_ = Bricks();
  waveSeen_ = false;
  hallDown_ = false;
  hallLow_ = 1 << 30;
  defeated_ = false;
  hidden_ = false;
  // The level's enemy, as the level table gives it.
  if (const DataManager* dm = DataManager::Instance) {
    cur_.towerHealth = dm->EnemyTowerHealth();
    for (int k = 0; k < 5; ++k)
      cur_.enemyArmy[static_cast<size_t>(k)] = dm->GetCurrentSoliderCount(static_cast<NPCType>(k));
  }
  std::fill(std::begin(shopDone_), std::end(shopDone_), -100.0f);
}

void Autoplay::LevelEnded(bool won) {
  cur_.won = won;
  cur_.clock = clock_;
  cur_.gameTime = clock_ - levelStart_;
  cur_.coins = Coins();
  cur_.bricks = Bricks();
  if (const AIManager* d = AIManager::Instance) {
    cur_.playerLost = Fallen(d->npcDataList);
    cur_.enemyLost = Fallen(d->enemyDataList);
    if (!waveSeen_) ArmyCount(d->npcDataList, &cur_.playerArmy);
  }
  const std::string state = Exec("state");
  const size_t p = state.find(" player "), e = state.find(" enemy ");
  cur_.army = p != std::string::npos && e != std::string::npos ? state.substr(p + 8, e - p - 8) : "";
  ++ended_;
  if (levelDone_) levelDone_(cur_);
}

void Autoplay::Decide() {
  // Earnings: every rise of the balances counts; spending lowers them without counting.
  const int coins = Coins(), bricks = Bricks();
  if (coins > lastCoins_) cur_.coinsEarned += coins - lastCoins_;
  if (bricks > lastBricks_) cur_.bricksEarned += bricks - lastBricks_;
  lastCoins_ = coins;
  lastBricks_ = bricks;

  const AIManager* d = AIManager::Instance;
  // A wave starts when a countdown runs out: the countdown stops and the fight is on.
  if (d && attacking_ && !d->waveTimerStarted && d->startAttacking && !hallDown_) ++cur_.waves;
  attacking_ = d && d->waveTimerStarted;
  if (d && d->startAttacking && !waveSeen_) {
    waveSeen_ = true;
    cur_.playerArmy = {};
    ArmyCount(d->npcDataList, &cur_.playerArmy);
  }
  const GameObject* hall = d ? d->enemyTownHall.get() : nullptr;
  const ALife* hallLife = hall ? hall->GetComponent<ALife>() : nullptr;
  // Progress in a fight: the enemy's town hall at a new low. A stalemate makes none.
  if (hallLife && waveSeen_ && hallLife->Health() < hallLow_) {
    hallLow_ = hallLife->Health();
    lastProgress_ = clock_;
  }
  if (hallLife && hallLife->Health() <= 0 && !hallDown_ && waveSeen_) {
    hallDown_ = true;
    lastProgress_ = clock_;
  }

  const int levelBefore = Level();
  if (!HandlePopups()) PickGoal();
  Advance(kFramesPerDecision);
  // The walk home raised the level: the won level is over.
  if (Level() > levelBefore && hallDown_) {
    defeats_ = 0;
    LevelEnded(true);
  }
}

// Every open popup, the defeat panel and the service notices (privacy, rating) are answered
// through their own buttons: the ones the bot wants on a shopping trip, the free ones the tutorial
// asks for, else whatever declines or closes them. Buttons that start a video are left alone unless
// the bot means to take the offer.
bool Autoplay::HandlePopups() {
  std::vector<IPopup*> popups;
  world_.FindObjectsOfType<IPopup>(popups);
  bool open = false;
  for (const IPopup* p : popups) open = open || p->isOpened;
  // A video on the screen is watched to its end.
  if (Exec("ads state").find(", showing ") != std::string::npos) {
    StandStill();
    return true;
  }
  const PlayerController* pc = world_.FindObjectOfType<PlayerController>();
  const bool down = pc && pc->disabled;
  // Notices outside the popups are looked for now and then; popups and defeat at every decision.
  if (!open) popupSince_ = -1;
  if (!open && !down && clock_ - noticeAt_ < 1) return false;
  if (!open && !down) noticeAt_ = clock_;
  const std::string listing = Exec("ui");
  struct Shown {
    std::string path, caption;
  };
  std::vector<std::string> opened;
  std::vector<Shown> buttons;
  std::istringstream in(listing);
  for (std::string line; std::getline(in, line);) {
    if (StartsWith(line, "open ")) opened.push_back(line.substr(5, line.find(' ', 5) - 5));
    if (StartsWith(line, "button ")) {
      const size_t space = line.find(' ', 7);
      const size_t quote = line.find('"', space);
      buttons.push_back({line.substr(7, space - 7),
                         quote == std::string::npos ? "" : line.substr(quote + 1, line.size() - quote - 2)});
    }
  }
  auto video = [](const Shown& b) { return Lower(b.caption).find("video") != std::string::npos; };
  // The button under root whose path ends with leaf ("BuyCoin/Button", "Close").
  auto under = [&](const std::string& root, const std::string& leaf, bool videoToo = false) -> std::string {
    const std::string tail = "/" + Lower(leaf);
    for (const Shown& b : buttons) {
      const std::string lp = Lower(b.path);
      if (StartsWith(b.path, root + "/") && lp.size() >= tail.size() &&
          lp.compare(lp.size() - tail.size(), tail.size(), tail) == 0 && (videoToo || !video(b)))
        return b.path;
    }
    return {};
  };
  if (!open && !down) {
    // A notice: accept the privacy terms, put off the rating.
    for (const Shown& b : buttons)
      for (const char* leaf : {"AcceptButton", "LaterButton"})
        if (Leaf(b.path) == leaf) {
          StandStill();
          Exec("tap " + b.path);
          return true;
        }
    return false;
  }
  if (stickHeld_) StandStill();
  if (down) {
    if (!defeated_) {
      defeated_ = true;
      ++defeats_;
      lastProgress_ = clock_;  // a fresh try; the defeats are counted against their own cap
      LevelEnded(false);
    }
    for (const Shown& b : buttons)
      if (Leaf(b.path) == "RestartButton") {
        Exec("tap " + b.path);
        levelNo_ = 0;  // the level starts over: a fresh record
        return true;
      }
    return true;  // the panel is still opening
  }
  for (const std::string& root : opened) {
    const std::string cls = [&] {
      for (const IPopup* p : popups)
        if (p->isOpened && p->gameObject()->Path() == root) {
          const ComponentClass* c = ClassOf(*p);
          return c ? c->type->name : std::string();
        }
      return std::string();
    }();
    const int step = TutorialManager::StoredState();
    std::string tap;
    if (cls == "MarketPopupUI") {
      // The tutorial's sale is free through the video button; afterwards the plain sale.
      if (step == 5) tap = under(root, "AdBuy", true);
      if (tap.empty() && goal_ == Goal::Sell) tap = under(root, "FullBuy");
      if (!tap.empty()) sellDone_ = clock_;
    } else if (cls == "HospitalPopupUI" && healing_) {
      tap = under(root, "HealButton");
      if (!tap.empty()) {
        Exec("tap " + tap);
        healing_ = false;
        tap.clear();  // and close it
      }
    } else if (cls == "BlackSmithPopupUI" && (step == 6 || goal_ == Goal::Shop)) {
      const int damage = PPController::GetItem(PPKeys::DamageLevel), armor = PPController::GetItem(PPKeys::ArmorLevel);
      tap = under(root, damage <= armor + 1 ? "DamageButton" : "ArmorButton");
      if (tap.empty()) tap = under(root, "DamageButton");
      if (tap.empty()) tap = under(root, "ArmorButton");
    } else if (cls == "TownHallPopupUI") {
      // Its levels cost bricks: worth it once the base has what it needs.
      if (goal_ == Goal::Shop) tap = under(root, "LevelUpButton");
    } else if (goal_ == Goal::Shop) {
      for (const char* want : {"BuyCoin/Button", "LevelUpButton"})
        if (tap.empty()) tap = under(root, want);
    } else if (cls == "RewardCoinPopup" && opt_.takeRewards) {
      tap = under(root, "Claim", true);
    }
    // Coins kept back for heals in the fight are not spent in a shop.
    if (goal_ == Goal::Shop && !healing_ && cls != "TownHallPopupUI" && step != 6 &&
        Coins() < kShopCoins + HealReserve())
      tap.clear();
    if (!tap.empty()) {
      const int coins = Coins(), bricks = Bricks();
      Exec("tap " + tap);
      if (goal_ == Goal::Shop && (Coins() < coins || Bricks() < bricks)) {
        bought_ = true;
        return true;  // one purchase a decision; the next one once the popup shows it
      }
      if (goal_ != Goal::Shop) return true;
    }
    // Decline or close: the first control that says so.
    for (const char* close : {"NoThanks", "Close", "Ok", "X", "Cancel"}) {
      const std::string b = under(root, close);
      if (b.empty()) continue;
      Exec("tap " + b);
      if (goal_ == Goal::Shop || goal_ == Goal::Sell) {
        // A trip that bought nothing is not made again for a while.
        if (shopKind_ >= 0 && shopKind_ < 12) shopDone_[shopKind_] = clock_ + (bought_ ? 0 : 60);
        if (goal_ == Goal::Sell) sellDone_ = clock_;
        goal_ = Goal::None;
        bought_ = false;
      }
      return true;
    }
  }
  // Open but nothing to tap yet (it is opening, or its controls show later). A popup whose
  // controls the bot does not know gets its first button that starts no video, after a while.
  if (popupSince_ < 0) popupSince_ = clock_;
  if (clock_ - popupSince_ > kUnknownPopup)
    for (const std::string& root : opened)
      for (const Shown& b : buttons)
        if (StartsWith(b.path, root + "/") && !video(b)) {
          Exec("tap " + b.path);
          popupSince_ = -1;
          return true;
        }
  return true;
}

bool Autoplay::PlanPath(const Vector3& from, const Vector3& to) {
  path_.clear();
  NavWorld& nav = NavSystem::Of(world_).nav();
  if (!nav.built()) return false;
  Vector3 start = from;
  if (!nav.IsWalkable(from)) {
    Vector3 hit;
    if (!nav.SamplePosition(from, 4, hit)) return false;
    start = hit;
  }
  if (!nav.FindPath(start, to, path_)) return false;
  return true;
}

void Autoplay::StandStill() {
  if (stickHeld_) Exec("release");
  stickHeld_ = false;
}

// Walks towards target along the level's walkable surface; arrived within arriveWithin metres it
// lets go of the stick, unless push, which keeps walking into the target (to strike a building).
void Autoplay::Steer(const Vector3& target, float arriveWithin, bool push) {
  const Vector3 at = PlayerPos();
  const float dist = Flat(at, target);
  if (dist < arriveWithin && !push) {
    StandStill();
    return;
  }
  if (Flat(target, pathGoal_) > 0.5f || clock_ - pathAt_ > kRepath) {
    pathGoal_ = target;
    pathAt_ = clock_;
    if (!PlanPath(at, target)) path_.clear();
  }
  // The first corner not yet reached; the straight line when no plan is to be had. Off the
  // walkable surface (its edge, a building's footprint) the plan starts at the nearest walkable
  // point, which may lie behind: corners that near are passed over.
  const bool onSurface = NavSystem::Of(world_).nav().IsWalkable(at);
  Vector3 aim = target;
  for (size_t i = 1; i < path_.size(); ++i)
    if (Flat(at, path_[i]) > (onSurface ? 0.4f : 1.2f)) {
      aim = path_[i];
      break;
    }
  if (dist < 3 || path_.size() < 2) aim = target;
  Vector2 dir{aim.x - at.x, aim.z - at.z};
  const float len = dir.Magnitude();
  if (len < 1e-3f) return;
  dir = dir / len;

  // Getting no nearer (pressed against something, or turning back and forth): step aside for a
  // moment, to either side in turn, and plan again.
  if (Flat(target, headwayGoal_) > 1.0f || !stickHeld_) {
    headwayGoal_ = target;
    bestDist_ = dist;
    bestAt_ = clock_;
  }
  if (dist < bestDist_ - 0.5f) {
    bestDist_ = dist;
    bestAt_ = clock_;
  }
  if (clock_ - bestAt_ > kNoHeadway && clock_ > dodgeUntil_) {
    const float side = (++dodges_ % 2) ? 1.0f : -1.0f;
    dodge_ = Vector2{-dir.y * side, dir.x * side};
    dodgeUntil_ = clock_ + kDodgeTime;
    bestAt_ = clock_ + kDodgeTime;
    pathAt_ = -100;
  }
  if (clock_ < dodgeUntil_) dir = dodge_;
  if (!stickHeld_ || Flat({dir.x, 0, dir.y}, {stick_.x, 0, stick_.y}) > 0.02f) {
    char line[64];
    std::snprintf(line, sizeof line, "stick %.3f %.3f", dir.x, dir.y);
    Exec(line);
    stick_ = dir;
    stickHeld_ = true;
  }
}

void Autoplay::PickGoal() {
  const AIManager* d = AIManager::Instance;
  const TutorialManager* tut = world_.FindObjectOfType<TutorialManager>();
  if (!d || !tut) {
    StandStill();
    return;
  }
  const Vector3 at = PlayerPos();
  const GameObject* hall = d->enemyTownHall.get();
  const ALife* hallLife = hall ? hall->GetComponent<ALife>() : nullptr;
  const bool hallStands = hallLife && hallLife->Health() > 0;

  const int step = TutorialManager::StoredState();
  const int bricks = Bricks();
  auto slot = [&](BaseType t) -> BaseController* {
    const size_t i = static_cast<size_t>(t);
    return i < tut->baseList.size() ? tut->baseList[i].get() : nullptr;
  };
  auto zone = [&](BaseType t) -> GameObject* {
    BaseController* s = slot(t);
    BaseUpgradePopup* z = s && s->baseComplete ? s->baseUpgradePopup.get() : nullptr;
    return z && z->gameObject()->activeInHierarchy() ? z->gameObject() : nullptr;
  };
  // Into an upgrade zone, whose popup opens on the way in: a trip that starts inside it steps out
  // first, and one whose popup does not come gives up after a while.
  auto enterZone = [&](GameObject* z) {
    Vector3 c;
    Vector2 half;
    if (!TriggerBox(z, c, half)) {
      Steer(z->transform()->position(), 0.5f, false);
      return;
    }
    if (zoneExit_) {
      if (!InBox(c, half, at, -1.2f)) {
        zoneExit_ = false;
      } else {
        Vector3 away = at - c;
        away.y = 0;
        if (away.Magnitude() < 0.1f) away = {0, 0, -1};
        Steer(c + away.Normalized() * (std::max(half.x, half.y) + 2.5f), 0.2f, false);
        return;
      }
    }
    if (InBox(c, half, at, 0.3f)) {
      StandStill();
      if (clock_ - zoneSince_ > 2) {
        if (shopKind_ >= 0 && shopKind_ < 12 && goal_ == Goal::Shop) shopDone_[shopKind_] = clock_ + 30;
        if (goal_ == Goal::Sell) sellDone_ = clock_;
        goal_ = Goal::None;
      }
    } else {
      zoneSince_ = clock_;
      Steer(IntoBox(c, half, at, std::min(half.x, half.y) * 0.5f), 0.2f, false);
    }
  };
  auto startTrip = [&](Goal g, GameObject* z) {
    Vector3 c;
    Vector2 half;
    zoneExit_ = TriggerBox(z, c, half) && InBox(c, half, at, -0.5f);
    goal_ = g;
    zoneSince_ = clock_;
  };

  // The miner and its collection point.
  const AutoMiner* miner = world_.FindObjectOfType<AutoMiner>();
  const BaseController* minerSlot = slot(BaseType::AutoMiner);
  const bool minerWorks = miner && minerSlot && minerSlot->baseComplete && tut->collectMinerRock;
  const int inMiner = minerWorks ? miner->currentBrickCount : 0;
  // The fight: the character shoots what it has in its sights while the stick rests, so it walks
  // towards the enemy's defences and then its town hall (the order the army takes them in) and
  // stands to shoot once something is in reach.
  if (d->startAttacking && hallStands) {
    const PlayerController* pc = world_.FindObjectOfType<PlayerController>();
    // Hurt: to the hospital for a heal while the coins last, else back home out of the fight.
    const ALife* life = pc ? pc->life.get() : nullptr;
    if (life && life->Health() >= life->MaxHealth()) hidden_ = false;
    if (life && !hidden_ && (healing_ || life->Health() < life->MaxHealth() * kRetreatHealth)) {
      GameObject* market = zone(BaseType::Marketplace);
      if (life->Health() >= life->MaxHealth()) {
        healing_ = false;
      } else if (GameObject* z = Coins() >= HospitalPopupUI::kHealPrice ? zone(BaseType::Hospital) : nullptr) {
        if (!healing_ || goal_ != Goal::Shop) {
          shopKind_ = static_cast<int>(BaseType::Hospital);
          startTrip(Goal::Shop, z);
        }
        healing_ = true;
        goal_ = Goal::Shop;
        enterZone(z);
        return;
      } else if (market && Bricks() >= kHealSale && clock_ - sellDone_ > 3) {
        // No coins for a heal, but bricks: sold at the market, and the heal bought next.
        if (goal_ != Goal::Sell) startTrip(Goal::Sell, market);
        healing_ = true;
        goal_ = Goal::Sell;
        enterZone(market);
        return;
      } else {
        // Behind its own town hall, on the side away from the enemy's, for a while: the armies
        // alone only trade soldiers wave after wave, so with nothing to heal with it goes back
        // into the fight, hurt as it is, rather than wait for a wave that never decides anything.
        healing_ = false;
        if (goal_ != Goal::Home) hideSince_ = clock_;
        if (clock_ - hideSince_ > kHideLimit) hidden_ = true;
        goal_ = Goal::Home;
        if (const GameObject* own = d->playerTownHall.get()) {
          const Vector3 p = own->transform()->position();
          Vector3 back = p - hall->transform()->position();
          back.y = 0;
          Steer(p + back.Normalized() * kStandOff, 1.5f, false);
        }
        return;
      }
    }
    goal_ = Goal::Fight;
    const ALife* aim = pc ? pc->hitTarget.get() : nullptr;
    if (aim && aim->Health() > 0 && aim->gameObject()->activeInHierarchy()) {
      StandStill();
      return;
    }
    // Enemies at the base come first: the nearest attacker within reach of the town hall.
    const GameObject* own = d->playerTownHall.get();
    const GameObject* raider = nullptr;
    float nearest = kDefendReach;
    if (own)
      for (const Ref<SoldierSpawnInfo>& sp : d->enemyDataList) {
        if (!sp) continue;
        for (const Ref<NPCController>& c : sp->list) {
          const NPCController* npc = c.get();
          if (!npc || npc->isDead || npc->state != NPCState::Attacking) continue;
          const float far = Flat(npc->transform()->position(), own->transform()->position());
          if (far < nearest) {
            nearest = far;
            raider = npc->gameObject();
          }
        }
      }
    if (raider) {
      const Vector3 c = raider->transform()->position();
      if (Flat(at, c) > kStandOff * 0.6f)
        Steer(c, 0, true);
      else
        StandStill();  // its sights take the nearest enemy ahead
      return;
    }
    const GameObject* objective = hall;
    for (size_t i = 0; i < 2 && i < d->enemyBasePos.size(); ++i) {
      const GameObject* part = d->enemyBasePos[i].get();
      const ALife* l = part ? part->GetComponent<ALife>() : nullptr;
      if (l && l->Health() > 0 && part->activeInHierarchy()) {
        objective = part;
        break;
      }
    }
    // Shots need the target ahead and a few metres off (the sights sweep forward from the
    // character), so stand off on the near side and turn to face it.
    const Vector3 c = objective->transform()->position();
    Vector3 away = at - c;
    away.y = 0;
    if (away.Magnitude() < 0.1f) away = {0, 0, -1};
    const Vector3 spot = c + away.Normalized() * kStandOff;
    if (Flat(at, spot) > 1.5f) {
      Steer(spot, 0, true);
      return;
    }
    const Vector3 forward = Player()->transform()->forward();
    const Vector3 toward = (c - at).Normalized();
    if (forward.x * toward.x + forward.z * toward.z > 0.95f) {
      StandStill();
    } else {
      Steer(c, 0, true);
    }
    return;
  }

  // After the fall: home once the way home opens.
  const Collider* home = tut->returnHomeCollider.get();
  if (hallDown_) {
    goal_ = Goal::Home;
    if (home && home->gameObject()->activeInHierarchy()) {
      Vector3 c;
      Vector2 half;
      if (TriggerBox(home->gameObject(), c, half))
        Steer(IntoBox(c, half, at, 0.2f) * 0.5f + c * 0.5f, 0.3f, false);
      else
        Steer(home->transform()->position(), 0.3f, false);
    } else {
      StandStill();
    }
    return;
  }

  // The miner pays out to a character walking onto its pad, so one already standing there steps
  // off and back on.
  GameObject* pad = tut->collectMinerRock.get();
  Vector3 padAt;
  Vector2 padHalf{0.6f, 0.6f};
  if (pad && !TriggerBox(pad, padAt, padHalf)) padAt = pad->transform()->position();
  const bool onPad = pad && InBox(padAt, padHalf, at, 0.25f);
  auto leavePad = [&] {
    if (!InBox(padAt, padHalf, at, -1.5f)) {
      padExit_ = false;
      return false;
    }
    Vector3 away = at - padAt;
    away.y = 0;
    if (away.Magnitude() < 0.1f) away = {0, 0, 1};
    Steer(padAt + away.Normalized() * (std::max(padHalf.x, padHalf.y) + 3), 0.2f, false);
    return true;
  };
  auto collect = [&] {
    goal_ = Goal::Collect;
    if (padExit_ && leavePad()) return;
    if (onPad) {
      StandStill();
      if (inMiner > 0 && clock_ - padSince_ > 0.5f) padExit_ = true;
      return;
    }
    padSince_ = clock_;
    Steer(padAt, 0.3f, false);
  };

  // The tutorial's own errands: the miner's content collected in one go of twenty or more, the
  // sale, the blacksmith's upgrade.
  if (step == 4 && minerWorks) {
    if (inMiner >= 20) {
      collect();
    } else {
      goal_ = Goal::Wait;
      if (onPad) padExit_ = true;
      if (!(padExit_ && leavePad())) StandStill();
    }
    return;
  }
  if (step == 5) {
    if (GameObject* z = zone(BaseType::Marketplace)) {
      goal_ = Goal::Sell;
      enterZone(z);
      return;
    }
  }
  if (step == 6) {
    if (GameObject* z = zone(BaseType::Blacksmith)) {
      goal_ = Goal::Shop;
      shopKind_ = static_cast<int>(BaseType::Blacksmith);
      enterZone(z);
      return;
    }
  }

  // An unfinished slot that shows: pour what is carried into it.
  BaseController* build = nullptr;
  for (const Ref<BaseController>& r : tut->baseList) {
    BaseController* s = r.get();
    if (s && !s->isEnemy && !s->baseComplete && s->gameObject()->activeInHierarchy() &&
        s->brickToUpgrade > s->brickUsed) {
      build = s;
      break;
    }
  }
  const int need = build ? build->brickToUpgrade - build->brickUsed : 0;
  // Keep the goal of a running shopping or sale trip until its popup is answered.
  if (goal_ == Goal::Shop && shopKind_ >= 0 && clock_ - shopDone_[shopKind_] > 1) {
    if (GameObject* z = zone(static_cast<BaseType>(shopKind_))) {
      enterZone(z);
      return;
    }
  }
  if (goal_ == Goal::Sell && clock_ - sellDone_ > 1) {
    if (GameObject* z = zone(BaseType::Marketplace)) {
      enterZone(z);
      return;
    }
  }

  if (build && bricks > 0 &&
      (bricks >= need || bricks >= 8 || (inMiner < 8 && goal_ != Goal::Mine) || goal_ == Goal::Build)) {
    goal_ = Goal::Build;
    Vector3 c;
    Vector2 half;
    if (TriggerBox(build->gameObject(), c, half)) {
      // Stand just inside the edge nearest to the character: clear of the walls that rise.
      if (InBox(c, half, at, 0.35f))
        StandStill();
      else
        Steer(IntoBox(c, half, at, 0.7f), 0.2f, false);
    } else {
      Steer(build->transform()->position(), 1.0f, false);
    }
    return;
  }
  if (goal_ == Goal::Build) goal_ = Goal::None;

  if (build) {
    // Bricks for it: the miner when it holds enough, else the nearest rock.
    if (minerWorks && (inMiner >= std::min(need, 8) || (goal_ == Goal::Collect && inMiner > 0))) {
      collect();
      return;
    }
    if (minerWorks) {
      StandStill();  // it fills at a few bricks a second
      goal_ = Goal::Wait;
      return;
    }
    bool live = false;
    for (const Transform* r : RockController::RockList) live = live || (rock_ && r->gameObject() == rock_.get());
    if (!live || clock_ - rockSince_ > 6) {
      rock_ = nullptr;
      float best = 1e9f;
      for (const Transform* r : RockController::RockList) {
        if (!r->gameObject()->activeInHierarchy()) continue;
        const float dd = Flat(at, r->position());
        if (dd < best) {
          best = dd;
          rock_ = r->gameObject();
        }
      }
      rockSince_ = clock_;
    }
    if (rock_) {
      goal_ = Goal::Mine;
      const Vector3 p = rock_->transform()->position();
      if (Flat(at, p) > kMineReach) {
        Steer(p, kMineReach, false);
        rockSince_ = clock_;
      } else {
        StandStill();
      }
      return;
    }
    goal_ = Goal::Wait;
    StandStill();
    return;
  }

  // Nothing to build: spend coins, soldiers first, then the blacksmith, then the rest; bricks on
  // the town hall's next level once there are plenty, else at the market.
  const int coins = Coins();
  const int hallCost = DataManager::TownHallInitCost +
                       DataManager::TownHallUpgradeCost * PPController::GetItem(PPKeys::PlayerTownHallLevel);
  auto shop = [&](BaseType t) {
    const int k = static_cast<int>(t);
    if (clock_ < shopDone_[k] + 5) return false;
    GameObject* z = zone(t);
    if (!z) return false;
    if (goal_ != Goal::Shop || shopKind_ != k) {
      shopKind_ = k;
      startTrip(Goal::Shop, z);
    }
    bought_ = false;
    enterZone(z);
    return true;
  };
  if (bricks >= hallCost + kMinSale && shop(BaseType::PlayerTownHall)) return;
  if (coins >= kShopCoins + HealReserve())
    for (BaseType t : {BaseType::BarrackSwordsman, BaseType::Blacksmith, BaseType::BarrackArcher,
                       BaseType::BarrackStables, BaseType::Tank, BaseType::Fighter, BaseType::Hospital,
                       BaseType::AutoMiner, BaseType::WatchTower, BaseType::WatchTower2}) {
      // A hospital level a level is enough: the coins are better kept for heals.
      if (t == BaseType::Hospital && PPController::GetItem(PPKeys::PlayerHealthLevel) >= Level()) continue;
      if (shop(t)) return;
    }
  // The town hall is what a lost level falls with: bricks are saved for its next level while it
  // lags behind one level in two, and sold once it keeps up.
  const bool saving = PPController::GetItem(PPKeys::PlayerTownHallLevel) < Level() / 2;
  if (bricks >= kSellAt && !saving && clock_ - sellDone_ > 20) {
    if (GameObject* z = zone(BaseType::Marketplace)) {
      if (goal_ != Goal::Sell) startTrip(Goal::Sell, z);
      enterZone(z);
      return;
    }
  }
  if (minerWorks && inMiner >= kMinHaul) {
    collect();
    return;
  }
  goal_ = Goal::Wait;
  StandStill();
}

}  // namespace bf
