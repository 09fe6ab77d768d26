/*
 * Takes BaseController slots through their life: the player walks into the trigger, bricks fly
 * over one at a time, stages appear on the way, and the finished model drops in with its events,
 * layer and upgrade zone. The fixture supplies a Factory, event recorders and builders for the
 * player and the slots; the cases move the player, step the world and compare stages, stored keys
 * and recorded events. Progress is stored under the kind's name, so writing that key before
 * MakeSlot gives a slot that loads part-built.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "core/EventsController.h"
#include "core/Layer.h"
#include "core/ObjectLife.h"
#include "core/Tag.h"
#include "economy/BaseController.h"
#include "economy/BaseUpgradePopup.h"
#include "economy/Factory.h"
#include "economy/PlayerRockDepositor.h"
#include "feedback_recorder.h"
#include "platform/base/kv_store.h"
#include "platform/scene/particles.h"
#include "platform/scene/physics_components.h"
#include "platform/scene/scene_loader.h"
#include "platform/scene/world.h"
#include "player/PlayerController.h"
#include "world_fixture.h"

using namespace bf;

namespace {

using test::kFrame;

// Markers on the pooled copies, so a test can count the ones in play.
struct BrickMark : Component {};
struct StepFxMark : Component {};
struct DoneFxMark : Component {};

// What a player tower on the slot's object hears when the slot is finished.
struct TowerProbe : Component {
  int resets = 0;
  void Reset() { ++resets; }
};
// The initializer runs once before any test and registers the message by name; the variable exists
// only to make that happen.
[[maybe_unused]] const bool kTowerProbeMessage = [] {
  RegisterMessage<TowerProbe>("ResetInfo", &TowerProbe::Reset);
  return true;
}();

class BaseConstruction : public test::WorldFixture {
 protected:
  void SetUp() override {
    // A fixed seed makes random choices the same in every run, whichever cases ran before.
    GlobalRandom().InitState(3);

    // The template stays detached, outside the scene, so a search by BrickMark finds only the
    // copies in flight.
    brickLook = world.CreateDetached("BrickLook");
    brickLook->AddComponent<BrickMark>();
    GameObject* stepFx = world.CreateDetached("StepFx");
    // Without this an effect would play merely by coming alive, not because a slot asked for it.
    stepFx->AddComponent<ParticleSystem>()->playOnAwake = false;
    stepFx->AddComponent<StepFxMark>();
    GameObject* doneFx = world.CreateDetached("DoneFx");
    doneFx->AddComponent<ParticleSystem>()->playOnAwake = false;
    doneFx->AddComponent<DoneFxMark>();
    GameObject* factoryHost = world.CreateDetached("Factory");
    auto* factory = factoryHost->AddComponent<Factory>();
    factory->buildStepParticle.root = stepFx;
    factory->buildCompleteParticle.root = doneFx;
    // The looks are assigned before the spawn, so the factory has them when it comes alive and
    // slots made later can use it.
    world.Spawn(factoryHost);

    feedback.Attach(world);
    // This event comes when a brick leaves the player, not when it lands, so launches holds
    // departure times.
    EventsController::OnUseRockEvent.Subscribe(this, 1, [this] { launches.push_back(world.time().time); });
    EventsController::OnBaseCreateEvent.Subscribe(this, 2, [this](int i) { created.push_back(i); });
    EventsController::OnBarrackUpdateEvent.Subscribe(this, 3, [this](NPCType k) { barracks.push_back(k); });
    EventsController::OnShowArrowEvent.Subscribe(this, 4, [this](int k) { arrows.push_back(k); });
    EventsController::OnUpgradeShowEvent.Subscribe(this, 5, [this](BaseType k) { shown.push_back(k); });
    EventsController::OnUpgradeCloseEvent.Subscribe(this, 6, [this] { ++closed; });
  }
  void TearDown() override {
    // Each event has only one of the six ids, so the loop also asks to remove pairs that were
    // never subscribed and relies on that doing nothing.
    for (std::uintptr_t id = 1; id <= 6; ++id) {
      EventsController::OnUseRockEvent.Unsubscribe(this, id);
      EventsController::OnBaseCreateEvent.Unsubscribe(this, id);
      EventsController::OnBarrackUpdateEvent.Unsubscribe(this, id);
      EventsController::OnShowArrowEvent.Unsubscribe(this, id);
      EventsController::OnUpgradeShowEvent.Unsubscribe(this, id);
      EventsController::OnUpgradeCloseEvent.Unsubscribe(this, id);
    }
    SetStore(nullptr);
  }

  // The player as the level has it: tagged, on the player's layer, the character's controller, and
  // a 12-slot stack holding the stored balance. It starts well away from every slot.
  GameObject* MakePlayer(int bricks) {
    // Written before the spawn, because the stack takes its starting index from the stored
    // balance.
    store.SetInt("Rock", bricks);
    GameObject* p = world.CreateDetached("Player");
    p->tag = Tag::Player;
    p->SetLayer(Layer::Player);
    p->transform()->SetPosition({20, 0.5f, 0});
    p->AddComponent<SphereCollider>();
    p->AddComponent<PlayerController>();
    GameObject* stack = world.CreateDetached("Stack", p);
    // Twelve slots limit what can be shown, not what is held: the index still counts all 50 bricks
    // in the first case.
    for (int i = 0; i < 12; ++i) world.CreateDetached("Slot", stack);
    depositor = stack->AddComponent<PlayerRockDepositor>();
    world.Spawn(p);
    player = p;
    return p;
  }

  // A slot at the origin: a 4 m trigger, four stages, a label and a hidden upgrade zone in front.
  BaseController* MakeSlot(BaseType type, int need, bool enemy = false, int sceneLayer = Layer::Objects,
                           bool active = true) {
    GameObject* root = world.CreateDetached("Slot");
    root->SetLayer(sceneLayer);
    auto* box = root->AddComponent<BoxCollider>();
    box->size = {4, 2, 4};
    box->isTrigger = true;
    auto* slot = root->AddComponent<BaseController>();
    slot->baseType = type;
    slot->brickToUpgrade = need;
    slot->isEnemy = enemy;
    // Created and arrow events report this number, so the lists in the tests hold kind numbers: 1
    // is Marketplace, 7 BarrackStables, 8 WatchTower.
    slot->baseIndex = static_cast<int>(type);
    slot->brickTemplates.push_back({"brick", brickLook});
    for (int i = 0; i < 4; ++i) slot->steps.emplace_back(world.CreateDetached("Stage" + std::to_string(i), root));
    slot->label = world.CreateDetached("Label", root)->AddComponent<Text>();
    GameObject* zone = world.CreateDetached("Zone", root);
    // Hidden from the start; finishing the slot is what shows it.
    zone->SetActive(false);
    // The zone covers z from -6 to -4 and the slot's own trigger from -2 to 2, so a test can put
    // the player in one without the other.
    zone->transform()->SetLocalPosition({0, 0, -5});
    auto* zoneBox = zone->AddComponent<BoxCollider>();
    zoneBox->size = {2, 2, 2};
    zoneBox->isTrigger = true;
    zone->AddComponent<BaseUpgradePopup>()->baseType = BaseType::Fighter;  // the slot's kind wins
    // Set before the spawn, so a slot asked to be inactive never starts until a test shows it.
    root->SetActive(active);
    world.Spawn(root);
    return slot;
  }

  void Frames(int n) {
    for (int i = 0; i < n; ++i) world.Step(kFrame);
  }
  // The added half rounds to the nearest frame; plain truncation could lose one when s * 60 comes
  // out a hair low.
  void Seconds(float s) { Frames(static_cast<int>(s * 60.0f + 0.5f)); }
  void MoveTo(Vector3 p) {
    player->transform()->SetPosition(p);
    Frames(3);  // the next physics step sees the contact
  }
  // Runs until no brick is in the air and the feed has gone quiet.
  void RunOut(BaseController* slot) {
    // The limit of 30 simulated seconds makes a feed that never ends fail a check instead of
    // hanging the run.
    for (int i = 0; i < 60 * 30 && (world.IsInvoking(slot, BaseController::kFeed) || InFlight() > 0); ++i) Frames(1);
  }
  template <class Mark>
  int Live() const {
    // Copies that went back to the pool are not found, so this counts effects and bricks still in
    // play.
    std::vector<Mark*> out;
    world.FindObjectsOfType(out);
    return static_cast<int>(out.size());
  }
  int InFlight() const { return Live<BrickMark>(); }
  // "0120": which stages show.
  static std::string Stages(const BaseController* slot) {
    std::string s;
    // One character per stage in order, so "1100" means that stages 0 and 1 show.
    for (const auto& st : slot->steps) s += st->activeSelf() ? '1' : '0';
    return s;
  }
  static bool ZoneShown(const BaseController* slot) {
    // A slot with no popup counts as not shown, so callers need no null check.
    return slot->baseUpgradePopup && slot->baseUpgradePopup->gameObject()->activeSelf();
  }

  // The slot's sounds and taps.
  int Constructing() const { return feedback.Count("sound baseConstructing"); }
  int Stopped() const { return feedback.Count("stop baseConstructing"); }
  int CompleteSounds() const { return feedback.Count("sound baseComplete"); }
  int Taps() const { return feedback.Count("haptic light"); }

  FeedbackRecorder feedback;
  GameObject* brickLook = nullptr;
  GameObject* player = nullptr;
  PlayerRockDepositor* depositor = nullptr;
  int closed = 0;
  std::vector<float> launches;
  std::vector<int> created, arrows;
  std::vector<NPCType> barracks;
  std::vector<BaseType> shown;
};

}  // namespace

TEST_F(BaseConstruction, BricksFlyOneAtATimeAndTheSlotRisesThroughItsStagesToTheDropIn) {
  MakePlayer(50);
  BaseController* slot = MakeSlot(BaseType::Marketplace, 30);
  // Added to the slot's own object, since that is where the finished slot sends ResetInfo.
  auto* tower = slot->gameObject()->AddComponent<TowerProbe>();
  Frames(1);
  EXPECT_EQ(arrows, std::vector<int>{1}) << "an unfinished slot asks for its arrow";
  EXPECT_EQ(slot->label->text, "0/30");
  EXPECT_EQ(Stages(slot), "1000");

  MoveTo({0, 0.5f, 0});
  ASSERT_EQ(Constructing(), 1);
  EXPECT_EQ(slot->playerTarget.get(), player);
  Frames(1);
  ASSERT_EQ(launches.size(), 0u) << "the first brick waits 0.1 s";
  // With the frame before, this makes six frames, the 0.1 s the first brick waits.
  Frames(5);
  ASSERT_EQ(launches.size(), 1u);
  ASSERT_EQ(InFlight(), 1);
  std::vector<BrickMark*> bricks;
  world.FindObjectsOfType(bricks);
  Transform* brick = bricks[0]->transform();
  // The player stands at y = 0.5, so a metre above is 1.5. The tolerance allows for the part
  // already flown.
  EXPECT_LT((brick->position() - Vector3(0, 1.5f, 0)).Magnitude(), 0.5f) << "it starts a metre above the player";
  EXPECT_EQ(depositor->index, 49) << "the stack hands it over at launch";
  // The balance drops at launch, while the brick is still in the air and brickUsed has not
  // changed.
  EXPECT_EQ(store.GetInt("Rock"), 49);

  // One entry for each brick count from 0 to 30, filled the first time that count is seen, so
  // later checks can ask how things looked as the 10th brick landed.
  std::string stagesAt[31];
  int tapsAt[31], stepFxAt[31];
  int maxInFlight = 0;
  for (int i = 0; i < 60 * 9; ++i) {
    Frames(1);
    maxInFlight = std::max(maxInFlight, InFlight());
    // The bound keeps the index inside the arrays, so a slot that took too many bricks fails a
    // check below rather than writing past the end.
    if (slot->brickUsed <= 30 && stagesAt[slot->brickUsed].empty()) {
      stagesAt[slot->brickUsed] = Stages(slot);
      tapsAt[slot->brickUsed] = Taps();
      stepFxAt[slot->brickUsed] = Live<StepFxMark>();
    }
  }
  EXPECT_EQ(maxInFlight, 1);
  ASSERT_EQ(launches.size(), 30u) << "the feed stops at the need";
  for (size_t k = 0; k < launches.size(); ++k) {
    // Due times are counted from the moment the sound started, not from the previous launch, so a
    // small delay that added up over 30 bricks would show.
    const float due = feedback.TimeOfLast("sound baseConstructing") + BaseController::kFeedDelay +
                      BaseController::kFeedPeriod * static_cast<float>(k);
    // A launch may never come early and may be at most one frame late; the small margin is for
    // float error in the sums.
    EXPECT_GE(launches[k], due - 1e-4f) << "brick " << k;
    EXPECT_LT(launches[k], due + kFrame + 1e-4f) << "brick " << k;
  }
  // While the slot is being built, earlier stages stay visible as new ones join them: 10 of 30 is
  // a third and 20 of 30 two thirds.
  EXPECT_EQ(stagesAt[9], "1000");
  EXPECT_EQ(stagesAt[10], "1100") << "stage 1 with the 10th brick";
  EXPECT_EQ(stagesAt[19], "1100");
  EXPECT_EQ(stagesAt[20], "1110") << "stage 2 with the 20th";
  EXPECT_EQ(tapsAt[9], 0);
  EXPECT_EQ(tapsAt[10], 1);
  EXPECT_EQ(tapsAt[20], 2);
  EXPECT_EQ(stepFxAt[10], 1) << "one step effect per new stage";
  EXPECT_EQ(stepFxAt[20], 1) << "the first one went back after 2 s";
  // Only the two new stages tap; finishing has its own sound and no tap.
  EXPECT_EQ(Taps(), 2);
  EXPECT_EQ(CompleteSounds(), 1);

  // Long finished by now: the drop-in, the events and the stored state.
  EXPECT_EQ(store.GetInt("Marketplace"), 30);
  // 50 bricks less the 30 needed. None is taken after the slot is full.
  EXPECT_EQ(store.GetInt("Rock"), 20);
  EXPECT_TRUE(slot->baseComplete);
  // The finished model replaces the three building stages instead of joining them.
  EXPECT_EQ(Stages(slot), "0001");
  EXPECT_EQ(slot->steps[3]->transform()->localScale(), Vector3::one());
  EXPECT_FLOAT_EQ(slot->steps[3]->transform()->localPosition().y, 0.0f);
  EXPECT_FALSE(slot->label->gameObject()->activeSelf());
  EXPECT_TRUE(ZoneShown(slot));
  EXPECT_EQ(slot->gameObject()->layer(), Layer::Player);
  EXPECT_EQ(created, std::vector<int>{1});
  EXPECT_EQ(tower->resets, 1);
  EXPECT_FALSE(world.IsInvoking(slot, BaseController::kFeed));
  EXPECT_EQ(Live<DoneFxMark>(), 0) << "the completion effect went back";
  EXPECT_TRUE(barracks.empty()) << "a market fields nobody";
  EXPECT_EQ(store.GetInt("AttackStart"), 0);
}

TEST_F(BaseConstruction, TheFinishedModelDropsInHalfASecondAfterTheLastBrick) {
  MakePlayer(5);
  // One of the two bricks is already stored, so a single launch finishes the slot.
  store.SetInt("BarrackArcher", 1);
  store.SetInt("Archer_Count", 7);  // more than the barrack fields
  BaseController* slot = MakeSlot(BaseType::BarrackArcher, 2);
  MoveTo({0, 0.5f, 0});
  while (slot->brickUsed < 2) Frames(1);
  EXPECT_EQ(CompleteSounds(), 1);
  EXPECT_EQ(Stages(slot), "0000") << "hidden until the drop-in";
  // The model's scale is zeroed as well as its object hidden, so it cannot flash at full size
  // before the drop-in.
  EXPECT_EQ(slot->steps[3]->transform()->localScale(), Vector3::zero());
  EXPECT_EQ(Live<DoneFxMark>(), 1);
  EXPECT_FALSE(slot->label->gameObject()->activeSelf());
  EXPECT_TRUE(ZoneShown(slot));

  int frames = 0;
  // Counts the frames until the model shows. The squad and the attack flag must wait for that
  // moment too, so the count is checked on every frame before it.
  while (Stages(slot) != "0001" && frames < 60) {
    EXPECT_EQ(store.GetInt("Archer_Count"), 7);
    EXPECT_TRUE(barracks.empty());
    Frames(1);
    ++frames;
  }
  // Half a second is 30 frames; one either way is allowed for where the last landing falls within
  // a frame.
  EXPECT_GE(frames, 29);
  EXPECT_LE(frames, 31);
  Transform* done = slot->steps[3]->transform();
  EXPECT_EQ(done->localScale(), Vector3::one());
  EXPECT_GT(done->localPosition().y, 0.0f) << "raised, and dropping";
  EXPECT_LE(done->localPosition().y, 0.3f + 1e-5f);
  EXPECT_EQ(store.GetInt("Archer_Count"), 3) << "set, not added";
  EXPECT_EQ(store.GetInt("AttackStart"), 1);
  EXPECT_EQ(barracks, std::vector<NPCType>{NPCType::Archer});
  // The drop from at most 0.3 is over within these three frames, 0.05 s.
  Frames(3);
  EXPECT_FLOAT_EQ(done->localPosition().y, 0.0f);
}

// Each row starts from a stored count of 9, so a squad that was added instead of set would show up
// as 14, not 5. The Hospital row expects the 9 to stay.
TEST_F(BaseConstruction, EveryBarrackFieldsItsOwnSquadOnEachFinish) {
  struct Case {
    BaseType type;
    NPCType kind;
    const char* countKey;
    int soldiers;  // 0: not a barrack
  } cases[] = {{BaseType::BarrackSwordsman, NPCType::Swordsman, "Swordsman_Count", 5},
               {BaseType::BarrackArcher, NPCType::Archer, "Archer_Count", 3},
               {BaseType::BarrackStables, NPCType::Horseman, "Horseman_Count", 2},
               {BaseType::Tank, NPCType::Tank, "Tank_Count", 1},
               {BaseType::Fighter, NPCType::Fighter, "Fighter_Count", 1},
               {BaseType::Hospital, NPCType::Swordsman, "Swordsman_Count", 0}};
  // 20 bricks are plenty for six slots that need one each.
  MakePlayer(20);
  MoveTo({0, 0.5f, 0});  // stands where each slot appears
  for (const Case& c : cases) {
    SCOPED_TRACE(EnumName(c.type));
    store.SetInt(c.countKey, 9);
    store.SetInt("AttackStart", 0);
    barracks.clear();
    BaseController* slot = MakeSlot(c.type, 1);
    // Covers the 0.1 s wait, one flight and the half second before the drop-in.
    Seconds(1.2f);
    ASSERT_TRUE(slot->baseComplete);
    EXPECT_EQ(store.GetInt(c.countKey), c.soldiers ? c.soldiers : 9);
    EXPECT_EQ(store.GetInt("AttackStart"), c.soldiers ? 1 : 0);
    EXPECT_EQ(barracks, c.soldiers ? std::vector<NPCType>{c.kind} : std::vector<NPCType>{});
    // The slots share the origin, so the old one must be gone, after one more frame, before the
    // next is made.
    world.Destroy(slot->gameObject());
    Frames(1);
  }
}

// No player is made here: every result comes from the stored count that MakeSlot reads. A loaded
// slot shows just the stage it reached, so 10 of 30 is "0100" here, where live building shows
// "1100".
TEST_F(BaseConstruction, TheStagesComeAtAThirdAndTwoThirdsInSinglePrecisionAndARestartShowsOnlyTheOneReached) {
  struct Case {
    int need, used;
    const char* stages;
  } cases[] = {
      {30, 0, "1000"},
      {30, 9, "1000"},
      {30, 10, "0100"},
      {30, 19, "0100"},
      {30, 20, "0010"},
      {30, 29, "0010"},
      {30, 30, "0001"},
      {30, 45, "0001"},  // more than the need (it was lowered): finished
      // 150 × 0.66f rounds to a hair above 99, so the 99th brick is not yet two thirds.
      {150, 49, "1000"},
      {150, 50, "0100"},
      {150, 99, "0100"},
      {150, 100, "0010"},
      {3, 1, "0100"},
      {3, 2, "0010"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.used) + " of " + std::to_string(c.need));
    store.SetInt("Blacksmith", c.used);
    BaseController* slot = MakeSlot(BaseType::Blacksmith, c.need);
    EXPECT_EQ(Stages(slot), c.stages);
    EXPECT_EQ(slot->label->text, std::to_string(c.used) + "/" + std::to_string(c.need));
    EXPECT_EQ(slot->baseComplete, c.used >= c.need);
    EXPECT_EQ(slot->label->gameObject()->activeSelf(), c.used < c.need);
    // The zone and the label are opposites: the label shows until the need is met and the zone
    // from then on, including 45 of 30.
    EXPECT_EQ(ZoneShown(slot), c.used >= c.need);
    world.Destroy(slot->gameObject());
    Frames(1);
  }
  EXPECT_EQ(Taps(), 0) << "loading shows no effects";
  EXPECT_EQ(CompleteSounds(), 0);
}

TEST_F(BaseConstruction, LeavingKeepsTheProgressAndComingBackContinuesFromIt) {
  MakePlayer(40);
  BaseController* slot = MakeSlot(BaseType::Hospital, 30);
  MoveTo({0, 0.5f, 0});
  while (launches.size() < 12) Frames(1);
  // The feed has sent 12 bricks and 11 have landed, so this checks the one that is in between.
  MoveTo({20, 0.5f, 0});  // leaves with the 12th brick in the air
  EXPECT_EQ(Stopped(), 1);
  EXPECT_FALSE(world.IsInvoking(slot, BaseController::kFeed));
  // Long enough for the last brick to land, and for another to launch if the feed had not stopped.
  Seconds(1);
  EXPECT_EQ(slot->brickUsed, 12) << "the brick in the air still lands and counts";
  EXPECT_EQ(launches.size(), 12u);
  EXPECT_EQ(store.GetInt("Hospital"), 12);

  // A restart: the slot comes back from the store alone.
  world.Destroy(slot->gameObject());
  // The old slot has to be gone before another of the same kind reads the same key and stands in
  // the same place.
  Frames(1);
  slot = MakeSlot(BaseType::Hospital, 30);
  // 12 of 30 is past the third at 10 and short of the 20 for the next stage.
  EXPECT_EQ(Stages(slot), "0100");
  EXPECT_EQ(slot->label->text, "12/30");
  MoveTo({0, 0.5f, 0});
  // In this time three more bricks launch and two of them land, which takes the slot from 12 to
  // 14.
  Seconds(0.6f);
  EXPECT_EQ(slot->brickUsed, 14);
  // The save already counts the third brick, still in the air: it left the balance in this frame.
  EXPECT_EQ(store.GetInt("Hospital"), 15);
  EXPECT_EQ(slot->label->text, "14/30");
}

// At launch the stored balance loses a brick and the slot's stored count gains it, while brickUsed
// follows only at landing. At each moment the two stored numbers add up to the 40 at the start.
TEST_F(BaseConstruction, ABrickInTheAirIsTheSlotsInTheSaveSoAnEndBeforeItLandsLosesNothing) {
  MakePlayer(40);
  BaseController* slot = MakeSlot(BaseType::Hospital, 30);
  MoveTo({0, 0.5f, 0});
  while (launches.empty()) Frames(1);
  EXPECT_EQ(slot->brickUsed, 0) << "not landed yet";
  // The balance and the slot change together, so the frame's one commit holds both.
  EXPECT_EQ(store.GetInt("Rock"), 39);
  EXPECT_EQ(store.GetInt("Hospital"), 1);
  world.Destroy(slot->gameObject());  // the scene goes (or the game is killed) mid-flight
  // Time for a late landing to do harm: with its slot gone, the brick must not change either
  // number.
  Seconds(1);
  EXPECT_EQ(store.GetInt("Rock") + store.GetInt("Hospital"), 40) << "no brick lost";
}

// Five bricks cannot meet a need of 30, so the feed ends for lack of supply and not because the
// slot is done.
TEST_F(BaseConstruction, RunningOutOfBricksStopsTheFeedUntilThePlayerComesAgain) {
  MakePlayer(5);
  BaseController* slot = MakeSlot(BaseType::AutoMiner, 30);
  MoveTo({0, 0.5f, 0});
  RunOut(slot);
  EXPECT_EQ(launches.size(), 5u);
  EXPECT_EQ(slot->brickUsed, 5);
  EXPECT_EQ(slot->label->text, "5/30");
  EXPECT_EQ(store.GetInt("Rock"), 0);
  EXPECT_EQ(depositor->index, 0);
  EXPECT_EQ(Stopped(), 1) << "the empty feed stops the sound and itself";

  // This refills the balance but is no entry into the trigger, so nothing moves for the next
  // second.
  EventsController::RaiseBulkDepositRockEvent(3);  // bricks arrive while the player stands there
  Seconds(1);
  EXPECT_EQ(slot->brickUsed, 5);
  // Leaving and coming back is a new contact. It starts the feed again, and the three new bricks
  // take the slot from 5 to 8.
  MoveTo({20, 0.5f, 0});
  MoveTo({0, 0.5f, 0});
  RunOut(slot);
  EXPECT_EQ(slot->brickUsed, 8);
  EXPECT_EQ(store.GetInt("Rock"), 0);
}

TEST_F(BaseConstruction, AQuickExitAndReturnNeverPutsASecondBrickInTheAir) {
  MakePlayer(10);
  // With 29 of 30 stored, a second brick in flight would take the slot to 31.
  store.SetInt("Blacksmith", 29);
  BaseController* slot = MakeSlot(BaseType::Blacksmith, 30);
  auto* body = player->GetComponent<Collider>();
  // The handlers are called directly while the player stands far off, so the exit and the return
  // can fall in the same frame, with no physics step between.
  slot->OnTriggerEnter(body);
  while (launches.empty()) Frames(1);
  // Out and in again at once: the new feed's first step (0.1 s) comes while the brick still flies.
  slot->OnTriggerExit(body);
  // This starts a new feed while the first brick is still flying; its first step has to wait for
  // that brick rather than launch another.
  slot->OnTriggerEnter(body);
  int maxInFlight = 0;
  for (int i = 0; i < 60; ++i) {
    Frames(1);
    maxInFlight = std::max(maxInFlight, InFlight());
  }
  EXPECT_EQ(maxInFlight, 1);
  EXPECT_EQ(launches.size(), 1u);
  EXPECT_EQ(slot->brickUsed, 30) << "never past the need";
  EXPECT_EQ(store.GetInt("Rock"), 9);
}

TEST_F(BaseConstruction, OnlyThePlayersSideFeedsAndOnlyThePlayerOpensTheUpgradeZone) {
  MakePlayer(10);
  // The player keeps tag and controller and differs only in the layer, so the layer alone must
  // keep it from feeding.
  player->SetLayer(Layer::Enemy);
  BaseController* slot = MakeSlot(BaseType::Marketplace, 1);
  MoveTo({0, 0.5f, 0});
  Seconds(0.5f);
  EXPECT_EQ(Constructing(), 0) << "not on the player's layer";
  EXPECT_TRUE(launches.empty());
  player->SetLayer(Layer::Player);
  Seconds(0.5f);
  EXPECT_TRUE(launches.empty()) << "the layer counts when it comes in";
  // The player has to go out and in again, because the change of layer while inside was not
  // noticed.
  MoveTo({20, 0.5f, 0});
  MoveTo({0, 0.5f, 0});
  Seconds(1);
  ASSERT_TRUE(slot->baseComplete);
  ASSERT_TRUE(ZoneShown(slot));
  EXPECT_EQ(slot->baseUpgradePopup->baseType, BaseType::Marketplace);

  // A soldier of the player's side carries the same layer and tag, but neither opens the zone nor
  // pours the player's bricks into a slot it walks through.
  BaseController* other = MakeSlot(BaseType::Hospital, 4);
  // Moved over the first slot's upgrade zone, so whoever stands there touches a slot and a zone at
  // once.
  other->transform()->SetPosition({0, 0, -5});
  GameObject* soldier = world.CreateObject("Soldier");
  soldier->SetLayer(Layer::Player);
  soldier->tag = Tag::Player;
  soldier->transform()->SetPosition({0, 0.5f, -5});
  soldier->AddComponent<SphereCollider>();
  Seconds(1);
  EXPECT_TRUE(shown.empty());
  EXPECT_EQ(other->brickUsed, 0) << "the soldier spent none of the player's bricks";
  MoveTo({0, 0.5f, -5});
  EXPECT_EQ(shown, std::vector<BaseType>{BaseType::Marketplace});
  // The player stood in the other slot too, but for about three frames, less than the 0.1 s before
  // a first brick. That is why its count is still 0 below.
  MoveTo({20, 0.5f, -5});
  EXPECT_EQ(closed, 1);

  // A standing building of the player's side carries the tag too, so that the enemy can find it;
  // its walls and its own trigger over the slot and the zone open nothing and pour nothing either.
  GameObject* tower = world.CreateObject("Tower");
  tower->SetLayer(Layer::Player);
  tower->tag = Tag::Player;
  tower->transform()->SetPosition({0, 0, -5});
  tower->AddComponent<BoxCollider>()->size = {3, 4, 3};
  auto* area = tower->AddComponent<BoxCollider>();
  // Wide enough to overlap the zone and the other slot, so the tower's trigger meets both of their
  // triggers.
  area->size = {4, 4, 4};
  area->isTrigger = true;
  Seconds(1);
  EXPECT_EQ(shown.size(), 1u);
  EXPECT_EQ(closed, 1);
  EXPECT_EQ(other->brickUsed, 0);
}

// A slot finished by stored bricks takes the player's layer at load, and an unfinished one keeps
// the layer it was placed with. With a need of 0 a slot counts as finished at once, but of the two
// kinds tried only the town hall then joins the player's layer. An arrow is asked for only while
// unfinished.
TEST_F(BaseConstruction, ALoadedSlotTakesItsLayerByTheRule) {
  struct Case {
    BaseType type;
    int need, stored, sceneLayer;
    bool finished;
    int layerAtLoad, layerAfterSetLayer;
    size_t arrows;
  } cases[] = {
      {BaseType::Marketplace, 30, 0, Layer::Default, false, Layer::Default, Layer::Objects, 1},
      {BaseType::Marketplace, 30, 12, Layer::Default, false, Layer::Default, Layer::Objects, 1},
      {BaseType::Marketplace, 30, 30, Layer::Objects, true, Layer::Player, Layer::Player, 0},
      {BaseType::Marketplace, 0, 0, Layer::Default, true, Layer::Default, Layer::Objects, 0},
      {BaseType::PlayerTownHall, 0, 0, Layer::Default, true, Layer::Player, Layer::Player, 0},
      {BaseType::PlayerTownHall, 20, 5, Layer::Default, false, Layer::Default, Layer::Objects, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(EnumName(c.type)) + " " + std::to_string(c.stored) + "/" + std::to_string(c.need));
    store.SetInt(EnumName(c.type), c.stored);
    arrows.clear();
    BaseController* slot = MakeSlot(c.type, c.need, false, c.sceneLayer);
    Frames(1);
    EXPECT_EQ(slot->baseComplete, c.finished);
    EXPECT_EQ(slot->gameObject()->layer(), c.layerAtLoad);
    EXPECT_EQ(arrows.size(), c.arrows);
    // Called by hand because loading and SetLayer differ: an unfinished slot stays on Default at
    // load and moves to Objects only here.
    slot->SetLayer();
    EXPECT_EQ(slot->gameObject()->layer(), c.layerAfterSetLayer);
    world.Destroy(slot->gameObject());
    Frames(1);
  }
}

TEST_F(BaseConstruction, AHiddenSlotAsksForItsArrowWhenFirstShown) {
  BaseController* slot = MakeSlot(BaseType::BarrackStables, 30, false, Layer::Objects, false);
  Frames(2);
  EXPECT_TRUE(arrows.empty());
  // The slot's start was held back while it was hidden, so the arrow comes now and not at the
  // spawn.
  slot->gameObject()->SetActive(true);
  Frames(1);
  EXPECT_EQ(arrows, std::vector<int>{7});
  EXPECT_EQ(slot->label->text, "0/30");
}

TEST_F(BaseConstruction, AFallenTowerSlotIsResetAndItsRebuildAnnouncesNothing) {
  MakePlayer(20);
  BaseController* slot = MakeSlot(BaseType::WatchTower, 2);
  MoveTo({0, 0.5f, 0});
  Seconds(1.5f);
  ASSERT_TRUE(slot->baseComplete);
  ASSERT_EQ(created, std::vector<int>{8});
  // The player leaves first, so the emptied slot is not fed again before it has been checked.
  MoveTo({20, 0.5f, 0});

  // One call undoes the finish: it clears the stored count and hides the zone, but leaves the
  // layer to the caller, as the next checks show.
  slot->ResetBase();
  EXPECT_EQ(Stages(slot), "1000");
  EXPECT_TRUE(slot->label->gameObject()->activeSelf());
  EXPECT_EQ(slot->label->text, "0/2");
  EXPECT_FALSE(ZoneShown(slot));
  EXPECT_FALSE(slot->baseComplete);
  EXPECT_EQ(store.GetInt("WatchTower"), 0);
  EXPECT_EQ(store.GetInt("WatchTower_2nd"), 100);
  EXPECT_EQ(slot->gameObject()->layer(), Layer::Player) << "the caller applies the layer";
  slot->SetLayer();
  EXPECT_EQ(slot->gameObject()->layer(), Layer::Objects);

  MoveTo({0, 0.5f, 0});
  // The second build takes another two bricks, so 20 - 4 leaves 16 at the end.
  Seconds(1.5f);
  EXPECT_TRUE(slot->baseComplete);
  EXPECT_EQ(Stages(slot), "0001");
  EXPECT_EQ(slot->gameObject()->layer(), Layer::Player);
  EXPECT_EQ(created, std::vector<int>{8}) << "no second base-created event";
  EXPECT_EQ(store.GetInt("Rock"), 16);
}

TEST_F(BaseConstruction, AResetBeforeTheDropInKeepsTheSlotEmpty) {
  MakePlayer(5);
  BaseController* slot = MakeSlot(BaseType::WatchTower2, 1);
  MoveTo({0, 0.5f, 0});
  while (!slot->baseComplete) Frames(1);
  // These three frames fit easily into the half second before the drop-in, so the reset really
  // comes first.
  MoveTo({20, 0.5f, 0});
  slot->ResetBase();
  // Runs past the moment the drop-in was due. Had the reset not called it off, the finished model
  // would appear on the empty slot.
  Seconds(1);
  EXPECT_EQ(Stages(slot), "1000");
}

TEST_F(BaseConstruction, AnEnemySlotIsSwitchedOffAndTakesNoBricks) {
  MakePlayer(10);
  // Both slots of this kind read one key. With a need of 0 the enemy's hall is finished whatever
  // the count.
  store.SetInt("PlayerTownHall", 3);  // shared with the player's slot of the kind
  BaseController* hall = MakeSlot(BaseType::PlayerTownHall, 0, true, Layer::Default, false);
  // Added while the object is inactive, so the slot finds the health component when it starts and
  // can choose its layer by it.
  hall->gameObject()->AddComponent<ObjectLife>()->health = 500;
  hall->gameObject()->SetActive(true);
  // The same setup without a health component, to show that being an enemy slot alone does not
  // change the layer.
  BaseController* plain = MakeSlot(BaseType::Blacksmith, 0, true, Layer::Default);
  Frames(1);
  EXPECT_FALSE(hall->enabled());
  EXPECT_TRUE(hall->baseComplete);
  EXPECT_EQ(Stages(hall), "0001");
  EXPECT_EQ(hall->gameObject()->layer(), Layer::Enemy) << "a slot with health joins the enemy's side";
  EXPECT_EQ(plain->gameObject()->layer(), Layer::Default);
  // A finished slot would let its zone be opened, so the zone's collider is switched off to keep
  // the player from using it.
  EXPECT_FALSE(hall->baseUpgradePopup->GetComponent<Collider>()->enabled());
  EXPECT_TRUE(arrows.empty());
  MoveTo({0, 0.5f, -5});  // onto the zone
  MoveTo({0, 0.5f, 0});
  Seconds(1);
  EXPECT_TRUE(shown.empty());
  EXPECT_TRUE(launches.empty());
  EXPECT_EQ(Constructing(), 0);
}

// Every kind has its slot template: it loads, names its kind, and a copy placed in the level is
// built by walking into it.
TEST_F(BaseConstruction, EverySlotTemplateLoadsAndIsBuiltByWalkingIn) {
  // The order has to match the numbers of BaseType, since each index is cast to a kind below.
  const char* files[] = {"player_town_hall", "marketplace",       "auto_miner",     "blacksmith",
                         "hospital",         "barrack_swordsman", "barrack_archer", "barrack_stables",
                         "watch_tower",      "watch_tower_2",     "tank",           "fighter"};
  SceneLoader loader{world, std::string(BF_SOURCE_DIR) + "/assets"};
  std::vector<std::string> errors;
  GameObject* factoryTemplate = loader.Template("buildings/factory", &errors);
  ASSERT_TRUE(factoryTemplate);
  // The fixture's factory is removed, and a frame passes, before the new one is made, so that
  // Instance ends up as the one from the assets.
  world.Destroy(Factory::Instance->gameObject());  // the level's own factory takes over
  Frames(1);
  world.Instantiate(*factoryTemplate);
  ASSERT_TRUE(Factory::Instance && Factory::Instance->buildCompleteParticle);
  // Exactly one brick for each of the 12 kinds, so a balance of 0 at the end means none was
  // wasted.
  MakePlayer(12);

  std::vector<BaseController*> slots;
  for (int kind = 0; kind < kBaseTypeCount; ++kind) {
    SCOPED_TRACE(files[kind]);
    GameObject* tmpl = loader.Template(std::string("buildings/") + files[kind], &errors);
    ASSERT_TRUE(tmpl);
    for (const std::string& e : errors) ADD_FAILURE() << e;
    auto* t = tmpl->GetComponent<BaseController>();
    ASSERT_TRUE(t);
    EXPECT_EQ(static_cast<int>(t->baseType), kind);
    EXPECT_EQ(t->baseIndex, kind);
    EXPECT_GT(t->brickToUpgrade, 0);
    EXPECT_EQ(tmpl->layer(), Layer::Objects);
    ASSERT_EQ(t->steps.size(), 4u);
    EXPECT_GT(t->steps[3]->transform()->childCount(), 0) << "the model a fall shakes";
    ASSERT_FALSE(t->brickTemplates.empty());
    EXPECT_TRUE(t->brickTemplates[0]);
    // The argument true includes inactive objects; the zone is hidden in its template and would be
    // missed otherwise.
    BaseUpgradePopup* zone = tmpl->GetComponentInChildren<BaseUpgradePopup>(true);
    ASSERT_TRUE(zone);
    EXPECT_FALSE(zone->gameObject()->activeSelf());

    // One brick short of the need, so a single brick finishes it.
    store.SetInt(EnumName(static_cast<BaseType>(kind)), t->brickToUpgrade - 1);
    // The copies stand 14 m apart in a row at z = 40, so walking into one does not feed its
    // neighbour.
    GameObject* copy = world.Instantiate(*tmpl, {static_cast<float>(kind) * 14.0f, 0, 40}, Quaternion::identity());
    slots.push_back(copy->GetComponent<BaseController>());
  }
  Frames(1);
  for (int kind = 0; kind < kBaseTypeCount; ++kind) {
    SCOPED_TRACE(files[kind]);
    BaseController* slot = slots[static_cast<size_t>(kind)];
    // One brick short of the need is past two thirds, so each copy loads at the last building
    // stage.
    EXPECT_EQ(Stages(slot), "0010");
    EXPECT_EQ(slot->label->text, std::to_string(slot->brickToUpgrade - 1) + "/" + std::to_string(slot->brickToUpgrade));
    // Onto the pad, the slot's trigger in front of the building.
    const BoxCollider* pad = slot->GetComponent<BoxCollider>();
    ASSERT_TRUE(pad && pad->isTrigger);
    EXPECT_LT(pad->center.z, 0) << "the pad lies toward the camera";
    // The trigger sits off the building's centre, so the player is sent to the collider's own
    // centre and not to the slot's position.
    MoveTo(slot->transform()->position() + Vector3(pad->center.x, 0.5f, pad->center.z));
    // Time for the 0.1 s wait, the single flight and the half second until the model drops in.
    Seconds(1);
    EXPECT_TRUE(slot->baseComplete);
    EXPECT_EQ(Stages(slot), "0001");
    EXPECT_EQ(slot->gameObject()->layer(), Layer::Player);
    ASSERT_TRUE(ZoneShown(slot));
    EXPECT_EQ(static_cast<int>(slot->baseUpgradePopup->baseType), kind);
    EXPECT_FALSE(slot->label->gameObject()->activeSelf());
    MoveTo(slot->baseUpgradePopup->transform()->position() + Vector3(0, 0.5f, 0));
    ASSERT_FALSE(shown.empty());
    EXPECT_EQ(static_cast<int>(shown.back()), kind) << "the zone opens its own kind";
    // Halfway to the next copy and well in front of the row, so the player leaves both triggers
    // before the next kind.
    MoveTo({static_cast<float>(kind) * 14.0f + 7, 0.5f, 20});
  }
  EXPECT_EQ(created.size(), 12u);
  EXPECT_EQ(store.GetInt("Rock"), 0);
}

// The text gives one stage where four are needed and an empty list of looks. Both faults must be
// reported from one load, in this order, rather than stopping at the first.
TEST_F(BaseConstruction, ASlotWithoutItsFourStagesIsRefusedAtLoad) {
  SceneLoader loader{world, std::string(BF_SOURCE_DIR) + "/assets"};
  SceneLoadResult result = loader.LoadSceneText(R"({"objects": [{"name": "Slot", "children": [{"name": "A"}],
      "components": [{"type": "BaseController", "fields": {"steps": [{"ref": "/Slot/A"}], "brickTemplates": []}}]}]})",
                                                "scenes/broken.json");
  // An ASSERT, because the next two lines index into the list and must not run if it is shorter.
  ASSERT_EQ(result.errors.size(), 2u);
  EXPECT_NE(result.errors[0].find("found 1 stages, expected 4"), std::string::npos) << result.errors[0];
  EXPECT_NE(result.errors[1].find("expected at least one brick look"), std::string::npos) << result.errors[1];
}
